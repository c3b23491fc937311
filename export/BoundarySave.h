#pragma once
// File > Save, File > Save As, and the offer to save before unsaved points are discarded.
// A Save writes the whole boundary file afresh from the whole journal; the user's previous
// file is replaced only once the new one is complete.

#include <string>

struct DigitizerContext;

// Where Save takes the date of the file's second line: TodayText, unless a test fixes the day.
using BoundaryDateSource = std::string (*)();
extern BoundaryDateSource BoundaryDate;

// Writes the boundary file to BoundaryFileName and sets Saved. On any failure the previous
// file and Saved stay as they were and the error (an InOutError, or the refusal of a name that
// is not a regular file) goes on to the caller.
void Save1Click(DigitizerContext &ctx);

// Asks for a file name (starting from the one last chosen); when one is chosen, it becomes
// BoundaryFileName, Save is enabled and the file is saved.
void SaveAs1Click(DigitizerContext &ctx);

// Run before Open or closing discards the document: when points are unsaved, asks
// "Save digitized data?" and on Yes saves (Save As when no file has been named yet).
// A failed save raises, so that the caller stops too.
void PromptToSave(DigitizerContext &ctx);
