// Each desktop program started as a user starts it, on an X server of 1280 x 800 (Xvfb,
// through xvfb-run): its main window, as large as it opens and as small as it lets
// itself be made, lies whole on that screen. With ORVEX_SCREENSHOT_DIR set, the window is
// saved there as PROGRAM.png (the pictures of the docs pages).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::ShellQuote;

namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 800;

// Standard output of a shell command.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A program started in a folder of its own (its home as well), ended with the test.
class Started {
public:
    Started(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
        : output_(folder + "/output.txt") {
        fs::create_directories(folder);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::chdir(folder.c_str()) != 0) _exit(126);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("HOME", folder.c_str(), 1);
            // What is looked at is the window; leaks of a program ended by a signal are not.
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Started() {
        // A child already reaped is not signalled: its number may belong to another process.
        if (pid_ <= 0 || !Running()) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t pid() const { return pid_; }
    bool Running() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) != 0) pid_ = -1;
        return pid_ > 0;
    }
    std::string Said() const { return ReadAll(output_); }

private:
    pid_t pid_ = -1;
    std::string output_;
};

// The value of NAME=VALUE on a line of xdotool's --shell output.
int ShellValue(const std::string& text, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("(^|\n)" + name + "=(-?[0-9]+)"))) return -1;
    return std::stoi(m[2]);
}

struct Program {
    const char* name;
    // xdotool's pattern of the main window's caption.
    const char* caption;
    std::vector<std::string> arguments;
};

TEST(DesktopWindows, EachMainWindowFitsA1280By800Screen) {
    ASSERT_EQ(Output("xdpyinfo | sed -n 's/^ *dimensions: *\\([0-9x]*\\) pixels.*/\\1/p'"), "1280x800\n")
        << "the test runs on a 1280 x 800 server (xvfb-run)";
    orvextest::TempDir top;
    // The configuration editor shows a configuration, as a user opens it.
    const std::string conf = top.file("shown.conf");
    fs::copy_file(ORVEX_BINARY_DIR "/bin/orvex/default/satellites-default.conf", conf);
    const std::vector<Program> programs = {
        {"peerlux", "^peerlux - ", {}},
        {"sivrant", "^sivrant$", {}},
        {"quesselgui", "^Optical measurement conversion program", {}},
        {"orvexfox", "^orvexfox - ", {}},
        {"orvexprojectmanager", "^Orvex Project Manager", {}},
        {"orvexconfigmanager", "Orvex Config Manager$", {conf}},
    };
    const char* shots = std::getenv("ORVEX_SCREENSHOT_DIR");
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        Started run(ORVEX_BINARY_DIR "/bin/" + std::string(p.name), p.arguments, top.file(p.name));
        // The window once it is shown (a splash may come first); a sanitized start is slow.
        std::string window;
        for (int i = 0; i < 600 && window.empty() && run.Running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string found = Output("xdotool search --onlyvisible --pid " + std::to_string(run.pid()) +
                                             " --name " + ShellQuote(p.caption));
            window = found.substr(0, found.find('\n'));
        }
        ASSERT_FALSE(window.empty()) << "no main window; the program said: " << run.Said();
        // Until it has laid itself out and painted.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::string geometry = Output("xdotool getwindowgeometry --shell " + window);
        const int x = ShellValue(geometry, "X"), y = ShellValue(geometry, "Y");
        const int width = ShellValue(geometry, "WIDTH"), height = ShellValue(geometry, "HEIGHT");
        ASSERT_GT(width, 0) << geometry;
        EXPECT_LE(width, kScreenWidth) << geometry;
        EXPECT_LE(height, kScreenHeight) << geometry;
        EXPECT_GE(x, 0) << geometry;
        EXPECT_GE(y, 0) << geometry;
        EXPECT_LE(x + width, kScreenWidth) << geometry;
        EXPECT_LE(y + height, kScreenHeight) << geometry;
        // Nor may the least size the window keeps be larger than the screen.
        const std::string hints = Output("xprop -id " + window + " WM_NORMAL_HINTS");
        std::smatch least;
        if (std::regex_search(hints, least, std::regex("minimum size: ([0-9]+) by ([0-9]+)"))) {
            EXPECT_LE(std::stoi(least[1]), kScreenWidth) << hints;
            EXPECT_LE(std::stoi(least[2]), kScreenHeight) << hints;
        }
        if (shots && *shots) {
            const std::string png = std::string(shots) + "/" + p.name + ".png";
            EXPECT_EQ(orvextest::RunTool("import -window " + window + " " + ShellQuote(png)), 0);
        }
    }
}

}  // namespace
