#pragma once
// A file the user cares about, written so that it is never left half-written: the bytes go to
// a temporary file beside the target, and only Commit (flush to disk, then rename over the
// target) makes them the target. Until then, and after any failure, the old file stands.

#include <string>
#include <string_view>

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // discards an uncommitted temporary file
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates the temporary file for `targetPath`. A link is followed, so the file it points to
    // is replaced and the link kept; a replaced file's mode (and owner, where permitted) is kept;
    // a write-protected file or a folder is refused. Raises InOutError.
    void Create(const std::string &targetPath);
    // Hands `bytes` to the kernel, all of them; raises InOutError ("Disk full" when there is no
    // room or the file may not grow).
    void Write(std::string_view bytes);
    // Syncs the temporary file and renames it over the target.
    void Commit();
    // Removes the temporary file, if any; never raises.
    void Discard() noexcept;

    bool IsOpen() const { return fd_ >= 0; }

private:
    std::string targetPath_;
    std::string temporaryPath_;
    int fd_ = -1;
};
