// Starting other programs from a front end: real child processes (small shell scripts
// that record what they were given), the log lines of each start, waiting or not.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "frontends/runner/ProgramRunner.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::TempDir;

namespace {

// Gives the whole test program one QCoreApplication: gtest calls SetUp before the first test and
// TearDown after the last.
class QtApp : public ::testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps a reference to argc and uses argv later, so both must outlive
        // SetUp; static storage sees to that.
        static int argc = 1;
        static char name[] = "runner-test";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QCoreApplication* app_ = nullptr;
};
// Registered during static initialization, before the tests start. gtest takes ownership of the
// environment, so nothing here may delete it.
[[maybe_unused]] const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtApp);

// An executable script: writes each argument on a line to <path>.args and its process
// id to <path>.pid, after `delay` seconds.
std::string Script(const std::string& path, const std::string& delay = "0") {
    // The records land beside the script because $0 is the path it was started by. The .pid file
    // is written last, so a test that sees it can rely on a complete .args file.
    orvextest::WriteAll(path, "#!/bin/sh\nsleep " + delay + "\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n" +
                                  "echo $$ > \"$0.pid\"\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Splits at line feeds and keeps empty lines, but a final line feed opens no further line:
// "a\n\nb\n" gives "a", "", "b". The empty argument in the first test depends on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// Polls every 20 ms and looks once more after the last sleep, so the default allows 1000 sleeps,
// about 20 seconds.
bool WaitFor(const std::function<bool()>& done, int limitMs = 20000) {
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// "YYYY-MM-DD hh:mm:ss.zzz " at the start of a log line, within two minutes of now.
void ExpectStampNow(const std::string& line) {
    // strptime stops after the seconds and leaves the milliseconds and the message unread. timegm
    // takes the fields as UTC, so the stamp has to be in UTC too.
    std::tm t{};
    ASSERT_TRUE(strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &t)) << line;
    const double diff = std::difftime(std::time(nullptr), timegm(&t));
    EXPECT_LT(std::abs(diff), 120.0) << line;
}

TEST(Runner, ArgumentsReachTheProgramAsTheyAreAndTheStartIsLogged) {
    TempDir dir;
    const std::string tool = Script(dir.file("tool"), "0.3");
    const std::string log = dir.file("logs/run.log");
    fs::create_directories(dir.path() / "logs");
    // A shell would change or act on each of these: split at the blank, strip the quotes, run
    // touch, expand $HOME and the star, drop the empty one. None holds a line feed, which the
    // record could not show.
    const std::vector<std::string> args = {"a b", "'q'", "x;touch " + dir.file("pwned"), "$HOME", "*", "", "\"t\""};

    RunProgram(args, tool, "", true, log, dir.file("logs/second.log"));

    // Waiting: the script's output, written after its pause, is there on return.
    ASSERT_TRUE(fs::exists(tool + ".args")) << "the call returns when the program has ended";
    EXPECT_EQ(Lines(ReadAll(tool + ".args")), args);
    EXPECT_FALSE(fs::exists(dir.file("pwned"))) << "no shell saw the arguments";

    const std::string pid = Lines(ReadAll(tool + ".pid")).at(0);
    const auto lines = Lines(ReadAll(log));
    ASSERT_EQ(lines.size(), 1u);
    // The greedy group takes the path up to the last " PID=", so a path with blanks still matches.
    const std::regex form(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} running (.*) PID=(\d+)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, form)) << lines[0];
    EXPECT_EQ(m[1].str(), tool);
    EXPECT_EQ(m[2].str(), pid) << "the identifier of the started program itself";
    ExpectStampNow(lines[0]);

    const auto second = Lines(ReadAll(dir.file("logs/second.log")));
    ASSERT_EQ(second.size(), 1u);
    // The second log differs from the first by a tab between "PID=" and the number.
    EXPECT_TRUE(std::regex_match(second[0], std::regex(R"(^\S+ \S+ (.*) PID=\t(\d+)$)"))) << second[0];
    EXPECT_NE(second[0].find(tool + " PID=\t" + pid), std::string::npos) << second[0];
}

TEST(Runner, MissingProgramStartsNothingAndLogsNothing) {
    TempDir dir;
    const std::string log = dir.file("run.log");
    // Neither the program nor the java path exists here; the next call names a folder that does,
    // so existence alone must not count as a program.
    RunProgram({"x"}, dir.file("nothing-here"), dir.file("java"), true, log, dir.file("second.log"));
    RunProgram({"x"}, dir.str(), "", true, log, "");  // a folder is no program
    EXPECT_FALSE(fs::exists(log));
    EXPECT_FALSE(fs::exists(dir.file("second.log")));
}

TEST(Runner, JarRunsThroughJavaOnlyForTheLowerCaseExtension) {
    TempDir dir;
    const std::string java = Script(dir.file("java"));
    struct Case {
        const char* name;
        bool throughJava;
    };
    for (const Case c : {Case{"tool.JAR", false}, Case{"tool.jar", true}, Case{"tool.Jar", false}}) {
        SCOPED_TRACE(c.name);
        // Clears the record of the case before; without this "tool.Jar" would find the java.args
        // left by "tool.jar" and fail.
        fs::remove(java + ".args");
        const std::string tool = Script(dir.file(c.name));
        RunProgram({"arg 1"}, tool, java, true, "", "");
        if (c.throughJava) {
            EXPECT_EQ(Lines(ReadAll(java + ".args")), (std::vector<std::string>{"-jar", tool, "arg 1"}));
            EXPECT_FALSE(fs::exists(tool + ".args"));
        } else {
            EXPECT_EQ(Lines(ReadAll(tool + ".args")), (std::vector<std::string>{"arg 1"}));
            EXPECT_FALSE(fs::exists(java + ".args"));
        }
    }
}

TEST(Runner, LogLinesOnlyWhereTheFolderExists) {
    TempDir dir;
    const std::string tool = Script(dir.file("tool"));
    // A log folder that is missing is not created, and it does not keep the program from running:
    // the .pid file proves the start.
    RunProgram({}, tool, "", true, dir.file("no/such/run.log"), "");
    EXPECT_FALSE(fs::exists(dir.file("no")));
    EXPECT_TRUE(fs::exists(tool + ".pid"));

    WriteLogLine(dir.file("w.log"), "first");
    WriteLogLine(dir.file("w.log"), "second");
    WriteLogLine("bare-name.log", "nowhere");
    EXPECT_FALSE(fs::exists("bare-name.log"));
    const auto lines = Lines(ReadAll(dir.file("w.log")));
    ASSERT_EQ(lines.size(), 2u);
    // The stamp takes 23 characters and a blank follows, so the message begins at index 24.
    EXPECT_TRUE(lines[0].size() > 24 && lines[0].substr(24) == "first") << lines[0];
    EXPECT_TRUE(lines[1].size() > 24 && lines[1].substr(24) == "second") << lines[1];
    ExpectStampNow(lines[1]);
}

TEST(Runner, WithoutWaitingTheProgramRunsOnByItself) {
    TempDir dir;
    // The pause of one second leaves time to see that the call returned before the script wrote
    // anything.
    const std::string tool = Script(dir.file("tool"), "1");
    RunProgram({"later"}, tool, "", false, dir.file("run.log"), "");
    EXPECT_FALSE(fs::exists(tool + ".args")) << "the call did not wait";
    EXPECT_TRUE(fs::exists(dir.file("run.log")));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(tool + ".pid"); })) << "the program was not stopped";
    EXPECT_EQ(Lines(ReadAll(tool + ".args")), (std::vector<std::string>{"later"}));
}

}  // namespace
