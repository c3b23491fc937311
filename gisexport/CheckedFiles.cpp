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

// A file and where in it the next read or write goes. Kept here, as GDAL's own file layer
// keeps it, so that the many seeks to where the file already is (SQLite, the DXF driver's
// reading back) cost no system call. C's streams want a seek between a write and a read.
struct CheckedFile {
    FILE *File = nullptr;
    off_t Position = 0;
    enum class Operation { None, Read, Write } Last = Operation::None;
};

CheckedFile &FileOf(void *handle) { return *static_cast<CheckedFile *>(handle); }

// Ends a run of reads before a write, or of writes before a read.
bool Turn(CheckedFile &file, CheckedFile::Operation next)
{
    if (file.Last != CheckedFile::Operation::None && file.Last != next
        && ::fseeko(file.File, file.Position, SEEK_SET) != 0) {
        Fail(errno);
        return false;
    }
    file.Last = next;
    return true;
}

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
    // "e": not inherited by programs started meanwhile. A file that cannot be opened is the
    // driver's to report: it may only have looked.
    const std::string mode = std::string(access) + "e";
    FILE *stream = std::fopen(path, mode.c_str());
    if (stream == nullptr)
        return nullptr;
    auto *file = new CheckedFile {stream, 0, CheckedFile::Operation::None};
    if (mode.front() == 'a') {
        const off_t end = ::ftello(stream);
        file->Position = end < 0 ? 0 : end;
    }
    return file;
}

vsi_l_offset Tell(void *handle) { return static_cast<vsi_l_offset>(FileOf(handle).Position); }

int Seek(void *handle, vsi_l_offset offset, int whence)
{
    CheckedFile &file = FileOf(handle);
    off_t target = static_cast<off_t>(offset);
    if (whence == SEEK_CUR)
        target += file.Position;
    if (whence != SEEK_END && target == file.Position)
        return 0;
    if (::fseeko(file.File, whence == SEEK_END ? static_cast<off_t>(offset) : target,
                 whence == SEEK_END ? SEEK_END : SEEK_SET) != 0) {
        Fail(errno);
        return -1;
    }
    file.Position = ::ftello(file.File);
    file.Last = CheckedFile::Operation::None;
    return 0;
}

size_t Read(void *handle, void *bytes, size_t size, size_t count)
{
    CheckedFile &file = FileOf(handle);
    if (!Turn(file, CheckedFile::Operation::Read))
        return 0;
    const size_t read = std::fread(bytes, size, count, file.File);
    file.Position = read == count ? file.Position + static_cast<off_t>(read * size) : ::ftello(file.File);
    return read;
}

int AtEnd(void *handle) { return std::feof(FileOf(handle).File); }

size_t Write(void *handle, const void *bytes, size_t size, size_t count)
{
    CheckedFile &file = FileOf(handle);
    if (!Turn(file, CheckedFile::Operation::Write))
        return 0;
    const size_t written = std::fwrite(bytes, size, count, file.File);
    if (written == count) {
        file.Position += static_cast<off_t>(written * size);
        return written;
    }
    Fail(errno);
    file.Position = ::ftello(file.File);
    return written;
}

int Flush(void *handle)
{
    if (std::fflush(FileOf(handle).File) == 0)
        return 0;
    Fail(errno);
    return -1;
}

int Truncate(void *handle, vsi_l_offset size)
{
    CheckedFile &file = FileOf(handle);
    if (std::fflush(file.File) == 0 && ::ftruncate(::fileno(file.File), static_cast<off_t>(size)) == 0)
        return 0;
    Fail(errno);
    return -1;
}

int Close(void *handle)
{
    CheckedFile *file = &FileOf(handle);
    // Whatever the buffer still held is written now, and may find no room.
    const int closed = std::fclose(file->File);
    const int error = errno;
    delete file;
    if (closed == 0)
        return 0;
    Fail(error);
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
        VSIInstallPluginHandler(Prefix, callbacks); // which keeps a copy
        VSIFreeFilesystemPluginCallbacksStruct(callbacks);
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
