#pragma once
// Undo and redo of every change to the document, to any depth. Each change is done through Do,
// which applies it and keeps it with its inverse; Undo applies the inverse of the latest change
// not undone, Redo applies that change again. Strict order keeps every index meaning what it
// meant when the edit was made. Each call returns the edits it actually applied, in the order
// applied, so that the edit log and the view can follow the document edit by edit.
//
// One user action made of several edits (a snapped press that inserts a shared vertex into
// another segment and appends the new point; a traced run of several vertices) is one step:
// Do(edits), or every Do between BeginGroup and EndGroup. A step is undone and redone whole.
//
// The documented Undo while digitizing (Edit > Undo, the last point) is UndoLastRecord in
// DigitizingEdits.h: when the latest step is the press of that very point it is undone as by
// Undo, so that Redo brings the point back; otherwise (an edit made since, or the point part of
// a traced run) removing the point is a change of its own, done as by Do, and Undo brings it back.

#include "document/Edit.h"
#include "document/PackedSteps.h"
#include "document/SegmentDocument.h"

#include <cstddef>
#include <vector>

class EditHistory {
public:
    // Edits `document`, which must outlive the history and change only through it.
    explicit EditHistory(SegmentDocument &document);

    // Applies the edit as a step of its own (inside a group, as part of the group's step) and
    // forgets what could be redone. Raises DocumentEditError, changing nothing, when it does not
    // fit. Returns the edit applied.
    Edit Do(const Edit &edit);
    // The edits in order as one step, all or none: when one does not fit, those before it are
    // undone again and the error raised.
    std::vector<Edit> Do(const std::vector<Edit> &edits);

    // Every Do until the matching EndGroup is one step. Groups may nest; the outermost decides.
    // An empty group leaves no step.
    void BeginGroup();
    void EndGroup();
    bool InGroup() const { return groupDepth_ > 0; }

    bool CanUndo() const { return !InGroup() && !done_.Empty(); }
    bool CanRedo() const { return !InGroup() && !undone_.Empty(); }
    // The edits the next Undo would apply, in order; empty when there is nothing to undo.
    std::vector<Edit> NextUndoEdits() const;
    // The edits of the step the next Undo takes back, as they were done; empty when none.
    std::vector<Edit> NextUndoStep() const;
    // The edits of the step the next Redo does again; empty when none.
    std::vector<Edit> NextRedoStep() const;
    // Nothing when there is nothing to undo (redo). Raise DocumentEditError inside a group.
    std::vector<Edit> Undo();
    std::vector<Edit> Redo();

    std::size_t UndoCount() const { return done_.Size(); }
    std::size_t RedoCount() const { return undone_.Size(); }
    // The bytes the steps take (PackedSteps), for a history of a million clicks.
    std::size_t ByteSize() const { return done_.ByteSize() + undone_.ByteSize(); }
    // Forgets what Redo could bring back.
    void DiscardRedo() { undone_.Clear(); }
    // Forgets every step (as when a new document is opened); the document stays as it is.
    void Clear();

    const SegmentDocument &Document() const { return document_; }

private:
    struct Step {
        std::vector<Edit> Edits;
        std::vector<Edit> Inverses; // Inverses[i] undoes Edits[i]
    };

    // Applies the edit and keeps it with its inverse, in the open group or as a step.
    void Record(const Edit &edit);
    void RequireNoGroup(const char *action) const;

    SegmentDocument &document_;
    PackedSteps done_;
    PackedSteps undone_;
    Step group_; // the open group's step
    int groupDepth_ = 0;
};
