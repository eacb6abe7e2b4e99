/*
 * Runs gnuplot as a child process and feeds it script lines through a pipe. The constructor finds
 * the program, forks, and waits on a second pipe to learn whether exec succeeded; only then does
 * it store pipeFd and child, which cmd and close work on. Lines go out in the order of the cmd
 * calls, and close ends the script and waits for the child. The folder of the program is static,
 * so a search that succeeds serves later objects too.
 */
#include "pdf/Gnuplot.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

std::string Gnuplot::m_sGNUPlotPath = "/usr/local/bin/";
const std::string Gnuplot::m_sGNUPlotFileName = "gnuplot";
const std::string Gnuplot::terminal_std = "unknown";

namespace {

const char* const kOpenError = "Couldn't open connection to gnuplot";

// stat follows links, so a link to a program counts; the test for a regular file keeps out
// folders, which also carry the execute bit.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void CloseQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// A signal handler can interrupt waitpid, and giving up then would leave the child unreaped. The
// exit status is dropped: callers learn only whether the wait worked.
pid_t WaitFor(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

void Gnuplot::set_GNUPlotPath(const std::string& folder) { m_sGNUPlotPath = folder; }

const std::string& Gnuplot::get_GNUPlotPath() { return m_sGNUPlotPath; }

std::string Gnuplot::get_program_path() {
    const std::string configured = m_sGNUPlotPath + "/" + m_sGNUPlotFileName;
    if (IsExecutableFile(configured)) return configured;
    const char* path = std::getenv("PATH");
    if (path == nullptr) throw GnuplotException("Path is not set");
    const std::string folders = path;
    size_t start = 0;
    // "/a:/b" gives "/a" (start 0, end 2) and "/b" (start 3, end 5); start is then 6, past the
    // size of 5, and the loop ends. Empty entries are skipped.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            const std::string program = folder + "/" + m_sGNUPlotFileName;
            if (IsExecutableFile(program)) {
                m_sGNUPlotPath = folder;
                return program;
            }
        }
        start = end + 1;
    }
    throw GnuplotException("Can't find gnuplot neither in PATH nor in \"" + m_sGNUPlotPath + "\"");
}

Gnuplot::Gnuplot(const std::string& style, const std::string& workFolder) : pstyle(style) {
    const std::string program = get_program_path();
    // data carries the commands; status tells the parent whether exec failed (it is
    // closed by a successful exec and carries errno otherwise).
    int data[2] = {-1, -1};
    int status[2] = {-1, -1};
    // Close-on-exec matters for the child's copy of data[1]: if gnuplot kept a write end of its
    // own input, it would never see end of file and close would wait forever.
    if (::pipe2(data, O_CLOEXEC) != 0) throw GnuplotException(kOpenError);
    if (::pipe2(status, O_CLOEXEC) != 0) {
        CloseQuietly(data[0]);
        CloseQuietly(data[1]);
        throw GnuplotException(kOpenError);
    }
    // Only async-signal-safe calls after fork: everything is prepared here.
    const char* programPath = program.c_str();
    char* const argv[] = {const_cast<char*>(programPath), nullptr};
    const char* folder = workFolder.empty() ? nullptr : workFolder.c_str();
    static const char chdirMessage[] = "gnuplot: cannot enter the folder of the plot\n";

    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {data[0], data[1], status[0], status[1]}) CloseQuietly(fd);
        throw GnuplotException(kOpenError);
    }
    if (pid == 0) {
        if (folder != nullptr && ::chdir(folder) != 0) {
            ssize_t ignored = ::write(STDERR_FILENO, chdirMessage, sizeof chdirMessage - 1);
            (void)ignored;
            ::_exit(127);
        }
        int err = 0;
        // dup2 clears close-on-exec on the copy, but does nothing when both descriptors are equal.
        // That happens if the parent ran with stdin closed, so the flag is cleared by hand.
        if (data[0] == STDIN_FILENO) {
            if (::fcntl(STDIN_FILENO, F_SETFD, 0) != 0) err = errno;
        } else if (::dup2(data[0], STDIN_FILENO) < 0) {
            err = errno;
        }
        if (err == 0) {
            ::execv(programPath, argv);
            err = errno;
        }
        ssize_t ignored = ::write(status[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }

    ::close(data[0]);
    ::close(status[1]);
    int err = 0;
    ssize_t n;
    // The read blocks until exec closes the child's end (n is 0) or an errno arrives. The parent's
    // own write end has to be closed before this, or end of file would never come.
    do {
        n = ::read(status[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(status[0]);
    if (n != 0) {
        ::close(data[1]);
        WaitFor(pid);
        throw GnuplotException(kOpenError);
    }
    // No destructor runs for a constructor that throws, so each failure above closes its
    // descriptors itself; from here on close owns them.
    pipeFd = data[1];
    child = pid;
    cmd("set output");
    cmd("set terminal " + terminal_std);
}

Gnuplot::~Gnuplot() {
    try {
        close();
    } catch (const GnuplotException&) {
        // A destructor reports nothing; callers that care call close() themselves.
    }
}

Gnuplot& Gnuplot::cmd(const std::string& line) {
    if (pipeFd < 0 || ended) return *this;
    const std::string text = line + "\n";
    // gnuplot ends at the first script line it rejects; writing on must not end this
    // program with SIGPIPE. The signal is blocked for the write and a SIGPIPE that the
    // write raised is taken back before the mask is restored.
    sigset_t pipeSet, oldMask, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
    sigpending(&pending);
    // Standard signals do not queue, so a SIGPIPE that was already pending is not ours to take
    // back.
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = ::write(pipeFd, text.data() + done, text.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            ended = true;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (ended && !pendingBefore) {
        // With a zero timeout this only polls, so it cannot hang when the write failed without
        // raising SIGPIPE.
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    return *this;
}

void Gnuplot::close() {
    if (child < 0) return;
    // The pipe is closed before the wait because end of file is what makes gnuplot finish. Both
    // members are reset before the throw, so a second call, as from the destructor, returns at
    // once.
    const bool closed = ::close(pipeFd) == 0;
    pipeFd = -1;
    const pid_t waited = WaitFor(child);
    child = -1;
    if (!closed || waited < 0) throw GnuplotException("Problem closing communication to gnuplot");
}
