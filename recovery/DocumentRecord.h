#pragma once
// Keeping the recovery record "digtemp.rec" up to date: the commands that change what it
// holds call these, each after its own work has succeeded.

#include "recovery/RecoveryRecord.h"

#include <optional>
#include <string>

struct DigitizerContext;
struct DigitizerState;

inline constexpr const char *RecoveryRecordFileName = "digtemp.rec";

// The moment the journal and its removal log stand at now (nothing counted while closed).
HistoryMoment CurrentMoment(DigitizerState &state);

// Writes state.Recovery to workDir + "digtemp.rec", whole or not at all. Raises DigitizerError
// "Unable to write the recovery record digtemp.rec (<reason>)".
void WriteRecoveryRecord(const DigitizerState &state);

// The record in workDir; nothing when there is none, or it is not a regular file, or it is
// damaged. Never raises and never waits on a pipe.
std::optional<RecoveryRecord> ReadRecoveryRecord(const std::string &workDir);
// The same for the record file at `path`, a copy kept aside among them.
std::optional<RecoveryRecord> ReadRecoveryRecordFile(const std::string &path);

// Open has loaded a bitmap into an empty journal: a record of it alone, with its identity.
void RecordOpenedBitmap(DigitizerContext &ctx);
// A calibration was accepted now.
void RecordCalibration(DigitizerContext &ctx);
// The coordinate system of the map co-ordinates was named or changed. Nothing is written
// without an open document. Raises as WriteRecoveryRecord does.
void RecordCoordinateSystem(DigitizerState &state);
// The view has come to rest at `view`: the record learns it, so that a recovered session opens
// where the user was looking. Nothing is written without an open document, nor when the record
// has that view already. Raises as WriteRecoveryRecord does.
void RecordView(DigitizerState &state, const RecordedView &view);
// Save has written every record to BoundaryFileName. The Save stands whatever happens here, so
// a record that cannot be written is shown in the error box rather than raised.
void RecordSaved(DigitizerContext &ctx);
