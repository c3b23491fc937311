#pragma once
// The names inside a companion file, shared by its writer and its reader (CompanionFile.h
// describes what each holds).

namespace CompanionLayout {

inline constexpr const char *SegmentsLayer = "segments";
inline constexpr const char *SegmentsTable = "qorn_segments";
inline constexpr const char *DocumentTable = "qorn_document";
inline constexpr const char *HistoryTable = "qorn_history";

// The fields, in the order they are made.
namespace Segments {
inline constexpr const char *Segment = "segment";
inline constexpr const char *Closed = "closed";
inline constexpr const char *Name = "name";
inline constexpr const char *Code = "code";
inline constexpr const char *VertexCount = "vertex_count";
inline constexpr const char *Vertices = "vertices"; // BLOB (VertexBytes.h)
} // namespace Segments

namespace Document {
inline constexpr const char *Key = "key";
inline constexpr const char *Value = "value";
} // namespace Document

namespace History {
inline constexpr const char *Sequence = "sequence";
inline constexpr const char *EntryCount = "entry_count";
inline constexpr const char *Entries = "entries"; // BLOB (HistoryBytes.h)
} // namespace History

// The first row of the document table: what tells a companion from any other GeoPackage.
inline constexpr const char *FormatKey = "format";
inline constexpr const char *FormatMark = "QORN Digitizer companion of a boundary file";
inline constexpr const char *VersionKey = "format version";

} // namespace CompanionLayout
