#include "vastrel/io/Process.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vastrel/io/Log.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"

extern char** environ;

namespace vastrelUtils {
namespace {

pid_t waitOne(pid_t pid, int* status, int options) {
    pid_t r;
    do {
        r = ::waitpid(pid, status, options);
    } while (r < 0 && errno == EINTR);
    return r;
}

// True once the process has ended. Only this child is reaped, so the exit statuses of
// other children stay for whoever waits for them.
bool ended(pid_t pid) {
    int st = 0;
    pid_t r = waitOne(pid, &st, WNOHANG);
    if (r == pid) return true;
    if (r == 0) return false;
    // Not a child of ours: it exists while it can be signalled (or is someone else's).
    return !(::kill(pid, 0) == 0 || errno == EPERM);
}

// Polls once a second; true when it gave up and killed the process at the limit.
bool pollUntil(pid_t pid, int limit, const std::string& logPath, bool logTimeout) {
    for (int i = 0; i < limit; ++i) {
        if (ended(pid)) return false;
        vastrelUtils::sleep(1000);
    }
    if (logTimeout) slog(logPath, "timeout!!!");
    KillProcess(pid);
    return true;
}

}  // namespace

int RunEXE(const std::vector<std::string>& params, const std::string& program, int timeLimit,
           const std::string& logPath, const std::string& logPath2, bool& timedOut, const std::string& javaOption,
           int& status) {
    if (!FileExists(program)) {
        timedOut = false;
        slog(logPath, "Program not exists!!! " + program);
        return -1000;
    }
    std::string prog = program;
    std::vector<std::string> args;
    if (GetFileExt(program) == ".jar") {
        prog = "java";
        args.push_back(javaOption);
        args.push_back(program);
    }
    args.insert(args.end(), params.begin(), params.end());

    // Only for the log: nothing inside the words is escaped.
    std::string line = quotes + prog + quotes;
    for (const std::string& a : args) line += " " + quotes + a + quotes;
    slog(logPath, "running " + prog + " Param=" + line);

    int pid = -1;
    CreateProcessLin(prog, logPath, logPath2, args, timeLimit, pid, status, timedOut);
    return pid;
}

int RunEXE(const std::string& param, const std::string& program, int timeLimit, const std::string& logPath,
           const std::string& logPath2, bool& timedOut, const std::string& javaOption, int& status) {
    return RunEXE(std::vector<std::string>{param}, program, timeLimit, logPath, logPath2, timedOut, javaOption,
                  status);
}

void CreateProcessLin(const std::string& program, const std::string& logPath, const std::string& logPath2,
                      const std::vector<std::string>& params, int timeLimit, int& pid, int& status, bool& timedOut) {
    std::vector<std::string> words;
    words.reserve(params.size() + 1);
    words.push_back(program);
    words.insert(words.end(), params.begin(), params.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    for (size_t i = 0; i < params.size(); ++i) slog(logPath, "param-" + std::to_string(i) + " = " + params[i]);

    pid_t child = 0;
    const int err = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    status = err;
    // A failed start has no process: -1 says so, and nothing may ever signal it.
    pid = err == 0 ? static_cast<int>(child) : -1;
    slog(logPath, "running " + program + " PID= " + IntToStr(pid));
    // The list of started programs also shows the starts that failed, with PID -1.
    if (!logPath2.empty()) slog(logPath2, program + " PID=\t" + IntToStr(pid));
    timedOut = false;
    if (err != 0) return;

    if (timeLimit < 0) {
        int st = 0;
        status = waitOne(child, &st, 0) == child ? st : -1;
    } else if (timeLimit > 0) {
        timedOut = pollUntil(child, timeLimit, logPath, true);
    }
}

bool waitproc_lin(int pid, int timeLimit) {
    if (pid <= 0) return true;
    if (timeLimit == 0) return false;
    if (timeLimit < 0) {
        int st = 0;
        return waitOne(pid, &st, 0) != pid || st != 0;
    }
    return pollUntil(pid, timeLimit, std::string(), false);
}

bool waitproc(int pid, int timeLimit) { return waitproc_lin(pid, timeLimit); }

bool isrunning(int pid) {
    if (pid <= 0) return false;
    return !ended(pid);
}

int KillProcess(int pid) {
    if (pid <= 0) return -1;
    return ::kill(pid, SIGKILL) == 0 ? 0 : -1;
}

void sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec req{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec rem{};
    while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void RestartSelvort(const std::string& program, const std::string& logPath, char* const argv[]) {
    slog(logPath, "I am restarting myself...");
    ::execv(program.c_str(), argv);
}

}  // namespace vastrelUtils
