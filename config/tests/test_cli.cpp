// The command-line tool, run as a child process against the shipped schema and default
// configurations.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "vastrel/config/UserConf.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace fs = std::filesystem;

namespace {

// The path is joined at compile time from the build folder macro and a literal. Because it
// contains a slash, execvp in Exec runs exactly this file and does not search PATH for it.
const std::string kCli = ORVEX_BINARY_DIR "/bin/orvexconfigcli";
// The schema and the default configurations belong in the product folder's "default"
// folder; the build may still place them in the product folder itself.
std::string ProductFiles() {
    // Only the schema is probed. The folder it is found in then serves the default configurations
    // too, so the schema and the defaults cannot come from two different places.
    const std::string d = ORVEX_BINARY_DIR "/bin/orvex/default/";
    return std::filesystem::exists(d + "schema-userconf.xsd") ? d : ORVEX_BINARY_DIR "/bin/orvex/";
}
// Globals of one source file are initialised from top to bottom, so this must stay above kXsd,
// which is built from it.
const std::string kProduct = ProductFiles();
const std::string kXsd = kProduct + "schema-userconf.xsd";
// Each name serves twice: as the stem of a default file (see Default) and as the text expected in
// that file's Service element.
const std::string kServices[] = {"asteroids", "satellites", "variablestars", "alignment", "identification", "vazudo"};

// The two lines form a pair in the two-line element format, where fields sit at fixed columns. The
// runs of spaces are therefore part of the data and must be kept.
const char* kLine1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const char* kLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

// "asteroids" gives the product folder followed by "asteroids-default.conf". The result is the
// shipped file itself, so tests that update a configuration work on a copy in a temporary folder.
std::string Default(const std::string& service) { return kProduct + service + "-default.conf"; }

struct RunResult {
    // Stays -1 when the pipe could not be made, and is set to -1 when the child did not exit
    // normally. A crash can therefore never pass for the exit codes 0 and 1 that the tests expect.
    int code = -1;
    std::string out;
};

// Runs a program with an argument vector (no shell); stdout is captured. A non-zero
// `fileSizeLimit` caps the size of files the child may write.
RunResult Exec(const std::vector<std::string>& argv, rlim_t fileSizeLimit = 0, bool quietStderr = false) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    // The child turns its end of the pipe into stdout and becomes the program; the parent reads
    // until the pipe closes and then collects the exit status. Arguments go over as a vector, so
    // spaces or quotes in a path need no escaping.
    pid_t pid = fork();
    if (pid == 0) {
        // After the copy to descriptor 1 both original descriptors are closed, so the started
        // program holds the pipe only as its stdout.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // Used for xmllint, whose messages go to stderr and would clutter the test log, while only
        // its exit code matters here.
        if (quietStderr) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
        }
        if (fileSizeLimit) {
            // Exceeding the limit raises SIGXFSZ, which kills a process by default. An ignored
            // signal stays ignored across exec, so the tool sees a failed write instead and can
            // report it.
            signal(SIGXFSZ, SIG_IGN);
            rlimit l{};
            getrlimit(RLIMIT_FSIZE, &l);
            // Only the soft limit is lowered; the hard one is kept as read. The limit applies to
            // files and not to pipes, so the output of the tool still arrives in full.
            l.rlim_cur = fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &l);
        }
        std::vector<char*> args;
        // The pointers refer to the strings in argv, which outlive the exec call. The cast is
        // needed because execvp takes non-const pointers, and the list must end with a null
        // pointer.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. 127 is the shell's usual code for a command not found,
        // and _exit leaves without flushing the stdio buffers or running the exit handlers copied
        // from the test process.
        _exit(127);
    }
    // The parent must drop its own write end first: read reports the end of the data only when no
    // process holds that end open any more.
    close(fds[1]);
    RunResult r;
    char buf[4096];
    // The pipe is drained before waitpid. The other way round, a child that writes more than the
    // pipe can hold would block, and the parent would wait for it for ever.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The vector is taken by value, so putting the program name in front does not change the caller's
// list. That lets the tables of cases below pass their arguments directly.
RunResult Cli(std::vector<std::string> args, rlim_t fileSizeLimit = 0) {
    args.insert(args.begin(), kCli);
    return Exec(args, fileSizeLimit);
}

// A second opinion from an independent validator, used to check both the test data and the tool's
// verdict. The option --noout stops xmllint from printing the document, and exit code 0 means that
// it validates.
bool XmllintValid(const std::string& xsd, const std::string& file) {
    return Exec({"xmllint", "--noout", "--schema", xsd, file}, 0, true).code == 0;
}

// Changes the first occurrence only. A text that is not found is reported as a test failure and
// the input comes back unchanged, so a reworded default file does not silently turn a case into a
// test of nothing.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

// Removes the first span from `begin` up to and including `end` (and its line end).
std::string Cut(std::string text, const std::string& begin, const std::string& end) {
    // Both markers must occur in the text, as the results of the searches are not checked.
    size_t a = text.find(begin);
    // Moves back to the start of the line so that the indentation goes too. On the first line
    // rfind finds nothing and returns npos; adding 1 wraps that to 0, the start of the text.
    a = text.rfind('\n', a) + 1;
    // The extra 1 takes the line break, so the end marker must be the last thing on its line. An
    // element on a line of its own disappears without leaving a blank line, which the byte for
    // byte comparisons of the update tests rely on.
    size_t b = text.find(end, a) + end.size() + 1;
    text.erase(a, b - a);
    return text;
}

int LineOf(const std::string& text, const std::string& what) {
    size_t p = text.find(what);
    int line = 1;
    for (size_t i = 0; i < p; ++i) line += text[i] == '\n';
    return line;
}

// Compared byte for byte, spelling and blank lines included, so a change in the tool's help text
// has to be repeated here. The version number stands again in the test below.
const char* kHelp =
    "Orvex Config CLI\n"
    "Version: 0.230724\n"
    "\n"
    "\n"
    "Process type:\n"
    " --version        - show version\n"
    " --help           - show help\n"
    " --validate       - validate config (xml) by shema (xsd)\n"
    " --update         - update config (xml) by shema (xsd)\n"
    "                    use default config\n"
    "\n"
    "Files path:\n"
    " -xsd             - path to XSD shema\n"
    " -xml or -conf    - path to XML config\n"
    " -dxml or -dconf  - path to default XML config\n"
    "                    (only update process type)\n"
    "\n"
    "Other variables:\n"
    " -clog            - use cout log? \"true\" or \"false\"\n"
    "\n"
    "Example:\n"
    "program --validate -xsd /path/to/xsd.xsd -xml /path/to/conf.xml -clog true\n"
    "\n";

TEST(CliInfo, HelpAndVersion) {
    // No arguments at all also show the help, and --help wins over a process type given before it.
    // All three count as success.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"--validate", "--help"}}) {
        RunResult r = Cli(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, kHelp);
    }
    // Switching the console log off does not silence the version, as it was asked for and is not a
    // log message.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"--version", "-clog", "false"}}) {
        RunResult r = Cli(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "Orvex Config CLI\nVersion: 0.230724\n");
    }
}

TEST(CliArguments, ModesPathsAndLog) {
    const std::string ok = Default("asteroids");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    // An option takes the next argument as its value even when that looks like another option: in
    // "-xml --validate" the mode is swallowed and no process type is left. For -clog, "true", "1"
    // and "-2" keep the log on, while "false", "TRUE" and "yes" switch it off. The exit code is
    // the same either way.
    const Case cases[] = {
        {{"-xsd", kXsd, "-xml", ok}, 1, "ERROR! Uncknown process type\n"},
        {{"-xml", "--validate"}, 1, "ERROR! Uncknown process type\n"},
        {{"--validate", "-xml", ok, "-xsd"}, 1, "Start validate config...\nERROR! XSD path is empty\n"},
        {{"--validate", "-xsd", kXsd}, 1, "Start validate config...\nERROR! XML (config) path is empty\n"},
        {{"--validate", "-xsd", kXsd, "-xml", ok}, 0, "Start validate config...\nConfig is OK\n"},
        {{"--validate", "-xsd", kXsd, "-conf", ok}, 0, "Start validate config...\nConfig is OK\n"},
        {{"--validate", "-xsd", "/nonexistent.xsd", "-xml", ok}, 1,
         "Start validate config...\nXSD schema is not opened\nERROR! Validation config fail\n"},
        {{"--validate", "-xsd", kXsd, "-xml", "/nonexistent.conf"}, 1,
         "Start validate config...\nXML is not opened\nfile is invalid at: line: -1, column: -1\n"
         "ERROR! Validation config fail\n"},
        // A later value of an option replaces the earlier one.
        {{"--validate", "-xsd", kXsd, "-xml", "/nonexistent.conf", "-xml", ok}, 0,
         "Start validate config...\nConfig is OK\n"},
        {{"--validate", "-xsd", kXsd, "-xml", ok, "-clog", "false"}, 0, ""},
        {{"--validate", "-xsd", kXsd, "-xml", "/nonexistent.conf", "-clog", "false"}, 1, ""},
        {{"--validate", "-xsd", kXsd, "-xml", "/nonexistent.conf", "-clog", "TRUE"}, 1, ""},
        {{"--validate", "-xsd", kXsd, "-xml", ok, "-clog", "yes"}, 0, ""},
        {{"--validate", "-xsd", kXsd, "-xml", ok, "-clog", "1"}, 0, "Start validate config...\nConfig is OK\n"},
        {{"--validate", "-xsd", kXsd, "-xml", ok, "-clog", "-2"}, 0, "Start validate config...\nConfig is OK\n"},
        {{"--validate", "-xsd", kXsd, "-xml", ok, "-clog", "true"}, 0, "Start validate config...\nConfig is OK\n"},
        {{"--validate", "-xsd", kXsd, "-xml", ok, "-clog", ""}, 0, "Start validate config...\nConfig is OK\n"},
        {{"--update", "-xsd", kXsd, "-xml", ok}, 1,
         "Start updating config...\nERROR! Default XML (config) path is empty\n"},
        {{"--update", "-dxml", ok, "-xml", ok}, 1, "Start updating config...\nERROR! XSD path is empty\n"},
        {{"--update", "-xsd", kXsd, "-dconf", ok}, 1, "Start updating config...\nERROR! XML (config) path is empty\n"},
    };
    for (const auto& c : cases) {
        RunResult r = Cli(c.args);
        // The arguments joined into one line, so that a failure message tells which row of the
        // table it belongs to.
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.code, c.code) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
    }
}

TEST(CliValidate, ShippedDefaultsAreValid) {
    for (const auto& s : kServices) {
        RunResult r = Cli({"--validate", "-xsd", kXsd, "-xml", Default(s)});
        EXPECT_EQ(r.code, 0) << s;
        EXPECT_EQ(r.out, "Start validate config...\nConfig is OK\n") << s;
        EXPECT_TRUE(XmllintValid(kXsd, Default(s))) << s;
        // Guards against a default stored under the wrong name: such a file would still be valid
        // against the schema, but its Service would not match.
        EXPECT_NE(ReadAll(Default(s)).find("<Service>" + s + "</Service>"), std::string::npos);
    }
}

// Each broken file is refused with the place of the fault, and xmllint agrees on the
// verdict of every file.
TEST(CliValidate, VerdictsAgreeWithXmllint) {
    TempDir dir;
    // Each case is the shipped asteroids file with one edit, so a refusal can be put down to that
    // edit alone.
    const std::string base = ReadAll(Default("asteroids"));
    struct Case {
        std::string name;
        std::string text;
        std::string marker;  // the line the validator must point at; empty: not checked
        bool valid;
    };
    // The first row is the control. The markers of the edited values are searched in the edited
    // text; "<string>exptime<" includes the value because the bare tag is not specific enough. The
    // two TLE rows differ in kind: an empty Line2 is allowed, a missing one is not. Cases of
    // missing, extra or truncated content leave the marker empty, so their line is only required
    // to be positive.
    const Case cases[] = {
        {"same", base, "", true},
        {"satellite", Replace(base, "<Service>asteroids", "<Service>satellites"), "", true},
        {"letters", Replace(base, "<FocalLength>1000<", "<FocalLength>abc<"), "<FocalLength>", false},
        {"below", Replace(base, "<PixelWidth>9<", "<PixelWidth>-1<"), "<PixelWidth>", false},
        {"service", Replace(base, "<Service>asteroids", "<Service>comets"), "<Service>", false},
        {"flag", Replace(base, "<AddDate>true<", "<AddDate>1<"), "<AddDate>", false},
        {"headerkey", Replace(base, "<string>EXPTIME<", "<string>exptime<"), "<string>exptime<", false},
        {"mpccode", Replace(base, "<MPCcode>500<", "<MPCcode>5000<"), "<MPCcode>", false},
        {"area", Replace(base, "<AreaWithBadImages><", "<AreaWithBadImages>(1;1-9;9)<"), "", true},
        {"badarea", Replace(base, "<AreaWithBadImages><", "<AreaWithBadImages>everything<"), "<AreaWithBadImages>",
         false},
        {"missing", Cut(base, "<Telescope>telescope", "</Telescope>"), "", false},
        {"extra", Replace(base, "<Observatory>", "<Dome>1</Dome>\n  <Observatory>"), "", false},
        {"tle", Replace(base, "<TLEs/>",
                        "<TLEs>\n  <TLE>\n   <Line0>SAT</Line0>\n   <Line1></Line1>\n   <Line2></Line2>\n  </TLE>\n"
                        " </TLEs>"),
         "", true},
        {"tle-no-line2", Replace(base, "<TLEs/>", "<TLEs><TLE><Line0>A</Line0><Line1></Line1></TLE></TLEs>"), "",
         false},
        {"notxml", base.substr(0, base.size() / 2), "", false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name + ".conf");
        WriteAll(path, c.text);
        RunResult r = Cli({"--validate", "-xsd", kXsd, "-xml", path});
        // Checks the expectation itself: if xmllint disagrees with the table, the case is wrong,
        // whatever the tool says.
        EXPECT_EQ(XmllintValid(kXsd, path), c.valid) << c.name;
        EXPECT_EQ(r.code, c.valid ? 0 : 1) << c.name << "\n" << r.out;
        if (c.valid) {
            EXPECT_EQ(r.out, "Start validate config...\nConfig is OK\n") << c.name;
            continue;
        }
        // Ends right before the line number, so that the number can be read from the position
        // after it.
        const std::string head = "Start validate config...\nXML is not valid\nfile is invalid at: line: ";
        // The search from position 0 backwards can match only there, which makes it a test for a
        // prefix. It has to be an ASSERT, because the substr and stoi below would throw on output
        // of another shape.
        ASSERT_EQ(r.out.rfind(head, 0), 0u) << c.name << "\n" << r.out;
        const std::string tail = "\nERROR! Validation config fail\n";
        // Without this check the subtraction on the next line would wrap round for a short output
        // and make substr throw.
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.name;
        // stoi stops at the first character that is not a digit: from "12, column: 3" it reads 12.
        const int line = std::stoi(r.out.substr(head.size()));
        // A real position, in contrast to the -1 that the tool prints for a file it could not
        // open.
        EXPECT_GT(line, 0) << c.name;
        EXPECT_NE(r.out.find(", column: "), std::string::npos);
        if (!c.marker.empty()) {
            EXPECT_EQ(line, LineOf(c.text, c.marker)) << c.name;
        }
    }
}

// Files that are no configuration at all, each of its kind: the verdict of the Part's
// table on standard output (everything goes there) and exit code 1, never a crash or an
// "OK". One that cannot be opened (missing, a folder, unreadable: root opens any file, so
// that run gives root up) is "not opened", any other "not valid".
TEST(CliValidate, FilesThatAreNoConfigurationFailByTheirKind) {
    TempDir dir;
    // The run without root's rights must still be able to enter this folder and create out.txt in
    // it.
    fs::permissions(dir.str(), fs::perms::all);
    const std::string base = ReadAll(Default("asteroids"));
    struct Case {
        const char* kind;
        std::function<void(const std::string&)> make;
        // Tells which of the two messages is expected: true for a file that can be read but is no
        // valid configuration, false for one that cannot be opened.
        bool opened;
        bool unprivileged = false;
    };
    const Case cases[] = {
        {"empty", [](const std::string& p) { WriteAll(p, ""); }, true},
        {"garbage", [](const std::string& p) { WriteAll(p, "not a configuration\n"); }, true},
        {"cut short", [&](const std::string& p) { WriteAll(p, base.substr(0, 300)); }, true},
        {"a FITS frame", [](const std::string& p) {
             orvextest::SynthFrame f;
             f.width = 8;
             f.height = 8;
             // ASSERT returns from the lambda only, not from the test; the failure is recorded and
             // the loop goes on.
             ASSERT_EQ(orvextest::WriteSyntheticFrame(p, f), 0);
         }, true},
        {"missing", [](const std::string&) {}, false},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, false},
        {"unreadable",
         [&](const std::string& p) {
             WriteAll(p, base);
             // Permissions are taken away after the content is written, as the file could not be
             // opened for writing afterwards. The content itself is valid, so only the missing
             // right to read can cause the refusal.
             fs::permissions(p, fs::perms::none);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = dir.file(std::string(c.kind) + ".conf");
        c.make(path);
        RunResult r;
        if (c.unprivileged) {
            const std::string out = dir.file("out.txt");
            // Only the exit code comes back as the return value, so the captured output is handed
            // over through a file.
            r.code = orvextest::RunUnprivileged([&] {
                const RunResult run = Cli({"--validate", "-xsd", kXsd, "-xml", path});
                WriteAll(out, run.out);
                return run.code;
            });
            r.out = ReadAll(out);
        } else {
            r = Cli({"--validate", "-xsd", kXsd, "-xml", path});
        }
        // A child killed by a signal yields -1 in Exec, so this line also rules out a crash.
        EXPECT_EQ(r.code, 1) << r.out;
        const std::string head = std::string("Start validate config...\n") +
                                 (c.opened ? "XML is not valid\n" : "XML is not opened\n") +
                                 "file is invalid at: line: ";
        EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
        const std::string tail = "\nERROR! Validation config fail\n";
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    }
}

// The same kinds of file as the schema, the default or the user's file of an update: exit
// code 1 and the failure line, never a crash or "Config is updated", and the user's file
// left as it was.
TEST(CliUpdate, FilesThatAreNoSchemaOrConfigurationFailTheUpdate) {
    TempDir dir;
    fs::permissions(dir.str(), fs::perms::all);
    const std::string base = ReadAll(Default("asteroids"));
    // The user's file lacks one parameter on purpose. An update that went through would fill it
    // in, so finding the file unchanged proves that nothing was written.
    const std::string user = Cut(base, "<FocalLength>", "</FocalLength>");
    struct Kind {
        const char* name;
        std::function<void(const std::string&)> make;
        bool unprivileged = false;
    };
    // The "missing" row creates nothing, and "a folder" puts a directory where a file is expected.
    // Only the "unreadable" row has to run without root's rights, since root could read the file
    // anyway.
    const Kind kinds[] = {
        {"empty", [](const std::string& p) { WriteAll(p, ""); }},
        {"garbage", [](const std::string& p) { WriteAll(p, "not a configuration\n"); }},
        {"cut short", [&](const std::string& p) { WriteAll(p, base.substr(0, 300)); }},
        {"a FITS frame", [](const std::string& p) {
             orvextest::SynthFrame f;
             f.width = 8;
             f.height = 8;
             ASSERT_EQ(orvextest::WriteSyntheticFrame(p, f), 0);
         }},
        {"missing", [](const std::string&) {}},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }},
        {"unreadable",
         [&](const std::string& p) {
             WriteAll(p, base);
             fs::permissions(p, fs::perms::none);
         },
         true},
    };
    int n = 0;
    // Every kind is tried in every role, 3 times 7 or 21 runs. In each run one input is bad and
    // the other two are good, so the failure comes from the role under test.
    for (const char* role : {"-xsd", "-dxml", "-xml"}) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(role) + " " + k.name);
            // The counter gives every run fresh names (bad0 with my1.conf, then bad1 with
            // my2.conf), so a folder or an unreadable file left by one run is not in the way of
            // the next.
            const std::string bad = dir.file("bad" + std::to_string(n++));
            k.make(bad);
            const std::string mine = dir.file("my" + std::to_string(n) + ".conf");
            WriteAll(mine, user);
            // The unprivileged run could write to this file, so its staying the same is not merely
            // an effect of missing rights.
            fs::permissions(mine, fs::perms::all);
            // A std::string, so that the comparisons below compare text and not the addresses of
            // literals.
            const std::string role_ = role;
            const std::vector<std::string> args = {"--update",
                                                   "-xsd", role_ == "-xsd" ? bad : kXsd,
                                                   "-dxml", role_ == "-dxml" ? bad : Default("asteroids"),
                                                   "-xml", role_ == "-xml" ? bad : mine};
            RunResult r;
            if (k.unprivileged) {
                const std::string out = dir.file("out" + std::to_string(n) + ".txt");
                r.code = orvextest::RunUnprivileged([&] {
                    const RunResult run = Cli(args);
                    WriteAll(out, run.out);
                    return run.code;
                });
                r.out = ReadAll(out);
            } else {
                r = Cli(args);
            }
            EXPECT_EQ(r.code, 1) << r.out;
            EXPECT_EQ(r.out.rfind("Start updating config...\n", 0), 0u) << r.out;
            // The leading line break demands that the failure message starts a line of its own,
            // after at least one other line.
            const std::string tail = "\nERROR! Updation config fail\n";
            ASSERT_GE(r.out.size(), tail.size());
            EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
            EXPECT_EQ(ReadAll(mine), user);
        }
    }
}

// A user file that lacks parameters and a section is brought onto the default, in the
// written form; the settings loader of the processing library then reads it.
TEST(CliUpdate, FillsDefaultsAndLoaderReadsResult) {
    TempDir dir;
    const std::string def = ReadAll(Default("satellites"));
    // The user's own values, as they stand in a complete file.
    std::string wanted = def;
    // The spaces around the name must survive the update and the loader; the check of Telescope
    // below expects them untouched.
    wanted = Replace(wanted, "<Telescope>telescope<", "<Telescope>  big scope  <");
    wanted = Replace(wanted, "<Latitude>0<", "<Latitude>48.5<");
    wanted = Replace(wanted, "<AstrometryReductionDegree>3<", "<AstrometryReductionDegree>5<");
    wanted = Replace(wanted, "<UseMasterFlat>false<", "<UseMasterFlat>true<");
    // The second path holds an escaped ampersand: the updated file must keep it as "&amp;", while
    // the loader must return a plain "&".
    wanted = Replace(wanted, "<ProcessingRawFlat/>",
                     "<ProcessingRawFlat>\n    <path>/f/a.fit</path>\n    <path>/f/b&amp;c.fit</path>\n"
                     "   </ProcessingRawFlat>");
    wanted = Replace(wanted, "<TypeSpeedLimit>ArcsecPerMin<", "<TypeSpeedLimit>VisibleMotion<");
    // Only the first matching item is changed. As the loader's result below shows, the list then
    // holds "EXPOSURE" twice, and the duplicate is kept.
    wanted = Replace(wanted, "<string>EXPTIME</string>", "<string>EXPOSURE</string>");
    // Only "<" is escaped here; ">" may stand as it is in XML text, and the updated file must
    // write it that way to match.
    wanted = Replace(wanted, "<CON></CON>", "<CON>A. Observer &lt;a@b></CON>");
    wanted = Replace(wanted, "<TLEs/>",
                     "<TLEs>\n  <TLE>\n   <Line0>SAT 1</Line0>\n   <Line1>" + std::string(kLine1) + "</Line1>\n"
                     "   <Line2>" + std::string(kLine2) + "</Line2>\n  </TLE>\n </TLEs>");
    // The user's file lacks one parameter and the whole light-curve section, carries an
    // unknown element and a value out of range (which gives way to the default).
    std::string user = Cut(wanted, "<FocalLength>", "</FocalLength>");
    user = Cut(user, "<lightCurves>", "</lightCurves>");
    // The unknown element is dropped without a message: it is absent from the expected output and
    // from the expected file.
    user = Replace(user, "<Observatory>", "<Dome>open</Dome>\n  <Observatory>");
    user = Replace(user, "<PercentOfMatching>50<", "<PercentOfMatching>150<");
    const std::string path = dir.file("my.conf");
    WriteAll(path, user);

    RunResult r = Cli({"--update", "-xsd", kXsd, "-dxml", Default("satellites"), "-xml", path});
    EXPECT_EQ(r.code, 0);
    // A missing section is reported once by its own path, not once for each parameter in it. Paths
    // start at the document element, and here the two messages on missing nodes come before the
    // one on the refused value.
    EXPECT_EQ(r.out,
              "Start updating config...\n"
              "Node \"->root->basicSettings->FocalLength\" not found in XML\n"
              "Node \"->root->lightCurves\" not found in XML\n"
              "Value \"150\" of \"->root->Identification->astroPhotoMetry->PercentOfMatching\" is not valid; the default \"50\" is taken\n"
              "Config is updated\n");
    // The expected file was made first and the user's file derived from it by removing and
    // spoiling parts. Equality therefore proves both that the gaps were filled from the default
    // and that the user's own values, their order and the layout survived.
    EXPECT_EQ(ReadAll(path), wanted);
    EXPECT_TRUE(XmllintValid(kXsd, path));
    EXPECT_EQ(Cli({"--validate", "-xsd", kXsd, "-conf", path}).code, 0);

    TPorogs porogs;
    TFuncRes res = vastrelUtils::LoadUserConfXML(path, porogs, true);
    // The checks below make sense only after a successful load, hence ASSERT.
    ASSERT_EQ(res.code, 0) << res.comment;
    EXPECT_EQ(porogs.Version, "1.1.230724");
    EXPECT_EQ(porogs.Service, svSatellites);
    EXPECT_EQ(porogs.BasicSettings.Telescope, "  big scope  ");
    EXPECT_DOUBLE_EQ(porogs.BasicSettings.PixelWidth, 0.009);
    // The user's file had no FocalLength, so this value can only have come from the default.
    EXPECT_DOUBLE_EQ(porogs.BasicSettings.FocalLength, 1000);
    EXPECT_DOUBLE_EQ(porogs.BasicSettings.Latitude, 48.5);
    EXPECT_TRUE(porogs.BasicSettings.SiteKnown);
    EXPECT_EQ(porogs.Astro.AstrometryReductionDegree, 5);
    // 21 is the number of terms of a full polynomial of degree 5 in two variables, (5+1)*(5+2)/2,
    // so it fits the user's degree 5; the default's degree 3 would give 10.
    EXPECT_EQ(porogs.Astro.PlateConstantsCount, 21);
    EXPECT_EQ(porogs.Astro.PercentOfMatching, 50);
    EXPECT_EQ(porogs.Astro.INetAstrometric, iUCAC4);
    EXPECT_EQ(porogs.MasterFrame.ProcessingRawFlat, (std::vector<std::string>{"/f/a.fit", "/f/b&c.fit"}));
    EXPECT_EQ(porogs.VO.TypeSpeedLimit, 0);
    EXPECT_EQ(porogs.HeaderKeys.ExposureTime, (std::vector<std::string>{"EXPOSURE", "EXPOSURE"}));
    EXPECT_EQ(porogs.MPC.Header.CON, "A. Observer <a@b>");
    EXPECT_EQ(porogs.MPC.Header.COD, "500");
    // The user's file had no lightCurves section, so the section filled in by the update is what
    // the loader reads here.
    EXPECT_EQ(porogs.Curves.AAVSOCode, "CODEAAVSO");
    EXPECT_EQ(porogs.Curves.SetApertureSize, asByRadius);
    EXPECT_TRUE(porogs.InterFrameSatellites.DoDetectionGEO);
    ASSERT_EQ(porogs.InterFrameSatellites.TLEs.size(), 1u);
    EXPECT_EQ(porogs.InterFrameSatellites.TLEs[0].Line0, "SAT 1");
    EXPECT_EQ(porogs.QVTDIntraframeThresh.filter, 1);
    ASSERT_EQ(porogs.FiltersID.Spellings.size(), 4u);
    EXPECT_EQ(porogs.FiltersID.Spellings[0], (std::vector<std::string>{"R", "Rc"}));
}

// Updating a complete file must change no byte of it and report nothing, otherwise repeated
// updates would keep rewriting a user's file. The run also covers the option names -dconf and
// -conf for an update.
TEST(CliUpdate, DefaultOntoItselfIsUnchanged) {
    TempDir dir;
    for (const auto& s : kServices) {
        const std::string path = dir.file(s + ".conf");
        WriteAll(path, ReadAll(Default(s)));
        RunResult r = Cli({"--update", "-xsd", kXsd, "-dconf", Default(s), "-conf", path});
        EXPECT_EQ(r.code, 0) << s;
        EXPECT_EQ(r.out, "Start updating config...\nConfig is updated\n") << s;
        EXPECT_EQ(ReadAll(path), ReadAll(Default(s))) << s;
    }
}

TEST(CliUpdate, FailuresLeaveFileUntouched) {
    TempDir dir;
    const std::string path = dir.file("my.conf");
    // Almost everything is missing here, so any update that wrote its result would change the text
    // visibly.
    const std::string user = "<root><Version>1.0.230601</Version></root>";
    const std::string badDefault = dir.file("bad-default.conf");
    // The default has to satisfy the schema as well: a value that it would supply and that is
    // itself invalid makes the whole update fail.
    WriteAll(badDefault, Replace(ReadAll(Default("asteroids")), "<FocalLength>1000<", "<FocalLength>x<"));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // An empty expected output means that only the failure line is looked for, because the
    // messages before it are not fixed by this test.
    const Case cases[] = {
        {{"--update", "-xsd", kXsd, "-xml", path}, "Start updating config...\nERROR! Default XML (config) path is empty\n"},
        {{"--update", "-xsd", kXsd, "-dxml", badDefault, "-xml", path}, ""},
        {{"--update", "-xsd", kXsd, "-dxml", dir.file("none.conf"), "-xml", path}, ""},
        {{"--update", "-xsd", dir.file("none.xsd"), "-dxml", Default("asteroids"), "-xml", path},
         "Start updating config...\nXSD schema is not opened\nERROR! Updation config fail\n"},
    };
    for (const auto& c : cases) {
        // Written anew for each case, so that damage done by one case cannot hide in or spill over
        // into the next.
        WriteAll(path, user);
        RunResult r = Cli(c.args);
        EXPECT_EQ(r.code, 1);
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out);
        } else {
            EXPECT_NE(r.out.find("\nERROR! Updation config fail\n"), std::string::npos) << r.out;
        }
        EXPECT_EQ(ReadAll(path), user);
    }
    // A user file whose document element is not "root".
    WriteAll(path, "<Root/>");
    // XML names are case-sensitive, so "Root" is a different element from the "root" that the
    // schema declares.
    RunResult r = Cli({"--update", "-xsd", kXsd, "-dxml", Default("asteroids"), "-xml", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Start updating config...\nRoot parameter does not match root XML node\n"
                     "ERROR! Updation config fail\n");
    EXPECT_EQ(ReadAll(path), "<Root/>");
}

// A file nested far deeper than any configuration (100,000 levels) is refused before a
// tree is built from it, by update and validation alike, and stays as it was.
TEST(CliUpdate, DeeplyNestedFileIsRefused) {
    TempDir dir;
    const std::string path = dir.file("deep.conf");
    // The file is unpacked by a shell command. The paths are put in single quotes, so spaces in
    // them do no harm, and a status other than 0 ends the test here.
    ASSERT_EQ(std::system(("gzip -dc '" + std::string(ORVEX_SOURCE_DIR) +
                           "/library/tests/data/bad-inputs/deep.conf.gz' > '" + path + "'")
                              .c_str()),
              0);
    const std::string before = ReadAll(path);
    // Makes sure that the whole file was unpacked; a short or empty one would be refused for other
    // reasons and prove nothing about depth.
    ASSERT_GT(before.size(), 600000u);
    RunResult r = Cli({"--update", "-xsd", kXsd, "-dxml", Default("asteroids"), "-xml", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\nXML is nested deeper than the schema allows"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nERROR! Updation config fail\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(path), before);
    // The same file again, now for validation. Only the failure line is required here, not the
    // message about the depth.
    r = Cli({"--validate", "-xsd", kXsd, "-xml", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("ERROR! Validation config fail"), std::string::npos) << r.out;
}

// Running out of room while writing is a failure, and the user's file stays as it was.
TEST(CliUpdate, WriteErrorIsReported) {
    TempDir dir;
    const std::string path = dir.file("my.conf");
    const std::string user = "<root><Version>1.0.230601</Version></root>";
    WriteAll(path, user);
    // No file may grow beyond 2048 bytes in this run. The user's file is far smaller, but the
    // updated one holds a full configuration and does not fit, so the write fails part of the way
    // through.
    RunResult r = Cli({"--update", "-xsd", kXsd, "-dxml", Default("asteroids"), "-xml", path}, 2048);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\nXML is not written\nERROR! Updation config fail\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(path), user);
    int files = 0;
    // The folder held only my.conf before the run, so a second entry would be a partly written
    // file that the tool did not remove.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);  // no temporary left behind
}

// A user's value is kept only when it passes the schema, type and pattern included;
// otherwise the default's value is taken and the output says which, so that every file
// the update writes validates.
TEST(CliUpdate, ValuesTheSchemaRefusesGiveWayToTheDefault) {
    struct Case {
        const char* name;
        std::string from, to;  // in the default configuration
        std::string path;      // of the parameter in the message
        std::string shown;     // the value as the message shows it
        std::string dflt;
    };
    // The last row fills an element that is empty in the default, so the message must show the
    // default as an empty pair of quotes.
    const Case cases[] = {
        {"decimal of letters", "<HotPixels>5.0<", "<HotPixels>abc<", "intraframeProcessing->artifactsFilter->HotPixels",
         "abc", "5.0"},
        {"integer of letters", "<PercentOfMatching>50<", "<PercentOfMatching>four<", "Identification->astroPhotoMetry->PercentOfMatching",
         "four", "50"},
        {"integer with a fraction", "<MarksFromFrame>100<", "<MarksFromFrame>12.5<", "Identification->astroPhotoMetry->MarksFromFrame",
         "12.5", "100"},
        {"integer out of bounds", "<PercentOfMatching>50<", "<PercentOfMatching>150<",
         "Identification->astroPhotoMetry->PercentOfMatching", "150", "50"},
        {"boolean yes", "<UseMasterFlat>false<", "<UseMasterFlat>yes<", "intraframeProcessing->brightnessFramesAlignment->UseMasterFlat", "yes", "false"},
        {"pattern of a text", "<DoNotSelectStarsOnFrame></", "<DoNotSelectStarsOnFrame>abc</",
         "intraframeProcessing->ImageDetection->DoNotSelectStarsOnFrame", "abc", ""},
    };
    const std::string def = ReadAll(Default("asteroids"));
    // Collects the edits of the loop, so that the last run can meet several refused values in one
    // file.
    std::string all = def;
    TempDir dir;
    const std::string path = dir.file("my.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows edit the same text "<PercentOfMatching>50<". Once "four" has taken its place,
        // it can no longer be found and Replace would report a failure, so the second of the two
        // stays out of the combined file.
        if (c.name != std::string("integer out of bounds")) all = Replace(all, c.from, c.to);
        WriteAll(path, Replace(def, c.from, c.to));
        // Confirms that the edit really breaks the schema; otherwise the update would be right to
        // keep the value.
        EXPECT_FALSE(XmllintValid(kXsd, path));
        const RunResult r = Cli({"--update", "-xsd", kXsd, "-dxml", Default("asteroids"), "-xml", path});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("Value \"" + c.shown + "\" of \"->root->" + c.path + "\" is not valid; the default \"" +
                             c.dflt + "\" is taken\n"),
                  std::string::npos)
            << r.out;
        // The edited value was the only difference from the default, so replacing it must give
        // back the default byte for byte.
        EXPECT_EQ(ReadAll(path), def);
        EXPECT_EQ(Cli({"--validate", "-xsd", kXsd, "-xml", path}).code, 0);
        EXPECT_TRUE(XmllintValid(kXsd, path));
    }
    // All at once, with a header key of small letters (a list item) besides.
    all = Replace(all, "<string>EXPTIME</string>", "<string>exptime</string>");
    WriteAll(path, all);
    const RunResult r = Cli({"--update", "-xsd", kXsd, "-dxml", Default("asteroids"), "-xml", path});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("of \"->root->HeaderSettings->headerKeys->ExposureTime\" are not valid"), std::string::npos)
        << r.out;
    // Every edit has given way to the default, so nothing of the combined file remains.
    EXPECT_EQ(ReadAll(path), def);
    EXPECT_EQ(Cli({"--validate", "-xsd", kXsd, "-xml", path}).code, 0);
}

// Values of a password parameter are written to the file but never shown, not even
// when a value gives way to the default.
TEST(CliUpdate, PasswordNeverPrinted) {
    TempDir dir;
    // A small schema of its own is needed: its password element is derived from a type named
    // PasswordType and limited to 6 characters, so a value can be refused for its length.
    const std::string xsd = dir.file("s.xsd");
    WriteAll(xsd, R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="PasswordType"><xs:restriction base="xs:string"/></xs:simpleType>
  <xs:element name="root">
    <xs:complexType><xs:sequence>
      <xs:element name="user"><xs:simpleType><xs:restriction base="xs:string"/></xs:simpleType></xs:element>
      <xs:element name="password"><xs:simpleType><xs:restriction base="PasswordType"><xs:maxLength value="6"/></xs:restriction></xs:simpleType></xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>
)");
    const std::string def = dir.file("d.conf");
    // The default's password is a distinct word, so that the checks at the end can also detect the
    // default being printed.
    WriteAll(def, "<root><user>u</user><password>dflt</password></root>");
    const std::string conf = dir.file("c.conf");
    // Longer than the schema allows: the update takes the default.
    WriteAll(conf, "<root><password>Tr0ub4dor&amp;3</password></root>");
    // Validation fails on this file too, and its output is kept because a message about a refused
    // value could quote that value.
    RunResult v = Cli({"--validate", "-xsd", xsd, "-xml", conf});
    EXPECT_EQ(v.code, 1);
    RunResult u = Cli({"--update", "-xsd", xsd, "-dxml", def, "-xml", conf});
    EXPECT_EQ(u.code, 0);
    // For a password the message names only the parameter; for other parameters it quotes the
    // refused value and the default.
    EXPECT_NE(u.out.find("Value of \"->root->password\" is not valid; the default is taken\n"), std::string::npos)
        << u.out;
    EXPECT_NE(ReadAll(conf).find("<password>dflt</password>"), std::string::npos);
    // The file also lacked the user element, which the schema requires; it validates now only
    // because the update added it.
    EXPECT_EQ(Cli({"--validate", "-xsd", xsd, "-xml", conf}).code, 0);
    // A password the schema allows is kept.
    WriteAll(conf, "<root><password>Tr0&amp;b4</password></root>");
    RunResult k = Cli({"--update", "-xsd", xsd, "-dxml", def, "-xml", conf});
    EXPECT_EQ(k.code, 0);
    EXPECT_NE(ReadAll(conf).find("<password>Tr0&amp;b4</password>"), std::string::npos);
    // All three outputs are searched: the failed validation, the update that replaced the password
    // and the one that kept it. The searched texts are the beginnings of the two user passwords
    // and the whole default, so a shortened print would be noticed as well.
    for (const RunResult* r : {&v, &u, &k}) {
        EXPECT_EQ(r->out.find("Tr0ub4dor"), std::string::npos) << r->out;
        EXPECT_EQ(r->out.find("Tr0&"), std::string::npos) << r->out;
        EXPECT_EQ(r->out.find("dflt"), std::string::npos) << r->out;
    }
}

}  // namespace

// "-clog false" silences the console log, not a failure: what went wrong, and why, is
// still said on standard error; a success stays silent.
TEST(CliArguments, WithoutTheConsoleLogAFailureStillSaysWhy) {
    orvextest::TempDir dir;
    const std::string bad = dir.file("bad.conf");
    WriteAll(bad, "<?xml version=\"1.0\"?>\n<root><Version>zzz</Version></root>\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        // An empty list marks a case that should succeed, for which the absence of "ERROR" is
        // checked instead.
        std::vector<std::string> said;  // lines standard error must hold
    };
    const Case cases[] = {
        {{"--validate", "-xsd", kXsd, "-xml", bad, "-clog", "false"}, 1,
         {"XML is not valid", "file is invalid at: line: 2, column: 15", "ERROR! Validation config fail"}},
        {{"--validate", "-xsd", kXsd, "-xml", dir.file("none.conf"), "-clog", "false"}, 1,
         {"XML is not opened", "ERROR! Validation config fail"}},
        {{"--update", "-xsd", kXsd, "-xml", bad, "-clog", "false"}, 1, {"ERROR! Default XML (config) path is empty"}},
        {{"--validate", "-xsd", kXsd, "-xml", Default("asteroids"), "-clog", "false"}, 0, {}},
    };
    for (const Case& c : cases) {
        // A shell command is used here instead of Cli, because Exec captures only stdout and this
        // test needs both streams apart. Each argument is quoted, so the shell passes it on
        // unchanged.
        std::string cmd = orvextest::ShellQuote(kCli), shown;
        for (const auto& a : c.args) {
            cmd += " " + orvextest::ShellQuote(a);
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        const int code = orvextest::RunTool(cmd + " >" + orvextest::ShellQuote(dir.file("out.txt")) + " 2>" +
                                            orvextest::ShellQuote(dir.file("err.txt")));
        EXPECT_EQ(code, c.code);
        // Holds for the failing cases too: with the log off, the reasons go to standard error and
        // nothing goes to standard output.
        EXPECT_EQ(ReadAll(dir.file("out.txt")), "");
        const std::string err = ReadAll(dir.file("err.txt"));
        // The added line break requires the text to end its line. Other lines may stand between
        // the expected ones, and their order is not checked.
        for (const std::string& line : c.said) EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
        if (c.said.empty()) {
            EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
        }
    }
}
