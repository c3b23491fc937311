#pragma once
// A file the user cares about, written so that it is never left half-written: the bytes go to
// a temporary file beside the target, and only Commit (flush to disk, then rename over the
// target) makes them the target. Until then, and after any failure, the old file stands.
//
// A file that a rename would not replace faithfully is written in place instead: one with other
// hard links (a rename would split them) or one in a folder that may not be written to. Its old
// bytes are kept, and put back should the new ones fail before Commit.

#include "files/FileWriting.h"

#include <cstddef>
#include <string>
#include <string_view>

// Where the bytes go: ::write, unless a test makes the disk fail.
extern FileWriteFunction ReplacingFileWrite;

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // discards an uncommitted temporary file
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Prepares to replace `targetPath`. A chain of links is followed to the file it ends at,
    // which is replaced while the links stay; a link to nothing yet creates the file it names.
    // A replaced file's mode (and owner, where permitted) is kept. A write-protected file or a
    // folder is refused as "File access denied" (InOutError); a pipe, device or socket, also
    // through a link, as "<name> is not a regular file" (NotRegularFileError), without being opened.
    // This program's own temporary files for the same target, left by a run that ended before
    // this one began, are removed.
    void Create(const std::string &targetPath);
    // Hands `bytes` to the kernel, all of them; raises InOutError ("Disk full" when there is no
    // room or the file may not grow).
    void Write(std::string_view bytes);
    // Syncs the new bytes to disk and makes them the target's.
    void Commit();
    // Drops the new bytes, if any, leaving the old file as it was; never raises.
    void Discard() noexcept;

    bool IsOpen() const { return fd_ >= 0; }

private:
    void OpenInPlace(const std::string &givenPath);
    void CommitInPlace();
    void RestoreInPlace() noexcept;

    std::string targetPath_;
    std::string temporaryPath_;
    int fd_ = -1;

    // Writing in place: the bytes to put back on failure, when they could be read.
    bool inPlace_ = false;
    bool oldBytesKept_ = false;
    bool touched_ = false;
    std::string oldBytes_;
    std::size_t written_ = 0;
};
