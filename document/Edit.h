#pragma once
// Every change to the document, as plain data: a click, the documented Undo of the last point,
// and the edits of Edit Points. Each is one small command (applied by SegmentDocument, undone by
// the edit its inverse gives) and one record of the edit log, so that the document can be
// rebuilt exactly, edit by edit, after a crash or on another day.
//
// Segments and vertices are named by their index in the document as it stands when the edit is
// applied; undo and redo keep to strict order, so an index always means what it meant.

#include "document/Segment.h"

#include <cstdint>
#include <string>
#include <utility>

enum class EditKind : std::uint8_t {
    AppendVertex = 1,   // Segment (== the number of segments: a new one), Position
    RemoveLastVertex,   // the documented Undo: the last vertex of the last segment (a segment left
                        // without vertices goes with it)
    MoveVertex,         // Segment, Index, Position
    InsertVertex,       // Segment, Index (it comes before the vertex now at Index), Position
    DeleteVertex,       // Segment, Index; not the only vertex of its segment
    InsertSegment,      // Segment (its index once inserted), Whole
    DeleteSegment,      // Segment
    SplitSegment,       // Segment, Index: an open segment ends at vertex Index (neither its first
                        // nor its last), and a new segment after it begins at that same vertex
    JoinSegments,       // Segment: Segment and the one after it become one, the second's first
                        // vertex dropped (the inverse of SplitSegment)
    SetClosed,          // Segment, Closed
    SetAttributes,      // Segment, Whole.Name, Whole.Code
};

struct Edit {
    EditKind Kind = EditKind::AppendVertex;
    std::uint32_t Segment = 0;
    std::uint32_t Index = 0;
    Vertex Position;
    bool Closed = false;
    ::Segment Whole; // InsertSegment; SetAttributes uses only its Name and Code
    friend bool operator==(const Edit &, const Edit &) = default;
};

// An edit of `kind` naming a segment and a vertex, its other fields empty.
inline Edit MakeEdit(EditKind kind, std::uint32_t segment = 0, std::uint32_t index = 0)
{
    Edit edit;
    edit.Kind = kind;
    edit.Segment = segment;
    edit.Index = index;
    return edit;
}

// The edit that names a segment and gives it a code.
inline Edit AttributesEdit(std::uint32_t segment, std::string name, std::string code)
{
    Edit edit = MakeEdit(EditKind::SetAttributes, segment);
    edit.Whole.Name = std::move(name);
    edit.Whole.Code = std::move(code);
    return edit;
}
