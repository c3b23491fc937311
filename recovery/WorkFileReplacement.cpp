/*
 * Holds a temporary file open from construction until a commit. The destructor closes it and,
 * unless Commit or CommitAsNew returned, removes it, so a failure at any step leaves the name
 * untouched.
 */
#include "recovery/WorkFileReplacement.h"

#include "errors/Errors.h"
#include "files/FileWriting.h"
#include "files/WorkFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WorkFileReplacement::WorkFileReplacement(const std::string &path)
    : path_(path)
    , temporaryPath_(path + ".new")
{
    // A temporary file left by a write that was killed: ours, and never opened through.
    if (::unlink(temporaryPath_.c_str()) != 0 && errno != ENOENT)
        throw InOutError::FromErrno(errno, temporaryPath_);
    // The unlink above has just cleared the name, so with O_EXCL a file that appears there
    // meanwhile makes this open fail rather than write through it.
    fd_ = OpenWorkFile(temporaryPath_, O_WRONLY | O_CREAT | O_EXCL);
}

WorkFileReplacement::~WorkFileReplacement()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(temporaryPath_.c_str());
}

void WorkFileReplacement::Write(std::string_view bytes)
{
    WriteAll(fd_, bytes, path_, ::write);
}

void WorkFileReplacement::SetModificationTime(const struct timespec &time)
{
    // UTIME_OMIT in the first slot leaves the access time alone; the second slot sets the
    // modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    if (::futimens(fd_, times) != 0)
        throw InOutError::FromErrno(errno, path_);
}

void WorkFileReplacement::Commit()
{
    CommitReplacement(fd_, temporaryPath_, path_);
    // This is set only after the commit returns, so after a failed commit the destructor still
    // removes the temporary file.
    committed_ = true;
}

void WorkFileReplacement::CommitAsNew()
{
    CommitNewFile(fd_, temporaryPath_, path_);
    committed_ = true;
}
