#pragma once
// A real disk that fills up: a small tmpfs mounted in a child process's own user and mount
// namespaces (run the caller through faults/ChildProcess.h), so that no root is needed and
// nothing outside the child sees it.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SmallDisk {

inline bool WriteText(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// Becomes root of a user namespace of its own, with a mount namespace of its own, and mounts a
// tmpfs of `size` ("64k") on `folder`. Returns why it could not, or nothing.
inline std::string Mount(const char *folder, const char *size)
{
    const uid_t user = ::getuid();
    const gid_t group = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("no user and mount namespaces here (") + std::strerror(errno) + ")";
    if (!WriteText("/proc/self/setgroups", "deny")
        || !WriteText("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")
        || !WriteText("/proc/self/gid_map", "0 " + std::to_string(group) + " 1"))
        return "cannot map the user into the namespace";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private (") + std::strerror(errno) + ")";
    const std::string options = std::string("size=") + size;
    if (::mkdir(folder, 0755) != 0 || ::mount("tmpfs", folder, "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs (") + std::strerror(errno) + ")";
    return {};
}

} // namespace SmallDisk
