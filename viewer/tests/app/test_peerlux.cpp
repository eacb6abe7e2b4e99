// The built program, run as a child process (offscreen) with its configuration and
// temporary folders in a test folder, and ended as a session ends it (SIGTERM).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "ViewerTestEnv.h"

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using orvextest::ReadAll;
using viewertest::ViewerFolders;

const std::string kViewer = ORVEX_BINARY_DIR "/bin/peerlux";

// Polls every 20 ms, at most 1500 times at the default limit, and looks once more after the last
// sleep. Time spent inside done is not counted.
bool WaitFor(const std::function<bool()>& done, int limitMs = 30000) {
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// One child process from start to reaping. status_ records whether it has been reaped: Running is
// the one place that sets it, and Stop and the destructor rely on it so that they do not signal a
// process id that may already belong to another process.
class Viewer {
public:
    // Starts the viewer with the test folders' environment; its standard error goes to a
    // file of the test folder.
    Viewer(const ViewerFolders& f, const std::string& name) : errFile_(f.Base() + name + ".err") {
        std::vector<std::string> env;
        // The environment is copied here, so a test must set its variables before it constructs a
        // Viewer. An inherited platform setting is left out, so that the one added below is the
        // only one.
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
            env.push_back(v);
        }
        env.push_back("QT_QPA_PLATFORM=offscreen");
        // These point into the strings of env, which must not change from here on. Both are built
        // before the fork, leaving the child little to do but redirect its output and call execve.
        std::vector<char*> envp;
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) ::dup2(fd, 2);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, 1);
            char* argv[] = {const_cast<char*>(kViewer.c_str()), nullptr};
            ::execve(kViewer.c_str(), argv, envp.data());
            // Reached only when execve fails. _exit skips the exit handlers and stream buffers
            // copied from the test process, and 127 then shows up as the exit status.
            _exit(127);
        }
    }
    ~Viewer() {
        // pid_ is -1 when fork failed, and kill with -1 would address every process it may signal.
        if (pid_ > 0 && status_ < -1) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool Running() {
        if (status_ >= -1) return false;
        int st = 0;
        // WNOHANG returns 0 while the child lives. Otherwise the child is reaped by this call, and
        // its status can be had only this once, hence the copy in status_.
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == 0) return true;
        status_ = (r == pid_ && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
        return false;
    }

    // Asks the viewer to end and waits for it; its exit status, -1 for a crash or a kill.
    int Stop() {
        if (Running()) ::kill(pid_, SIGTERM);
        if (!WaitFor([this] { return !Running(); })) {
            ::kill(pid_, SIGKILL);
            // SIGKILL cannot be caught, so this wait mainly reaps the child; status_ becomes -1 if
            // the signal is what ended it.
            WaitFor([this] { return !Running(); });
            ADD_FAILURE() << "the viewer did not end";
        }
        return status_;
    }

    std::string Err() const { return ReadAll(errFile_); }

private:
    std::string errFile_;
    pid_t pid_ = -1;
    int status_ = -2;  // -2 while running
};

std::set<std::string> RunFolders(const ViewerFolders& f) {
    std::set<std::string> names;
    // No root yet counts as no run folders, since the directory iterator would throw on a missing
    // folder.
    if (!fs::exists(f.Root())) return names;
    for (const auto& e : fs::directory_iterator(f.Root())) names.insert(e.path().filename().string());
    return names;
}

TEST(Peerlux, RunFolderExistsWhileRunningAndGoesAfter) {
    ASSERT_TRUE(fs::exists(kViewer));
    ViewerFolders f;
    Viewer v(f, "v");
    const std::string runFolder = f.Root() + "00001";
    // An early end of the viewer also stops the wait, so a failed start is reported at once with
    // its error output instead of after 30 seconds. The next assertion tells the two cases apart.
    ASSERT_TRUE(WaitFor([&] { return fs::is_directory(runFolder) || !v.Running(); })) << v.Err();
    ASSERT_TRUE(v.Running()) << v.Err();
    EXPECT_EQ(viewertest::FileMode(runFolder), 0700u);
    // Ended during the splash: the close waits for the start, then goes without a question
    // and stores the windows.
    EXPECT_EQ(v.Stop(), 0) << v.Err();
    EXPECT_FALSE(fs::exists(runFolder));
    const std::string ini = ReadAll(f.Ini());
    viewertest::ExpectProfileFlags(ini, "1", "1", "0");
    for (const char* section : {"[fmMain]", "[fmManagerSurvey]", "[fmProfile]", "[TKezDockLinker]"})
        EXPECT_NE(ini.find(section), std::string::npos) << section << "\n" << ini;
}

TEST(Peerlux, TakesTheFirstFreeNumber) {
    for (const auto& r : viewertest::RunFolderCases()) {
        SCOPED_TRACE(r.expected);
        ViewerFolders f;
        for (const auto& n : r.present) fs::create_directories(f.Root() + n);
        Viewer v(f, "v");
        ASSERT_TRUE(WaitFor([&] { return fs::is_directory(f.Root() + r.expected) || !v.Running(); })) << v.Err();
        // Exactly one folder may be added to those that were there; with the wait above, that one
        // is the expected number.
        EXPECT_EQ(RunFolders(f).size(), r.present.size() + 1);
        EXPECT_EQ(v.Stop(), 0) << v.Err();
        EXPECT_FALSE(fs::exists(f.Root() + r.expected));
        // The viewer removes its own folder at the end and must leave the others alone.
        for (const auto& n : r.present) EXPECT_TRUE(fs::is_directory(f.Root() + n)) << n;
    }
}

TEST(Peerlux, ViewersStartedTogetherGetFoldersOfTheirOwn) {
    ViewerFolders f;
    // Held by pointer because a copied Viewer would signal and reap the same child twice when the
    // vector grows.
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < 4; ++i) viewers.push_back(std::make_unique<Viewer>(f, "v" + std::to_string(i)));
    const auto state = [&] {
        std::string text = std::to_string(RunFolders(f).size()) + " run folders";
        for (auto& v : viewers)
            text += "\n" + std::string(v->Running() ? "running" : "ended") + ": " + v->Err();
        return text;
    };
    ASSERT_TRUE(WaitFor([&] { return RunFolders(f).size() >= 4; })) << state();
    // Which viewer got which number is left open; four distinct folders for four running viewers
    // show that none is shared.
    EXPECT_EQ(RunFolders(f), (std::set<std::string>{"00001", "00002", "00003", "00004"}));
    for (auto& v : viewers) EXPECT_TRUE(v->Running());
    for (auto& v : viewers) EXPECT_EQ(v->Stop(), 0) << v->Err();
    EXPECT_TRUE(RunFolders(f).empty());
}

TEST(Peerlux, UnusableTemporaryFolderStopsTheStart) {
    ViewerFolders f;
    // A plain file as the temporary folder makes creating anything below it fail, whatever rights
    // the test runs with.
    orvextest::WriteAll(f.Base() + "afile", "");
    f.env.Set("TMPDIR", f.Base() + "afile");
    Viewer v(f, "v");
    const std::string message = "Unable to create app temporary directory:\n" + f.Base() + "afile/peerlux/";
    ASSERT_TRUE(WaitFor([&] { return v.Err().find(message) != std::string::npos || !v.Running(); })) << v.Err();
    // The error dialog waits for the user.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Still running after the message was written means the viewer is waiting rather than ending
    // by itself. Stop then expects status 1, unlike the 0 of a normal session.
    EXPECT_TRUE(v.Running());
    EXPECT_EQ(v.Stop(), 1) << v.Err();
    EXPECT_FALSE(fs::exists(f.Base() + "afile/peerlux"));
}

}  // namespace
