// A writer killed (SIGKILL, a real child process) at any moment of a write leaves the
// old file or the new one whole, never a half or missing one; its temporary file is
// removed by the next process that writes into the folder, while one of a process that
// still runs is kept.
#include <fcntl.h>
#include <fitsio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "vastrel/io/XmlDocument.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kWriter = ORVEX_BINARY_DIR "/tests/vastrel_killwriter";

// Starts the writer; with `output`, its standard output is readable there, else dropped.
pid_t Start(const std::vector<std::string>& args, int* output = nullptr) {
    std::vector<std::string> all{kWriter};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output && ::pipe(pipeFds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, kWriter.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(pipeFds[1]);
        *output = pipeFds[0];
    }
    return rc == 0 ? pid : -1;
}

// Waits until the writer starts its second write: the file was replaced once.
bool SecondWriteStarted(int output) {
    int lines = 0;
    char c = 0;
    while (lines < 2 && ::read(output, &c, 1) == 1)
        if (c == '\n') ++lines;
    return lines == 2;
}

int Finish(pid_t pid) {
    int st = 0;
    if (waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::vector<std::string> Leftovers(const orvextest::TempDir& dir, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        if (n.rfind(name + ".tmp", 0) == 0) found.push_back(n);
    }
    return found;
}

// Whether the file is one whole generation of the writer.
using WholeCheck = std::function<bool(const std::string& path)>;

bool AllBytes(const std::string& s, size_t size) {
    return s.size() == size && s.find_first_not_of(s.empty() ? '\0' : s[0]) == std::string::npos;
}

struct Kind {
    std::string name;
    std::vector<std::string> args;  // after the path
    WholeCheck whole;
};

}  // namespace

TEST(KilledWriters, OldOrNewFileIsWholeAndLeftoversGoWithTheNextRun) {
    orvextest::TempDir dir;
    const size_t textBytes = 8u << 20, xmlChars = 4u << 20;
    const long side = 2000;
    const std::string sourceA = dir.file("a.src"), sourceB = dir.file("b.src");
    orvextest::WriteAll(sourceA, std::string(6u << 20, 'A'));
    orvextest::WriteAll(sourceB, std::string(5u << 20, 'B'));
    const std::vector<Kind> kinds = {
        {"text", {std::to_string(textBytes)}, [&](const std::string& p) { return AllBytes(orvextest::ReadAll(p), textBytes); }},
        {"xml", {std::to_string(xmlChars)},
         [&](const std::string& p) {
             vastrelUtils::TvastrelXmlDocument doc(p);
             if (!doc.LoadFile() || !doc.RootElement() || !doc.RootElement()->GetText()) return false;
             return AllBytes(doc.RootElement()->GetText(), xmlChars);
         }},
        {"fits", {std::to_string(side)},
         [&](const std::string& p) {
             int s = 0;
             fitsfile* fp = nullptr;
             if (fits_open_diskfile(&fp, p.c_str(), READONLY, &s)) return false;
             long naxes[2] = {0, 0};
             fits_get_img_size(fp, 2, naxes, &s);
             std::vector<double> pix(size_t(side * side), -1);
             int anynul = 0;
             if (!s && naxes[0] == side && naxes[1] == side)
                 fits_read_img(fp, TDOUBLE, 1, LONGLONG(pix.size()), nullptr, pix.data(), &anynul, &s);
             int cs = 0;
             fits_close_file(fp, &cs);
             return s == 0 && cs == 0 && pix[0] >= 0 && std::count(pix.begin(), pix.end(), pix[0]) == long(pix.size());
         }},
        {"copy", {sourceA, sourceB},
         [&](const std::string& p) {
             const std::string got = orvextest::ReadAll(p);
             return got == orvextest::ReadAll(sourceA) || got == orvextest::ReadAll(sourceB);
         }},
    };
    const int delaysMs[] = {0, 1, 2, 4, 8, 16, 32};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string target = dir.file(kind.name + ".out");
        auto args = [&](const std::string& count) {
            std::vector<std::string> a{kind.name, target};
            a.insert(a.end(), kind.args.begin(), kind.args.end());
            a.push_back(count);
            return a;
        };
        ASSERT_EQ(Finish(Start(args("1"))), 0);
        ASSERT_TRUE(kind.whole(target));
        size_t leftovers = 0;
        for (const int ms : delaysMs) {
            SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
            int output = -1;
            const pid_t pid = Start(args("0"), &output);
            ASSERT_GT(pid, 0);
            EXPECT_TRUE(SecondWriteStarted(output));
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ASSERT_EQ(kill(pid, SIGKILL), 0);
            EXPECT_EQ(Finish(pid), 128 + SIGKILL);
            ::close(output);
            EXPECT_TRUE(kind.whole(target));
            // The next writer's first write removed those of the killed one before it.
            const auto left = Leftovers(dir, kind.name + ".out");
            EXPECT_LE(left.size(), 1u);
            leftovers += left.size();
        }
        // Killing mid-write at least once is what the test is about.
        EXPECT_GT(leftovers, 0u);

        // A temporary file of a process that still runs (this one) is not touched.
        const std::string live = target + ".tmp" + std::to_string(getpid()) + "_7";
        orvextest::WriteAll(live, "in progress");
        ASSERT_EQ(Finish(Start(args("1"))), 0);
        EXPECT_TRUE(kind.whole(target));
        EXPECT_EQ(Leftovers(dir, kind.name + ".out"), std::vector<std::string>{fs::path(live).filename().string()});
        fs::remove(live);
    }
}
