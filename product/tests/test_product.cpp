// The product folder beside the programs, as the build leaves it and as an install puts
// it: the shared profile with the paths of the programs, the logs folder and the default
// configurations; and mezlar run from each place finds them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/config/Settings.h"
#include "vastrel/io/XmlDocument.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::ShellQuote;
using orvextest::WriteAll;

namespace {

const std::string kBuilt = ORVEX_BINARY_DIR "/bin";

// The texts of the shared profile's program paths.
std::string ModulePath(const std::string& profile, const std::string& key) {
    vastrelUtils::TvastrelXmlDocument doc(profile);
    if (!doc.LoadFile() || !doc.RootElement()) return "<unreadable>";
    std::string value;
    vastrelUtils::GetText(doc.RootElement()->FirstChildElement("modulesPaths"), key, value);
    return value;
}

void ExpectProductFolder(const std::string& programFolder) {
    const std::string product = programFolder + "/orvex";
    const std::string profile = product + "/orvex.xml";
    ASSERT_TRUE(fs::is_regular_file(profile)) << profile;
    EXPECT_EQ(orvextest::RunTool("xmllint --noout " + ShellQuote(profile)), 0);
    EXPECT_EQ(vastrelUtils::SharedProfileState(programFolder).code, 0);
    // The programs that the others start are found through these keys.
    for (const char* program : {"mezlar", "zembra", "orvexconfigcli", "orvexconfigmanager"}) {
        SCOPED_TRACE(program);
        const std::string key = std::string(program) == "mezlar"                ? "MezlarPath"
                                : std::string(program) == "zembra"               ? "ZembraPath"
                                : std::string(program) == "orvexconfigcli"       ? "ConfigUpdater"
                                                                                 : "ConfigManager";
        EXPECT_EQ(ModulePath(profile, key), std::string(program) + "%exe%");
    }
    EXPECT_TRUE(fs::is_directory(product + "/logs"));
    EXPECT_TRUE(fs::is_regular_file(product + "/default/schema-userconf.xsd"));
    EXPECT_TRUE(fs::is_regular_file(product + "/default/asteroids-default.conf"));
}

// mezlar from this program folder on a peak task: 123 without a configuration in the
// series, 0 with one; its log is in the product folder's logs.
void ExpectMezlarRuns(const std::string& programFolder) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    fs::create_directories(series);
    orvextest::SynthFrame f;
    f.stars.push_back({100.3, 80.7, 5.0e4, 1.5});
    ASSERT_EQ(orvextest::WriteSyntheticFrame(series + "/f01.fits", f), 0);
    vastrelUtils::TMezlarPeakTask t;
    t.Frame = series + "/f01.fits";
    t.Mark = {101.2, 79.6, "", ""};
    t.Data = dir.file("mezlar.data");
    t.Code = dir.file("mezlar.result");
    ASSERT_TRUE(vastrelUtils::WritePeakTask(dir.file("mezlar.xml"), t));
    const std::string log = programFolder + "/orvex/logs/mezlar.log";
    const std::string run = ShellQuote(programFolder + "/mezlar") + " " + ShellQuote(dir.file("mezlar.xml")) + " peak";

    const auto before = fs::exists(log) ? fs::file_size(log) : 0;
    EXPECT_EQ(orvextest::RunTool(run), 123);
    EXPECT_GT(fs::file_size(log), before);
    EXPECT_NE(ReadAll(t.Code).find("<Code>123</Code>"), std::string::npos) << ReadAll(t.Code);

    fs::copy_file(programFolder + "/orvex/default/asteroids-default.conf", series + "/series.conf");
    EXPECT_EQ(orvextest::RunTool(run), 0);
    EXPECT_EQ(ReadAll(t.Data), "100\t81\n");
    // Read whole: no line of the log says a setting failed.
    EXPECT_EQ(ReadAll(t.Code).find("settings not all read"), std::string::npos) << ReadAll(t.Code);
}

// Installs this build into the prefix; the programs' folder there.
std::string Install(const orvextest::TempDir& prefix) {
    EXPECT_EQ(orvextest::RunTool(ShellQuote(ORVEX_CMAKE) + " --install " + ShellQuote(ORVEX_BINARY_DIR) +
                                 " --prefix " + ShellQuote(prefix.str()) + " > " +
                                 ShellQuote(prefix.file("install.txt"))),
              0)
        << ReadAll(prefix.file("install.txt"));
    return prefix.file(ORVEX_INSTALL_DIR);
}

// The programs and shared libraries of a program folder: its executable files.
std::set<std::string> ProgramsIn(const std::string& folder, bool libraries) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        const bool library = e.path().extension() == ".so";
        if (library == libraries && (library || (e.status().permissions() & fs::perms::owner_exec) != fs::perms::none))
            names.insert(name);
    }
    return names;
}

// A desktop program started on the offscreen platform: still running after a while (a
// program its loader cannot start ends at once, with 127), then closed.
struct WindowRun {
    pid_t pid = -1;
    std::string output;
};

WindowRun StartWindow(const std::string& program, const std::string& folder) {
    WindowRun run;
    run.output = folder + "/output.txt";
    fs::create_directories(folder);
    run.pid = ::fork();
    if (run.pid == 0) {
        const int out = ::open(run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::chdir(folder.c_str()) != 0) _exit(126);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // What is checked is the start; leaks of a window closed by a signal are not.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return run;
}

}  // namespace

TEST(ProductFolder, BuiltBesideThePrograms) {
    ExpectProductFolder(kBuilt);
    ExpectMezlarRuns(kBuilt);
}

TEST(ProductFolder, InstalledBesideThePrograms) {
    orvextest::TempDir prefix;
    const std::string programs = Install(prefix);
    ASSERT_TRUE(fs::is_regular_file(programs + "/mezlar"));
    ExpectProductFolder(programs);
    // An empty logs folder, whatever the build's own has gathered.
    EXPECT_FALSE(fs::exists(programs + "/orvex/logs/mezlar.log"));
    ExpectMezlarRuns(programs);
}

// Every program the build made is installed with the shared libraries it loads, and
// starts from the installed folder: a command-line program says its version or usage or
// runs without a task as it should, a desktop program opens on the offscreen platform
// and is closed.
TEST(ProductFolder, EveryBuiltProgramIsInstalledAndStarts) {
    orvextest::TempDir prefix;
    const std::string programs = Install(prefix);
    ASSERT_TRUE(fs::is_directory(programs));
    const std::set<std::string> built = ProgramsIn(kBuilt, false);
    EXPECT_EQ(ProgramsIn(programs, false), built);
    EXPECT_EQ(ProgramsIn(programs, true), ProgramsIn(kBuilt, true));
    for (const char* program : {"mezlar", "quessel", "zembra", "tolvane", "peerlux", "orvexprojectmanager"})
        EXPECT_EQ(built.count(program), 1u) << program;
    EXPECT_EQ(ProgramsIn(programs, true).count("libnarsen.so"), 1u);

    struct CommandLine {
        std::string arguments;
        int status;
        std::string says;  // in its output
    };
    const std::map<std::string, CommandLine> commandLine = {
        {"mezlar", {"", 2, "usage: mezlar"}},
        {"samplesurvey", {"", 2, "usage: samplesurvey FOLDER"}},
        {"orvexconfigcli", {"--help", 0, "--version        - show version"}},
        {"tolvane", {"", -2, "tolvane version: "}},
        // Without a task both do nothing and say so only in files: quessel writes code 7
        // beside itself.
        {"quessel", {"", 0, ""}},
        {"zembra", {"", 0, ""}},
    };
    const std::set<std::string> windows = {"orvexconfigmanager", "orvexprojectmanager", "peerlux",
                                           "orvexfox",           "quesselgui",          "sivrant"};
    orvextest::TempDir runs;
    std::map<std::string, WindowRun> opened;
    for (const std::string& name : built) {
        SCOPED_TRACE(name);
        const std::string program = programs + "/" + name;
        if (windows.count(name)) {
            opened[name] = StartWindow(program, runs.file(name));
            continue;
        }
        const auto rule = commandLine.find(name);
        ASSERT_NE(rule, commandLine.end()) << "a program the test does not know how to start";
        const std::string output = runs.file(name + ".txt");
        const int status = orvextest::RunTool("cd " + ShellQuote(runs.str()) + " && " + ShellQuote(program) + " " +
                                              rule->second.arguments + " > " + ShellQuote(output) + " 2>&1");
        const std::string said = ReadAll(output);
        if (rule->second.status >= 0) {
            EXPECT_EQ(status, rule->second.status) << said;
        } else {
            EXPECT_NE(status, 127) << said;
            EXPECT_NE(status, 0) << said;
        }
        EXPECT_NE(said.find(rule->second.says), std::string::npos) << said;
    }
    EXPECT_NE(ReadAll(programs + "/quessel.log").find("Code=7"), std::string::npos);

    // Long enough for a loader or start-up failure to end the program.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto& [name, run] : opened) {
        SCOPED_TRACE(name);
        ASSERT_GT(run.pid, 0);
        int status = 0;
        const pid_t ended = ::waitpid(run.pid, &status, WNOHANG);
        EXPECT_EQ(ended, 0) << "ended before it was closed, status " << status << ": " << ReadAll(run.output);
        if (ended != 0) continue;
        ::kill(run.pid, SIGTERM);
        // A window that waits on a question is not left behind.
        for (int i = 0; i < 100 && ::waitpid(run.pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (::waitpid(run.pid, &status, WNOHANG) == 0) {
            ::kill(run.pid, SIGKILL);
            ::waitpid(run.pid, &status, 0);
        }
        EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
            << ReadAll(run.output);
    }
}
