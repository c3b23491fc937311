#pragma once
// The document of segments of a session brought back: from its edit log, which holds every
// click and edit with its undo history, and the journal's last records the log had not heard
// of yet (a kill between the two writes) taken as the clicks they were; from the journal alone
// when there is no log, or one that does not fit the journal. Where the document differs from
// the journal's drawing (edits made), it is drawn afresh over the marks.

#include "digitizing/JournalRecord.h"
#include "document/SegmentDocument.h"
#include "recovery/JournalHistory.h"

#include <vector>

struct DigitizerContext;

// After RestoreDocument: the document from the edit log beside the journal, caught up with the
// journal's `history` (of `journal`). Raises InOutError when the log cannot be opened.
void RecoverSegmentsFromEditLog(DigitizerContext &ctx, const std::vector<JournalRecord> &journal,
                                const std::vector<HistoryStep> &history);

// After RestoreDocument: `document` (that of `journal` when it is the journal's own) with no
// undo history, as the edit log's start.
void AdoptSegments(DigitizerContext &ctx, SegmentDocument document, const std::vector<JournalRecord> &journal);

// Draws the document afresh over the marks when it is not what the journal drew, and lets the
// segment under way follow it.
void ShowSegmentsOverJournal(DigitizerContext &ctx, const std::vector<JournalRecord> &journal);
