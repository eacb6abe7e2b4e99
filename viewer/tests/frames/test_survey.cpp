// The survey model: frames of a series in time order, kinds, base frame, activation,
// removal with its events, lookups, bounds and the observatory of a series.
#include <gtest/gtest.h>

#include <cmath>

#include "FramesTestEnv.h"
#include "uKezSurvey.h"

namespace {

using framestest::EventLog;
using orvextest::SynthFrame;

// Date-time numbers count days, so one millisecond is 1 / 86400000 of a unit. Expected times below
// are built by adding multiples of it.
constexpr double kMs = 1.0 / 86400000.0;

// GoogleTest builds this fixture anew for each test, so a test starts with an empty survey. Tests
// write small FITS files into named folders and then pass their paths to the survey. Folder names
// come with their trailing separator, since paths are made by plain concatenation.
class Survey : public framestest::FramesTest {
protected:
    // A frame whose DATE-OBS is the given text (none when empty), EXPTIME 0 by default.
    std::string Add(const std::string& folder, const std::string& name, const std::string& dateObs,
                    int width = 32, int height = 24) {
        SynthFrame s = SmallFrame(width, height);
        // The key is removed rather than set to an empty text, so an untimed frame is one whose
        // header lacks DATE-OBS.
        if (dateObs.empty())
            s.RemoveKey("DATE-OBS");
        else
            s.SetKey("DATE-OBS", dateObs);
        // The observation time is shifted by half the exposure. Zero exposure makes it equal to
        // DATE-OBS, so the order of frames can be read directly from the texts given.
        s.SetKey("EXPTIME", 0.0);
        Write(folder + name, s);
        return folder + name;
    }
    // Reads the list by index from 0 up, so a comparison with the result checks the order as well
    // as the members. The folder is cut off to keep the expected values short.
    static std::vector<std::string> Names(const TKezZone* zone, int32_t list) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < zone->FitsCount(list); ++i)
            names.push_back(ExtractFileName(zone->GetFits(i, list)->GetFileName()));
        return names;
    }
    TKezSurvey survey;
};

TEST_F(Survey, FrameKindFromTheNameAlone) {
    // The kind depends on a "step" prefix of the file name, in any letter case. "Raw_step.fits"
    // has the word in the wrong place, "/STEP/raw.fits" has it only in the folder and "ste.fits"
    // is one letter short, so these are RAW.
    const std::pair<const char*, int32_t> cases[] = {
        {"/d/step0001.fits", fkStep}, {"/d/Raw_step.fits", fkRaw}, {"/STEP/raw.fits", fkRaw},
        {"Step.fit", fkStep},         {"/d/sTePx.fts", fkStep},    {"/d/ste.fits", fkRaw},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(GetFitsKind(name), kind) << name;
}

TEST_F(Survey, ObservationTimeFromDateTimeAndExposure) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;  // raw value fields
        bool valid;
        double expected;  // date-time number
    };
    const double may6 = EncodeDate(2024, 5, 6);
    // 21:30 is 77400 of the day's 86400 seconds, about 0.8958 of a day.
    const double t2130 = (21 * 3600 + 30 * 60) / 86400.0;
    // The expected time is the start plus half the exposure, with that half rounded to whole
    // milliseconds. An exposure of 10 s adds 5000 ms; 0.0015 s gives 0.75 ms and adds 1; 0.001 s
    // gives 0.5 ms and adds 0; 0.003 s gives 1.5 ms and adds 2. A start at 02:13:27.350 with 60 s
    // ends up at 02:13:57.350. A negative exposure or one above a day makes the time invalid
    // instead of being ignored, while an unreadable EXPOSURE falls through to EXPTIME.
    const Case cases[] = {
        {"date and time of DATE-OBS win over TIME-OBS",
         {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"TIME-OBS", "'01:00:00'"}},
         true,
         may6 + t2130},
        {"date of DATE-OBS plus TIME-OBS", {{"DATE-OBS", "'2024-05-06'"}, {"TIME-OBS", "'21:30:00'"}}, true, may6 + t2130},
        {"time of DATE-OBS plus the date of DATE", {{"DATE-OBS", "'21:30:00'"}, {"DATE", "'2024-05-06'"}}, true,
         may6 + t2130},
        {"DATE with date and time after a date-only DATE-OBS",
         {{"DATE-OBS", "'2024-05-06'"}, {"DATE", "'2024-05-07T01:00:00'"}},
         true,
         may6 + 1 + 1 / 24.0},
        {"a FITS date with its time in milliseconds and a minute's exposure",
         {{"DATE-OBS", "'2026-12-15T02:13:27.350'"}, {"EXPTIME", "60"}},
         true,
         EncodeDate(2026, 12, 15) + (2 * 3600 + 13 * 60 + 57.35) / 86400.0},
        {"time only", {{"TIME-OBS", "'21:30:00'"}}, false, 0},
        {"date only", {{"DATE-OBS", "'2024-05-06'"}}, false, 0},
        {"unreadable", {{"DATE-OBS", "'yesterday'"}, {"TIME-OBS", "'21:30:00'"}}, false, 0},
        {"0.0015 s of EXPOSURE is 1 ms later",
         {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"EXPOSURE", "0.0015"}},
         true,
         may6 + t2130 + kMs},
        {"0.001 s of EXPOSURE is 0 ms later (half to even)",
         {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"EXPOSURE", "0.001"}},
         true,
         may6 + t2130},
        {"0.003 s of EXPOSURE is 2 ms later (half to even)",
         {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"EXPOSURE", "0.003"}},
         true,
         may6 + t2130 + 2 * kMs},
        {"EXPTIME when EXPOSURE is missing", {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"EXPTIME", "10"}}, true,
         may6 + t2130 + 5000 * kMs},
        {"EXPOSURE before EXPTIME",
         {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"EXPOSURE", "2"}, {"EXPTIME", "10"}},
         true,
         may6 + t2130 + 1000 * kMs},
        {"a blank for the T", {{"DATE-OBS", "'2024-05-06 21:30:00'"}}, true, may6 + t2130},
        {"an exposure of 1E300", {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"EXPTIME", "1E300"}}, false, 0},
        {"a negative exposure", {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"EXPOSURE", "-2"}}, false, 0},
        {"an exposure longer than a day", {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"EXPOSURE", "86401"}}, false, 0},
        {"EXPTIME when EXPOSURE is unreadable",
         {{"DATE-OBS", "'2024-05-06T21:30:00'"}, {"EXPOSURE", "'long'"}, {"EXPTIME", "4"}},
         true,
         may6 + t2130 + 2000 * kMs},
    };
    const std::string folder = Folder("times");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthFrame s = SmallFrame(8, 8);
        // The prepared frame may bring its own date and exposure, which would decide the result in
        // cases that leave these keys out.
        for (const char* k : {"DATE-OBS", "EXPTIME"}) s.RemoveKey(k);
        // Raw fields go into the header as written, quotes included. That lets a case give a
        // number such as 60 or a quoted text such as 'long' for the same key.
        for (const auto& [key, field] : c.keys) s.SetRawKey(key, field);
        // Each case needs its own file name, because adding a path the survey already holds
        // returns the existing frame and its old time.
        const std::string path = folder + "f" + std::to_string(++n) + ".fits";
        Write(path, s);
        TKezFits* f = survey.AddFits(path);
        EXPECT_EQ(f->ObsTimeValid(), c.valid);
        // The difference is turned into milliseconds, with 0.001 ms allowed for floating-point
        // error in the sums. A frame without a valid time reports 1 January of year 1, so a caller
        // has to ask ObsTimeValid before using the value.
        if (c.valid)
            EXPECT_NEAR((f->GetObsTime() - c.expected) * 86400000.0, 0, 1e-3);
        else
            EXPECT_EQ(f->GetObsTime(), EncodeDate(1, 1, 1));
    }
}

TEST_F(Survey, PointingOfTheHeader) {
    const std::string folder = Folder("pointing");
    SynthFrame s = SmallFrame(8, 8);
    // Right ascension is given in hours and returned in degrees: 10 h times 15 is 150. The sign of
    // the declination covers its minutes too, so -05 30 00 is -5.5 and not -4.5.
    s.SetKey("RA", "10 00 00");
    s.SetKey("DEC", "-05 30 00");
    Write(folder + "a.fits", s);
    // The second file covers both ways to lose a coordinate: RA is present but unreadable, DEC is
    // absent. The same header object is reused, so everything else stays as in the first file.
    s.SetKey("RA", "east");
    s.RemoveKey("DEC");
    Write(folder + "b.fits", s);
    TKezFits* a = survey.AddFits(folder + "a.fits");
    EXPECT_TRUE(a->RaValid() && a->DecValid());
    EXPECT_DOUBLE_EQ(a->GetRa(), 150);
    EXPECT_DOUBLE_EQ(a->GetDec(), -5.5);
    TKezFits* b = survey.AddFits(folder + "b.fits");
    // The disjunction is false only when both flags are false, so this line checks each
    // coordinate.
    EXPECT_FALSE(b->RaValid() || b->DecValid());
    EXPECT_EQ(b->GetRa(), 0);
}

TEST_F(Survey, FramesInTimeOrderUntimedLastEqualTimesInTheirOrder) {
    const std::string folder = Folder("order");
    // The log is attached before the first frame is added, so it also catches the creation of the
    // series and each change of its base frame.
    EventLog log(survey);
    const std::string t3 = Add(folder, "step3.fits", "2024-05-06T03:00:00");
    const std::string none1 = Add(folder, "raw_none1.fits", "");
    const std::string t1 = Add(folder, "raw1.fits", "2024-05-06T01:00:00");
    const std::string t2a = Add(folder, "step2a.fits", "2024-05-06T02:00:00");
    const std::string t2b = Add(folder, "raw2b.fits", "2024-05-06T02:00:00");
    const std::string none2 = Add(folder, "step_none2.fits", "");
    const std::string t0 = Add(folder, "step0.fits", "2024-05-06T00:30:00");
    // Frames are added out of time order, with untimed ones in between. The two at 02:00 keep the
    // order of adding, step2a before raw2b, and the untimed ones go to the end, also in the order
    // of adding.
    for (const auto& p : {t3, none1, t1, t2a, t2b, none2, t0}) survey.AddFits(p);
    ASSERT_EQ(survey.ZoneCount(), 1);
    const TKezZone* zone = survey.GetZone(0);
    EXPECT_EQ(zone->GetFolder(), folder);
    EXPECT_EQ(Names(zone, fkAll), (std::vector<std::string>{"step0.fits", "raw1.fits", "step2a.fits", "raw2b.fits",
                                                             "step3.fits", "raw_none1.fits", "step_none2.fits"}));
    // The RAW and STEP lists keep the relative order of the full list but number their frames on
    // their own.
    EXPECT_EQ(Names(zone, fkRaw), (std::vector<std::string>{"raw1.fits", "raw2b.fits", "raw_none1.fits"}));
    EXPECT_EQ(Names(zone, fkStep), (std::vector<std::string>{"step0.fits", "step2a.fits", "step3.fits",
                                                              "step_none2.fits"}));
    // The base frame is the first STEP frame, and follows an earlier one.
    EXPECT_EQ(ExtractFileName(zone->GetBase()->GetFileName()), "step0.fits");
    // step3 becomes the base as the first STEP frame added, step2a at 02:00 displaces it, and
    // step0 at 00:30 displaces that. The RAW frames fire no base event, and neither does the
    // untimed STEP frame, which sorts behind the others.
    EXPECT_EQ(log.Only({"FitBase"}), (std::vector<std::string>{"FitBase step3.fits", "FitBase step2a.fits",
                                                                "FitBase step0.fits"}));
    EXPECT_EQ(log.Only({"ZonCreate"}), (std::vector<std::string>{"ZonCreate order"}));
    // The same frame has a different index in each list: fourth of all frames, second of the RAW
    // ones, and -1 in the STEP list, where it does not belong. An index is only meaningful
    // together with the list it was taken from.
    EXPECT_EQ(zone->IndexOfFits(t2b, fkAll), 3);
    EXPECT_EQ(zone->IndexOfFits(t2b, fkRaw), 1);
    EXPECT_EQ(zone->IndexOfFits(t2b, fkStep), -1);
    // Position 4 of the full list is step3.fits, which is the third STEP frame after step0 and
    // step2a, hence index 2.
    EXPECT_EQ(zone->GetFits(4, fkAll)->GetIndex(fkStep), 2);
    // There are seven frames and one series, so 7 and 1 are the first indexes past the end. An
    // access out of range raises an error instead of returning a null pointer.
    EXPECT_THROW(zone->GetFits(7, fkAll), EListError);
    EXPECT_THROW(survey.GetZone(1), EListError);
}

TEST_F(Survey, TheSameFileTwiceIsOneFrameAndOneCreateEvent) {
    const std::string folder = Folder("twice");
    const std::string p = Add(folder, "step1.fits", "2024-05-06T01:00:00");
    EventLog log(survey);
    TKezFits* first = survey.AddFits(p);
    TKezFits* second = survey.AddFits(p);
    // Adding a known path hands back the frame already held, so pointers taken earlier keep
    // referring to the one frame of that file.
    EXPECT_EQ(first, second);
    EXPECT_EQ(log.Only({"FitCreate"}), (std::vector<std::string>{"FitCreate step1.fits"}));
    EXPECT_EQ(survey.FindFits(p), first);
    // A lookup adds nothing and answers null when there is no match. The folder counts as well as
    // the name: step1.fits of another folder is a different frame.
    EXPECT_EQ(survey.FindFits(folder + "other.fits"), nullptr);
    EXPECT_EQ(survey.FindFits(Folder("elsewhere") + "step1.fits"), nullptr);
}

TEST_F(Survey, AFileOfAnotherFolderOrAnUnreadableFileIsRefused) {
    const std::string folder = Folder("refused");
    TKezFits* f = survey.AddFits(Add(folder, "a.fits", "2024-05-06T01:00:00"));
    // Nothing is written at this path, so the refusal has to come from the folder in the name and
    // not from a failed attempt to read the file.
    const std::string outside = Folder("outside") + "b.fits";
    try {
        // The series itself is asked here. The survey's AddFits would choose or open the series
        // that fits the folder, and the mismatch could not arise.
        f->GetZone()->ItemAdd(outside);
        // Reached only when no exception came. Without it the test would pass although the file
        // was accepted.
        ADD_FAILURE();
    } catch (const EKezZoneException& e) {
        EXPECT_EQ(std::string(e.what()), "TKezZone.ItemAdd: incorrect file name\n\r" + outside);
    }
    // Not a FITS file, and not packed either: the error of the FITS layer, and the new
    // series stays open and empty.
    const std::string text = Folder("textual") + "x.fits";
    orvextest::WriteAll(text, "no image here\n");
    EXPECT_THROW(survey.AddFits(text), EFitsError);
    // Asserted rather than expected, because the next line reads series 1 and would throw if it
    // were not there.
    ASSERT_EQ(survey.ZoneCount(), 2);
    EXPECT_EQ(survey.GetZone(1)->FitsCount(fkAll), 0);
}

TEST_F(Survey, ActivationKeepsOneActiveSeriesAndFrame) {
    const std::string s1 = Folder("s1"), s2 = Folder("s2");
    TKezFits* a1 = survey.AddFits(Add(s1, "step1.fits", "2024-05-06T01:00:00"));
    TKezFits* a2 = survey.AddFits(Add(s1, "step2.fits", "2024-05-06T02:00:00"));
    TKezFits* b1 = survey.AddFits(Add(s2, "step1.fits", "2024-05-06T01:00:00"));
    // Attached after the frames are added, so the log holds nothing but the events of activation.
    EventLog log(survey);
    a1->SetActive(true);
    // The series becomes active before its frame, and the drawing event comes last, once both
    // states are set.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ZonState s1 1", "FitState step1.fits 1", "FitDraw step1.fits"}));
    EXPECT_EQ(survey.GetActiveZone(), a1->GetZone());
    EXPECT_EQ(survey.GetActiveFits(), a1);
    log.Clear();
    a2->SetActive(true);
    // Both frames belong to s1, which is already active, so the series fires nothing and only the
    // frames change places.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"FitState step1.fits 0", "FitState step2.fits 1",
                                                   "FitDraw step2.fits"}));
    log.Clear();
    // A frame of an inactive series: the active series goes first, with its frames.
    b1->SetActive(true);
    // Deactivation runs from the inside out, first the frame and then its series; activation runs
    // the other way round. At no point in the sequence are two series or two frames active.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"FitState step2.fits 0", "ZonState s1 0", "ZonState s2 1",
                                                   "FitState step1.fits 1", "FitDraw step1.fits"}));
    EXPECT_FALSE(a1->GetZone()->IsActive());
    EXPECT_EQ(a1->GetZone()->GetActiveFits(), nullptr);
    EXPECT_EQ(survey.GetActiveFits(), b1);
    log.Clear();
    // Activating the frame that is already active is a no-op, without even a new drawing event.
    b1->SetActive(true);
    EXPECT_TRUE(log.lines.empty());
    // Deactivating a series deactivates its frames and resets their view.
    b1->SetScale(3);
    b1->GetZone()->SetActive(false);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"FitState step1.fits 0", "ZonState s2 0"}));
    // The scale of 3 set before is back at 1, and the complete set of change flags is pending, so
    // the next drawing of the frame starts from scratch.
    EXPECT_EQ(b1->GetScale(), 1.0);
    EXPECT_EQ(b1->GetChanges(), fcAll);
    EXPECT_EQ(survey.GetActiveZone(), nullptr);
}

TEST_F(Survey, RemovingTheLastFrameClosesTheSeriesInOrder) {
    const std::string s1 = Folder("last");
    TKezFits* f = survey.AddFits(Add(s1, "step1.fits", "2024-05-06T01:00:00"));
    f->SetActive(true);
    EventLog log(survey);
    // Handlers of the free events still find the frame and the series.
    struct Finder {
        TKezSurvey* survey;
        std::vector<std::string> seen;
        // Both events look the object up through its owner by name. An index of -1 in the recorded
        // text would mean it had left the list before its free event fired.
        void On(const TKezSurveyEventArgs& a) {
            if (a.Event == evnFitFree)
                seen.push_back("frame at " + std::to_string(a.Fits->GetZone()->IndexOfFits(a.Fits->GetFileName(), fkAll)));
            if (a.Event == evnZonFree) seen.push_back("series at " + std::to_string(survey->IndexOfZone(a.Zone->GetFolder())));
        }
    } finder{&survey, {}};
    survey.Events.AddHandler(MakeSurveyHandler(&Finder::On, &finder), evnFitFree);
    survey.Events.AddHandler(MakeSurveyHandler(&Finder::On, &finder), evnZonFree);
    // The frame is removed through itself, and as it was the only one, its series goes with it.
    // The pointer is not used after this line.
    f->Release();
    // The frame is deactivated before it is freed, the base is cleared next, and only then does
    // the series go through the same two steps of deactivation and freeing.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"FitState step1.fits 0", "FitFree step1.fits", "FitBase none",
                                                   "ZonState last 0", "ZonFree last"}));
    EXPECT_EQ(finder.seen, (std::vector<std::string>{"frame at 0", "series at 0"}));
    EXPECT_EQ(survey.ZoneCount(), 0);
    // The finder is local and dies before the survey, which belongs to the fixture, so its
    // handlers must be taken off here. A handler made anew from the same method and object matches
    // the registered one.
    survey.Events.RemoveHandler(MakeSurveyHandler(&Finder::On, &finder), evnFitFree);
    survey.Events.RemoveHandler(MakeSurveyHandler(&Finder::On, &finder), evnZonFree);
}

TEST_F(Survey, RemovingFramesUpdatesBaseAndBounds) {
    const std::string s = Folder("bounds");
    TKezFits* raw = survey.AddFits(Add(s, "raw.fits", "2024-05-06T01:00:00", 100, 80));
    TKezFits* step1 = survey.AddFits(Add(s, "step1.fits", "2024-05-06T02:00:00", 120, 60));
    TKezFits* step2 = survey.AddFits(Add(s, "step2.fits", "2024-05-06T03:00:00", 50, 40));
    TKezZone* zone = raw->GetZone();
    // Width and height are the largest ones found, each taken separately: 120 comes from step1 and
    // 80 from raw. No single frame has the size 120 by 80.
    EXPECT_EQ(zone->GetBounds(), (TKezRect{0, 0, 120, 80}));
    EXPECT_EQ(zone->GetBase(), step1);
    EXPECT_TRUE(step1->IsBase());
    EXPECT_FALSE(step2->IsBase());
    EXPECT_EQ(step2->GetBase(), step1);
    EXPECT_FALSE(raw->IsSingle());
    // Drawing settles the changes left from adding the frames, so a base flag seen further down
    // was set by the removal.
    for (TKezFits* f : {raw, step1, step2}) f->Redraw();
    EventLog log(survey);
    // The index and the list must belong together: step1 is 0 among the STEP frames but 1 among
    // all frames, where 0 is the RAW one.
    zone->RemoveFits(zone->IndexOfFits(step1->GetFileName(), fkStep), fkStep);
    // With step1 gone the widest frame is raw with 100, and the height of 80 was raw's already.
    // The bounds shrink, so they are not just a maximum kept from the past.
    EXPECT_EQ(zone->GetBounds(), (TKezRect{0, 0, 100, 80}));
    EXPECT_EQ(zone->GetBase(), step2);
    EXPECT_EQ(step2->GetChanges() & fcBase, uint32_t(fcBase));  // its alignment is due again
    EXPECT_EQ(raw->GetChanges() & fcBase, 0u);
    log.Clear();
    // This was the last STEP frame, so no base is left. The RAW frame does not take over that
    // part, but it keeps the series open.
    step2->Release();
    EXPECT_EQ(log.Only({"FitBase"}), (std::vector<std::string>{"FitBase none"}));
    EXPECT_EQ(zone->GetBase(), nullptr);
    EXPECT_TRUE(raw->IsSingle());
    EXPECT_EQ(survey.ZoneCount(), 1);
}

TEST_F(Survey, IndexOfDateWithinTheDefaultTolerance) {
    const std::string s = Folder("dates");
    TKezFits* a = survey.AddFits(Add(s, "step1.fits", "2024-05-06T01:00:00"));
    survey.AddFits(Add(s, "step2.fits", "2024-05-06T02:00:00"));
    survey.AddFits(Add(s, "raw.fits", ""));
    const TKezZone* zone = a->GetZone();
    const double t2 = EncodeDate(2024, 5, 6) + 2 / 24.0;
    // The full list is step1, step2 and then the untimed raw, so 02:00 is found at index 1.
    EXPECT_EQ(zone->IndexOfDate(fkAll, t2), 1);
    // The time is shifted by a fraction of itself: half of 1e-12 still matches, five times 1e-12
    // does not. Callers may therefore pass a time that went through a little arithmetic, but not a
    // roughly equal one.
    EXPECT_EQ(zone->IndexOfDate(fkStep, t2 * (1 + 0.5e-12)), 1);
    EXPECT_EQ(zone->IndexOfDate(fkStep, t2 * (1 + 5e-12)), -1);
    // The only RAW frame has no time, so nothing in that list can match.
    EXPECT_EQ(zone->IndexOfDate(fkRaw, t2), -1);
    // An untimed frame never matches, not even its placeholder time.
    EXPECT_EQ(zone->IndexOfDate(fkAll, EncodeDate(1, 1, 1)), -1);
}

TEST_F(Survey, HandlersAreKeptOnceAndChangesTakeEffectFromTheNextFiring) {
    struct Counter {
        TKezSurveyEvents* hub;
        int calls = 0;
        int lateCalls = 0;
        void On(const TKezSurveyEventArgs&) {
            ++calls;
            // Changes the hub's handlers from inside a call made by the hub, which is the
            // situation under test.
            hub->AddHandler(MakeSurveyHandler(&Counter::Late, this), evnZonCreate);
            hub->RemoveHandler(MakeSurveyHandler(&Counter::Other, this), evnZonCreate);
        }
        void Late(const TKezSurveyEventArgs&) { ++lateCalls; }
        void Other(const TKezSurveyEventArgs&) { ++otherCalls; }
        int otherCalls = 0;
    } c{&survey.Events};
    survey.Events.AddHandler(MakeSurveyHandler(&Counter::On, &c), evnZonCreate);
    // The same method and object are registered a second time. The single call counted after the
    // first series shows that the pair is kept once.
    survey.Events.AddHandler(MakeSurveyHandler(&Counter::On, &c), evnZonCreate);
    survey.Events.AddHandler(MakeSurveyHandler(&Counter::Other, &c), evnZonCreate);
    // Opening a series is what fires the event, so each firing needs a folder not used before.
    // This one still works with the handlers registered when it began: Other is called though On
    // has just removed it, and Late is not.
    survey.AddFits(Add(Folder("h1"), "a.fits", ""));
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.lateCalls, 0);   // added while firing
    EXPECT_EQ(c.otherCalls, 1);  // removed while firing
    // Now the changes made during the first firing count: On and Late are called and Other is not.
    survey.AddFits(Add(Folder("h2"), "a.fits", ""));
    EXPECT_EQ(c.calls, 2);
    EXPECT_EQ(c.lateCalls, 1);
    EXPECT_EQ(c.otherCalls, 1);
    survey.Events.RemoveHandler(MakeSurveyHandler(&Counter::On, &c), evnZonCreate);
    survey.Events.RemoveHandler(MakeSurveyHandler(&Counter::Late, &c), evnZonCreate);
    // Each handler was taken off with a single removal, so the third series no longer reaches the
    // counter and the calls stay at 2.
    survey.AddFits(Add(Folder("h3"), "a.fits", ""));
    EXPECT_EQ(c.calls, 2);
}

TEST_F(Survey, CloseAllFiresTheFreeEventsOfEverything) {
    survey.AddFits(Add(Folder("c1"), "step1.fits", ""));
    survey.AddFits(Add(Folder("c1"), "raw1.fits", ""));
    TKezFits* b = survey.AddFits(Add(Folder("c2"), "raw1.fits", ""));
    b->SetActive(true);
    EventLog log(survey);
    survey.CloseAll();
    // Series close in the order they were opened, each one's frames before the series itself. c1
    // was never active, so it has no state event; c2 is deactivated between the freeing of its
    // frame and its own. Other events, such as changes of the base, are filtered out.
    EXPECT_EQ(log.Only({"FitFree", "ZonFree", "ZonState"}),
              (std::vector<std::string>{"FitFree step1.fits", "FitFree raw1.fits", "ZonFree c1", "FitFree raw1.fits",
                                        "ZonState c2 0", "ZonFree c2"}));
    EXPECT_EQ(survey.ZoneCount(), 0);
}

// Adds to the survey fixture a configuration file inside the series folder. It names the header
// keys to search for each quantity and holds the values to fall back on.
class Observatory : public Survey {
protected:
    void Conf(const std::string& series, const std::string& headerKeys, const std::string& basic) {
        // The subfolder has to exist before a file can be written into it.
        std::filesystem::create_directories(series + "vastrel");
        orvextest::WriteAll(series + "vastrel/user.conf", "<?xml version=\"1.0\"?>\n<root><Personal><headerKeys>" +
                                                             headerKeys + "</headerKeys><basicSettings>" + basic +
                                                             "</basicSettings></Personal></root>\n");
    }
    // The order of the names matters, as the search takes the first one that gives a readable
    // value in a frame.
    static std::string Keys(const std::string& quantity, std::initializer_list<const char*> names) {
        std::string x = "<key name=\"" + quantity + "\">";
        for (const char* n : names) x += std::string("<string>") + n + "</string>";
        return x + "</key>";
    }
};

TEST_F(Observatory, FromTheStepFramesThenTheConfigurationStoppingAtTheFirstUnknown) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> raw1, step1, step2;  // raw value fields per frame
        std::string basic;
        bool ok;
        double lat, lon, alt;
    };
    const std::string keys = Keys("Latitude", {"SITE-LAT", "LAT-OBS"}) + Keys("Longitude", {"LONG-OBS"}) +
                             Keys("Altitude", {"ALT-OBS"});
    // Stands for a quantity that was not found or not reached.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Latitude, longitude and altitude are looked up in that order, each in the STEP frames first
    // and then in the configuration. In the first case 'north' is unreadable, so the search moves
    // on to the second STEP frame and finds 55.5. In the fourth the altitude is in both the frame
    // and the configuration, yet stays NaN because the longitude before it was not found.
    const Case cases[] = {
        {"second key of the second STEP frame; a RAW frame does not count; unreadable skipped",
         {{"LAT-OBS", "11.0"}, {"LONG-OBS", "12.0"}, {"ALT-OBS", "13.0"}},
         {{"SITE-LAT", "'north'"}},
         {{"LAT-OBS", "55.5"}, {"LONG-OBS", "37.25"}, {"ALT-OBS", "150"}},
         "",
         true, 55.5, 37.25, 150},
        {"the first key wins within a frame",
         {},
         {{"SITE-LAT", "40.0"}, {"LAT-OBS", "41.0"}, {"LONG-OBS", "-70.5"}, {"ALT-OBS", "2000"}},
         {},
         "",
         true, 40, -70.5, 2000},
        {"the configuration when no frame has it",
         {},
         {{"LAT-OBS", "55.5"}},
         {},
         "<Longitude>37.5</Longitude><Altitude>120</Altitude>",
         true, 55.5, 37.5, 120},
        {"a missing longitude stops the search before the altitude",
         {},
         {{"LAT-OBS", "55.5"}, {"ALT-OBS", "150"}},
         {},
         "<Altitude>120</Altitude>",
         false, 55.5, nan, nan},
        {"nothing at all", {}, {}, {}, "", false, nan, nan, nan},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case keeps the frames and settings of earlier cases out of
        // the search.
        const std::string series = Folder("obs" + std::to_string(++n));
        Conf(series, keys, c.basic);
        int k = 0;
        for (const auto* frameKeys : {&c.raw1, &c.step1, &c.step2}) {
            SynthFrame s = SmallFrame(8, 8);
            // Site keys of the prepared frame would otherwise answer the search in the cases meant
            // to lack them.
            for (const char* drop : {"LAT-OBS", "LONG-OBS", "ALT-OBS", "SITELAT", "SITELONG"}) s.RemoveKey(drop);
            for (const auto& [key, field] : *frameKeys) s.SetRawKey(key, field);
            // The counter k gives raw1, step1 and step2 the hours 01, 02 and 03, so the time order
            // of the frames is the order of the columns in the case table.
            s.SetKey("DATE-OBS", "2024-05-06T0" + std::to_string(k + 1) + ":00:00");
            const std::string name = k == 0 ? "raw1.fits" : "step" + std::to_string(k) + ".fits";
            Write(series + name, s);
            survey.AddFits(series + name);
            ++k;
        }
        // Starting from 0 and not from NaN shows that the call sets the outputs even when it
        // fails.
        double lat = 0, lon = 0, alt = 0;
        EXPECT_EQ(survey.FindZone(series)->GetObservatory(lat, lon, alt), c.ok);
        // NaN is unequal to itself, so a plain comparison would reject a value that is rightly
        // missing.
        auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(lat, c.lat)) << lat;
        EXPECT_TRUE(same(lon, c.lon)) << lon;
        EXPECT_TRUE(same(alt, c.alt)) << alt;
    }
}

}  // namespace
