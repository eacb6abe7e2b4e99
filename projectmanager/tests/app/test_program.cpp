// The built orvexprojectmanager, run offscreen as a child process from a temporary
// program folder, and ended as a desktop session ends it (SIGTERM).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/Stubs.h"
#include "../support/RunProcess.h"
#include "TempDir.h"

// Runs the built program as a real child process in a temporary program folder and judges it from
// outside: by its exit code, standard error, log lines, the kernel's lock table and the runs a
// stub updater records. An Installation supplies the folder and its paths; a Launch takes them,
// starts one process with an adjusted environment and later ends it. Declare the Installation
// before its Launch objects, so that the processes are ended before the folder object goes.
extern char** environ;

namespace fs = std::filesystem;
using orvextest::ReadAll;
using pmtest::WaitUntil;

namespace {

// Searched for as a part of standard error. Other tests search for the prefix up to the colon
// alone, to show that no message of this kind appeared.
const std::string kWarning = "Orvex Project Manager: Only one instance can be active at a time!";

// A program folder of its own with a copy of a built program as "orvexprojectmanager".
class Installation {
public:
    explicit Installation(const std::string& program = ORVEX_BINARY_DIR "/bin/orvexprojectmanager") {
        fs::create_directories(Dir());
        std::error_code ec;
        // A hard link spares copying the binary. It fails, for example, when the temporary folder
        // is on another file system; the error code form reports that without throwing, and a copy
        // is made instead.
        fs::create_hard_link(program, Exe(), ec);
        if (ec) fs::copy_file(program, Exe());
    }
    // Ends with a slash, so the other paths are formed by plain appending. A comparison with a
    // working folder has to cut it off.
    std::string Dir() const { return dir_.str() + "/prog/"; }
    std::string Exe() const { return Dir() + "orvexprojectmanager"; }
    std::string Product() const { return Dir() + "orvex/"; }
    std::string Config() const { return dir_.str() + "/config"; }
    std::string LockFile() const { return Product() + "orvexprojectmanager.lock"; }
    std::string LogFile() const { return Product() + "logs/orvexprojectmanager.log"; }
    std::string Base() const { return dir_.str() + "/"; }

    // Whether a process holds the lock file's lock, read from /proc/locks without
    // taking it.
    bool Locked() const {
        struct stat st {};
        if (::stat(LockFile().c_str(), &st) != 0) return false;
        std::ifstream locks("/proc/locks");
        std::string line;
        // The colon makes the whole inode number match: inode 34 gives ":34", which is not the end
        // of "08:01:1234". The device part is not compared.
        const std::string inode = ":" + std::to_string(st.st_ino);
        while (std::getline(locks, line)) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            // A process still waiting for a lock is listed with "->" before the kind, which moves
            // the fields by one, so the test of f[1] counts only locks that are held.
            for (std::string s; fields >> s;) f.push_back(s);
            // "1: FLOCK ADVISORY WRITE <pid> <dev>:<inode> 0 EOF"
            if (f.size() >= 6 && f[1] == "FLOCK" && f[5].size() > inode.size() &&
                f[5].compare(f[5].size() - inode.size(), inode.size(), inode) == 0)
                return true;
        }
        return false;
    }

    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(LogFile()));
        for (std::string line; std::getline(in, line);) {
            // Cuts at the first "]: ", so "... [123]: text" becomes "text". A line without that
            // mark is kept whole, so unexpected output still shows up in the comparison.
            size_t at = line.find("]: ");
            lines.push_back(at == std::string::npos ? line : line.substr(at + 3));
        }
        return lines;
    }

private:
    orvextest::TempDir dir_;
};

class Launch {
public:
    Launch(const Installation& at, const std::string& name) : errFile_(at.Base() + name + ".err") {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            // Inherited values are dropped, not just followed by new ones, because a lookup
            // usually takes the first of two entries with the same name.
            if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
            env.push_back(v);
        }
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_CONFIG_HOME=" + at.Config());
        std::vector<char*> envp;
        // envp points into the strings of env, so env must not be changed from here on. Everything
        // that allocates is done before the fork, leaving the child only plain system calls.
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        const std::string exe = at.Exe();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) ::dup2(err, 2);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
            }
            char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
            ::execve(exe.c_str(), argv, envp.data());
            // Reached only if execve fails. _exit skips the exit handlers and buffered output
            // copied from the test process, and Wait() then gives 127.
            _exit(127);
        }
    }
    ~Launch() {
        // Once Running() has collected the process its number may belong to another one, so a
        // signal is sent only while status_ says it was not collected.
        if (pid_ > 0 && status_ == Running_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    // Also collects the process when it has ended and keeps its result, so later calls answer from
    // status_ without another waitpid.
    bool Running() {
        if (status_ != Running_) return false;
        int st = 0;
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == 0) return true;
        status_ = (r == pid_ && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
        return false;
    }
    // Waits for the program to end by itself; its exit code, -1 for a crash.
    int Wait() {
        if (!WaitUntil([this] { return !Running(); }, std::chrono::seconds(60))) {
            ADD_FAILURE() << "the program did not end";
            return Stop();
        }
        return status_;
    }
    // Ends it as a session does and waits.
    int Stop() {
        // Calling Running() first avoids signalling a process that was already collected; its
        // stored exit code is then returned unchanged.
        if (Running()) ::kill(pid_, SIGTERM);
        if (!WaitUntil([this] { return !Running(); }, std::chrono::seconds(60))) {
            ::kill(pid_, SIGKILL);
            WaitUntil([this] { return !Running(); });
            ADD_FAILURE() << "the program did not end";
        }
        return status_;
    }
    std::string Err() const { return ReadAll(errFile_); }

private:
    // Lies outside the exit codes 0 to 255 and differs from the -1 that stands for a crash.
    static constexpr int Running_ = -2;
    std::string errFile_;
    pid_t pid_ = -1;
    int status_ = Running_;
};

TEST(Program, StartsTheUpdaterAndEndsWithTheSession) {
    Installation at;
    const std::string updater = at.Dir() + "orvexupdater";
    pmtest::WriteStub(updater);
    Launch run(at, "first");
    // The wait also stops when the program ends, so an early crash fails at once instead of after
    // the time limit; the next line tells the two cases apart.
    ASSERT_TRUE(WaitUntil([&] { return pmtest::StubRuns(updater).size() == 1 || !run.Running(); })) << run.Err();
    ASSERT_TRUE(run.Running()) << run.Err();
    EXPECT_TRUE(at.Locked());
    const pmtest::StubRun started = pmtest::StubRuns(updater).at(0);
    EXPECT_EQ(started.Arguments, (std::vector<std::string>{"--verbosewindow", "false", "update-application"}));
    EXPECT_EQ(started.WorkingFolder, at.Dir().substr(0, at.Dir().size() - 1));
    EXPECT_EQ(run.Stop(), 0) << run.Err();
    EXPECT_FALSE(at.Locked());
    // Only the lock is released at the end; the file itself stays.
    EXPECT_TRUE(fs::exists(at.LockFile()));
    EXPECT_EQ(run.Err().find("Orvex Project Manager:"), std::string::npos) << run.Err();
    EXPECT_TRUE(at.LogLines().empty());
}

TEST(Program, ASecondStartWarnsAndEndsAndTheFirstGoesOn) {
    Installation at;
    const std::string updater = at.Dir() + "orvexupdater";
    pmtest::WriteStub(updater);
    Launch first(at, "first");
    ASSERT_TRUE(WaitUntil([&] { return pmtest::StubRuns(updater).size() == 1 || !first.Running(); }))
        << first.Err();
    Launch second(at, "second");
    ASSERT_TRUE(WaitUntil([&] { return second.Err().find(kWarning) != std::string::npos || !second.Running(); }))
        << second.Err();
    // The warning waits for its OK; closed, the program ends without a window.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(second.Running());
    EXPECT_EQ(second.Stop(), 0) << second.Err();
    // Still one run: the second start did not reach the updater.
    EXPECT_EQ(pmtest::StubRuns(updater).size(), 1u);
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(at.Locked());
    EXPECT_EQ(first.Stop(), 0) << first.Err();

    // Once the first has gone a new start runs.
    Launch third(at, "third");
    // The stub's records add up over all starts in this folder, so the third start is seen as run
    // number two.
    ASSERT_TRUE(WaitUntil([&] { return pmtest::StubRuns(updater).size() == 2 || !third.Running(); })) << third.Err();
    EXPECT_EQ(third.Err().find(kWarning), std::string::npos);
    EXPECT_EQ(third.Stop(), 0);
}

TEST(Program, AMissingUpdaterIsOneLogLineAndNoDialog) {
    Installation at;
    Launch run(at, "run");
    // With no stub there is no updater run to wait for, so the held lock is the sign that the
    // program is starting. The pause after it leaves time for the updater attempt.
    ASSERT_TRUE(WaitUntil([&] { return at.Locked() || !run.Running(); })) << run.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(run.Stop(), 0) << run.Err();
    EXPECT_EQ(at.LogLines(), std::vector<std::string>{"TfmMain.TryUpdateProduct(), EfmMain, Update executable \"" +
                                                      at.Dir() + "orvexupdater\" not found"});
    EXPECT_EQ(run.Err().find("Orvex Project Manager:"), std::string::npos) << run.Err();
}

TEST(Program, AFailedStartWritesProfilesAndLogAndEndsWithItsMessage) {
    Installation at(ORVEX_BINARY_DIR "/tests/projectmanager_app_startfailure");
    Launch run(at, "run");
    // This program throws after its window is made, so it must end by itself; Stop() would send a
    // signal and blur the result.
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(run.Err().find("The main window could not be shown\n"), std::string::npos) << run.Err();
    EXPECT_EQ(pmtest::XmlLintString(at.Product() + "orvex.xml", "/root/ServerAddress"), "changed.example:8443");
    EXPECT_EQ(at.LogLines(), std::vector<std::string>{"TfmMain.TryUpdateProduct(), EfmMain, Update executable \"" +
                                                      at.Dir() + "orvexupdater\" not found"});
    EXPECT_FALSE(at.Locked());
}

}  // namespace
