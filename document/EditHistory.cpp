/*
 * Applies every change to the document and keeps it with its inverse, so that steps can be undone
 * and redone in strict order. Record is the one place an edit is applied and kept: outside a group
 * it becomes a step in done_, inside one it joins group_, which becomes a single step at the
 * outermost EndGroup. Undo applies a step's inverses last to first and moves the step to undone_;
 * Redo applies its edits first to last and moves it back. Each path that applies several edits
 * puts back what it applied when one of them raises, before raising again.
 */
#include "document/EditHistory.h"

#include "document/DocumentEditError.h"

#include <string>
#include <utility>

namespace {

// Applies inverses[count - 1] down to inverses[0], the undoing of edits applied in order.
void ApplyBackwards(SegmentDocument &document, const std::vector<Edit> &inverses, std::size_t count)
{
    // Counts down without unsigned wrap: count 3 applies 2, 1, 0; count 0 applies nothing.
    for (std::size_t i = count; i-- > 0;)
        document.Apply(inverses[i]);
}

} // namespace

EditHistory::EditHistory(SegmentDocument &document)
    : document_(document)
{
}

Edit EditHistory::Do(const Edit &edit)
{
    Record(edit);
    // Reached only when Record did not raise, so an edit that does not fit leaves Redo as it was.
    undone_.Clear();
    return edit;
}

void EditHistory::Record(const Edit &edit)
{
    // The inverse is asked for before Apply because it is worked out from the document as it
    // stands; if Apply raises, nothing is kept.
    Edit inverse = document_.InverseOf(edit);
    document_.Apply(edit);
    if (InGroup()) {
        group_.Edits.push_back(edit);
        group_.Inverses.push_back(std::move(inverse));
    } else {
        done_.Push({edit}, {inverse});
    }
}

std::vector<Edit> EditHistory::Do(const std::vector<Edit> &edits)
{
    BeginGroup();
    // Edits already in an enclosing open group stay. For example, with 2 there, 3 recorded here
    // and the 4th raising, mark is 2 and the inverses at 4, 3 and 2 are applied.
    const std::size_t mark = group_.Edits.size();
    try {
        for (const Edit &edit : edits)
            Record(edit);
    } catch (...) {
        // Back to the document as it was before this call, then the error as it was raised.
        const std::vector<Edit> inverses(group_.Inverses.begin() + std::ptrdiff_t(mark), group_.Inverses.end());
        ApplyBackwards(document_, inverses, inverses.size());
        group_.Edits.resize(mark);
        group_.Inverses.resize(mark);
        // Balances the BeginGroup above; when this call opened the outermost group and mark is 0,
        // group_ is empty again and no step is pushed.
        EndGroup();
        throw;
    }
    EndGroup();
    // An empty list changed nothing, so what could be redone stays.
    if (!edits.empty())
        undone_.Clear();
    return edits;
}

void EditHistory::BeginGroup()
{
    ++groupDepth_;
}

void EditHistory::EndGroup()
{
    // Keeps groupDepth_ from going below zero.
    if (groupDepth_ == 0)
        throw DocumentEditError("End of a compound edit that was never begun");
    if (--groupDepth_ > 0)
        return;
    if (!group_.Edits.empty())
        done_.Push(group_.Edits, group_.Inverses);
    // Only the outermost EndGroup gets here, so inner groups share one step.
    group_ = {};
}

std::vector<Edit> EditHistory::NextUndoEdits() const
{
    if (!CanUndo())
        return {};
    const std::vector<Edit> inverses = done_.TopInverses();
    // The inverses are kept in edit order; reversed they are in the order Undo applies them.
    return {inverses.rbegin(), inverses.rend()};
}

std::vector<Edit> EditHistory::NextUndoStep() const
{
    return CanUndo() ? done_.TopEdits() : std::vector<Edit>();
}

std::vector<Edit> EditHistory::NextRedoStep() const
{
    return CanRedo() ? undone_.TopEdits() : std::vector<Edit>();
}

void EditHistory::RequireNoGroup(const char *action) const
{
    if (InGroup())
        throw DocumentEditError(std::string(action) + " is not possible while a compound edit is being made");
}

std::vector<Edit> EditHistory::Undo()
{
    RequireNoGroup("Undo");
    if (done_.Empty())
        return {};
    const std::vector<Edit> edits = done_.TopEdits();
    const std::vector<Edit> inverses = done_.TopInverses();
    std::vector<Edit> applied;
    applied.reserve(inverses.size());
    try {
        // Applies the inverses from last to first; applied records them in that same order, which
        // is the order returned.
        for (std::size_t i = inverses.size(); i-- > 0;) {
            document_.Apply(inverses[i]);
            applied.push_back(inverses[i]);
        }
    } catch (...) {
        // Only a document changed behind the history's back gets here: put back what was undone.
        const std::size_t undone = applied.size();
        // The k inverses applied undid the last k edits, so those edits are applied again in
        // order: with 4 edits and 2 undone, edits[2] then edits[3].
        for (std::size_t i = edits.size() - undone; i < edits.size(); ++i)
            document_.Apply(edits[i]);
        throw;
    }
    // The stacks move only once every inverse has applied, so a failure leaves both as they were.
    undone_.Push(edits, inverses);
    done_.Pop();
    return applied;
}

std::vector<Edit> EditHistory::Redo()
{
    RequireNoGroup("Redo");
    if (undone_.Empty())
        return {};
    const std::vector<Edit> edits = undone_.TopEdits();
    const std::vector<Edit> inverses = undone_.TopInverses();
    std::size_t applied = 0;
    try {
        for (; applied < edits.size(); ++applied)
            document_.Apply(edits[applied]);
    } catch (...) {
        // Undoes the edits applied so far, from edits[applied - 1] down to edits[0].
        ApplyBackwards(document_, inverses, applied);
        throw;
    }
    done_.Push(edits, inverses);
    undone_.Pop();
    return edits;
}

void EditHistory::Clear()
{
    done_.Clear();
    undone_.Clear();
    // Resetting the depth as well ends any open group, leaving no step behind.
    group_ = {};
    groupDepth_ = 0;
}
