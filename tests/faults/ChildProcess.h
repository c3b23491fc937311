#pragma once
// Runs part of a test in a forked child process: for what must not touch the test process
// itself (a mount namespace), and for permission bits, which do not stop root. The child
// reports in text, which the test then compares with what it expects.

#include <cerrno>
#include <exception>
#include <functional>
#include <ftw.h>
#include <grp.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

enum class User {
    Same,
    // A child of root becomes the user "nobody", so that permission bits count as they do
    // for the people who use the program; a child of anyone else stays who it is.
    Ordinary
};

inline constexpr uid_t NobodyId = 65534;

inline int HandToNobody(const char *path, const struct stat *, int, FTW *)
{
    return ::lchown(path, NobodyId, NobodyId);
}

// Runs `body` in a child whose working directory is `folder`, and returns the text it
// returned, or why it returned none. With User::Ordinary, root's child first hands `folder`
// and everything in it to "nobody".
inline std::string Run(const std::string &folder, User user, const std::function<std::string()> &body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe to the child";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return "no child process";
    }
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        try {
            if (user == User::Ordinary && ::geteuid() == 0) {
                if (::nftw(folder.c_str(), HandToNobody, 16, FTW_PHYS) != 0 || ::setgroups(0, nullptr) != 0
                    || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0)
                    throw std::runtime_error("cannot become nobody");
            }
            if (::chdir(folder.c_str()) != 0)
                throw std::runtime_error("cannot enter " + folder);
            result = body();
        } catch (const std::exception &error) {
            result = std::string("exception: ") + error.what();
        }
        std::size_t done = 0;
        while (done < result.size()) {
            const ssize_t written = ::write(channel[1], result.data() + done, result.size() - done);
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        // No exit handlers: they belong to the test process.
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        result += " [child killed by signal " + std::to_string(WTERMSIG(status)) + "]";
    return result;
}

} // namespace ChildProcess
