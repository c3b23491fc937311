// What recovery reads after a crash, as arbitrary bytes: the recovery record, the removal log
// and the journal. A record is either refused or read, from memory and from its file alike, and
// a record read is written back byte for byte (one of an earlier version in the latest version,
// which reads back as the same record); a history worked out from the journal and the
// removal log, replayed step by step, removes exactly the logged records and leaves exactly
// the journal; the records recovery would take are the journal's first, each one the program
// can have written, with a history that ends with just them; and a record read with a history
// is restored, drawn and saved without a crash.
//
// Input: byte 0 is the number of journal records, byte 1 the number of removal log entries;
// then those records (25 bytes each) and entries (29 bytes each), as far as the input goes;
// the rest is a recovery record. It is read as it is, and again with its checksum line made
// to fit, so that the fuzzer gets past the checksum to the fields.

#include "FuzzFolder.h"
#include "LoadedMap.h"

#include "app/DigitizerContext.h"
#include "digitizing/JournalRecord.h"
#include "errors/Errors.h"
#include "export/BoundarySave.h"
#include "recovery/DocumentRecord.h"
#include "recovery/JournalHistory.h"
#include "recovery/RecoveryRecord.h"
#include "recovery/RemovalLog.h"
#include "recovery/RecordChecks.h"
#include "recovery/RestoreDocument.h"
#include "recovery/SessionExamination.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// CRC-32 as zip and PNG compute it, bit by bit: the record's checksum, worked out here on our own.
std::uint32_t Crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::string WithChecksum(std::string_view body)
{
    char line[32];
    std::snprintf(line, sizeof line, "Checksum=%08x\n", static_cast<unsigned>(Crc32(body)));
    return std::string(body) + line;
}

constexpr std::string_view LatestFirstLine = "QORN Digitizer recovery record 4\n";
constexpr std::string_view FirstVersionLine = "QORN Digitizer recovery record 1\n";
constexpr std::string_view ThirdVersionLine = "QORN Digitizer recovery record 3\n";

std::optional<RecoveryRecord> CheckRecord(const std::string &bytes)
{
    const std::optional<RecoveryRecord> parsed = ParseRecoveryRecord(bytes);

    const std::string path = FuzzPath(RecoveryRecordFileName);
    WriteFuzzFile(path, bytes);
    const std::optional<RecoveryRecord> read = ReadRecoveryRecord(FuzzFolder() + "/");
    if (read.has_value() != parsed.has_value())
        FuzzFailure("the record file and the same bytes in memory are not read alike");
    if (!parsed)
        return std::nullopt;
    const std::string written = SerialiseRecoveryRecord(*parsed);
    if (SerialiseRecoveryRecord(*read) != written)
        FuzzFailure("the record file and the same bytes in memory are not read as the same record");
    // Each record has one spelling: a record of the latest version is written back exactly; one
    // of an earlier version is written in the latest, which reads back as the same record.
    if (bytes.starts_with(LatestFirstLine)) {
        if (written != bytes)
            FuzzFailure("a record read is not written back byte for byte");
    } else {
        const std::optional<RecoveryRecord> again = ParseRecoveryRecord(written);
        if (!again || SerialiseRecoveryRecord(*again) != written)
            FuzzFailure("a record of an earlier version is not read back as it was written");
        if (parsed->Picture && bytes.starts_with(FirstVersionLine))
            FuzzFailure("a record of the first version knows its picture");
        if (!bytes.starts_with(ThirdVersionLine) && !(parsed->View == RecordedView()))
            FuzzFailure("a record of a version before the third knows where the view was");
        if (!parsed->CoordinateSystemDefinition.empty() || !parsed->CalibrationSource.empty() || parsed->Figures)
            FuzzFailure("a record of an earlier version knows a coordinate system or a calibration's source");
    }
    return parsed;
}

std::string_view Take(std::string_view &input, std::size_t size)
{
    const std::string_view part = input.substr(0, std::min(size, input.size()));
    input.remove_prefix(part.size());
    return part;
}

// Records compared byte for byte: a NaN figure is still the same record.
bool SameRecord(const JournalRecord &a, const JournalRecord &b)
{
    return a.Serialise() == b.Serialise();
}

// Replays the history on an empty journal: each removal must take the last record, equal to
// the one the log names, in the log's order; what is left must be the journal.
std::optional<std::vector<HistoryStep>> CheckHistory(const std::vector<JournalRecord> &journal,
                                                    const std::vector<JournalRemoval> &removals)
{
    std::optional<std::vector<HistoryStep>> history = ReconstructHistory(journal, removals);
    if (!history)
        return history;
    std::vector<JournalRecord> held;
    std::size_t removal = 0;
    for (const HistoryStep &step : *history) {
        if (!step.Removal) {
            held.push_back(step.Record);
            continue;
        }
        if (removal >= removals.size())
            FuzzFailure("the history removes more records than the log holds");
        if (held.empty() || !SameRecord(held.back(), step.Record) || !SameRecord(step.Record, removals[removal].Record)
            || static_cast<std::int64_t>(held.size()) != removals[removal].CountBefore)
            FuzzFailure("removal " + std::to_string(removal) + " of the history is not the logged one");
        held.pop_back();
        ++removal;
    }
    if (removal != removals.size())
        FuzzFailure("the history leaves out logged removals");
    if (!std::equal(held.begin(), held.end(), journal.begin(), journal.end(), SameRecord))
        FuzzFailure("the history does not end with the journal as it stands");
    return history;
}

// What recovery makes of them before it asks: the sound records a prefix of the journal, each
// one the program can have written, the rest set aside; a history that replays to just those;
// counts of unsaved points within them.
void CheckExamination(const std::vector<JournalRecord> &journal, const std::vector<JournalRemoval> &removals,
                      const RecoveryRecord &record)
{
    const std::optional<ExaminedSession> session = ExamineSession(journal, removals, record);
    if (session.has_value() != (!record.BitmapPath.empty() && CalibrationRestorable(record)))
        FuzzFailure("a session is examined when its record cannot restore it, or not when it can");
    if (!session)
        return;
    if (session->Journal.size() + static_cast<std::size_t>(session->SetAside) != journal.size()
        || !std::equal(session->Journal.begin(), session->Journal.end(), journal.begin(), SameRecord))
        FuzzFailure("the sound records are not the journal's first ones, or some are lost");
    for (std::size_t i = 0; i < session->Journal.size(); ++i) {
        if (!WrittenByTheProgram(session->Journal[i]) || (i == 0 && !session->Journal[i].StartsSegment()))
            FuzzFailure("record " + std::to_string(i) + " is taken as sound though the program cannot write it");
    }
    std::vector<JournalRecord> held;
    for (const HistoryStep &step : session->History) {
        if (!step.Removal)
            held.push_back(step.Record);
        else if (held.empty())
            FuzzFailure("the history removes from an empty journal");
        else
            held.pop_back();
    }
    if (!std::equal(held.begin(), held.end(), session->Journal.begin(), session->Journal.end(), SameRecord))
        FuzzFailure("the history does not end with the sound records");
    if (session->RemovalLogReplaced && !session->Removals.empty())
        FuzzFailure("a removal log replaced still has removals");
    const SessionPoints &points = session->Points;
    if (points.Points != static_cast<std::int64_t>(session->Journal.size()) || points.NotSaved < 0
        || points.NotSaved > points.Points || points.UndoneSaved < 0)
        FuzzFailure("the unsaved points are miscounted");
}

// What recovery then does with them: the calibration restored, every step of the history
// drawn again on the picture, and the journal saved (to a file of our own, never the one the
// record names). Errors may only be the program's own; a Save that raised none has saved.
void Restore(const RecoveryRecord &record, std::string_view journalBytes, const std::vector<HistoryStep> &history)
{
    if (!CalibrationRestorable(record))
        return;
    DigitizerState state;
    RecordingView view;
    ScriptedPrompts prompts;
    DigitizerContext ctx{state, view, prompts, LoadedMap(), {}, {}};
    try {
        ResetDocument(state, view);
        state.WorkDir = FuzzFolder() + "/";
        state.JournalFile.CreateJournal(state.WorkDir);
        WriteFuzzFile(state.JournalFile.Path(), reinterpret_cast<const std::uint8_t *>(journalBytes.data()),
                      journalBytes.size());
        RestoreDocument(ctx, record, history);
        state.BoundaryFileName = FuzzPath("restored.bdy");
        Save1Click(ctx);
    } catch (const DigitizerError &) {
        return; // shown in the error box by the real program
    }
    if (!state.Saved)
        FuzzFailure("a Save after recovery that raised nothing left Saved false");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t journalRecords = input.empty() ? 0 : static_cast<std::uint8_t>(input[0]);
    const std::size_t removalEntries = input.size() < 2 ? 0 : static_cast<std::uint8_t>(input[1]);
    Take(input, 2);
    const std::string_view journalBytes = Take(input, journalRecords * JournalRecord::Size);
    const std::string_view removalBytes = Take(input, removalEntries * JournalRemoval::Size);

    std::vector<JournalRecord> journal;
    for (std::size_t at = 0; at + JournalRecord::Size <= journalBytes.size(); at += JournalRecord::Size)
        journal.push_back(JournalRecord::Deserialise(reinterpret_cast<const std::uint8_t *>(journalBytes.data() + at)));
    const std::vector<JournalRemoval> removals = ParseRemovalLog(removalBytes);
    if (removals.size() != removalBytes.size() / JournalRemoval::Size)
        FuzzFailure("the removal log's whole entries are not all read");
    const std::optional<std::vector<HistoryStep>> history = CheckHistory(journal, removals);

    const std::optional<RecoveryRecord> asGiven = CheckRecord(std::string(input));
    const std::optional<RecoveryRecord> checksummed = CheckRecord(WithChecksum(input));
    const std::optional<RecoveryRecord> &record = asGiven ? asGiven : checksummed;
    if (record)
        CheckExamination(journal, removals, *record);
    if (record && history)
        Restore(*record, journalBytes, *history);
    return 0;
}
