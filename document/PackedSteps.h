#pragma once
// The steps of the undo history, as a stack of compact bytes: a click costs some forty bytes
// where its two Edit values would take over three hundred. Each step is its edits and their
// inverses, each edit its kind, a byte saying which fields differ from an empty Edit, and those
// fields alone; decoded, an edit is equal to the one pushed. The bytes lie in chunks of a
// megabyte, so the stack never moves what it holds as it grows.

#include "document/Edit.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class PackedSteps {
public:
    void Push(const std::vector<Edit> &edits, const std::vector<Edit> &inverses);
    bool Empty() const { return steps_.empty(); }
    std::size_t Size() const { return steps_.size(); }
    // The top step, decoded. Both empty for an empty stack.
    std::vector<Edit> TopEdits() const;
    std::vector<Edit> TopInverses() const;
    void Pop();
    // Forgets every step (the room for encoding one stays).
    void Clear();
    // The bytes held, chunks and the step table included.
    std::size_t ByteSize() const;

private:
    static constexpr std::size_t ChunkBytes = std::size_t{1} << 20;
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> Bytes;
        std::size_t Capacity = 0;
        std::size_t Used = 0;
    };
    struct Place {
        std::uint32_t Chunk = 0;
        std::uint32_t Offset = 0;
    };
    // The top step's bytes and its length.
    const std::uint8_t *TopBytes(std::size_t &length) const;
    void Decode(std::vector<Edit> *edits, std::vector<Edit> *inverses) const;

    std::vector<Chunk> chunks_;
    std::deque<Place> steps_;
    std::vector<std::uint8_t> scratch_; // a step being encoded
};
