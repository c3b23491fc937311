#include "gisexport/ExportStaging.h"

#include "errors/Errors.h"
#include "files/FileNames.h"
#include "files/FileWriting.h"
#include "gisexport/GdalWriting.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves room for the folder name's own characters within the 255 bytes of a file name.
constexpr std::size_t StemLimit = 200;
constexpr const char *FolderMark = ".export-";
constexpr std::size_t UniqueLength = 6; // the characters mkdtemp puts in place of "XXXXXX"

// When this run began: a folder of ours older than that was left by a run that was killed.
const timespec ProgramStart = [] {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

std::string FolderPrefix(const std::string &targetPath)
{
    std::string prefix = ".";
    prefix += FileNameOf(targetPath).substr(0, StemLimit);
    return prefix + FolderMark;
}

std::string InFolder(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

[[noreturn]] void FailWithErrno(int error, const std::string &path)
{
    throw ExportFailure(InOutError::FromErrno(error, path).what());
}

bool OlderThanThisRun(const struct stat &info)
{
    return info.st_mtim.tv_sec < ProgramStart.tv_sec
        || (info.st_mtim.tv_sec == ProgramStart.tv_sec && info.st_mtim.tv_nsec < ProgramStart.tv_nsec);
}

// Folders of ours for this target, of this user, made before this run began. Anything else,
// and any failure, is left alone: tidying never stops an export.
void RemoveStaleFolders(const std::string &targetFolder, const std::string &prefix)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(targetFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + UniqueLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::geteuid() && OlderThanThisRun(info)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

// Syncs the file and renames it to `path`.
void PutInPlace(const std::string &from, const std::string &path)
{
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailWithErrno(errno, path);
    try {
        CommitReplacement(fd, from, path);
    } catch (const InOutError &error) {
        if (fd >= 0)
            ::close(fd);
        throw ExportFailure(error.what());
    }
}

// A file of the export may replace a file, never a folder, a device or a pipe.
void RefuseWhatIsNoFile(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        throw ExportFailure(InOutError(InOut::AccessDenied).what());
    if (!S_ISREG(info.st_mode))
        throw ExportFailure(FileNameOf(path) + " is not a regular file");
}

} // namespace

ExportStaging::ExportStaging(const std::string &targetPath)
    : targetFolder_(FolderOf(targetPath))
{
    if (FileNameOf(targetPath).empty())
        throw ExportFailure(InOutError(InOut::InvalidFilename).what());
    const std::string prefix = FolderPrefix(targetPath);
    RemoveStaleFolders(targetFolder_, prefix);
    std::string pattern = InFolder(targetFolder_, prefix + "XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr)
        FailWithErrno(errno, targetPath);
    folder_ = pattern;
}

ExportStaging::~ExportStaging()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string ExportStaging::PathOf(const std::string &fileName) const { return InFolder(folder_, fileName); }

bool ExportStaging::Holds(const std::string &fileName) const
{
    struct stat info {};
    return ::lstat(PathOf(fileName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void ExportStaging::WriteText(const std::string &fileName, const std::string &text)
{
    const std::string path = PathOf(fileName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        FailWithErrno(errno, path);
    try {
        WriteAll(fd, text, path, ::write);
    } catch (const InOutError &error) {
        ::close(fd);
        throw ExportFailure(error.what());
    }
    if (::close(fd) != 0)
        FailWithErrno(errno, path);
}

std::vector<std::string> ExportStaging::Commit(const std::vector<std::string> &fileNames,
                                               const std::vector<std::string> &leftOver)
{
    std::vector<std::string> placed;
    for (const std::string &name : fileNames)
        RefuseWhatIsNoFile(InFolder(targetFolder_, name));
    try {
        // Main files last: a reader that finds one finds its companions beside it.
        for (auto name = fileNames.rbegin(); name != fileNames.rend(); ++name) {
            const std::string path = InFolder(targetFolder_, *name);
            PutInPlace(PathOf(*name), path);
            placed.push_back(path);
        }
    } catch (...) {
        for (const std::string &path : placed)
            ::unlink(path.c_str());
        throw;
    }
    for (const std::string &name : leftOver) {
        if (std::find(fileNames.begin(), fileNames.end(), name) != fileNames.end())
            continue;
        const std::string path = InFolder(targetFolder_, name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
    std::reverse(placed.begin(), placed.end());
    return placed;
}
