// One merge end to end with the real measurement program on synthetic frames: the
// reference mark on a star of the first frame, the merged marks measured as a track
// against the base frame, and the rows back in the list's own format. The orbit library
// is the test double with fixed residuals.
#include <gtest/gtest.h>

#include <filesystem>

#include "DialogScript.h"
#include "MezlarRunFolder.h"
#include "SatFixtures.h"
#include "uKezProfile.h"
#include "uVastrelOrbit.h"
#include "vastrel/formats/ObjectList.h"

namespace fs = std::filesystem;
using objectstest::Sqlite3;
using orvextest::WriteAll;

namespace {

class RealMerge : public sattest::SatFrameTest {
protected:
    void SetUp() override {
        SatFrameTest::SetUp();
        fs::create_symlink(ORVEX_BINARY_DIR "/bin/mezlar", f.Prog() + "mezlar");
        fs::create_directories(f.Prog() + "orvex/logs");
        f.WriteProfile("<?xml version=\"1.0\"?>\n<root></root>\n");
        delete KezProfile;
        KezProfile = new TKezProfile(f.Exe());
        fs::copy_file(ORVEX_BINARY_DIR "/tests/fake_vastrelorbit.so", f.Prog() + TVastrelOrbit::LibraryName);
    }
    void TearDown() override {
        TVastrelOrbit::Unload();
        SatFrameTest::TearDown();
    }
};

TEST_F(RealMerge, TwoPassesBecomeANewMeasuredObject) {
    // Four frames a minute apart with a star at each mark; one pass over the first two,
    // the other over the last two (one satellite is never at two places at once).
    dir = f.Base() + "series/";
    fs::create_directories(dir + "vastrel/data");
    fs::create_directories(dir + "vastrel/logs");
    const orvextest::SynthPlate plate = orvextest::QvtPlate(150, 30, 2.0, 0, 200, 150);
    for (int i = 0; i < 4; ++i) {
        orvextest::SynthFrame s;
        s.width = 200;
        s.height = 150;
        s.bitpix = -32;
        s.withPlate = true;
        s.plate = plate;
        s.SetKey("SIGMBLOB", 1.5);
        s.SetKey("EXPTIME", 0.0);
        char date[40];
        std::snprintf(date, sizeof date, "2024-05-06T21:3%d:00.000", i);
        s.SetKey("DATE-OBS", date);
        s.stars = {{60.3 + 4 * i, 70.6 + 2 * i, 5.0e4, 1.5}};
        char name[32];
        std::snprintf(name, sizeof name, "step%03d.fits", i + 1);
        ASSERT_EQ(orvextest::WriteSyntheticFrame(dir + name, s), 0);
        frames.push_back(survey.AddFits(dir + name));
    }
    // The configuration that the program reads, with the observatory the merge needs.
    std::string conf = mezlartest::kConf;
    conf.replace(conf.find("</root>"), 7,
                 "<Personal><basicSettings><Latitude>55.5</Latitude><Longitude>37.25</Longitude><Altitude>150"
                 "</Altitude></basicSettings></Personal>\n</root>");
    WriteAll(dir + "vastrel/series.conf", conf);
    // Two passes written as the processing writes them.
    const std::vector<liststest::Object> passes = {{1, "PASS A", 9.5, {{0, 60.3, 70.6}, {1, 64.3, 72.6}}},
                                                   {2, "PASS B", 9.5, {{2, 68.3, 74.6}, {3, 72.3, 76.6}}}};
    vastrelUtils::sListTrack(dir + TKezObjects::SatelliteQvtFile, "", "", Tracks(passes), dir + "step001.fits", false,
                             true, vastrelUtils::getHeadTrack());
    hub = std::make_unique<TKezObjects>();
    KezObjects = hub.get();
    host = std::make_unique<QWidget>();
    host->resize(1000, 500);
    auto* panel = new QWidget(host.get());
    frame = new TfrObjSatelliteQvt(panel);
    frame->ShowFrame();
    host->show();
    Step(0)->SetActive(true);
    ASSERT_EQ(hub->SatelliteQvt->State, lsOpen);
    ASSERT_EQ(frame->Grid1->rowCount(), 2);

    frame->BtnNavigatorClick();
    SelectRows(0, 1);
    viewertest::DialogScript script;
    script.Do([](QWidget* w) { static_cast<QDialog*>(w)->reject(); }).Answer(mrYes);
    frame->BtnMerge->click();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].text.substr(0, 17), "Create new track?");
    // The new object: number 3 named 99003, one row per merged mark in the list's format.
    EXPECT_EQ(Sqlite3(Db(), "select FN, FQVTName, count(*) from Marks where FN = 3 group by FN"), "3|99003|4\n");
    EXPECT_EQ(Sqlite3(Db(), "select count(distinct FN) from Marks"), "3\n");
    EXPECT_EQ(frame->Grid1->rowCount(), 3);
    EXPECT_FALSE(ProgressShown());
}

}  // namespace
