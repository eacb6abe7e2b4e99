// Observation plan scripts and the frame-adding task, read from hand-written files.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "ConfigTestHelpers.h"
#include "TempDir.h"
#include "vastrel/config/PlanTasks.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/io/XmlDocument.h"
#include "vastrel/time/Dates.h"

using namespace vastrelUtils;
using configtest::writeXml;

namespace {

// The first element of a parsed document text.
class Parsed {
public:
    // The library's document, so texts keep their blanks as in a loaded script.
    explicit Parsed(const std::string& xml) : doc_("") {
        // A constructor can't use ASSERT_, so a parse failure is recorded together with the text
        // and the test goes on; root() may then be null.
        doc_.Parse(xml.c_str());
        EXPECT_FALSE(doc_.Error()) << xml;
    }
    // The element belongs to doc_, so the pointer is good only while this Parsed lives. The tests
    // therefore keep it as a named local instead of calling root() on a temporary that outlives
    // nothing.
    TiXmlElement* root() { return doc_.RootElement(); }

private:
    TvastrelXmlDocument doc_;
};

// Sets the fields directly, without any date parsing, so an expected instant doesn't depend on the
// code under test.
TDateTime When(int y, int mo, int d, int h, int mi, double s) {
    TDateTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

// Built by default-initialisation over a buffer of garbage, compared with the record
// with every member set as declared: a member without its own default would differ.
template <class T>
bool DefaultsAreDefined() {
    // The buffer needs the alignment of T, because a plain byte array promises none and placement
    // new on a misaligned address is undefined.
    alignas(T) unsigned char buf[sizeof(T)];
    std::fill(std::begin(buf), std::end(buf), static_cast<unsigned char>(0xA5));
    // There are no parentheses after T on purpose: T() could zero the members first and hide a
    // missing default. As written, an int32_t without an initialiser would keep the bytes A5A5A5A5
    // and differ from T{}.
    T* p = new (buf) T;
    const bool same = *p == T{};
    // Placement new has no matching delete, so strings and vectors inside the record are released
    // by this call. The comparison has to come before it.
    p->~T();
    return same;
}

// Holds one case of both kinds of corner and point: the azalt ones move their angles to azimuth
// and altitude, the rade ones keep them. "sat B" carries az 1 and al 2 as well as angles, to show
// which pair wins, and the two dates use the T and the blank form. There is no gain or slew_time,
// which the satellite test relies on, and the broken-script test cuts this text after 200
// characters.
const char* kSatScript = R"(<plan>
  <planName>survey 1</planName>
  <fovRA>2.5</fovRA><fovDE>1.75</fovDE><overlap>0.1</overlap>
  <delta_min>-10</delta_min><delta_max>45.5</delta_max>
  <longitude>30.25</longitude><latitude>50.5</latitude><altitude>180</altitude>
  <settingPoints>calculationArea</settingPoints>
  <motionType>static</motionType>
  <frames>5</frames><exposure>3</exposure><deltaTime>60</deltaTime><maxPointToFile>100</maxPointToFile>
  <corners>
    <leftTop><frame>azalt</frame><angle1>100</angle1><angle2>30</angle2></leftTop>
    <rightBottom><frame>rade</frame><angle1>150</angle1><angle2>-5</angle2></rightBottom>
  </corners>
  <pointsList>
    <point><object>sat A</object><datetime>2024-03-05T21:30:15.5</datetime><frames>3</frames>
      <exposure>2.5</exposure><frame>rade</frame><angle1>250.5</angle1><angle2>-20.25</angle2></point>
    <point><object>sat B</object><datetime>2024-03-05 21:31:00</datetime><frame>azalt</frame>
      <az>1</az><al>2</al><angle1>180</angle1><angle2>45</angle2></point>
  </pointsList>
</plan>
)";

}  // namespace

TEST(PlanRecords, EveryMemberHasADefinedDefault) {
    EXPECT_TRUE(DefaultsAreDefined<TObsPoint>());
    EXPECT_TRUE(DefaultsAreDefined<TInputObsTask>());
    EXPECT_TRUE(DefaultsAreDefined<TInputHough>());
    EXPECT_TRUE(DefaultsAreDefined<TAddPattern>());
    EXPECT_TRUE(DefaultsAreDefined<TParamHoughGSO>());
    // The checks above show that the defaults don't depend on what was in memory, not what they
    // are; from here the values themselves are pinned for one record.
    const TObsPoint p;
    EXPECT_TRUE(p.object.empty());
    EXPECT_EQ(p.datetime, TDateTime{});
    EXPECT_EQ(p.frame, 0);
    EXPECT_EQ(p.az + p.al + p.angle1 + p.angle2 + p.exposure + p.frames, 0);
}

// ---- angle points ----

TEST(AnglePoint, HorizontalPointsTakeTheirAnglesIntoAzimuthAndAltitude) {
    // Every case reads the same numbers, az 10, al 5, angle1 20 and angle2 30, and varies just the
    // frame text. With "azalt" the angles replace az and al, giving 20 and 30, and angle1 and
    // angle2 end at 0. With other texts all four stay where they were written and the kind is 0.
    const struct {
        const char* frame;
        int32_t kind;
        double az, al, angle1, angle2;
    } cases[] = {
        {"azalt", 1, 20, 30, 0, 0},
        {"rade", 0, 10, 5, 20, 30},
        {"AZALT", 0, 10, 5, 20, 30},  // exact texts only
        {"", 0, 10, 5, 20, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        Parsed xml(std::string("<point><frame>") + c.frame +
                   "</frame><az>10</az><al>5</al><angle1>20</angle1><angle2>30</angle2></point>");
        const TObsPoint p = GetAngPoint(xml.root());
        EXPECT_EQ(p.frame, c.kind);
        EXPECT_EQ(p.az, c.az);
        EXPECT_EQ(p.al, c.al);
        EXPECT_EQ(p.angle1, c.angle1);
        EXPECT_EQ(p.angle2, c.angle2);
    }
}

TEST(AnglePoint, ADateWithABlankEqualsOneWithT) {
    // The three instants cover a fraction of a second, the last second of a year and a leap day at
    // midnight.
    const struct {
        const char* withT;
        const char* withBlank;
        TDateTime instant;
    } cases[] = {{"2024-03-05T21:30:15.5", "2024-03-05 21:30:15.5", When(2024, 3, 5, 21, 30, 15.5)},
                 {"1999-12-31T23:59:59", "1999-12-31 23:59:59", When(1999, 12, 31, 23, 59, 59)},
                 {"2024-02-29T00:00:00", "2024-02-29 00:00:00", When(2024, 2, 29, 0, 0, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withT);
        Parsed t(std::string("<point><datetime>") + c.withT + "</datetime></point>");
        Parsed blank(std::string("<point><datetime>") + c.withBlank + "</datetime></point>");
        const TDateTime got = GetAngPoint(blank.root()).datetime;
        // The two spellings must agree exactly, field by field. Against the hand-made instant a
        // small rounding is allowed, so that comparison goes through the day number with a
        // tolerance of 0.001 / 86400, about 1.16e-8 days.
        EXPECT_EQ(got, GetAngPoint(t.root()).datetime);
        // The same instant to a millisecond.
        EXPECT_NEAR(DateTimeToMJD(got), DateTimeToMJD(c.instant), 1e-3 / 86400);
    }
    // Neither form, or none at all: the zero date.
    for (const char* body : {"<datetime>yesterday</datetime>", "", "<datetime></datetime>"}) {
        SCOPED_TRACE(body);
        Parsed xml(std::string("<point>") + body + "</point>");
        EXPECT_EQ(GetAngPoint(xml.root()).datetime, TDateTime{});
    }
    // A null element is a valid argument and gives the default record, so a caller may pass on the
    // result of a search that found nothing.
    EXPECT_EQ(GetAngPoint(nullptr), TObsPoint{});
}

TEST(AnglePoint, NumbersThatAreNoNumbersReadAsZero) {
    // Numbers are read from the front of the text: "4x" gives 4, "abc" has no leading number and
    // gives 0, and "1e1" is taken as an exponent and gives 10. The object name keeps its outer
    // blanks.
    Parsed xml("<point><object> far one </object><frames>4x</frames><exposure>abc</exposure><az>1e1</az></point>");
    const TObsPoint p = GetAngPoint(xml.root());
    EXPECT_EQ(p.object, " far one ");
    EXPECT_EQ(p.frames, 4);
    EXPECT_EQ(p.exposure, 0);
    EXPECT_EQ(p.az, 10);
}

TEST(AnglePoints, AListWhoseFirstPointIsEmptyGivesNoPoints) {
    // One vector serves all the calls below. The first three must add nothing to it, which is what
    // makes the count of 2 at the end belong to the last call alone.
    std::vector<TObsPoint> points;
    // The first point decides for the whole list: the second one has az 5 and would be readable,
    // but is dropped along with the empty one.
    Parsed firstEmpty("<r><pointsList><point/><point><az>5</az></point></pointsList></r>");
    GetAngPoints(firstEmpty.root(), "pointsList", points);
    EXPECT_TRUE(points.empty());
    // A first point with text only and no elements counts as empty too.
    Parsed textOnly("<r><pointsList><point>x</point><point><az>5</az></point></pointsList></r>");
    GetAngPoints(textOnly.root(), "pointsList", points);
    EXPECT_TRUE(points.empty());
    Parsed none("<r><other/></r>");
    GetAngPoints(none.root(), "pointsList", points);
    EXPECT_TRUE(points.empty());

    // Later empty points are read as new points.
    Parsed later("<r><pointsList><point><az>5</az></point><point/></pointsList></r>");
    // The empty second point isn't skipped here; it takes its place as a default record, so
    // positions in the vector still match those in the file.
    GetAngPoints(later.root(), "pointsList", points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].az, 5);
    EXPECT_EQ(points[1], TObsPoint{});
}

TEST(AnglePoints, CornersAreReadOnlyWhenPresentAndAMissingCornerIsANewPoint) {
    TInputObsTask task;
    // 99 and 98 are markers: without a corners element both must survive the call.
    task.leftTop.az = 99;
    task.rightBottom.az = 98;
    Parsed none("<r><points/></r>");
    GetCorners(none.root(), "corners", task);
    EXPECT_EQ(task.leftTop.az, 99);
    EXPECT_EQ(task.rightBottom.az, 98);

    // Once the corners element exists, both corners are written. The left one reads 7, and the
    // absent right one is reset to the default record, so the marker 98 is gone rather than kept.
    Parsed one("<r><corners><leftTop><az>7</az></leftTop></corners></r>");
    GetCorners(one.root(), "corners", task);
    EXPECT_EQ(task.leftTop.az, 7);
    EXPECT_EQ(task.rightBottom, TObsPoint{});
}

// ---- plan scripts ----

TEST(PlanScripts, TheSatelliteScriptFillsItsFields) {
    orvextest::TempDir dir;
    const std::string path = writeXml(dir, "sat.xml", kSatScript);
    TInputObsTask task;
    // Values set before loading stay when the script has no such element, so a caller can put its
    // own defaults into the task first.
    task.gain = 12;       // not in this script
    task.slew_time = 3.5;
    ASSERT_TRUE(LoadAPTScriptSat(path, task));

    // The expected record is compared whole, so a field the loader fills by mistake fails the test
    // just like one it misses.
    TInputObsTask want;
    want.gain = 12;
    want.slew_time = 3.5;
    want.planName = "survey 1";
    want.fovRA = 2.5;
    want.fovDE = 1.75;
    want.overlap = 0.1;
    want.delta_min = -10;
    want.delta_max = 45.5;
    want.longitude = 30.25;
    want.latitude = 50.5;
    want.altitude = 180;
    // The words become numbers: "calculationArea" is 1 here, and "static" is 1 in the motion
    // below.
    want.settingPoints = 1;
    want.motionType = 1;
    want.frames = 5;
    want.exposure = 3;
    want.deltaTime = 60;
    want.maxPointToFile = 100;
    // The left corner is azalt, so its angles 100 and 30 arrive as az and al. The right one is
    // rade, so frame stays 0 and 150 and -5 remain in angle1 and angle2.
    want.leftTop.frame = 1;
    want.leftTop.az = 100;
    want.leftTop.al = 30;
    want.rightBottom.angle1 = 150;
    want.rightBottom.angle2 = -5;
    TObsPoint a;
    a.object = "sat A";
    // The parsed date is copied into the expected point, since an exact match with a hand-made one
    // could fail on rounding; the instants are checked to a millisecond further down. The size
    // test keeps this from indexing an empty vector, because the ASSERT on the size comes later.
    a.datetime = task.pointsList.empty() ? TDateTime{} : task.pointsList[0].datetime;
    a.frames = 3;
    a.exposure = 2.5;
    a.angle1 = 250.5;
    a.angle2 = -20.25;
    TObsPoint b;
    b.object = "sat B";
    b.datetime = task.pointsList.size() < 2 ? TDateTime{} : task.pointsList[1].datetime;
    // In the script this point has az 1 and al 2, but as an azalt point it takes angle1 and angle2
    // instead, so 180 and 45 are expected.
    b.frame = 1;
    b.az = 180;
    b.al = 45;
    want.pointsList = {a, b};
    EXPECT_EQ(task, want);
    // Has to stop the test on a wrong count, as the next lines index both points.
    ASSERT_EQ(task.pointsList.size(), 2u);
    EXPECT_NEAR(DateTimeToMJD(task.pointsList[0].datetime), DateTimeToMJD(When(2024, 3, 5, 21, 30, 15.5)),
                1e-3 / 86400);
    EXPECT_NEAR(DateTimeToMJD(task.pointsList[1].datetime), DateTimeToMJD(When(2024, 3, 5, 21, 31, 0)),
                1e-3 / 86400);

    // A second script appends its points.
    ASSERT_TRUE(LoadAPTScriptSat(path, task));
    // Two points from each load make 4. Plain fields are overwritten by a reload but the list
    // grows, so a caller who wants to replace a plan needs a fresh task.
    EXPECT_EQ(task.pointsList.size(), 4u);
    EXPECT_EQ(task.pointsList[2], task.pointsList[0]);
}

TEST(PlanScripts, HowPointsAreSetAndTheMotionTakeOnlyTheirExactWords) {
    orvextest::TempDir dir;
    const struct {
        const char* body;
        int32_t setting, motion;
    } cases[] = {
        {"<settingPoints>setPointsList</settingPoints><motionType>diurnal</motionType>", 0, 0},
        {"<settingPoints>calculationArea</settingPoints><motionType>static</motionType>", 1, 1},
        {"<settingPoints>SetPointsList</settingPoints><motionType>Static</motionType>", 7, 8},
        {"", 7, 8},
        // Each element is read for itself: a settingPoints text never sets the motion.
        {"<settingPoints>static</settingPoints>", 7, 8},
        {"<settingPoints>calculationArea</settingPoints>", 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The same file name is written anew for each case, so a case must be loaded before the
        // next one is written.
        const std::string path = writeXml(dir, "s.xml", std::string("<plan>") + c.body + "</plan>");
        TInputObsTask task;
        // 7 and 8 are values no known word gives, so finding them afterwards means the field
        // wasn't touched. "Static" with a capital leaves 8, while "static" gives 1 and "diurnal"
        // gives 0.
        task.settingPoints = 7;
        task.motionType = 8;
        ASSERT_TRUE(LoadAPTScriptSat(path, task));
        EXPECT_EQ(task.settingPoints, c.setting);
        EXPECT_EQ(task.motionType, c.motion);
    }
}

TEST(PlanScripts, TheGeoTlePlanFillsItsFieldsOnly) {
    orvextest::TempDir dir;
    // planName, fovRA and pointsList are in the file but belong to the satellite loader. The
    // expected record leaves them at their defaults, so reading any of them here would fail the
    // comparison.
    const std::string path = writeXml(dir, "geo.xml",
                                      "<geo><longitude>-70.5</longitude><latitude>-30.25</latitude>"
                                      "<altitude>2400</altitude><frames>10</frames><gain>2</gain>"
                                      "<slew_time>4.5</slew_time><load_time>1.25</load_time><exposure>7</exposure>"
                                      "<deltaTime>30</deltaTime><planName>not read</planName>"
                                      "<fovRA>9</fovRA><pointsList><point><az>1</az></point></pointsList></geo>");
    TInputObsTask task;
    ASSERT_TRUE(LoadAPTScriptGEOTLE(path, task));
    TInputObsTask want;
    want.longitude = -70.5;
    want.latitude = -30.25;
    want.altitude = 2400;
    want.frames = 10;
    want.gain = 2;
    want.slew_time = 4.5;
    want.load_time = 1.25;
    want.exposure = 7;
    want.deltaTime = 30;
    EXPECT_EQ(task, want);
}

TEST(PlanScripts, AMissingOrBrokenScriptReturnsFalseWithTheTaskUnchanged) {
    orvextest::TempDir dir;
    // The cut falls inside the latitude value, after a complete planName, so a loader that filled
    // the task while still parsing would already have replaced "kept".
    orvextest::WriteAll(dir.file("cut.xml"), std::string(kSatScript).substr(0, 200));
    orvextest::WriteAll(dir.file("empty.xml"), "");
    for (const std::string& path : {dir.file("missing.xml"), dir.file("cut.xml"), dir.file("empty.xml")}) {
        SCOPED_TRACE(path);
        TInputObsTask task;
        task.planName = "kept";
        task.pointsList.resize(1);
        // Both loaders run on the same task, and a single comparison with this copy covers them
        // both.
        const TInputObsTask before = task;
        EXPECT_FALSE(LoadAPTScriptSat(path, task));
        EXPECT_FALSE(LoadAPTScriptGEOTLE(path, task));
        EXPECT_EQ(task, before);
    }
}

// ---- frame adding ----

TEST(FrameAddingTask, ReadsTextsPathsAndShiftsInDocumentOrder) {
    orvextest::TempDir dir;
    // FitsList and ShiftList alternate and each occurs twice, to show that repeated lists are
    // joined in document order rather than the last one winning.
    const std::string path = writeXml(dir, "add.xml",
                                      "<AddPattern>\n"
                                      "  <AddType>median</AddType><BaseFit>/s/base.fit</BaseFit>\n"
                                      "  <SuperFit>/s/super.fit</SuperFit><ResPath>/r</ResPath><LogPath>/l</LogPath>\n"
                                      "  <FitsList><string>f1</string><string>f2</string></FitsList>\n"
                                      "  <ShiftList><dxdy>1.5;-2</dxdy><dxdy>0.25;3e-1</dxdy></ShiftList>\n"
                                      "  <FitsList><string>f3</string><string>f 4</string></FitsList>\n"
                                      "  <ShiftList><dxdy>abc;7</dxdy><dxdy>4;5;6</dxdy></ShiftList>\n"
                                      "</AddPattern>\n");
    TAddPattern pattern;
    // One entry in each list beforehand shows that loading appends: f0 and the shift 9, 8 must
    // stay in front.
    pattern.FitsList = {"f0"};
    pattern.ShiftDx = {9};
    pattern.ShiftDy = {8};
    ASSERT_TRUE(lThresADD(path, pattern));
    EXPECT_EQ(pattern.AddType, "median");
    EXPECT_EQ(pattern.BaseFit, "/s/base.fit");
    EXPECT_EQ(pattern.SuperFit, "/s/super.fit");
    EXPECT_EQ(pattern.ResPath, "/r");
    EXPECT_EQ(pattern.LogPath, "/l");
    EXPECT_EQ(pattern.FitsList, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f 4"}));
    // The shift "abc;7" is kept with 0 for the unreadable part, and "4;5;6" gives 4 and 5 with the
    // third part ignored. "3e-1" reads as 0.3 in the list below.
    EXPECT_EQ(pattern.ShiftDx, (std::vector<double>{9, 1.5, 0.25, 0, 4}));
    EXPECT_EQ(pattern.ShiftDy, (std::vector<double>{8, -2.0, 0.3, 7, 5}));
}

TEST(FrameAddingTask, ShiftsWithoutTwoNumbersAreSkippedSoTheListsStayPaired) {
    orvextest::TempDir dir;
    // Texts without a separator, without any text or with nothing after the separator are dropped
    // whole: "1", the two empty ones and "2;". An empty first part still counts as 0, so ";3"
    // gives the pair 0, 3, followed by 4, 5.
    const std::string path = writeXml(dir, "add.xml",
                                      "<a><ShiftList><dxdy>1</dxdy><dxdy></dxdy><dxdy/><dxdy>2;</dxdy>"
                                      "<dxdy>;3</dxdy><dxdy>4;5</dxdy></ShiftList>"
                                      "<FitsList><string></string><string>g</string></FitsList></a>");
    TAddPattern pattern;
    ASSERT_TRUE(lThresADD(path, pattern));
    EXPECT_EQ(pattern.ShiftDx, (std::vector<double>{0, 4}));
    EXPECT_EQ(pattern.ShiftDy, (std::vector<double>{3, 5}));
    // A path element without text keeps its place.
    EXPECT_EQ(pattern.FitsList, (std::vector<std::string>{"", "g"}));
}

TEST(FrameAddingTask, NoShiftListLeavesTheShiftsAndReturnsTrue) {
    orvextest::TempDir dir;
    const std::string path = writeXml(dir, "add.xml", "<a><AddType>sum</AddType></a>");
    TAddPattern pattern;
    // Entries present before the call must neither be cleared nor gain a partner when the file has
    // no ShiftList.
    pattern.ShiftDx = {1};
    pattern.ShiftDy = {2};
    pattern.BaseFit = "kept";
    EXPECT_TRUE(lThresADD(path, pattern));
    EXPECT_EQ(pattern.ShiftDx, std::vector<double>{1});
    EXPECT_EQ(pattern.ShiftDy, std::vector<double>{2});
    EXPECT_EQ(pattern.BaseFit, "kept");
    EXPECT_EQ(pattern.AddType, "sum");
}

TEST(FrameAddingTask, AMissingFileThrowsOneAndABrokenOneFiveWithThePath) {
    orvextest::TempDir dir;
    // The list is complete but the root is never closed. "f1" must not reach the pattern, which
    // the check after the catch confirms.
    orvextest::WriteAll(dir.file("broken.xml"), "<a><FitsList><string>f1</string></FitsList>");
    // A declaration without a root element counts as broken here and gives code 5, not an empty
    // task.
    orvextest::WriteAll(dir.file("noroot.xml"), "<?xml version=\"1.0\" ?>\n");
    const struct {
        std::string path;
        int code;
        const char* text;
    } cases[] = {{dir.file("missing.xml"), 1, "Parameter file does not exist"},
                 {dir.file("broken.xml"), 5, "Failed to read parameter"},
                 {dir.file("noroot.xml"), 5, "Failed to read parameter"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TAddPattern pattern;
        pattern.FitsList = {"kept"};
        // Caught by hand, since EXPECT_THROW would check the type but not the code, the text and
        // the path in the comment. Unlike the plan loaders, which return false, this one reports
        // failure by throwing.
        try {
            lThresADD(c.path, pattern);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), c.code);
            EXPECT_STREQ(e.what(), c.text);
            EXPECT_EQ(e.getComment(), c.path);
        }
        EXPECT_EQ(pattern.FitsList, std::vector<std::string>{"kept"});
    }
}
