// Comparison stars through the task service, with a stand-in "ravikclient.lib" in the
// program folder (FakeRavikClient.cpp) that finishes the task with a given status and
// output block. The library is unloaded after every query, also after an error.
#include <gtest/gtest.h>

#include <QTimer>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ViewerQtApp.h"
#include "ViewerTestEnv.h"
#include "pluSeqcharts.h"
#include "uKezGlobals.h"
#include "uKezProfile.h"
#include "uKezTools.h"
#include "uKezToolsGui.h"
#include "uRavikShell.h"

namespace {

using orvextest::ReadAll;
using orvextest::WriteAll;

const std::string kIdent = "seqcharts-00000000000003EB-00000000CAFEF00D";

using viewertest::MessageOf;

// An output item: Sequence, AUID, Ra, De, Label, the eleven bands, Comments.
std::string Item(const std::string& seq, const std::string& ra, const std::string& de,
                 const std::vector<std::string>& bands) {
    // With eleven bands this makes 17 tab-separated fields. The AUID follows from the sequence:
    // "1" gives "AUID-1".
    std::string item = "Item=" + seq + "\tAUID-" + seq + "\t" + ra + "\t" + de + "\tlabel";
    for (const std::string& b : bands) item += "\t" + b;
    return item + "\tcomment\n";
}

// A band given as "NaN" has no magnitude and leaves no entry in Mags.
std::vector<std::string> AllNaN() { return std::vector<std::string>(11, "NaN"); }

class Vsp : public ::testing::Test {
protected:
    // The library is copied in, and the variable naming the scenario set, before anything loads
    // it. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        viewertest::EnsureQtApp();
        ASSERT_TRUE(CreateGlobalObjects(f.Exe()));
        library = f.Prog() + "ravikclient.lib";
        std::filesystem::copy_file(ORVEX_BINARY_DIR "/tests/fake_ravikclient.so", library);
        scenario = f.Base() + "scenario.txt";
        f.env.Set("RAVIK_FAKE_SCENARIO", scenario);
    }
    void TearDown() override { FreeGlobalObjects(); }
    // Whether the library file is mapped into the process.
    bool Mapped() const { return ReadAll("/proc/self/maps").find(library) != std::string::npos; }
    // Two views are joined: the system's memory map and the shell's own state. Either one alone
    // counts as still loaded.
    bool Loaded() const { return Mapped() || ShellLoaded(); }
    std::string Record() const {
        return std::filesystem::exists(scenario + ".record") ? ReadAll(scenario + ".record") : "";
    }

    viewertest::ViewerFolders f;
    std::string library, scenario;
};

TEST_F(Vsp, StarsComeBackWithTheirMagnitudeTexts) {
    std::vector<std::string> noB = AllNaN();
    noB[2] = "12.3456";  // V
    noB[8] = "10.0004";  // K
    // Items 2 and 3 sit on the limits, 0 and 360 in right ascension and 90 and -90 in declination,
    // which must be accepted.
    WriteAll(scenario, "status=0\npolls=3\nCode=0\n" + Item("1", "150.25", "-30.5", noB) +
                           Item("2", "0", "90", AllNaN()) +
                           Item("3", "360", "-90", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    // The check below sees a loaded library.
    ASSERT_EQ(ShellLoad(), 0);
    EXPECT_TRUE(Mapped());
    EXPECT_EQ(ShellUnload(), 0);
    EXPECT_FALSE(Mapped());
    // GUI events run while the task is polled.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    // Starts with five entries, so the size of 3 afterwards shows that the old contents do not
    // remain.
    TCmpMarks stars(5);
    // The radius goes in as degrees: 0.25 * 60 gives the 15 in the record.
    EXPECT_EQ(QueryVspStars(stars, 150.3, -30.4, 0.25, 14.5), 3);
    timer.stop();
    EXPECT_GT(ticks, 0);
    ASSERT_EQ(stars.size(), 3u);
    EXPECT_EQ(stars[0].Sequence, "1");
    EXPECT_EQ(stars[0].AUID, "AUID-1");
    EXPECT_EQ(stars[0].Ra, 150.25);
    EXPECT_EQ(stars[0].De, -30.5);
    // Three decimals, rounded: 12.3456 becomes 12.346 and 10.0004 becomes 10.000. Bands without a
    // value are left out together with their separator.
    EXPECT_EQ(stars[0].Mags, "V=12.346;K=10.000");
    EXPECT_EQ(stars[1].Mags, "");
    EXPECT_EQ(stars[2].Mags, "U=1.000;B=2.000;V=3.000;BV=4.000;Rc=5.000;Ic=6.000;J=7.000;H=8.000;K=9.000;P=10.000;Z=11.000");
    // The input block in the plug-in's order, the radius in arcminutes; one connection,
    // closed again; three polls answered "running" before the end.
    EXPECT_EQ(Record(),
              "Connect\nIdent seqcharts\nQueue " + kIdent +
                  "\n> Ra=150.3\n> De=-30.4\n> Radius=15\n> Limit=14.5\n"
                  "Status 2\nStatus 2\nStatus 2\nStatus 0\nDisconnect\n");
    EXPECT_FALSE(Loaded());
}

TEST_F(Vsp, FinalStatusesRaiseTheirMessages) {
    // This hint begins with CR LF, while the client-library message breaks its line with LF alone.
    // The texts are compared exactly, so the difference counts.
    const std::string web = "\r\nPlease check the availability of the Internet and/or web-resource <" +
                            kVspServiceAddress + ">";
    struct Case {
        int status;
        std::string message;
    };
    // The codes fall into ranges, each with its own wording. 399 and 400 lie on either side of a
    // border, and -1, 99, 600, 1100 and 10001 belong to no range and give the "Unknown" text.
    const std::vector<Case> cases = {
        {1003, "Error a Ravik plugin <" + kIdent + ">, code = 1003"},
        {150, "Error loading Ravik client, code = 150\nPlease check the availability of the <ravikclient.lib> file"},
        {250, "Error a Ravik profile, code = 250"},
        {399, "Error a Ravik client, code = 399"},
        {400, "Error a Ravik server, code = 400"},
        {500, "Error a Ravik launcher, code = 500"},
        {9998, "Error a Ravik http-client, code = 9998" + web},
        {10000, "Error a web-server <AAVSO - Variable Star Plotter>, code = 10000" + web},
        {-1, "Unknown Ravik error, code = -1"},
        {99, "Unknown Ravik error, code = 99"},
        {600, "Unknown Ravik error, code = 600"},
        {1100, "Unknown Ravik error, code = 1100"},
        {10001, "Unknown Ravik error, code = 10001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::filesystem::remove(scenario + ".record");
        WriteAll(scenario, "status=" + std::to_string(c.status) + "\n");
        TCmpMarks stars;
        EXPECT_EQ(MessageOf([&] { QueryVspStars(stars, 10, 20, 0.1, 15); }), c.message);
        EXPECT_TRUE(stars.empty());
        EXPECT_FALSE(Loaded());
        EXPECT_NE(Record().find("Disconnect\n"), std::string::npos);
    }
}

TEST_F(Vsp, ThePluginsOwnFailureAndABrokenOutputBlock) {
    // The task itself ends well with status 0, and the failure is in the Code line of its output.
    // The message is the same as for a final status of 1003.
    WriteAll(scenario, "status=0\nCode=1003\n");
    TCmpMarks stars;
    EXPECT_EQ(MessageOf([&] { QueryVspStars(stars, 10, 20, 0.1, 15); }),
              "Error a Ravik plugin <" + kIdent + ">, code = 1003");
    // A block the viewer cannot read: status 111, a client-library code.
    WriteAll(scenario, "status=0\nCode=0\nItem=too\tfew\n");
    EXPECT_EQ(MessageOf([&] { QueryVspStars(stars, 10, 20, 0.1, 15); }),
              "Error loading Ravik client, code = 111\nPlease check the availability of the <ravikclient.lib> file");
    EXPECT_FALSE(Loaded());
}

TEST_F(Vsp, AnItemOutOfRangeStopsTheQueryAndKeepsTheStarsBefore) {
    WriteAll(scenario, "status=0\nCode=0\n" + Item("1", "10", "20", AllNaN()) + Item("2", "360.5", "20", AllNaN()) +
                           Item("3", "10", "20", AllNaN()));
    TCmpMarks stars;
    EXPECT_THROW(QueryVspStars(stars, 10, 20, 0.1, 15), pluseqcharts::EPluginError);
    // The list already has its full length when item 2 fails with 360.5, above the limit of 360.
    // Item 1 is filled in, and entry 2 still has its empty default.
    ASSERT_EQ(stars.size(), 3u);
    EXPECT_EQ(stars[0].Sequence, "1");
    EXPECT_EQ(stars[1].Sequence, "");
    EXPECT_FALSE(Loaded());
    EXPECT_NE(Record().find("Disconnect\n"), std::string::npos);
}

TEST_F(Vsp, NoClientLibrary) {
    std::filesystem::remove(library);
    TCmpMarks stars;
    // The load reports 101 for the missing file, but the query ends with 102, the code
    // ShellConnect gives below when no library is loaded.
    EXPECT_EQ(ShellLoad(), 101);
    EXPECT_EQ(MessageOf([&] { QueryVspStars(stars, 10, 20, 0.1, 15); }),
              "Error loading Ravik client, code = 102\nPlease check the availability of the <ravikclient.lib> file");
    // A file that is no library.
    WriteAll(library, "not a library");
    EXPECT_EQ(ShellLoad(), 102);
    EXPECT_EQ(ShellConnect(), 102);
    // Unloading with nothing loaded is no error.
    EXPECT_EQ(ShellUnload(), 0);
    EXPECT_FALSE(Loaded());
}

}  // namespace
