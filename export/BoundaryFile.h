#pragma once
// The boundary file while Save writes it: CR LF lines collected into large writes and kept in
// a temporary file beside the target until Commit renames it over the target, so a Save that
// fails part-way leaves the previously saved file as it was.

#include "digitizing/JournalRecord.h"
#include "files/ReplacingFile.h"

#include <string>
#include <string_view>

class BoundaryFile {
public:
    // Creates the temporary file for `targetPath`; raises InOutError when it cannot.
    void Create(const std::string &targetPath);
    // Writes `line` followed by CR LF.
    void WriteLine(std::string_view line);
    // Writes the point's line (PointLine) followed by CR LF, formatted in place.
    void WritePointLine(const JournalRecord &record, bool degreeUnits);
    // Writes what is left, syncs, and renames the temporary file over the target.
    void Commit();
    // Removes the temporary file, if any; never raises.
    void Discard() noexcept;

    bool IsOpen() const { return file_.IsOpen(); }

private:
    void EndLine();

    ReplacingFile file_;
    std::string buffer_;
};
