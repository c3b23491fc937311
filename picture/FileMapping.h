#pragma once
// Part of a file mapped into memory, read-only in effect: a scan's pixel rows are shown
// straight from the system's file cache, neither copied nor held twice. A file cut short
// while it is mapped would end the program with SIGBUS at the first read past its new end;
// instead such pages read as zeros. A file changed on disk shows its new bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class FileMapping {
public:
    // Maps `length` bytes of the open file `descriptor` from `offset`, reading them in ahead
    // (`progress` hears the fraction done, short of the whole). Null when the file cannot be
    // mapped, so the caller reads it instead.
    static std::unique_ptr<FileMapping> Map(int descriptor, std::uint64_t offset,
                                            std::size_t length,
                                            const std::function<void(double)> &progress = {});
    ~FileMapping();
    FileMapping(const FileMapping &) = delete;
    FileMapping &operator=(const FileMapping &) = delete;

    const std::uint8_t *Data() const { return data_; }
    std::size_t Length() const { return length_; }

private:
    FileMapping(void *base, std::size_t mappedLength, const std::uint8_t *data,
                std::size_t length, int slot);

    void *base_;
    std::size_t mappedLength_;
    const std::uint8_t *data_;
    std::size_t length_;
    int slot_;
};
