#include "document/EditHistory.h"

#include "document/DocumentEditError.h"

#include <string>
#include <utility>

namespace {

// Applies inverses[count - 1] down to inverses[0], the undoing of edits applied in order.
void ApplyBackwards(SegmentDocument &document, const std::vector<Edit> &inverses, std::size_t count)
{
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
    undone_.clear();
    return edit;
}

void EditHistory::Record(const Edit &edit)
{
    Edit inverse = document_.InverseOf(edit);
    document_.Apply(edit);
    if (InGroup()) {
        group_.Edits.push_back(edit);
        group_.Inverses.push_back(std::move(inverse));
    } else {
        done_.push_back({{edit}, {std::move(inverse)}});
    }
}

std::vector<Edit> EditHistory::Do(const std::vector<Edit> &edits)
{
    BeginGroup();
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
        EndGroup();
        throw;
    }
    EndGroup();
    if (!edits.empty())
        undone_.clear();
    return edits;
}

void EditHistory::BeginGroup()
{
    ++groupDepth_;
}

void EditHistory::EndGroup()
{
    if (groupDepth_ == 0)
        throw DocumentEditError("End of a compound edit that was never begun");
    if (--groupDepth_ > 0)
        return;
    if (!group_.Edits.empty())
        done_.push_back(std::move(group_));
    group_ = {};
}

std::vector<Edit> EditHistory::NextUndoEdits() const
{
    if (!CanUndo())
        return {};
    const Step &step = done_.back();
    return {step.Inverses.rbegin(), step.Inverses.rend()};
}

std::vector<Edit> EditHistory::NextUndoStep() const
{
    return CanUndo() ? done_.back().Edits : std::vector<Edit>();
}

void EditHistory::RequireNoGroup(const char *action) const
{
    if (InGroup())
        throw DocumentEditError(std::string(action) + " is not possible while a compound edit is being made");
}

std::vector<Edit> EditHistory::Undo()
{
    RequireNoGroup("Undo");
    if (done_.empty())
        return {};
    const Step &step = done_.back();
    std::vector<Edit> applied;
    applied.reserve(step.Inverses.size());
    try {
        for (std::size_t i = step.Inverses.size(); i-- > 0;) {
            document_.Apply(step.Inverses[i]);
            applied.push_back(step.Inverses[i]);
        }
    } catch (...) {
        // Only a document changed behind the history's back gets here: put back what was undone.
        const std::size_t undone = applied.size();
        for (std::size_t i = step.Edits.size() - undone; i < step.Edits.size(); ++i)
            document_.Apply(step.Edits[i]);
        throw;
    }
    undone_.push_back(std::move(done_.back()));
    done_.pop_back();
    return applied;
}

std::vector<Edit> EditHistory::Redo()
{
    RequireNoGroup("Redo");
    if (undone_.empty())
        return {};
    const Step &step = undone_.back();
    std::size_t applied = 0;
    try {
        for (; applied < step.Edits.size(); ++applied)
            document_.Apply(step.Edits[applied]);
    } catch (...) {
        ApplyBackwards(document_, step.Inverses, applied);
        throw;
    }
    std::vector<Edit> edits = step.Edits;
    done_.push_back(std::move(undone_.back()));
    undone_.pop_back();
    return edits;
}

void EditHistory::Clear()
{
    done_.clear();
    undone_.clear();
    group_ = {};
    groupDepth_ = 0;
}
