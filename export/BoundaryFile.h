#pragma once
// The boundary file while Save writes it. Lines go to a temporary file beside the target;
// only Commit (flush to disk, then rename over the target) makes them the user's file, so a
// Save that fails part-way leaves the previously saved file as it was.

#include <string>
#include <string_view>

class BoundaryFile {
public:
    BoundaryFile() = default;
    ~BoundaryFile(); // discards an uncommitted temporary file
    BoundaryFile(const BoundaryFile &) = delete;
    BoundaryFile &operator=(const BoundaryFile &) = delete;

    // Creates the temporary file for `targetPath`; raises InOutError when it cannot.
    void Create(const std::string &targetPath);
    // Writes `line` followed by CR LF.
    void WriteLine(std::string_view line);
    // Flushes, syncs and renames the temporary file over the target.
    void Commit();
    // Removes the temporary file, if any; never raises.
    void Discard() noexcept;

    bool IsOpen() const { return fd_ >= 0; }

private:
    void Flush();

    std::string targetPath_;
    std::string temporaryPath_;
    std::string buffer_;
    int fd_ = -1;
};
