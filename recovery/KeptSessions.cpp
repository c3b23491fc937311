/*
 * Sets a finished session's work files aside as numbered copies and finds the numbers already in
 * use. GenerationsOf scans the work folder for names of the form file.<n> and returns the distinct
 * numbers in sorted order. KeepLastSession takes one more than the highest number found for any of
 * the four names in SessionFiles. It copies each file with CopyWorkFile, which writes through a
 * WorkFileReplacement, carries over the original's modification time and commits the copy as new.
 * If any copy fails, the copies already made for that generation are unlinked before the error is
 * raised.
 */
#include "recovery/KeptSessions.h"

#include "document/EditLog.h"

#include "digitizing/PointJournal.h"
#include "errors/Errors.h"
#include "files/WorkFile.h"
#include "recovery/DocumentRecord.h"
#include "recovery/RemovalLog.h"
#include "recovery/WorkFileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copied in this order for each generation; KeepLastSession also scans all four names so that a
// generation holding only one of them is never reused.
constexpr const char *SessionFiles[] = {PointJournal::FileName, RecoveryRecordFileName, RemovalLog::FileName,
                                        EditLog::FileName};

// Each read takes at most 1 MiB.
constexpr std::size_t CopyChunk = 1 << 20;

// Closes the descriptor however the copy ends.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

// The generation `name` is a copy of `fileName` in, or 0 when it is none: the number is decimal,
// from 1, without leading zeros.
int GenerationOf(std::string_view name, std::string_view fileName)
{
    // There must be at least one character after the dot: with fileName "a.rec", "a.rec.12" gives
    // 12, while "a.rec.", "a.rec.012" and "a.rec.1a" give 0.
    if (name.size() <= fileName.size() + 1 || name.substr(0, fileName.size()) != fileName
        || name[fileName.size()] != '.')
        return 0;
    const std::string_view digits = name.substr(fileName.size() + 1);
    if (digits.front() == '0')
        return 0;
    int generation = 0;
    // Numbers too large for an int make from_chars report an error, so such a name yields 0.
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), generation);
    if (error != std::errc() || stop != digits.data() + digits.size())
        return 0;
    return generation;
}

// The generations of the names in workDir, for each of `fileNames`.
std::vector<int> GenerationsOf(const std::string &workDir, std::initializer_list<const char *> fileNames)
{
    std::vector<int> generations;
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(workDir.c_str()), ::closedir);
    if (!folder)
        throw InOutError::FromErrno(errno, workDir);
    while (const dirent *entry = ::readdir(folder.get())) {
        for (const char *fileName : fileNames) {
            if (const int generation = GenerationOf(entry->d_name, fileName))
                generations.push_back(generation);
        }
    }
    // The same generation found under several file names is counted once.
    std::sort(generations.begin(), generations.end());
    generations.erase(std::unique(generations.begin(), generations.end()), generations.end());
    return generations;
}

// Copies `from` to the new file `to`; returns whether there was anything to copy.
bool CopyWorkFile(const std::string &from, const std::string &to)
{
    int source;
    try {
        source = OpenWorkFile(from, O_RDONLY);
    } catch (const InOutError &error) {
        // Missing, or something not ours in its place: nothing to keep.
        if (error.Number() != InOut::FileNotFound && error.Number() != InOut::AccessDenied)
            throw;
        return false;
    }
    const Descriptor guard{source};
    struct stat info {};
    // The source's stat supplies the modification time that the copy keeps.
    if (::fstat(source, &info) != 0)
        throw InOutError::FromErrno(errno, from);
    WorkFileReplacement copy(to);
    std::string buffer(CopyChunk, '\0');
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw InOutError::FromErrno(errno, from);
        if (got == 0)
            break;
        copy.Write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // The time is set before the commit, so the committed copy already carries it.
    copy.SetModificationTime(info.st_mtim);
    copy.CommitAsNew();
    return true;
}

} // namespace

std::string KeptName(const char *fileName, int generation)
{
    return std::string(fileName) + "." + std::to_string(generation);
}

std::string KeptJournalName(int generation)
{
    return KeptName(PointJournal::FileName, generation);
}

std::vector<int> KeptGenerations(const std::string &workDir)
{
    return GenerationsOf(workDir, {PointJournal::FileName});
}

int KeepLastSession(const std::string &workDir)
{
    std::vector<int> taken;
    try {
        taken = GenerationsOf(workDir, {PointJournal::FileName, RecoveryRecordFileName, RemovalLog::FileName,
                                        EditLog::FileName});
    } catch (const std::exception &error) {
        throw DigitizerError("The points of the last session could not be kept beside " + std::string(PointJournal::FileName)
                             + " (" + error.what() + "); " + PointJournal::FileName + " is left as it was");
    }
    // Adding one to INT_MAX would overflow, so a full range is refused instead.
    if (!taken.empty() && taken.back() == INT_MAX)
        throw DigitizerError(std::string("The points of the last session could not be kept: every number for a copy of ")
                             + PointJournal::FileName + " is taken; " + PointJournal::FileName + " is left as it was");
    // For example, taken generations {1, 2, 5} give generation 6.
    const int generation = taken.empty() ? 1 : taken.back() + 1;

    std::vector<std::string> made;
    for (const char *name : SessionFiles) {
        const std::string copyName = KeptName(name, generation);
        try {
            // A missing original yields no copy and no entry in made, so the cleanup below never
            // touches it.
            if (CopyWorkFile(workDir + name, workDir + copyName))
                made.push_back(workDir + copyName);
        } catch (const std::exception &error) {
            // Only this generation's copies are removed; the originals and earlier generations are
            // never touched.
            for (const std::string &path : made)
                ::unlink(path.c_str());
            throw DigitizerError("The points of the last session could not be kept in " + copyName + " ("
                                 + error.what() + "); " + PointJournal::FileName + " is left as it was");
        }
    }
    return generation;
}
