#include "gisexport/CheckedFiles.h"

#include "crs/GdalLibrary.h"
#include "errors/Errors.h"
#include "gisexport/GdalWriting.h"

#include <cpl_string.h>
#include <cpl_vsi.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The callbacks see the path with the prefix taken off: "/vsiqornchecked//maps/a.kml" is
// "/maps/a.kml".
constexpr const char *Prefix = "/vsiqornchecked/";

// The error number of the first failure, 0 for none.
std::atomic<int> FirstFailure {0};

void Fail(int error)
{
    int none = 0;
    FirstFailure.compare_exchange_strong(none, error != 0 ? error : EIO);
}

FILE *FileOf(void *handle) { return static_cast<FILE *>(handle); }

int Stat(void *, const char *path, VSIStatBufL *info, int) { return ::stat64(path, info); }

int Unlink(void *, const char *path) { return ::unlink(path); }

int Rename(void *, const char *from, const char *to) { return ::rename(from, to); }

int MakeFolder(void *, const char *path, long mode) { return ::mkdir(path, static_cast<mode_t>(mode)); }

int RemoveFolder(void *, const char *path) { return ::rmdir(path); }

char **ReadFolder(void *, const char *path, int maxFiles)
{
    DIR *folder = ::opendir(path);
    if (folder == nullptr)
        return nullptr;
    CPLStringList names;
    while (const dirent *entry = ::readdir(folder)) {
        names.AddString(entry->d_name);
        if (maxFiles > 0 && names.size() >= maxFiles)
            break;
    }
    ::closedir(folder);
    return names.StealList();
}

void *Open(void *, const char *path, const char *access)
{
    // "e": not inherited by programs started meanwhile.
    const std::string mode = std::string(access) + "e";
    // A file that cannot be opened is the driver's to report: it may only have looked.
    return std::fopen(path, mode.c_str());
}

vsi_l_offset Tell(void *handle)
{
    const off_t position = ::ftello(FileOf(handle));
    return position < 0 ? 0 : static_cast<vsi_l_offset>(position);
}

int Seek(void *handle, vsi_l_offset offset, int whence)
{
    if (::fseeko(FileOf(handle), static_cast<off_t>(offset), whence) == 0)
        return 0;
    Fail(errno);
    return -1;
}

size_t Read(void *handle, void *bytes, size_t size, size_t count)
{
    return std::fread(bytes, size, count, FileOf(handle));
}

int AtEnd(void *handle) { return std::feof(FileOf(handle)); }

size_t Write(void *handle, const void *bytes, size_t size, size_t count)
{
    const size_t written = std::fwrite(bytes, size, count, FileOf(handle));
    if (written < count)
        Fail(errno);
    return written;
}

int Flush(void *handle)
{
    if (std::fflush(FileOf(handle)) == 0)
        return 0;
    Fail(errno);
    return -1;
}

int Truncate(void *handle, vsi_l_offset size)
{
    if (std::fflush(FileOf(handle)) == 0 && ::ftruncate(::fileno(FileOf(handle)), static_cast<off_t>(size)) == 0)
        return 0;
    Fail(errno);
    return -1;
}

int Close(void *handle)
{
    // Whatever the buffer still held is written now, and may find no room.
    if (std::fclose(FileOf(handle)) == 0)
        return 0;
    Fail(errno);
    return -1;
}

void Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureGdal();
        VSIFilesystemPluginCallbacksStruct *callbacks = VSIAllocFilesystemPluginCallbacksStruct();
        callbacks->stat = Stat;
        callbacks->unlink = Unlink;
        callbacks->rename = Rename;
        callbacks->mkdir = MakeFolder;
        callbacks->rmdir = RemoveFolder;
        callbacks->read_dir = ReadFolder;
        callbacks->open = Open;
        callbacks->tell = Tell;
        callbacks->seek = Seek;
        callbacks->read = Read;
        callbacks->eof = AtEnd;
        callbacks->write = Write;
        callbacks->flush = Flush;
        callbacks->truncate = Truncate;
        callbacks->close = Close;
        VSIInstallPluginHandler(Prefix, callbacks); // kept for the program's life
    });
}

} // namespace

std::string CheckedPath(const std::string &path)
{
    Install();
    return Prefix + path;
}

void ForgetWriteFailures()
{
    FirstFailure = 0;
}

void RaiseWriteFailure()
{
    if (const int error = FirstFailure.exchange(0))
        throw ExportFailure(InOutError::FromErrno(error).what());
}
