/*
 * Tests the code that turns form entries into a client command line, runs and kills child
 * processes, and lists and merges files. The command tests start from Ready, whose entries pass
 * each check, and change a copy of them, so that a different outcome comes from that edit alone.
 * The process tests start real /bin/bash and /bin/sleep programs and poll for effects that arrive
 * later. The file list tests build small folders in which some entries must be left out.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "OrvexfoxTestSupport.h"
#include "uguest.h"

// The program has to declare this itself; posix_spawn gets it below so that the children run with
// this process's environment.
extern char** environ;

namespace {

using foxtest::ProgramFolder;
using Args = std::vector<std::string>;

// A folder with a client, a configuration, a task and a raw series, and entries that
// pass every check.
struct Ready {
    // Mode and PLctask keep their defaults, and the first case of ArgumentsPerMode relies on these
    // meaning process mode without a task. The folder res is only named here, not created.
    Ready() {
        folder.PlaceGuest();
        std::filesystem::create_directories(folder.dir.path() / "raw");
        orvextest::WriteAll(folder.File("my.conf"), "<conf/>");
        orvextest::WriteAll(folder.File("task.xml"), "<main/>");
        e.Address = "localhost";
        e.Email = "me@example.org";
        // The blank would show up as an extra argument if the command were ever split on spaces.
        e.Password = "pa ss";
        e.PConfig = folder.File("my.conf");
        e.PSeriesRaw = folder.File("raw");
        e.PSeriesRes = folder.File("res");
        e.PFormatRes = "fits";
        // Project ids (12 and 56) and formats (fits and png) differ between the modes, so a value
        // taken from another mode's field changes the arguments.
        e.RProjectId = "12";
        e.RSeriesId = "34";
        e.RSeriesRes = folder.File("res");
        e.RFormatRes = "png";
        e.IProjectId = "56";
    }
    ProgramFolder folder;
    // Holds paths into the folder above as text. Tests copy it before editing, so it stays the
    // passing baseline.
    TGuestEntries e;
};

// Whole argument lists are compared, so the order counts too: connection options, then the mode
// word, then that mode's options.
TEST(PrepareGuestCommand, ArgumentsPerMode) {
    Ready s;
    const Args head = {"--address", "localhost", "--authuser", "me@example.org", "--authpass", "pa ss"};
    // Works on a copy of head, so calls don't affect each other. For info, the six connection
    // arguments and three of its own make nine.
    auto with = [&](Args tail) {
        Args all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const std::string conf = s.folder.File("my.conf"), raw = s.folder.File("raw"), res = s.folder.File("res");
    const std::string task = s.folder.File("task.xml");
    struct Case {
        const char* name;
        std::function<void(TGuestEntries&)> edit;
        Args expected;
    };
    const Case cases[] = {
        {"process without lctask", [](TGuestEntries&) {},
         with({"process", "--config", conf, "--seriesraw", raw, "--seriesres", res, "--formatres", "fits"})},
        {"process with lctask", [&](TGuestEntries& e) { e.PLctask = task; },
         with({"process", "--config", conf, "--lctask", task, "--seriesraw", raw, "--seriesres", res, "--formatres",
               "fits"})},
        {"receive", [](TGuestEntries& e) { e.Mode = TGuestMode::Receive; },
         with({"receive", "--projectid", "12", "--seriesid", "34", "--seriesres", res, "--formatres", "png"})},
        {"info", [](TGuestEntries& e) { e.Mode = TGuestMode::Info; }, with({"info", "--projectid", "56"})},
        // Values pass unchanged, one argument each, whatever they hold.
        {"values as typed", [](TGuestEntries& e) {
             // A shell would act on the semicolon and on $(host), and trimming would drop the
             // outer blanks, so both values must arrive exactly as set. The expected list is
             // spelled out because head holds another address.
             e.Mode = TGuestMode::Info;
             e.IProjectId = " 7; rm -rf / ";
             e.Address = "$(host)";
         },
         {"--address", "$(host)", "--authuser", "me@example.org", "--authpass", "pa ss", "info", "--projectid",
          " 7; rm -rf / "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGuestEntries e = s.e;
        c.edit(e);
        const TGuestCommand command = PrepareGuestCommand(s.folder.Dir(), e);
        EXPECT_EQ(command.Program, s.folder.File("orvexguest"));
        EXPECT_EQ(command.WorkingDirectory, s.folder.Dir());
        EXPECT_EQ(command.Arguments, c.expected);
    }
}

// Each case spoils the passing entries in one way and expects both the message and the field that
// goes with it. The address message comes with TGuestField::None, so its error points to no field.
TEST(PrepareGuestCommand, EachCheckNamesItsMessageAndField) {
    Ready s;
    struct Case {
        std::function<void(TGuestEntries&)> edit;
        const char* message;
        TGuestField field;
    };
    // An existing folder, which serves twice: as a config path of the wrong kind, and as a result
    // path equal to the raw one. In the same way my.conf, a file, stands in for a raw folder.
    const std::string raw = s.folder.File("raw");
    const Case cases[] = {
        {[](TGuestEntries& e) { e.Address.clear(); }, "Enter orvex service address", TGuestField::None},
        {[](TGuestEntries& e) { e.Email.clear(); }, "Enter your email", TGuestField::Email},
        {[](TGuestEntries& e) { e.Password.clear(); }, "Enter your password", TGuestField::Password},
        {[](TGuestEntries& e) { e.PConfig.clear(); }, "Config file not found", TGuestField::PConfig},
        {[&](TGuestEntries& e) { e.PConfig = raw; }, "Config file not found", TGuestField::PConfig},
        {[&](TGuestEntries& e) { e.PLctask = s.folder.File("none.xml"); }, "Lctask file not found",
         TGuestField::PLctask},
        {[](TGuestEntries& e) { e.PSeriesRaw.clear(); }, "Enter path to series raw", TGuestField::PSeriesRaw},
        {[&](TGuestEntries& e) { e.PSeriesRaw = s.folder.File("my.conf"); }, "Series raw folder not found",
         TGuestField::PSeriesRaw},
        {[](TGuestEntries& e) { e.PSeriesRes.clear(); }, "Enter path to series res", TGuestField::PSeriesRes},
        {[&](TGuestEntries& e) { e.PSeriesRes = raw; }, "For series res, enter a path different from series raw",
         TGuestField::PSeriesRes},
        {[](TGuestEntries& e) {
             e.Mode = TGuestMode::Receive;
             e.RProjectId.clear();
         },
         "Enter project id", TGuestField::RProjectId},
        {[](TGuestEntries& e) {
             e.Mode = TGuestMode::Receive;
             e.RSeriesId.clear();
         },
         "Enter series id", TGuestField::RSeriesId},
        {[](TGuestEntries& e) {
             e.Mode = TGuestMode::Receive;
             e.RSeriesRes.clear();
         },
         "Enter path to series res", TGuestField::RSeriesRes},
        {[](TGuestEntries& e) {
             e.Mode = TGuestMode::Info;
             e.IProjectId.clear();
         },
         "Enter project id", TGuestField::IProjectId},
        // The first failing entry is the one named.
        {[](TGuestEntries& e) {
             // All three entries would fail by themselves. Email is checked before password and
             // config, so its message is the one expected.
             e.Email.clear();
             e.Password.clear();
             e.PConfig.clear();
         },
         "Enter your email", TGuestField::Email},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TGuestEntries e = s.e;
        c.edit(e);
        try {
            PrepareGuestCommand(s.folder.Dir(), e);
            // Reached only when nothing was thrown; without it a dropped check would pass
            // unnoticed. The failure isn't fatal, so the remaining cases still run.
            ADD_FAILURE() << "no check failed";
        } catch (const EGuestEntryError& error) {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(error.Field, c.field);
        }
    }
    // Only the selected mode's entries are checked.
    TGuestEntries info = s.e;
    // The entries emptied next belong to the process and receive modes, so an info command must
    // still be built.
    info.Mode = TGuestMode::Info;
    info.PConfig.clear();
    info.RProjectId.clear();
    EXPECT_NO_THROW(PrepareGuestCommand(s.folder.Dir(), info));
}

// Two things are wrong at once, the client is gone and the email is empty, so the error that
// arrives tells which check ran first.
TEST(PrepareGuestCommand, AMissingClientComesFirst) {
    Ready s;
    std::filesystem::remove(s.folder.File("orvexguest"));
    TGuestEntries e = s.e;
    e.Email.clear();
    try {
        PrepareGuestCommand(s.folder.Dir(), e);
        ADD_FAILURE() << "no error";
    } catch (const EGuestEntryError&) {
        // This handler stands before the EGuestException one, so an entry error is reported as a
        // wrong order and not compared with the client message.
        ADD_FAILURE() << "an entry check ran before the client check";
    } catch (const EGuestException& error) {
        EXPECT_EQ(std::string(error.what()), "No orvexguest executable found:\n" + s.folder.File("orvexguest"));
    }
}

TEST(ChildProcesses, ListingCommandAndParsing) {
    // In the ps call, h drops the header line and -o pid prints nothing but the number, which
    // leaves one process id per line for ParseProcessIds.
    EXPECT_EQ(ChildListingCommand(4321), (Args{"/bin/bash", "-c", "ps h --ppid 4321 -o pid"}));
    // Blanks around a number are ignored, but the rest of the line must be a number: "3x" is
    // dropped whole and not read as 3. A sign is accepted, so -5 stays in the list.
    EXPECT_EQ(ParseProcessIds("  101\n 202 \n\nnot a pid\n 3x\n-5\n  303  \n"),
              (std::vector<long long>{101, 202, -5, 303}));
    EXPECT_TRUE(ParseProcessIds("").empty());
}

TEST(ChildProcesses, RunCommandCollectReportsTheOutcome) {
    std::string out;
    // "two" goes to standard error and must not appear in the collected text.
    EXPECT_TRUE(RunCommandCollect("/bin/bash", {"-c", "echo one; echo two >&2; echo three"}, out));
    EXPECT_EQ(out, "one\nthree\n");
    // Emptied between runs so that the next comparison holds whether the call appends or replaces.
    out.clear();
    // A non-zero exit gives false, yet what was printed before it is still handed over.
    EXPECT_FALSE(RunCommandCollect("/bin/bash", {"-c", "echo partial; exit 3"}, out));
    EXPECT_EQ(out, "partial\n");
    out.clear();
    // A program that cannot be started is reported by the return value, like a failed run, and not
    // by an exception.
    EXPECT_FALSE(RunCommandCollect("/nonexistent/program", {}, out));
    EXPECT_EQ(out, "");
}

TEST(ChildProcesses, KillChildProcessesEndsEveryChildAndSparesTheParent) {
    orvextest::TempDir dir;
    const std::string pids = dir.file("pids");
    // A parent with two sleeping children that it records (shell built-ins only, so
    // that no other child is about).
    const std::string script = "sleep 300 & echo $! >> " + pids + "; sleep 301 & echo $! >> " + pids + "; wait";
    // Owns the text that cargv points into, so it must not change or go away before the spawn.
    std::vector<std::string> argv = {"/bin/bash", "-c", script};
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t parent = 0;
    ASSERT_EQ(posix_spawn(&parent, "/bin/bash", nullptr, nullptr, cargv.data(), environ), 0);
    std::vector<long> children;
    // The script may still be writing when the file is read. With "101\n20" there are two entries,
    // but the text doesn't end in a newline, so the number may be incomplete and polling goes on.
    auto readChildren = [&] {
        children.clear();
        std::istringstream in(orvextest::ReadAll(pids));
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) children.push_back(std::stol(line));
        return children.size() == 2 && orvextest::ReadAll(pids).back() == '\n';
    };
    ASSERT_TRUE(foxtest::WaitFor(readChildren, 20000));
    ASSERT_EQ(children.size(), 2u);

    // The result is the number of children signalled.
    EXPECT_EQ(KillChildProcesses(parent), 2);
    for (long child : children) {
        SCOPED_TRACE(child);
        // A signal takes effect after the call that sent it, so the end of each child is polled
        // for and not checked once.
        EXPECT_TRUE(foxtest::WaitFor([&] { return foxtest::ProcessGone(child); }, 20000));
    }
    // The parent's wait returns once its children are gone; it was not signalled itself.
    int status = 0;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    // False if a signal had ended the parent, which is how a kill that hit it as well would show.
    EXPECT_TRUE(WIFEXITED(status));
    // A live process without children: nothing to signal. (Not the reaped parent: its
    // number may already belong to another process, whose children would be killed.)
    std::vector<char*> lone = {const_cast<char*>("/bin/sleep"), const_cast<char*>("300"), nullptr};
    pid_t childless = 0;
    ASSERT_EQ(posix_spawn(&childless, "/bin/sleep", nullptr, nullptr, lone.data(), environ), 0);
    EXPECT_EQ(KillChildProcesses(childless), 0);
    ::kill(childless, SIGKILL);
    // Collects the killed process, so that neither a sleeper of 300 seconds nor a zombie is left
    // behind.
    EXPECT_EQ(waitpid(childless, &status, 0), childless);
}

TEST(FileLists, ConfigAndTaskFilesAreListedByName) {
    ProgramFolder folder;
    namespace fs = std::filesystem;
    fs::create_directories(folder.dir.path() / "orvex/conf/sub");
    fs::create_directories(folder.dir.path() / "lctasks/inner");
    // Names are created in reverse order to show that the lists are sorted. The other extensions
    // and the files in subfolders must be left out.
    for (const char* f : {"orvex/conf/b.conf", "orvex/conf/a.conf", "orvex/conf/notes.txt", "orvex/conf/sub/c.conf",
                          "lctasks/t2.xml", "lctasks/t1.xml", "lctasks/.gitkeep", "lctasks/inner/t3.xml"})
        orvextest::WriteAll(folder.File(f), "x");
    // A matching name isn't enough: a folder called dir.conf must not be listed.
    fs::create_directories(folder.dir.path() / "orvex/conf/dir.conf");
    EXPECT_EQ(ListConfigFiles(folder.Dir()),
              (Args{folder.File("orvex/conf/a.conf"), folder.File("orvex/conf/b.conf")}));
    EXPECT_EQ(ListLctaskFiles(folder.Dir()), (Args{folder.File("lctasks/t1.xml"), folder.File("lctasks/t2.xml")}));
    // Nothing is put into this folder here; the expected outcome is two empty lists, not an error.
    ProgramFolder empty;
    EXPECT_TRUE(ListConfigFiles(empty.Dir()).empty());
    EXPECT_TRUE(ListLctaskFiles(empty.Dir()).empty());
}

TEST(FileLists, MergeKeepsTheLastItemLastAndDropsVanishedFiles) {
    ProgramFolder folder;
    // The file gone.conf is never created, so its path stands for one that has vanished since it
    // was listed.
    const std::string a = folder.File("a.conf"), b = folder.File("b.conf"), gone = folder.File("gone.conf");
    orvextest::WriteAll(a, "x");
    orvextest::WriteAll(b, "x");
    EXPECT_EQ(MergePathItems({"select files..."}, {a, b}), (Args{a, b, "select files..."}));
    // Traced: b exists and keeps its first place, gone is dropped, a is new and goes in before the
    // last item, and b from the second list isn't repeated.
    EXPECT_EQ(MergePathItems({b, gone, "select files..."}, {a, b}), (Args{b, a, "select files..."}));
    // The last item is kept without being looked up as a file, even when nothing else remains.
    EXPECT_EQ(MergePathItems({gone, "select files..."}, {}), (Args{"select files..."}));
    EXPECT_EQ(MergePathItems({"select files..."}, {}), (Args{"select files..."}));
}

}  // namespace
