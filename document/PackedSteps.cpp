/*
 * Encodes each undo step as bytes and stacks them in heap chunks that never move. Push encodes
 * through a Writer into the reused scratch buffer, copies the bytes onto the last chunk (or a new
 * one when they do not fit) and records the step's chunk and offset. TopEdits and TopInverses
 * decode the top step through a Reader, and Pop rewinds the top chunk's Used mark to where that
 * step began. Steps come and go only at the top, so each step always ends at its chunk's Used
 * mark.
 */
#include "document/PackedSteps.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Bits of the byte after the kind, set for each field that differs from an empty Edit. Only
// flagged fields follow, in this order, except Closed, which has no bytes: reading takes the bit
// as its value.
enum Field : std::uint8_t {
    HasSegment = 1,
    HasIndex = 2,
    HasPosition = 4,
    HasClosed = 8,
    HasWhole = 16,
};

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t> &out)
        : out_(out)
    {
    }
    template <typename T>
    void Put(T value)
    {
        const std::size_t at = out_.size();
        out_.resize(at + sizeof(T));
        std::memcpy(out_.data() + at, &value, sizeof(T));
    }
    void PutText(const std::string &text)
    {
        Put(static_cast<std::uint32_t>(text.size()));
        out_.insert(out_.end(), text.begin(), text.end());
    }
    void PutVertex(const Vertex &v)
    {
        Put(v.PixelX);
        Put(v.PixelY);
        Put(v.MapX);
        Put(v.MapY);
    }

private:
    std::vector<std::uint8_t> &out_;
};

class Reader {
public:
    explicit Reader(const std::uint8_t *at)
        : at_(at)
    {
    }
    // No bounds check: it relies on the bytes having come from the matching Put calls, in the same
    // order.
    template <typename T>
    T Get()
    {
        T value;
        std::memcpy(&value, at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    std::string GetText()
    {
        const auto length = Get<std::uint32_t>();
        std::string text(reinterpret_cast<const char *>(at_), length);
        at_ += length;
        return text;
    }
    Vertex GetVertex()
    {
        Vertex v;
        v.PixelX = Get<std::int32_t>();
        v.PixelY = Get<std::int32_t>();
        v.MapX = Get<double>();
        v.MapY = Get<double>();
        return v;
    }

private:
    const std::uint8_t *at_;
};

// Example: an edit that differs from an empty Edit only in Segment and Position costs kind 1 +
// fields 1 + Segment 4 + Position 24 = 30 bytes.
void PutEdit(Writer &writer, const Edit &edit)
{
    const Edit empty;
    std::uint8_t fields = 0;
    if (edit.Segment != empty.Segment)
        fields |= HasSegment;
    if (edit.Index != empty.Index)
        fields |= HasIndex;
    if (!(edit.Position == empty.Position))
        fields |= HasPosition;
    if (edit.Closed != empty.Closed)
        fields |= HasClosed;
    if (!(edit.Whole == empty.Whole))
        fields |= HasWhole;
    writer.Put(static_cast<std::uint8_t>(edit.Kind));
    writer.Put(fields);
    if (fields & HasSegment)
        writer.Put(edit.Segment);
    if (fields & HasIndex)
        writer.Put(edit.Index);
    if (fields & HasPosition)
        writer.PutVertex(edit.Position);
    // Whole's vertex count goes as a u64 here, and GetEdit reads it back as one.
    if (fields & HasWhole) {
        writer.PutText(edit.Whole.Name);
        writer.PutText(edit.Whole.Code);
        writer.Put(static_cast<std::uint8_t>(edit.Whole.Closed));
        writer.Put(static_cast<std::uint64_t>(edit.Whole.Vertices.size()));
        for (const Vertex &v : edit.Whole.Vertices)
            writer.PutVertex(v);
    }
}

Edit GetEdit(Reader &reader)
{
    Edit edit;
    edit.Kind = static_cast<EditKind>(reader.Get<std::uint8_t>());
    const auto fields = reader.Get<std::uint8_t>();
    if (fields & HasSegment)
        edit.Segment = reader.Get<std::uint32_t>();
    if (fields & HasIndex)
        edit.Index = reader.Get<std::uint32_t>();
    if (fields & HasPosition)
        edit.Position = reader.GetVertex();
    edit.Closed = (fields & HasClosed) != 0;
    if (fields & HasWhole) {
        edit.Whole.Name = reader.GetText();
        edit.Whole.Code = reader.GetText();
        edit.Whole.Closed = reader.Get<std::uint8_t>() != 0;
        edit.Whole.Vertices.resize(static_cast<std::size_t>(reader.Get<std::uint64_t>()));
        for (Vertex &v : edit.Whole.Vertices)
            v = reader.GetVertex();
    }
    return edit;
}

} // namespace

// A step is the edit count as a u64, then the edits, then the inverses. Only the edits' count is
// stored, so Decode reads as many inverses as edits.
void PackedSteps::Push(const std::vector<Edit> &edits, const std::vector<Edit> &inverses)
{
    std::vector<std::uint8_t> &bytes = scratch_; // its room kept from one push to the next
    bytes.clear();
    Writer writer(bytes);
    writer.Put(static_cast<std::uint64_t>(edits.size()));
    for (const Edit &edit : edits)
        PutEdit(writer, edit);
    for (const Edit &inverse : inverses)
        PutEdit(writer, inverse);

    // A step too big for the room left in the last chunk starts a new chunk, and that room goes
    // unused. Example: with 16 bytes left, a 76-byte step opens a fresh megabyte, and a step over
    // a megabyte gets a chunk of exactly its own size.
    if (chunks_.empty() || chunks_.back().Capacity - chunks_.back().Used < bytes.size()) {
        Chunk chunk;
        chunk.Capacity = std::max(ChunkBytes, bytes.size());
        chunk.Bytes.reset(new std::uint8_t[chunk.Capacity]);
        chunks_.push_back(std::move(chunk));
    }
    Chunk &chunk = chunks_.back();
    std::memcpy(chunk.Bytes.get() + chunk.Used, bytes.data(), bytes.size());
    steps_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1), static_cast<std::uint32_t>(chunk.Used)});
    chunk.Used += bytes.size();
}

// Precondition: the stack is not empty. The length is right only because the top step holds the
// last bytes written in its chunk.
const std::uint8_t *PackedSteps::TopBytes(std::size_t &length) const
{
    const Place &top = steps_.back();
    const Chunk &chunk = chunks_[top.Chunk];
    length = chunk.Used - top.Offset;
    return chunk.Bytes.get() + top.Offset;
}

void PackedSteps::Decode(std::vector<Edit> *edits, std::vector<Edit> *inverses) const
{
    if (steps_.empty())
        return;
    std::size_t length = 0;
    Reader reader(TopBytes(length));
    const auto count = static_cast<std::size_t>(reader.Get<std::uint64_t>());
    // The edits are read even when only the inverses are wanted, because nothing records where the
    // inverses begin.
    for (std::size_t i = 0; i < count; ++i) {
        Edit edit = GetEdit(reader);
        if (edits)
            edits->push_back(std::move(edit));
    }
    if (!inverses)
        return;
    for (std::size_t i = 0; i < count; ++i)
        inverses->push_back(GetEdit(reader));
}

std::vector<Edit> PackedSteps::TopEdits() const
{
    std::vector<Edit> edits;
    Decode(&edits, nullptr);
    return edits;
}

std::vector<Edit> PackedSteps::TopInverses() const
{
    std::vector<Edit> inverses;
    Decode(nullptr, &inverses);
    return inverses;
}

// Rewinding Used to the step's offset hands its bytes to the next Push. An empty stack is left as
// it is.
void PackedSteps::Pop()
{
    if (steps_.empty())
        return;
    const Place top = steps_.back();
    steps_.pop_back();
    chunks_[top.Chunk].Used = top.Offset;
    // A chunk left empty goes, so that what was undone and forgotten costs nothing.
    while (!chunks_.empty() && chunks_.back().Used == 0)
        chunks_.pop_back();
}

void PackedSteps::Clear()
{
    chunks_.clear();
    steps_.clear();
}

// Counts each chunk's whole capacity, not its Used bytes.
std::size_t PackedSteps::ByteSize() const
{
    std::size_t bytes = steps_.size() * sizeof(Place);
    for (const Chunk &chunk : chunks_)
        bytes += chunk.Capacity;
    return bytes;
}
