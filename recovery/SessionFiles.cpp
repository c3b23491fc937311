/*
 * Reads a session's files without opening any of them for writing. Generation 0 uses the plain
 * names, and any other generation uses the names KeptName gives. ReadWorkFileBytes opens a file
 * through OpenWorkFile, sizes its buffer from fstat, and reads until that size, the end of the
 * file or an error. A DigitizerError on open, a failed fstat or a failed read gives nothing.
 * ReadSessionFiles needs the journal and splits it into whole records; the removal log, the
 * recovery record and the edit log are taken as they are found.
 */
#include "recovery/SessionFiles.h"

#include "digitizing/PointJournal.h"
#include "document/EditLog.h"
#include "errors/Errors.h"
#include "files/WorkFile.h"
#include "recovery/DocumentRecord.h"
#include "recovery/KeptSessions.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes of a work file and its modification time; nothing when it cannot be read.
std::optional<std::string> ReadWorkFileBytes(const std::string &path, std::time_t *modified = nullptr)
{
    int fd;
    try {
        fd = OpenWorkFile(path, O_RDONLY);
    } catch (const DigitizerError &) {
        return std::nullopt;
    }
    struct stat info {};
    std::string bytes;
    bool read = ::fstat(fd, &info) == 0;
    if (read) {
        if (modified != nullptr)
            *modified = info.st_mtime;
        // The fstat size bounds the read, so bytes appended after the stat are not taken.
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                read = false;
            if (got <= 0)
                break; // shortened under us: what was there
            done += static_cast<std::size_t>(got);
        }
        // Keeps only the bytes actually read: a file stated at 100 bytes that yields 60 before the
        // end gives 60.
        bytes.resize(done);
    }
    ::close(fd);
    if (!read)
        return std::nullopt;
    return bytes;
}

std::string NameIn(const char *fileName, int generation)
{
    return generation == 0 ? std::string(fileName) : KeptName(fileName, generation);
}

} // namespace

std::vector<EditEntry> ReadEditLogEntries(const std::string &workDir, int generation)
{
    const auto bytes = ReadWorkFileBytes(workDir + NameIn(EditLog::FileName, generation));
    return bytes ? ParseEditLog(*bytes).Entries : std::vector<EditEntry>();
}

std::optional<SessionFiles> ReadSessionFiles(const std::string &workDir, int generation)
try {
    SessionFiles files;
    files.JournalPath = workDir + NameIn(PointJournal::FileName, generation);
    const std::optional<std::string> journal = ReadWorkFileBytes(files.JournalPath, &files.Ended);
    if (!journal)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(journal->data());
    // A trailing partial record is dropped: were the record size 16, a 40-byte journal gives two
    // records and ignores the last 8 bytes.
    for (std::size_t at = 0; at + JournalRecord::Size <= journal->size(); at += JournalRecord::Size)
        files.Journal.push_back(JournalRecord::Deserialise(bytes + at));
    if (const auto removals = ReadWorkFileBytes(workDir + NameIn(RemovalLog::FileName, generation)))
        files.Removals = ParseRemovalLog(*removals);
    files.Record = ReadRecoveryRecordFile(workDir + NameIn(RecoveryRecordFileName, generation));
    files.Edits = ReadEditLogEntries(workDir, generation);
    return files;
} catch (const std::bad_alloc &) {
    return std::nullopt; // a journal too large to hold is one that cannot be read
}
