#pragma once
// Where the bitmap decoder takes its bytes from: a file read with pread, or bytes in memory.

#include "picture/FileMapping.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class RegularFile;

class BmpSource {
public:
    virtual ~BmpSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Copies exactly `length` bytes from `offset` into `out`; raises when they are not all
    // there (a file cut short while it is read).
    virtual void ReadAt(std::uint64_t offset, std::uint8_t *out, std::size_t length) const = 0;
    // `length` bytes from `offset` mapped into memory, or null where that cannot be done and
    // the bytes are to be read instead.
    virtual std::unique_ptr<FileMapping> Map(std::uint64_t /*offset*/, std::size_t /*length*/,
                                             const std::function<void(double)> & /*progress*/) const
    {
        return nullptr;
    }
};

class MemoryBmpSource final : public BmpSource {
public:
    MemoryBmpSource(const std::uint8_t *bytes, std::size_t size);
    std::uint64_t Size() const override { return size_; }
    void ReadAt(std::uint64_t offset, std::uint8_t *out, std::size_t length) const override;

private:
    const std::uint8_t *bytes_;
    std::size_t size_;
};

// Reads a file opened as a regular file, of the size it had then; errors name the file.
class FileBmpSource final : public BmpSource {
public:
    explicit FileBmpSource(const RegularFile &file);
    std::uint64_t Size() const override { return size_; }
    void ReadAt(std::uint64_t offset, std::uint8_t *out, std::size_t length) const override;
    std::unique_ptr<FileMapping> Map(std::uint64_t offset, std::size_t length,
                                     const std::function<void(double)> &progress) const override;

private:
    int descriptor_;
    std::uint64_t size_;
    std::string path_;
};
