#pragma once
// A picture file opened for reading as every decoder opens it: without waiting on a pipe named
// like a picture, and refused unless it is a regular file.

#include "decoders/BmpSource.h"

#include <cstdint>
#include <string>

class RegularFile {
public:
    // Raises InOutError when the file cannot be opened (a folder: access denied) and
    // PictureError when it is not a regular file.
    explicit RegularFile(const std::string &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // Its bytes, read with pread; errors name `path`.
    const BmpSource &Source() const { return source_; }

private:
    int descriptor_;
    FileBmpSource source_;
};
