/*
 * Gives each process one private folder for the fuzz targets' files and reads and writes whole
 * files in it. FuzzFolder makes the folder the first time anything asks for it, and FuzzPath and
 * HiddenEntries both go through it, so no caller has to set it up first. The folder is removed at
 * normal exit. Any failure goes to FuzzFailure, which aborts, so a broken file never reaches a
 * later check.
 */
#include "FuzzFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsWritableFolder(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

// QORN_FUZZ_FOLDER when set (scripts/fuzz points it at a folder it removes afterwards, also
// after a crash), else /dev/shm, else the usual temporary folder.
std::string MakeFolder()
{
    std::string base;
    // Only an absolute path is taken; an empty or relative value falls through to /dev/shm.
    if (const char *chosen = std::getenv("QORN_FUZZ_FOLDER"); chosen && chosen[0] == '/') {
        base = chosen;
    } else if (IsWritableFolder("/dev/shm")) {
        base = "/dev/shm";
    } else {
        const char *tmp = std::getenv("TMPDIR");
        base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    }
    // mkdtemp replaces the six X characters in place, so `pattern` holds the made folder's name
    // afterwards.
    std::string pattern = base + "/qorn-fuzz.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        FuzzFailure("cannot make a temporary folder under " + base + ": " + std::strerror(errno));
    return pattern;
}

// Empty until FuzzFolder first runs; RemoveFolder reads it at exit.
std::string folder;

void RemoveFolder()
{
    // The error_code overload, so removal at exit never throws.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

const std::string &FuzzFolder()
{
    // The exit handler is registered once, only after the folder exists. FuzzFailure aborts, which
    // skips it, so a crashed run leaves its files behind.
    if (folder.empty()) {
        folder = MakeFolder();
        std::atexit(RemoveFolder);
    }
    return folder;
}

std::string FuzzPath(std::string_view name)
{
    return FuzzFolder() + "/" + std::string(name);
}

void WriteFuzzFile(const std::string &path, const std::uint8_t *bytes, std::size_t size)
{
    // O_TRUNC, so a short input leaves no bytes of a longer earlier one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        FuzzFailure("cannot create " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    // A short write carries on from `done`; EINTR retries the same call.
    while (done < size) {
        const ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            FuzzFailure("cannot write " + path + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(written);
    }
    ::close(fd);
}

void WriteFuzzFile(const std::string &path, std::string_view bytes)
{
    WriteFuzzFile(path, reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

std::string ReadFuzzFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FuzzFailure("cannot open " + path + ": " + std::strerror(errno));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            FuzzFailure("cannot read " + path + ": " + std::strerror(errno));
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

std::vector<std::string> HiddenEntries()
{
    std::vector<std::string> hidden;
    for (const auto &entry : std::filesystem::directory_iterator(FuzzFolder())) {
        const std::string name = entry.path().filename().string();
        // directory_iterator skips "." and "..", so only real entries are counted.
        if (name.front() == '.')
            hidden.push_back(name);
    }
    return hidden;
}

void FuzzFailure(const std::string &what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}
