#pragma once
// Writes one of the program's own files in the work folder (the recovery record, the copies
// of a session not recovered) afresh and whole: the bytes go to "<name>.new" beside it, are
// synced, and only then renamed to the name. Commit replaces whatever stood under the name, a
// link included, itself and never followed; CommitAsNew never replaces anything. Only the copy holding the journal's lock
// writes these files, so the fixed temporary name is never shared; one left by a killed write
// is simply replaced by the next.

#include <string>
#include <string_view>

struct timespec;

class WorkFileReplacement {
public:
    // Creates the temporary file. Raises InOutError.
    explicit WorkFileReplacement(const std::string &path);
    ~WorkFileReplacement(); // removes an uncommitted temporary file
    WorkFileReplacement(const WorkFileReplacement &) = delete;
    WorkFileReplacement &operator=(const WorkFileReplacement &) = delete;

    // Hands all of `bytes` to the kernel; raises InOutError ("Disk full" when there is no room).
    void Write(std::string_view bytes);
    // Gives the file the modification time `time` (of the file it copies), the access time kept.
    void SetModificationTime(const struct timespec &time);
    // Syncs the temporary file and renames it over the name.
    void Commit();
    // Syncs the temporary file and gives it the name only when nothing stands there; raises
    // InOutError otherwise, the temporary file removed.
    void CommitAsNew();

private:
    std::string path_;
    std::string temporaryPath_;
    int fd_ = -1;
    bool committed_ = false;
};
