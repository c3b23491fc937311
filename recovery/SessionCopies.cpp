/*
 * Copies each of the session's three files in the work folder to its name with ".1" added. The
 * bytes are read in chunks into a replacement file that takes effect only on Commit. A source that
 * cannot be found, or cannot be opened for lack of access, instead deletes any earlier copy of
 * that name. KeepLastSession copies the three files in turn and turns any failure into one
 * DigitizerError that names the copy.
 */
#include "recovery/SessionCopies.h"

#include "digitizing/PointJournal.h"
#include "errors/Errors.h"
#include "files/WorkFile.h"
#include "recovery/DocumentRecord.h"
#include "recovery/RemovalLog.h"
#include "recovery/WorkFileReplacement.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One mebibyte is read per call, into a buffer allocated once for each file.
constexpr std::size_t CopyChunk = 1 << 20;

// Closes the descriptor however the copy ends.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

void CopyWorkFile(const std::string &from, const std::string &to)
{
    int source;
    try {
        source = OpenWorkFile(from, O_RDONLY);
    } catch (const InOutError &error) {
        // Missing, or something not ours in its place: nothing to keep, and an older copy
        // must not pass for this session's.
        if (error.Number() != InOut::FileNotFound && error.Number() != InOut::AccessDenied)
            throw;
        if (::unlink(to.c_str()) != 0 && errno != ENOENT)
            throw InOutError::FromErrno(errno, to);
        return;
    }
    const Descriptor guard{source};
    WorkFileReplacement copy(to);
    std::vector<char> buffer(CopyChunk);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        // An interrupted read is tried again; any other read error names the source file, not the
        // copy.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw InOutError::FromErrno(errno, from);
        if (got == 0)
            break;
        copy.Write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // This is reached only after read has returned 0 at the end of the source.
    copy.Commit();
}

} // namespace

std::string JournalCopyName()
{
    return std::string(PointJournal::FileName) + ".1";
}

void KeepLastSession(const std::string &workDir)
{
    // A failure stops the loop, so the files earlier in the list have already been replaced and
    // the later ones keep their old copies.
    for (const char *name : {PointJournal::FileName, RecoveryRecordFileName, RemovalLog::FileName}) {
        const std::string copyName = std::string(name) + ".1";
        try {
            CopyWorkFile(workDir + name, workDir + copyName);
        } catch (const std::exception &error) {
            throw DigitizerError("The points of the last session could not be kept in " + copyName + " ("
                                 + error.what() + "); " + PointJournal::FileName + " is left as it was");
        }
    }
}
