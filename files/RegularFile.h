#pragma once
// A file the user named, opened for reading only when it is a regular file: the pictures Open
// reads and the settings file. Links are followed (a file kept elsewhere and linked is the
// user's choice). Anything else under the name is never opened, since opening some devices has
// effects of its own and a pipe would wait for a writer; what is opened is looked at again, in
// case something else was put in its place in between.

#include <cstdint>
#include <string>

class RegularFile {
public:
    // Raises InOutError when the file cannot be opened (a folder: "File access denied") and
    // NotRegularFileError when something other than a regular file stands under the name.
    explicit RegularFile(const std::string &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    int Descriptor() const { return descriptor_; }
    // The size fstat found once the file was open.
    std::uint64_t Size() const { return size_; }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};
