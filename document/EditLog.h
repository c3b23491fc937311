#pragma once
// The edit log "digtemp.edt" beside the point journal: every edit done, undone and redone, in
// order, one entry each (document/EditRecord.h), so that the document and its undo history can
// be rebuilt exactly after a crash. An entry is in the kernel's hands when Append returns; a
// kill at any moment leaves at most the entry being written torn, and a group of edits is
// written in one piece, so it comes back whole or not at all.
//
// Like the removal log, the file is opened only when it is a regular file of its own, and it is
// written only by the copy holding the journal's lock.

#include "document/EditRecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EditLogContents {
    // The whole, sound entries from the start, in order; a group only with its GroupEnd.
    std::vector<EditEntry> Entries;
    // The bytes those entries take from the start of the file.
    std::uint64_t SoundBytes = 0;
    // The bytes after them: a write torn by a crash, damage, or a group never finished. They
    // are cut away before the next append.
    std::uint64_t DamagedBytes = 0;
};

// The entries of a log held in `bytes`, up to the first entry that is not whole and sound or
// that the log cannot have been written with: a GroupEnd outside a group or right after its
// GroupBegin, a group begun inside another, an Undo or Redo inside a group. A group left unfinished there goes with it. Never
// raises.
EditLogContents ParseEditLog(std::string_view bytes);

class EditLog {
public:
    static constexpr const char *FileName = "digtemp.edt";

    EditLog() = default;
    ~EditLog();
    EditLog(const EditLog &) = delete;
    EditLog &operator=(const EditLog &) = delete;

    // Opens workDir + "digtemp.edt" (workDir ends in '/') with its entries kept, creating it
    // when there is none. Damaged bytes after the sound entries stay until the next append
    // cuts them, so that ReadAll can still tell of them. Raises InOutError.
    void Open(const std::string &workDir);
    // Opens workDir's log as Open does and removes every entry.
    void Create(const std::string &workDir);
    // Writes one Do, Undo or Redo entry after the last sound entry, in one write. Raises
    // InOutError when the write fails (the file is left as it was, as far as it can be cut
    // back), DigitizerError for a group entry (groups go through AppendGroup).
    void Append(const EditEntry &entry);
    // Writes GroupBegin, the Do entries `dos` and GroupEnd in one write (SerialiseEditGroup).
    // Nothing is written for an empty group.
    void AppendGroup(const std::vector<EditEntry> &dos);
    // Writes `entries`, as the log holds them (groups whole, with their GroupBegin and
    // GroupEnd), in one write: a history copied in from elsewhere.
    void AppendEntries(const std::vector<EditEntry> &entries);
    // Keeps the first `kept` entries and removes the rest; a group that would be cut through
    // goes whole. For a log whose replay stopped early: its later entries could never be
    // replayed, nor could anything appended after them.
    void TruncateEntries(std::int64_t kept);
    // What the file holds, read from it anew.
    EditLogContents ReadAll() const;
    // The sound entries: those Open found and those appended since.
    std::int64_t Count() const;

    // Closes the file, keeping what it holds; every operation but the opening ones then fails.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string &Path() const { return path_; }

private:
    void RequireOpen() const;
    std::string ReadFile() const;
    // Writes `bytes`, holding `entries` entries, after the last sound entry.
    void Write(std::string_view bytes, std::int64_t entries);

    std::string path_;
    int fd_ = -1;
    std::uint64_t end_ = 0;  // where the sound entries end in the file
    std::int64_t count_ = 0; // how many they are
};
