#pragma once
// The changes to the document that are not clicks: Edit > Undo of an edit, Edit > Redo, and the
// edits of Edit Points, snapping and the segment list. Each is in the edit log when it returns
// and drawn from the document where it changed anything; the digitizing state follows, so the
// next press continues what the document now shows.

#include "app/DigitizerContext.h"
#include "document/Edit.h"

#include <vector>

// The edits as one step of the history. Raises DocumentEditError (nothing changed) when they
// do not fit the document.
void ApplyDocumentEdits(DigitizerContext &ctx, const std::vector<Edit> &edits);

// Undo of the latest step when it is not the documented Undo of the last point: the edit taken
// back, the journal untouched. Undo1Click decides which.
void UndoDocumentStep(DigitizerContext &ctx);
// Redo of the latest step undone as an edit, the journal untouched; Redo1Click decides.
void RedoDocumentStep(DigitizerContext &ctx);

// After a change the digitizing commands did not draw: the document drawn where it changed,
// the document unsaved, and the segment under way (if any) still the document's last.
void AfterDocumentChange(DigitizerContext &ctx);

// Whether Edit Points may start: calibrated, and no segment under way.
bool CanEditPoints(const DigitizerState &state);
