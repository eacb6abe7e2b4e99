// The runner of outside programs: program paths from the shared profile, and the blocking
// runs of the measurement program and the pack tool with fake programs in a program
// folder of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "uKezProfile.h"
#include "uKezTools.h"

namespace {

using orvextest::ReadAll;
using orvextest::WriteAll;

void EnsureCoreApp() {
    static int argc = 1;
    static char name[] = "tools-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteAll(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// Writes every argument on a line of its own and the working folder on the last line,
// after a pause, so that a caller that does not wait finds nothing yet.
const char* const kRecorder =
    "sleep 0.3\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.record.tmp\"\n"
    "pwd >> \"$0.record.tmp\"\n"
    "mv \"$0.record.tmp\" \"$0.record\"\n"
    "exit 3\n";

class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureCoreApp();
        KezProfile = new TKezProfile(f.Exe());
    }
    void TearDown() override {
        delete KezProfile;
        KezProfile = nullptr;
    }
    void Modules(const std::string& inner) {
        f.WriteProfile("<?xml version=\"1.0\"?>\n<root><modulesPaths>" + inner + "</modulesPaths></root>\n");
    }
    viewertest::ViewerFolders f;
};

TEST_F(Tools, ModulePathsFromTheProfile) {
    struct Case {
        std::string profile;  // the modulesPaths content; "-" for no profile file at all
        std::string expected;
    };
    const Case cases[] = {
        {"-", "mezlar"},
        {"", "mezlar"},
        {"<MezlarPath></MezlarPath>", "mezlar"},
        {"<MezlarPath>sub/mezlar%exe%</MezlarPath>", "sub/mezlar"},
        {"<MezlarPath>a%exe%b%exe%</MezlarPath>", "ab%exe%"},
        {"<MezlarPath>x%EXE%</MezlarPath>", "x%EXE%"},
        {"<MezlarPath>/usr/bin/mezlar</MezlarPath>", "/usr/bin/mezlar"},
        {"<ZembraPath>other</ZembraPath>", "mezlar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        if (c.profile == "-")
            std::remove((f.Prog() + "orvex/orvex.xml").c_str());
        else
            Modules(c.profile);
        EXPECT_EQ(GetModulePath("MezlarPath", "mezlar%exe%"), f.Prog() + c.expected);
    }
    // A profile that is no XML gives the default without a message.
    WriteAll(f.Prog() + "orvex/orvex.xml", "<root><modulesPaths><MezlarPath>x");
    EXPECT_EQ(GetModulePath("MezlarPath", "mezlar%exe%"), f.Prog() + "mezlar");
}

TEST_F(Tools, MezlarRunsInItsFolderWithTheArgumentsUnchangedAndIsWaitedFor) {
    Modules("<MezlarPath>bin dir/mezlar%exe%</MezlarPath>");
    std::filesystem::create_directories(f.Prog() + "bin dir");
    const std::string program = f.Prog() + "bin dir/mezlar";
    WriteScript(program, kRecorder);
    const std::string task = f.Base() + "work folder/mezlar task.xml";
    RunMezlar(task, "marks");
    // Returned only after the program ended, whatever its exit status.
    EXPECT_EQ(ReadAll(program + ".record"), task + "\nmarks\n" + f.Prog() + "bin dir\n");
}

TEST_F(Tools, ZembraGetsTheTaskAlone) {
    const std::string program = f.Prog() + "zembra";
    WriteScript(program, kRecorder);
    RunZembra("/a b/zembra.xml");
    EXPECT_EQ(ReadAll(program + ".record"), "/a b/zembra.xml\n" + f.Base() + "prog\n");
}

TEST_F(Tools, AMissingProgramIsReportedBeforeAnythingStarts) {
    try {
        RunMezlar("/t.xml", "peak");
        FAIL() << "no exception";
    } catch (const EKezExceptionTools& e) {
        EXPECT_EQ(std::string(e.what()), "File not found\n" + f.Prog() + "mezlar");
    }
    // A folder in the program's place is no program either.
    std::filesystem::create_directories(f.Prog() + "zembra");
    EXPECT_THROW(RunZembra("/t.xml"), EKezExceptionTools);
}

TEST_F(Tools, AProgramTheSystemCannotStartFailsWithTheSystemsReason) {
    WriteAll(f.Prog() + "mezlar", "not a program");
    ::chmod((f.Prog() + "mezlar").c_str(), 0644);
    EXPECT_THROW(RunMezlar("/t.xml", "peak"), EKezProcessStart);
}

TEST_F(Tools, StartProgramDoesNotWait) {
    const std::string program = f.Prog() + "updater";
    WriteScript(program, kRecorder);
    ASSERT_TRUE(StartProgram(program, f.Base() + "cfg", {"update-application"}));
    EXPECT_FALSE(std::filesystem::exists(program + ".record"));
    for (int i = 0; i < 500 && !std::filesystem::exists(program + ".record"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadAll(program + ".record"), "update-application\n" + f.Base() + "cfg\n");
    EXPECT_FALSE(StartProgram(f.Prog() + "absent", f.Prog(), {}));
}

}  // namespace
