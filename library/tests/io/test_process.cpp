#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/io/Process.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
using Clock = std::chrono::steady_clock;

namespace {

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Texts of the log lines without their stamps (26 characters and a blank).
std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(ReadAll(path));
    for (std::string l; std::getline(in, l);) out.push_back(l.size() > 27 ? l.substr(27) : l);
    return out;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
        if (x == s) return true;
    return false;
}

// An executable script that appends each of its arguments, one a line, to `record`.
void WriteRecorder(const std::string& path, const std::string& record) {
    WriteAll(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n");
    ::chmod(path.c_str(), 0755);
}

// Puts a folder first on PATH for the life of the object.
struct PathFirst {
    std::string old;
    explicit PathFirst(const std::string& dir) {
        const char* p = std::getenv("PATH");
        old = p ? p : "";
        ::setenv("PATH", (dir + ":" + old).c_str(), 1);
    }
    ~PathFirst() { ::setenv("PATH", old.c_str(), 1); }
};

int Spawn(const std::vector<std::string>& args) {
    int pid = -1, status = -1;
    bool timedOut = true;
    std::vector<std::string> params(args.begin() + 1, args.end());
    CreateProcessLin(args[0], "", "", params, 0, pid, status, timedOut);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(status, 0);
    return pid;
}

}  // namespace

TEST(Process, MissingProgramIsNotStarted) {
    TempDir dir;
    const std::string log = dir.file("run.log");
    bool timedOut = true;
    int status = 123;
    EXPECT_EQ(RunEXE("x", dir.file("none"), -1, log, dir.file("started.log"), timedOut, "-jar", status), -1000);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(LogTexts(log), std::vector<std::string>{"Program not exists!!! " + dir.file("none")});
    EXPECT_FALSE(std::filesystem::exists(dir.file("started.log")));

    // A bare name counts only as a file in the working folder, not through the search path.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(RunEXE(std::vector<std::string>{}, "sh", -1, log, "", timedOut, "", status), -1000);
    std::filesystem::current_path(old);
}

TEST(Process, WaitsAndLogsTheCommandLine) {
    TempDir dir;
    const std::string log = dir.file("run.log");
    const std::string started = dir.file("started.log");
    struct Case {
        std::string code;
        int status;
    } cases[] = {{"0", 0}, {"1", 256}, {"3", 768}};
    for (const auto& c : cases) {
        std::filesystem::remove(log);
        bool timedOut = true;
        int status = -1;
        const int pid = RunEXE({"-c", "exit " + c.code}, "/bin/sh", -1, log, started, timedOut, "-jar", status);
        EXPECT_GT(pid, 0);
        EXPECT_EQ(status, c.status);
        EXPECT_FALSE(timedOut);
        EXPECT_EQ(LogTexts(log), (std::vector<std::string>{"running /bin/sh Param='/bin/sh' '-c' 'exit " + c.code + "'",
                                                           "param-0 = -c", "param-1 = exit " + c.code,
                                                           "running /bin/sh PID= " + std::to_string(pid)}));
        EXPECT_TRUE(Contains(LogTexts(started), "/bin/sh PID=\t" + std::to_string(pid)));
    }
    EXPECT_EQ(LogTexts(started).size(), 3u);

    // Without parameters the program is started alone.
    std::filesystem::remove(log);
    bool timedOut = true;
    int status = -1;
    const int pid = RunEXE(std::vector<std::string>{}, "/bin/true", -1, log, "", timedOut, "", status);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LogTexts(log), (std::vector<std::string>{"running /bin/true Param='/bin/true'",
                                                       "running /bin/true PID= " + std::to_string(pid)}));
}

TEST(Process, ArgumentsReachTheProgramUntouched) {
    TempDir dir;
    const std::string record = dir.file("args.txt");
    WriteRecorder(dir.file("rec"), record);
    const std::vector<std::string> params = {"a b", "$HOME", "x; touch '" + dir.file("pwned") + "'", "*", ""};
    bool timedOut = true;
    int status = -1;
    EXPECT_GT(RunEXE(params, dir.file("rec"), -1, "", "", timedOut, "", status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadAll(record), "a b\n$HOME\nx; touch '" + dir.file("pwned") + "'\n*\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
}

TEST(Process, JavaModulesRunThroughJava) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("bin"));
    const std::string record = dir.file("java-args.txt");
    WriteRecorder(dir.file("bin/java"), record);
    PathFirst path(dir.file("bin"));
    const std::string module = dir.file("a.jar");
    WriteAll(module, "not really a jar");
    const std::string log = dir.file("run.log");
    bool timedOut = true;
    int status = -1;
    EXPECT_GT(RunEXE(std::vector<std::string>{"x", "y"}, module, -1, log, "", timedOut, "-jar", status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadAll(record), "-jar\n" + module + "\nx\ny\n");
    const auto lines = LogTexts(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "running java Param='java' '-jar' '" + module + "' 'x' 'y'");

    // Only the exact lower-case extension means a Java module.
    const std::string direct = dir.file("direct.txt");
    WriteRecorder(dir.file("A.JAR"), direct);
    EXPECT_GT(RunEXE(std::vector<std::string>{"x", "y"}, dir.file("A.JAR"), -1, log, "", timedOut, "-jar", status), 0);
    EXPECT_EQ(ReadAll(direct), "x\ny\n");
}

TEST(Process, FailedStartReportsFailure) {
    TempDir dir;
    const std::string log = dir.file("run.log");
    const std::string started = dir.file("started.log");
    int pid = 77, status = 0;
    bool timedOut = true;
    CreateProcessLin(dir.file("no-such-program"), log, started, {"a"}, -1, pid, status, timedOut);
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(status, ENOENT);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(Contains(LogTexts(log), "running " + dir.file("no-such-program") + " PID= -1"));
    // The list of started programs records the failed start too.
    EXPECT_EQ(LogTexts(started), std::vector<std::string>{dir.file("no-such-program") + " PID=\t-1"});

    // A file that exists but cannot be run.
    WriteAll(dir.file("plain"), "#!/bin/sh\n");
    EXPECT_EQ(RunEXE("a", dir.file("plain"), 5, log, "", timedOut, "", status), -1);
    EXPECT_EQ(status, EACCES);
}

TEST(Process, NothingIsEverSignalledBelowOne) {
    // kill(0) or kill(-1) would hit this test's own process group or every process.
    for (int pid : {0, -1, -2, -1000}) {
        EXPECT_EQ(KillProcess(pid), -1);
        EXPECT_FALSE(isrunning(pid));
        EXPECT_TRUE(waitproc(pid, -1));
        EXPECT_TRUE(waitproc_lin(pid, 2));
        EXPECT_TRUE(waitproc(pid, 0));
    }
}

// Upper time bounds below only tell "stopped at the limit" or "returned after the
// program ended" from "waited for the program's own end": they leave seconds of margin
// for sanitizers and a loaded machine.
TEST(Process, TimeLimitKillsTheProgram) {
    TempDir dir;
    const std::string log = dir.file("run.log");
    int pid = 0, status = -1;
    bool timedOut = false;
    auto t0 = Clock::now();
    CreateProcessLin("sleep", log, "", {"30"}, 2, pid, status, timedOut);
    const double took = SecondsSince(t0);
    EXPECT_TRUE(timedOut);
    EXPECT_GE(took, 2.0);   // polled at 0 and 1 s, killed after the second pause
    EXPECT_LT(took, 20.0);  // not left to end by itself
    EXPECT_TRUE(Contains(LogTexts(log), "timeout!!!"));
    // The child was killed: once reaped it is gone, long before its 30 s were up.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = !isrunning(pid);
        if (!gone) vastrelUtils::sleep(20);
    }
    EXPECT_TRUE(gone);

    // A program that ends early is not waited for up to the limit.
    t0 = Clock::now();
    CreateProcessLin("sleep", log, "", {"0.5"}, 30, pid, status, timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_GE(SecondsSince(t0), 1.0);  // it still ran at the first poll
    EXPECT_LT(SecondsSince(t0), 20.0);
}

TEST(Process, PollingReapsOnlyTheChildWaitedFor) {
    const int ok = Spawn({"/bin/sh", "-c", "exit 0"});
    const int three = Spawn({"/bin/sh", "-c", "exit 3"});
    const int slow = Spawn({"sleep", "1"});
    EXPECT_TRUE(isrunning(slow));
    EXPECT_FALSE(waitproc(slow, 30));  // polls while the two others end
    EXPECT_FALSE(isrunning(slow));
    EXPECT_FALSE(waitproc_lin(ok, -1));
    int st = 0;
    ASSERT_EQ(::waitpid(three, &st, 0), three);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 3);

    const int failing = Spawn({"/bin/sh", "-c", "exit 2"});
    EXPECT_TRUE(waitproc(failing, -1));
    const int running = Spawn({"sleep", "30"});
    EXPECT_FALSE(waitproc(running, 0));
    EXPECT_TRUE(isrunning(running));
    auto t0 = Clock::now();
    EXPECT_TRUE(waitproc_lin(running, 1));  // killed at the limit
    EXPECT_LT(SecondsSince(t0), 20.0);
    EXPECT_EQ(::waitpid(running, &st, 0), running);
    EXPECT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(WTERMSIG(st), SIGKILL);
}

TEST(Process, KillAndIsRunning) {
    const int pid = Spawn({"sleep", "10"});
    EXPECT_TRUE(isrunning(pid));
    EXPECT_EQ(KillProcess(pid), 0);
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(st));
    EXPECT_FALSE(isrunning(pid));
    EXPECT_EQ(KillProcess(pid), -1);
    EXPECT_TRUE(isrunning(1));  // not a child of ours, but it exists
}

namespace {
void OnAlarm(int) {}
}  // namespace

TEST(Process, SleepPausesForTheWholeTime) {
    auto t0 = Clock::now();
    vastrelUtils::sleep(0);
    vastrelUtils::sleep(-5);
    EXPECT_LT(SecondsSince(t0), 1.0);

    // Whole seconds and the milliseconds left; the bound above tells 1.5 s from 3 s.
    t0 = Clock::now();
    vastrelUtils::sleep(1500);
    EXPECT_GE(SecondsSince(t0), 1.5);
    EXPECT_LT(SecondsSince(t0), 2.9);

    // An interrupting signal does not cut the pause short.
    struct sigaction sa {}, old {};
    sa.sa_handler = OnAlarm;
    ASSERT_EQ(::sigaction(SIGALRM, &sa, &old), 0);
    itimerval it{};
    it.it_value.tv_usec = 100000;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &it, nullptr), 0);
    t0 = Clock::now();
    vastrelUtils::sleep(400);
    EXPECT_GE(SecondsSince(t0), 0.4);
    ::sigaction(SIGALRM, &old, nullptr);
}

TEST(Process, RestartReplacesTheProgram) {
    TempDir dir;
    const std::string log = dir.file("run.log");
    std::string a0 = "sh", a1 = "-c", a2 = "exit 7";
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};

    // When the replacement fails, the call returns.
    RestartSelvort(dir.file("none"), log, argv);
    EXPECT_EQ(LogTexts(log), std::vector<std::string>{"I am restarting myself..."});

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RestartSelvort("/bin/sh", log, argv);
        ::_exit(99);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 7);
    EXPECT_EQ(LogTexts(log).size(), 2u);
}
