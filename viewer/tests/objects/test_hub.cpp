// The hub of the object lists over a real survey: which lists exist in which mode, the
// engine that is not ready, opening the lists of a series when it becomes active and
// closing them when it stops, the frame events handed to the lists, the drawing switch
// and change counter, and the event hub's handler rules.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ObjectsTestEnv.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "uKezLanguage.h"
#include "uKezObjects.h"
#include "uKezSurvey.h"
#include "vastrel/formats/ObjectList.h"

namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::string>;

// A satellite list without objects: its version and header lines.
const std::string kEmptySatelliteList =
    "v2\nN:Int\tNBl:Int\tQVTName:Text\tdate:Date\ttime:Time\tRA:Float\tDE:Float\tAccurRaDe:Float\tm:Float\t"
    "m_m:Float\tNORAD:Text\tTrMade:Text\tDraw:Bool\n";

// The names are found by the numeric value of the event, so they must stand in the order of
// TKezObjectsEvent. The assertion below catches a missing or extra name but not two swapped ones,
// which would only show as wrong log lines.
const char* EventName(TKezObjectsEvent e) {
    static const char* const names[] = {
        "ObjDrawEnable",   "ObjProcess",      "AsteroidQvtOpen",    "AsteroidQvtSave",    "AsteroidQvtAdd",
        "AsteroidQvtEdit", "AsteroidQvtClose", "AsteroidQvtDraw",   "AsteroidMpcOpen",    "AsteroidMpcSave",
        "AsteroidMpcEdit", "AsteroidMpcClose", "AsteroidMpcDraw",   "SatelliteQvtOpen",   "SatelliteQvtSave",
        "SatelliteQvtAdd", "SatelliteQvtRemove", "SatelliteQvtReduce", "SatelliteQvtEdit", "SatelliteQvtClose",
        "SatelliteQvtDraw", "SatelliteCatOpen", "SatelliteCatSave",  "SatelliteCatEdit",   "SatelliteCatClose",
        "SatelliteCatDraw", "StarVsxOpen",     "StarVsxSave",        "StarVsxEdit",        "StarVsxClose",
        "StarVsxDraw",     "VariantUsrOpen",  "VariantUsrSave",     "VariantUsrEdit",     "VariantUsrClose",
        "VariantUsrDraw"};
    static_assert(sizeof names / sizeof names[0] == kKezObjectsEventCount);
    return names[e];
}

// Every event of the hub as one line: the event, then the list's class and its failure,
// the operation in progress, or the drawing switch.
class EventLog {
public:
    // One method is registered for each event value, so the log shows the order across different
    // events as well as within one.
    explicit EventLog(TKezObjects& hub) : hub_(hub) {
        for (int e = 0; e < kKezObjectsEventCount; ++e)
            hub_.Events.AddHandler(MakeObjectsHandler(&EventLog::On, this), static_cast<TKezObjectsEvent>(e));
    }
    // The handlers hold a pointer to this log and must go before it does. The tests declare the
    // log after the hub, so it is destroyed first and the hub is still there to remove them from.
    ~EventLog() {
        for (int e = 0; e < kKezObjectsEventCount; ++e)
            hub_.Events.RemoveHandler(MakeObjectsHandler(&EventLog::On, this), static_cast<TKezObjectsEvent>(e));
    }
    // Registration is tied to the address of the object, so a copy would receive no events.
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // The arguments in use depend on the event: Operation and Cancel for progress, DrawEnable for
    // the switch, List and perhaps Failure for the others. A failed open thus reads
    // "SatelliteCatOpen TKezSatelliteCat failed: " and the message.
    void On(const TKezObjectsEventArgs& a) {
        std::string line = EventName(a.Event);
        if (a.Event == evnObjProcess) {
            line += std::string(" ") + EventName(a.Operation);
            if (cancel) *a.Cancel = true;
        } else if (a.Event == evnObjDrawEnable) {
            line += a.DrawEnable ? " 1" : " 0";
        } else {
            line += " " + a.List->ClassName();
            if (a.Failure) line += std::string(" failed: ") + a.Failure->what();
        }
        EXPECT_EQ(a.Objects, &hub_);
        lines.push_back(line);
    }

    Log lines;
    // When set, each progress event is answered with a request to stop. It is false by default, so
    // a log normally just listens.
    bool cancel = false;

private:
    TKezObjects& hub_;
};

// A list kind whose frame and drawing calls are written to a log.
template <class Kind>
class Recording : public Kind {
public:
    // The log is kept by reference and must outlive the list.
    Recording(TKezObjects* owner, Log& log) : Kind(owner), log_(log) {}
    // The overrides write a line and do not call the base class, so these calls need no objects or
    // frame tables. The painter must already be active when a list receives it.
    void Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState&) override {
        EXPECT_TRUE(canvas.isActive());
        log_.push_back("Draw " + this->ClassName() + " " + ExtractFileName(fits->GetFileName()));
    }
    void FitsCreated(TKezFits* fits) override {
        log_.push_back("Created " + this->ClassName() + " " + ExtractFileName(fits->GetFileName()));
    }
    void FitsFreed(TKezFits* fits) override {
        log_.push_back("Freed " + this->ClassName() + " " + ExtractFileName(fits->GetFileName()));
    }

private:
    Log& log_;
};

// The pointer is taken by reference, so the hub's own member is changed and its later calls reach
// the recording list. The old list is released first, and a null pointer, for a kind the mode does
// not have, is simply filled.
template <class Kind>
void Replace(TKezObjects& hub, Kind*& list, Log& log) {
    if (list) list->Release();
    list = new Recording<Kind>(&hub, log);
}

// The hubs are built in the test bodies without being handed a survey, so SetUp points the global
// KezSurvey at this one beforehand. A hub is a local of its test and is gone when TearDown runs.
class Hub : public objectstest::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        KezSurvey = &survey;
    }
    void TearDown() override {
        // The global is cleared before the frames are closed, and the profile of the base class
        // goes last.
        KezSurvey = nullptr;
        survey.CloseAll();
        ProfileTest::TearDown();
    }
    // A series folder with frames (with a time and plate each), made; ends with "/".
    std::string Series(const std::string& name, const std::vector<std::string>& frames) {
        const std::string dir = f.Base() + name + "/";
        // The list files are written below this folder by the tests, so it has to exist before
        // they do.
        fs::create_directories(dir + "vastrel/data");
        for (const std::string& frame : frames) {
            // A small frame with one star is enough, as the tests look at events, ids and counters
            // and not at pixels.
            orvextest::SynthFrame s;
            s.width = 32;
            s.height = 24;
            s.stars = {{10.3, 8.7, 4.0e4, 1.5}};
            // An ASSERT cannot be used in a function that returns a value, so a failed write is
            // recorded and the loop goes on.
            EXPECT_EQ(orvextest::WriteSyntheticFrame(dir + frame, s), 0) << frame;
        }
        return dir;
    }
    // Adding a frame does not make it active; the tests call SetActive when the series should
    // start.
    TKezFits* Add(const std::string& file) { return survey.AddFits(file); }

    TKezSurvey survey;
};

// The user marks list needs DevMode in each mode tried here. The names are compared in order,
// because the order of Lists() is also the order of the opens and closes checked in later tests.
TEST_F(Hub, ListsOfEachModeAndTheUserMarksOnlyInDeveloperMode) {
    struct Case {
        TAppMode mode;
        bool dev;
        std::vector<std::string> lists;
    };
    const Case cases[] = {
        {amFull, false, {"TKezAsteroidQvt", "TKezAsteroidMpc", "TKezSatelliteQvt", "TKezSatelliteCat", "TKezStarVsx"}},
        {amFull, true,
         {"TKezAsteroidQvt", "TKezAsteroidMpc", "TKezSatelliteQvt", "TKezSatelliteCat", "TKezStarVsx", "TKezVariantUsr"}},
        {amAster, false, {"TKezAsteroidQvt", "TKezAsteroidMpc"}},
        {amSat, false, {"TKezSatelliteQvt", "TKezSatelliteCat"}},
        {amSat, true, {"TKezSatelliteQvt", "TKezSatelliteCat", "TKezVariantUsr"}},
        {amStar, false, {"TKezStarVsx"}},
        {amStar, true, {"TKezStarVsx", "TKezVariantUsr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(AppModeName(c.mode)) + (c.dev ? " developer" : ""));
        // The profile is set before the hub is built, since the set of lists is fixed by the mode
        // found at construction.
        KezProfile->AppMode = c.mode;
        KezProfile->DevMode = c.dev;
        {
            // The block ends the life of the hub, so the check after it sees the run folder
            // without it.
            TKezObjects hub;
            EXPECT_TRUE(hub.EngineReady());
            EXPECT_EQ(hub.EngineError(), "");
            std::vector<std::string> names;
            for (TKezObjectList* list : hub.Lists()) {
                names.push_back(list->ClassName());
                EXPECT_EQ(list->State, lsClosed);
                EXPECT_TRUE(list->AutoDataOpen);
                EXPECT_EQ(list->Objects, &hub);
                // Each list has its database file in the run folder, named after its class.
                EXPECT_EQ(objectstest::FilesOf(RunFolder(), list->ClassName()).size(), 1u);
            }
            EXPECT_EQ(names, c.lists);
            // A kind that does not belong to the mode is a null pointer in the hub, so code using
            // these members must test them first.
            EXPECT_EQ(hub.SatelliteQvt != nullptr, c.mode == amFull || c.mode == amSat);
            EXPECT_FALSE(hub.AnyOpen());
            EXPECT_FALSE(hub.Modified());
        }
        EXPECT_EQ(objectstest::FilesOf(RunFolder(), "TKez"), std::vector<std::string>{}) << "a database outlived its list";
    }
}

TEST_F(Hub, AnEngineThatCannotMakeADatabaseLeavesNoListsAndDoesNothing) {
    const std::string runFolder = KezProfile->TempDir;
    // This folder is not created, so the database file cannot be opened in it.
    KezProfile->TempDir = f.Base() + "gone/";
    // With DevMode on, the missing user marks list cannot be put down to the mode.
    KezProfile->DevMode = true;
    TKezObjects hub;
    // The run folder is put back right after the construction, so the rest of the test runs with a
    // good one and the hub must still stay not ready.
    KezProfile->TempDir = runFolder;
    EXPECT_FALSE(hub.EngineReady());
    // The message carries the name of the file tried, made of the hub's class name and the run
    // counter. The counter is read here before anything else in the test could raise it.
    EXPECT_EQ(hub.EngineError(), "Class name: EKezSqlError\r\nMessage: TKezDataBase.Connect: unable to open database file: " +
                                     f.Base() + "gone/TKezObjects" + std::to_string(KezProfile->TempCounter) + ".tmp");
    EXPECT_TRUE(hub.Lists().empty());
    const std::string dir = Series("s1", {"step001.fits"});
    // A list file is present, so the empty event log below means that the hub did not try to open
    // it.
    orvextest::WriteAll(dir + TKezObjects::SatelliteQvtFile, "v2\n");
    EventLog events(hub);
    TKezFits* fits = Add(dir + "step001.fits");
    fits->SetActive(true);
    // The hub follows the active series even without an engine.
    EXPECT_EQ(hub.Zone(), fits->GetZone());
    // These calls must be harmless without lists: no event, no change of the counter and no
    // exception.
    hub.ReopenAll();
    hub.SaveAll();
    hub.CloseAll();
    EXPECT_EQ(hub.Counter(), 0);
    EXPECT_FALSE(hub.AnyOpen());
    EXPECT_FALSE(hub.Modified());
    EXPECT_EQ(events.lines, Log{});
}

TEST_F(Hub, ASatelliteSeriesOpensItsTwoListsAndClosesThemWhenItStops) {
    KezProfile->AppMode = amSat;
    TKezObjects hub;
    ASSERT_EQ(hub.Lists().size(), 2u);
    EventLog events(hub);
    const std::string dir = Series("s1", {"step001.fits", "step002.fits"});
    const std::string qvt = dir + "vastrel/data/obj-satellites-qvt.txt";
    orvextest::WriteAll(qvt, kEmptySatelliteList);
    // Files of the other kinds are there too; this mode has no lists for them.
    for (const char* other : {TKezObjects::AsteroidQvtFile, TKezObjects::AsteroidMpcFile, TKezObjects::StarVsxFile})
        orvextest::WriteAll(dir + other, "v2\n");
    // Both frames are added before the series becomes active. The open therefore meets two frames,
    // which gives one progress event at the start and two more, three in all, before the open is
    // reported.
    TKezFits* first = Add(dir + "step001.fits");
    Add(dir + "step002.fits");
    first->SetActive(true);
    EXPECT_EQ(hub.Zone(), first->GetZone());
    EXPECT_EQ(hub.DrawFits(), first);
    // The catalogue list has no file in this series. It asks for progress once, then reports the
    // failure inside its open event, and activating the frame does not throw.
    EXPECT_EQ(events.lines,
              // The list asks again before the frame table of each of the two frames.
              (Log{"ObjProcess SatelliteQvtOpen", "ObjProcess SatelliteQvtOpen", "ObjProcess SatelliteQvtOpen",
                   "SatelliteQvtOpen TKezSatelliteQvt", "ObjProcess SatelliteCatOpen",
                   "SatelliteCatOpen TKezSatelliteCat failed: TKezSatelliteCat.Open: File not found"}));
    EXPECT_EQ(hub.SatelliteQvt->State, lsOpen);
    EXPECT_EQ(hub.SatelliteQvt->FileName, qvt);
    EXPECT_EQ(hub.SatelliteCat->State, lsClosed);
    // A failed open leaves no file name behind, so the name can be read as that of the open file.
    EXPECT_EQ(hub.SatelliteCat->FileName, "");
    EXPECT_TRUE(hub.AnyOpen());
    EXPECT_FALSE(hub.Modified());
    events.lines.clear();
    // Stopping the series clears the zone and the drawing frame. The list that failed to open was
    // closed already, so it fires no close event.
    first->GetZone()->SetActive(false);
    EXPECT_EQ(hub.Zone(), nullptr);
    EXPECT_EQ(hub.DrawFits(), nullptr);
    EXPECT_EQ(events.lines, Log{"SatelliteQvtClose TKezSatelliteQvt"});
    EXPECT_FALSE(hub.AnyOpen());
}

TEST_F(Hub, AutoDataOpenOffAndACancelledOpenLeaveTheListClosed) {
    KezProfile->AppMode = amAster;
    TKezObjects hub;
    const std::string dir = Series("s1", {"step001.fits"});
    // Lists without objects, as the writers of the processing leave them.
    orvextest::WriteAll(dir + TKezObjects::AsteroidQvtFile, "v2\n" + vastrelUtils::getHeadTrack() + "\n");
    orvextest::WriteAll(dir + TKezObjects::AsteroidMpcFile, "v2\n" + vastrelUtils::getHeadMPC() + "\n");
    // One list is kept shut by its switch and the other by the cancel below, so the two reasons
    // are tested side by side.
    hub.AsteroidMpc->AutoDataOpen = false;
    EventLog events(hub);
    events.cancel = true;
    Add(dir + "step001.fits")->SetActive(true);
    // The cancel is taken at the first progress event, and no open event follows it. The other
    // list does not even ask, because its AutoDataOpen is off.
    EXPECT_EQ(events.lines, Log{"ObjProcess AsteroidQvtOpen"});
    EXPECT_EQ(hub.AsteroidQvt->State, lsClosed);
    EXPECT_EQ(hub.AsteroidMpc->State, lsClosed);
    // "Reload all" opens every list of the series, whatever AutoDataOpen says.
    events.cancel = false;
    events.lines.clear();
    // Neither list is open at this point, so no close events come before the opens.
    hub.ReopenAll();
    EXPECT_EQ(hub.AsteroidQvt->FileName, dir + TKezObjects::AsteroidQvtFile);
    EXPECT_EQ(hub.AsteroidMpc->FileName, dir + TKezObjects::AsteroidMpcFile);
    // Progress once at the start and once for the series' STEP frame.
    EXPECT_EQ(events.lines, (Log{"ObjProcess AsteroidQvtOpen", "ObjProcess AsteroidQvtOpen",
                                 "AsteroidQvtOpen TKezAsteroidQvt", "ObjProcess AsteroidMpcOpen",
                                 "ObjProcess AsteroidMpcOpen", "AsteroidMpcOpen TKezAsteroidMpc"}));
}

TEST_F(Hub, TheUserMarksListIsNotOpenedWithTheSeriesButReloadedFromIt) {
    KezProfile->AppMode = amStar;
    KezProfile->DevMode = true;
    TKezObjects hub;
    ASSERT_NE(hub.VariantUsr, nullptr);
    const std::string dir = Series("s1", {"step001.fits"});
    // The marks file has its own form: the column names stand on the first line, with no version
    // line and no type words.
    orvextest::WriteAll(dir + TKezVariantUsr::DefaultFileName,
                        "KezName\tKezX\tKezY\tKezDraw\tKezKind\tKezSize\tKezColor\tKezText\n");
    orvextest::WriteAll(dir + TKezObjects::StarVsxFile, "v2\n" + vastrelUtils::getHeadVSX() + "\n");
    EventLog events(hub);
    Add(dir + "step001.fits")->SetActive(true);
    // The marks file is present in the folder, so its absence from this log comes from the rule
    // and not from a missing file.
    EXPECT_EQ(events.lines, (Log{"ObjProcess StarVsxOpen", "ObjProcess StarVsxOpen", "StarVsxOpen TKezStarVsx"}));
    EXPECT_EQ(hub.VariantUsr->State, lsClosed);
    events.lines.clear();
    hub.ReopenAll();
    // The open list is closed before it is read again, while the marks list was closed and goes
    // straight to its open. It asks for progress once, where the star list asks once more for the
    // single frame.
    EXPECT_EQ(events.lines, (Log{"StarVsxClose TKezStarVsx", "ObjProcess StarVsxOpen", "ObjProcess StarVsxOpen",
                                 "StarVsxOpen TKezStarVsx",
                                 "ObjProcess VariantUsrOpen", "VariantUsrOpen TKezVariantUsr"}));
    EXPECT_EQ(hub.VariantUsr->FileName, dir + "variantusr.toc");
    events.lines.clear();
    hub.CloseAll();
    // CloseAll follows the order of the lists and now includes the marks, which count as open like
    // the others.
    EXPECT_EQ(events.lines, (Log{"StarVsxClose TKezStarVsx", "VariantUsrClose TKezVariantUsr"}));
}

TEST_F(Hub, FramesOfTheActiveSeriesReachTheListsInOrder) {
    KezProfile->DevMode = true;
    TKezObjects hub;
    Log calls;
    // The lists are exchanged before any frame is added, so the log holds the calls from the first
    // frame on.
    Replace(hub, hub.AsteroidQvt, calls);
    Replace(hub, hub.AsteroidMpc, calls);
    Replace(hub, hub.SatelliteQvt, calls);
    Replace(hub, hub.SatelliteCat, calls);
    Replace(hub, hub.StarVsx, calls);
    Replace(hub, hub.VariantUsr, calls);
    const std::string active = Series("active", {"step001.fits", "step002.fits"});
    const std::string other = Series("other", {"step001.fits"});
    TKezFits* first = Add(active + "step001.fits");
    first->SetActive(true);
    // This frame belongs to another folder and so to another series. The log is still empty after
    // it, which also shows that activating the first frame, with no scene rectangle set, drew
    // nothing.
    Add(other + "step001.fits");
    EXPECT_EQ(calls, Log{}) << "frames of a series not active are not the lists' business";
    TKezFits* second = Add(active + "step002.fits");
    // The user marks list is left out because it is told of drawing but not of frames created or
    // freed.
    const Log kinds = {"TKezAsteroidQvt", "TKezAsteroidMpc", "TKezSatelliteQvt", "TKezSatelliteCat", "TKezStarVsx"};
    Log expected;
    for (const auto& k : kinds) expected.push_back("Created " + k + " step002.fits");
    EXPECT_EQ(calls, expected);
    calls.clear();
    // The rectangle is set before the activation, so the frame has a scene to draw when it becomes
    // active.
    second->SetSceneRect(0, 0, 32, 24);
    second->SetActive(true);
    expected.clear();
    for (const auto& k : kinds) expected.push_back("Draw " + k + " step002.fits");
    expected.push_back("Draw TKezVariantUsr step002.fits");
    EXPECT_EQ(calls, expected);
    // Nothing changed since: nothing is drawn again.
    calls.clear();
    second->Redraw();
    EXPECT_EQ(calls, Log{});
    hub.SetDrawEnable(false);
    EXPECT_EQ(calls, Log{}) << "switched off, no list draws";
    hub.SetDrawEnable(true);
    // Six draws are the five kinds above and the user marks. Switching on redraws at once, without
    // a call to Redraw.
    EXPECT_EQ(calls.size(), 6u);
    calls.clear();
    // The lists are told while the frame can still give its file name, since the log line is made
    // from it.
    second->Release();
    expected.clear();
    for (const auto& k : kinds) expected.push_back("Freed " + k + " step002.fits");
    EXPECT_EQ(calls, expected);
}

// The lists have no hub, so they are owned by the test and each must be released by hand. The
// names of their files are copied first, as the databases go with the lists.
TEST_F(Hub, TwoListsOfOneClassHaveTwoDatabasesGoneWithTheirRelease) {
    TKezObjectList* a = new TKezAsteroidQvt(nullptr);
    TKezObjectList* b = new TKezAsteroidQvt(nullptr);
    const std::string fa = a->DataBase->FileName(), fb = b->DataBase->FileName();
    EXPECT_NE(fa, fb);
    a->DataBase->ExecuteDirect("create table Marks (FN Integer)");
    // The commit is needed because the check below opens the file by its name, and SQLite shows
    // other connections only what is committed.
    a->DataBase->Commit();
    EXPECT_EQ(objectstest::Sqlite3(fa, "select name from sqlite_master"), "Marks\n");
    EXPECT_EQ(objectstest::Sqlite3(fb, "select count(*) from sqlite_master"), "0\n");
    a->Release();
    EXPECT_FALSE(fs::exists(fa));
    // Releasing one list must not touch the database of the other, although both have the same
    // class.
    EXPECT_TRUE(fs::exists(fb));
    b->Release();
    EXPECT_FALSE(fs::exists(fb));
}

TEST_F(Hub, AFrameIdIsNeverGivenAgain) {
    const std::string dir = Series("s1", {"step001.fits", "step002.fits"});
    TKezFits* a = Add(dir + "step001.fits");
    TKezFits* b = Add(dir + "step002.fits");
    // The id is kept as a number, because the frame itself is gone after the release.
    const int64_t first = a->GetId();
    EXPECT_NE(first, b->GetId());
    a->Release();
    // The same file again, perhaps at the same address: a new frame with a new id.
    TKezFits* again = Add(dir + "step001.fits");
    EXPECT_NE(again->GetId(), first);
    EXPECT_NE(again->GetId(), b->GetId());
    TKezDataLink link;
    // This is what the rule protects: a table linked to the released frame must not be found for
    // the new one, which would then show the objects of an earlier load.
    link.Add(first, "Mark1");
    std::string table;
    EXPECT_FALSE(link.Find(again->GetId(), table));
}

// The counter and the version of the drawing frame move together, so a frame that lags behind can
// be recognised as drawn with older objects.
TEST_F(Hub, TheCounterFollowsTheDrawingFrame) {
    TKezObjects hub;
    const std::string dir = Series("s1", {"step001.fits", "step002.fits"});
    TKezFits* a = Add(dir + "step001.fits");
    TKezFits* b = Add(dir + "step002.fits");
    a->SetActive(true);
    // Each list's open (here failing: the series has no list files) counted as a change.
    const int32_t c0 = hub.Counter();
    // DevMode is not set, so there are five lists, and their five failed opens raise the counter
    // from 0 to 5.
    EXPECT_EQ(c0, 5);
    EXPECT_EQ(a->GetObjVersion(), c0);
    // Two changes take the counter from 5 to 7, and the drawing frame is stamped with 7 without
    // being redrawn.
    hub.Changed();
    hub.Changed();
    EXPECT_EQ(hub.Counter(), c0 + 2);
    EXPECT_EQ(a->GetObjVersion(), c0 + 2) << "an edit stamps the drawing frame";
    EXPECT_NE(a->GetChanges() & fcObjVersion, 0u);
    a->Redraw();
    // The next frame gets the counter as it shows, so it draws the edited objects.
    b->SetActive(true);
    EXPECT_EQ(hub.DrawFits(), b);
    EXPECT_EQ(b->GetObjVersion(), c0 + 2);
    // Now the second frame is the drawing frame: it goes from 7 to 8, and the first one stays at
    // 7.
    hub.Changed();
    EXPECT_EQ(b->GetObjVersion(), c0 + 3);
    EXPECT_EQ(a->GetObjVersion(), c0 + 2);
    // A frame drawn takes the counter back from its own version.
    a->SetObjVersion(7);
    // The redraw pulls the counter from 8 back to 7, so the counter can also go down and must not
    // be taken as a total of changes.
    a->Redraw();
    EXPECT_EQ(hub.Counter(), 7);
    // A series that becomes active starts from 0.
    a->GetZone()->SetActive(false);
    EXPECT_EQ(hub.Counter(), 1) << "CloseAll raised it from 0";
}

TEST_F(Hub, SetDrawEnableFiresOnlyOnAChange) {
    TKezObjects hub;
    const std::string dir = Series("s1", {"step001.fits"});
    TKezFits* fits = Add(dir + "step001.fits");
    fits->SetSceneRect(0, 0, 32, 24);
    fits->SetActive(true);
    // The log is made after the activation, so the failed opens of the series do not appear in it.
    EventLog events(hub);
    int draws = 0;
    // It counts the survey's draw events through a reference to the local number, which shows
    // redraws even though no list is open.
    struct DrawCounter {
        int& n;
        void On(const TKezSurveyEventArgs&) { ++n; }
    } counter{draws};
    survey.Events.AddHandler(MakeSurveyHandler(&DrawCounter::On, &counter), evnFitDraw);
    const int32_t before = hub.Counter();
    // Drawing is on from the start, so this call changes nothing: no event, no count and no
    // redraw.
    hub.SetDrawEnable(true);
    EXPECT_EQ(events.lines, Log{});
    EXPECT_EQ(hub.Counter(), before);
    EXPECT_EQ(draws, 0);
    hub.SetDrawEnable(false);
    EXPECT_FALSE(hub.DrawEnable());
    EXPECT_EQ(events.lines, Log{"ObjDrawEnable 0"});
    EXPECT_EQ(hub.Counter(), before + 1);
    EXPECT_EQ(draws, 1) << "switching off redraws, so the objects go";
    // Redraw does nothing while objects are not drawn.
    hub.Redraw();
    EXPECT_EQ(draws, 1);
    hub.SetDrawEnable(false);
    EXPECT_EQ(events.lines.size(), 1u);
    hub.SetDrawEnable(true);
    EXPECT_EQ(events.lines, (Log{"ObjDrawEnable 0", "ObjDrawEnable 1"}));
    // The third draw comes from this call; the other two came from switching off and on. With
    // drawing enabled, Redraw works again.
    hub.Redraw();
    EXPECT_EQ(draws, 3);
    // The survey belongs to the fixture and outlives the counter, so the handler must be removed
    // before the test ends.
    survey.Events.RemoveHandler(MakeSurveyHandler(&DrawCounter::On, &counter), evnFitDraw);
}

// A handler whose behaviour each test sets.
struct Probe {
    int calls = 0;
    // An empty action makes the probe a plain counter. The action receives the probe itself, so it
    // can remove its own handler.
    std::function<void(Probe&)> action;
    void On(const TKezObjectsEventArgs&) {
        // The call is counted before the action runs, so a handler that throws is still counted
        // once.
        ++calls;
        if (action) action(*this);
    }
    // A second method with the same signature, needed to show that the method is part of a
    // handler's identity.
    void Other(const TKezObjectsEventArgs&) { ++calls; }
};

// A handler is known by its method, its object and its event together. The first part checks
// adding and removing by these three, the second changes the handlers during a firing, and the
// third lets a handler throw.
TEST_F(Hub, HandlerRules) {
    KezProfile->AppMode = amSat;
    TKezObjects hub;
    TKezObjectsEvents& events = hub.Events;
    Probe p, q;
    // The same method and object twice is one handler; another event has its own.
    events.AddHandler(MakeObjectsHandler(&Probe::On, &p), evnSatelliteQvtOpen);
    events.AddHandler(MakeObjectsHandler(&Probe::On, &p), evnSatelliteQvtOpen);
    events.AddHandler(MakeObjectsHandler(&Probe::On, &p), evnSatelliteQvtClose);
    // Another method of the same object, and the same method of another object, are others.
    events.AddHandler(MakeObjectsHandler(&Probe::Other, &p), evnSatelliteQvtOpen);
    events.AddHandler(MakeObjectsHandler(&Probe::On, &q), evnSatelliteQvtOpen);
    EXPECT_EQ(events.HandlerCount(evnSatelliteQvtOpen), 3u);
    EXPECT_EQ(events.HandlerCount(evnSatelliteQvtClose), 1u);
    // The event is fired directly, without opening the list. The probe p is called twice, once
    // through each of its methods, and its double registration adds no third call.
    events.FireList(evnSatelliteQvtOpen, hub.SatelliteQvt, nullptr);
    EXPECT_EQ(p.calls, 2);
    EXPECT_EQ(q.calls, 1);
    events.FireList(evnSatelliteQvtClose, hub.SatelliteQvt, nullptr);
    EXPECT_EQ(p.calls, 3);
    events.RemoveHandler(MakeObjectsHandler(&Probe::Other, &p), evnSatelliteQvtOpen);
    // Removing a handler that is no longer there is allowed and leaves the remaining two alone.
    events.RemoveHandler(MakeObjectsHandler(&Probe::Other, &p), evnSatelliteQvtOpen);
    events.RemoveHandler(MakeObjectsHandler(&Probe::On, &q), evnSatelliteQvtOpen);
    events.RemoveHandler(MakeObjectsHandler(&Probe::On, &p), evnSatelliteQvtClose);
    EXPECT_EQ(events.HandlerCount(evnSatelliteQvtOpen), 1u);
    EXPECT_EQ(events.HandlerCount(evnSatelliteQvtClose), 0u);
    events.RemoveHandler(MakeObjectsHandler(&Probe::On, &p), evnSatelliteQvtOpen);

    // A handler that removes itself is called once in that firing, then never; one it adds
    // waits for the next firing.
    Probe self, later;
    // The action changes the very handlers being dispatched. The dispatch must neither skip the
    // next handler because of the removal nor run into the one just added.
    self.action = [&](Probe& me) {
        events.RemoveHandler(MakeObjectsHandler(&Probe::On, &me), evnObjDrawEnable);
        events.AddHandler(MakeObjectsHandler(&Probe::On, &later), evnObjDrawEnable);
    };
    Probe after;
    events.AddHandler(MakeObjectsHandler(&Probe::On, &self), evnObjDrawEnable);
    events.AddHandler(MakeObjectsHandler(&Probe::On, &after), evnObjDrawEnable);
    events.FireDrawEnable(false);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(after.calls, 1) << "the dispatch goes on after a removal";
    EXPECT_EQ(later.calls, 0);
    // The second firing shows the new set: the first probe stays at 1, the one behind it reaches
    // 2, and the added one is called for the first time.
    events.FireDrawEnable(true);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(after.calls, 2);
    EXPECT_EQ(later.calls, 1);

    // An exception of a handler stops the dispatch and reaches the code that fired, here
    // the list whose open succeeded.
    Probe thrower, behind;
    thrower.action = [](Probe&) { throw std::runtime_error("handler failed"); };
    // Handlers run in the order they were added, so the probe added second must not be reached
    // once the first has thrown.
    events.AddHandler(MakeObjectsHandler(&Probe::On, &thrower), evnSatelliteQvtOpen);
    events.AddHandler(MakeObjectsHandler(&Probe::On, &behind), evnSatelliteQvtOpen);
    const std::string file = f.Base() + "list.txt";
    orvextest::WriteAll(file, kEmptySatelliteList);
    try {
        hub.SatelliteQvt->Open(file);
        // Reaching this line means that the exception was swallowed on its way, which would
        // otherwise pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "handler failed");
    }
    EXPECT_EQ(thrower.calls, 1);
    EXPECT_EQ(behind.calls, 0);
    // The open event is fired after the state has changed, so a throwing handler does not undo the
    // open. A caller that catches the exception has an open list.
    EXPECT_EQ(hub.SatelliteQvt->State, lsOpen) << "the open itself succeeded";
}

TEST_F(Hub, AProcessHandlerCancelsAndAPrivateListRaisesItsFailure) {
    KezProfile->AppMode = amSat;
    TKezObjects hub;
    bool cancelled = false;
    struct Canceller {
        bool& seen;
        void On(const TKezObjectsEventArgs& a) {
            // The handler finds the flag cleared and sets it through the pointer, which is how the
            // answer gets back to the code that fired.
            EXPECT_FALSE(*a.Cancel) << "false when fired";
            EXPECT_EQ(a.Operation, evnSatelliteCatOpen);
            *a.Cancel = true;
            seen = true;
        }
    } canceller{cancelled};
    hub.Events.AddHandler(MakeObjectsHandler(&Canceller::On, &canceller), evnObjProcess);
    // FireProcess returns the flag, so true tells the running operation to stop. With no handler
    // left the answer is false and the operation goes on.
    EXPECT_TRUE(hub.Events.FireProcess(evnSatelliteCatOpen));
    EXPECT_TRUE(cancelled);
    hub.Events.RemoveHandler(MakeObjectsHandler(&Canceller::On, &canceller), evnObjProcess);
    EXPECT_FALSE(hub.Events.FireProcess(evnSatelliteCatOpen));

    // A list without a hub fires nothing and hands its failure to its caller.
    TKezSatelliteCat own(nullptr);
    EXPECT_EQ(own.Objects, nullptr);
    try {
        // In a hub this same failure is carried by the open event. Without one there is nobody to
        // tell, so it is raised.
        own.Open(f.Base() + "missing.txt");
        ADD_FAILURE() << "no exception";
    } catch (const EKezObjException& e) {
        EXPECT_STREQ(e.what(), "TKezSatelliteCat.Open: File not found");
    }
    EXPECT_EQ(own.State, lsClosed);
    // Its database file was deleted with the failure and comes back with the next open.
    EXPECT_FALSE(fs::exists(own.DataBase->FileName()));
    orvextest::WriteAll(f.Base() + "there.txt",
                        "v2\nN:Int\tNBl:Int\tdate:Date\ttime:Time\tnoradid:Text\tRA:Float\tDE:Float\tDraw:Bool\n");
    // The object can be used again after a failure, and this open must make the database file
    // anew. The list file holds only its version and header lines, which is enough for an open
    // list without objects.
    own.Open(f.Base() + "there.txt");
    EXPECT_EQ(own.State, lsOpen);
    EXPECT_TRUE(fs::exists(own.DataBase->FileName()));
}

}  // namespace
