#pragma once
// Runs the file module's child program (tests/fileio_write_child) in a process of its own: fork,
// then exec, so that the child starts without the parent's threads; optionally with a file-size
// limit (SIGXFSZ ignored, so a write past it fails with EFBIG as on a full disk).

#include <QByteArray>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace fileiotest {

struct ChildResult {
    int status = -1;    // exit code, or 128 + signal
    QByteArray output;  // standard output
};

inline ChildResult runChild(const std::vector<QByteArray>& args, std::optional<rlim_t> fileSizeLimit = std::nullopt)
{
    std::vector<char*> argv{const_cast<char*>(FILEIO_WRITE_CHILD)};
    for (const QByteArray& arg : args) argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (fileSizeLimit) {
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    ChildResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace fileiotest
