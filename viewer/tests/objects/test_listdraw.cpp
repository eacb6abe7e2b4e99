// The asteroid and variable-star lists over a frame: what each kind draws, in which colour
// and pen, with or without legends; draw flags, new objects and the search for a frame
// that shows an object.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ListFixtures.h"

using objectstest::Sqlite3;

namespace {

using liststest::EnsureGuiApp;

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kBlack = qRgb(0, 0, 0);

using liststest::Count;

class ListDraw : public liststest::SeriesTest {
protected:
    void SetUp() override {
        EnsureGuiApp();
        SeriesTest::SetUp();
    }
    // Opens the lists with the first frame in view (scale 1, the whole frame).
    void Show(TKezObjects& hub, int frame = 0) {
        Step(frame)->SetSceneRect(0, 0, liststest::kWidth, liststest::kHeight);
        Step(frame)->SetActive(true);
        ASSERT_EQ(hub.DrawFits(), Step(frame));
    }
    // What one list draws over a white frame, with the hub's black pen and white brush.
    QImage Drawn(TKezObjectList* list, double scale = 1, int frame = 0) {
        TKezFitsViewState view = Step(frame)->GetViewState();
        view.Scale = scale;
        QImage image(liststest::kWidth, liststest::kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        canvas.setPen(Qt::black);
        canvas.setBrush(Qt::white);
        list->Draw(Step(frame), canvas, view);
        canvas.end();
        return image;
    }
};

const std::vector<liststest::Object> kObjects = {
    {1, "2019 AB", 18.25, {{0, 60.5, 50.2}, {1, 64.5, 52.2}, {2, 68.5, 54.2}}},
    {2, "K19A01B", 19.5, {{1, 140.0, 90.0}, {2, 141.0, 92.0}}}};

TEST(Legends, NumberNameAndMagnitudeOrNan) {
    EXPECT_EQ(KezMagnitudeLegend(3, "2019 AB", TKezField(18.25)), "3: 2019 AB (18.25)");
    EXPECT_EQ(KezMagnitudeLegend(3, "2019 AB", TKezField()), "3: 2019 AB (Nan)");
    EXPECT_EQ(KezMagnitudeLegend(12, "O'Neil", TKezField(9.999)), "12: O'Neil (10.00)");
}

TEST_F(ListDraw, MpcSquaresRedWithTheLegendBelowPenByScale) {
    MakeSeries(3);
    WriteMpc(kObjects);
    TKezObjects hub;
    Show(hub);
    // Object 2 has no mark on the first frame: its row has no position and is not drawn.
    EXPECT_EQ(Sqlite3(hub.AsteroidMpc->DataBase->FileName(), "select FN from Mark1 where Fmx is null"), "2\n");
    // The square of half-size 17 around (60.5, 50.2): x 43 .. 77, y 33 .. 67.
    for (const auto& [scale, width] : {std::pair{1.0, 1}, std::pair{1.5, 1}, std::pair{1.6, 2}}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const QImage image = Drawn(hub.AsteroidMpc, scale);
        EXPECT_EQ(Count(image, kRed, QRect(38, 50, 11, 1)), width) << "the left edge across row 50";
        EXPECT_EQ(Count(image, kRed, QRect(60, 28, 1, 11)), width) << "the top edge down column 60";
        EXPECT_GT(Count(image, kRed, QRect(43, 33, 35, 35)), 4 * 30);
        EXPECT_EQ(Count(image, kRed), Count(image, kRed, QRect(42, 32, 37, 37))) << "only that square";
        EXPECT_EQ(Count(image, kYellow), 0);
        // The legend starts two pixels under the square's lowest corner.
        EXPECT_GT(Count(image, kBlack, QRect(43, 69, 80, 20)), 10);
        EXPECT_EQ(Count(image, kBlack), Count(image, kBlack, QRect(40, 66, 160, 50))) << "nothing else";
    }
    hub.AsteroidMpc->SetDrawLegend(false);
    const QImage plain = Drawn(hub.AsteroidMpc);
    EXPECT_EQ(Count(plain, kBlack), 0) << "squares only";
    EXPECT_GT(Count(plain, kRed), 4 * 30);
    hub.AsteroidMpc->SetDrawEnable(false);
    EXPECT_EQ(Count(Drawn(hub.AsteroidMpc), kRed), 0);
}

TEST_F(ListDraw, QvtEnsembleSwitchesSquareOutlineAndTheirLegends) {
    MakeSeries(3);
    WriteQvt(kObjects);
    TKezObjects hub;
    Show(hub);
    TKezAsteroidQvt* list = hub.AsteroidQvt;
    // The square of half-size 3 at (60.5, 50.2): x 57 .. 63, y 47 .. 53.
    const QRect square(57, 47, 7, 7);
    struct Case {
        int ensemble;
        bool squares, outlines;
    };
    std::vector<int> texts;
    for (const Case c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
        SCOPED_TRACE("DrawEnsemble " + std::to_string(c.ensemble));
        list->SetDrawEnsemble(c.ensemble);
        const QImage image = Drawn(list);
        EXPECT_EQ(Count(image, kRed), 0);
        const int inSquare = Count(image, kYellow, square);
        EXPECT_EQ(inSquare >= 24, c.squares) << inSquare;
        const int outside = Count(image, kYellow) - inSquare;
        // Two outlines (object 2 has one on every frame, no square on this one).
        EXPECT_EQ(outside > 100, c.outlines) << outside;
        texts.push_back(Count(image, kBlack));
        // The short legend of 1 sits over its square.
        if (c.ensemble == 1) {
            EXPECT_GT(Count(image, kBlack, QRect(57, 20, 20, 25)), 0);
        }
    }
    EXPECT_GT(texts[0], 0);
    EXPECT_GT(texts[1], texts[0]) << "long legends are longer";
    EXPECT_EQ(texts[2], texts[1]) << "with both, the square has no label";
    list->SetDrawLegend(false);
    EXPECT_EQ(Count(Drawn(list), kBlack), 0);
    list->SetDrawEnsemble(0);
    EXPECT_EQ(Count(Drawn(list), kYellow), 0);
}

TEST_F(ListDraw, VsxCirclesOfRadiusTenOnFramesWithAPlate) {
    MakeSeries(2, {"nodate"});
    WriteVsx({{7, "V Ori", 100.4, 50.9}});
    TKezObjects hub;
    Show(hub);
    const QImage image = Drawn(hub.StarVsx);
    // The circle within (90, 40) .. (110, 60), empty inside.
    EXPECT_GT(Count(image, kRed, QRect(88, 48, 5, 5)), 0);
    EXPECT_GT(Count(image, kRed, QRect(108, 48, 5, 5)), 0);
    EXPECT_GT(Count(image, kRed, QRect(98, 38, 5, 5)), 0);
    EXPECT_EQ(Count(image, kRed, QRect(95, 45, 11, 11)), 0);
    EXPECT_EQ(Count(image, kRed), Count(image, kRed, QRect(88, 38, 25, 25)));
    EXPECT_GT(Count(image, kBlack, QRect(90, 62, 80, 20)), 10) << "the legend under the circle";
    hub.StarVsx->SetDrawLegend(false);
    EXPECT_EQ(Count(Drawn(hub.StarVsx), kBlack), 0);
    // A hidden star is not drawn.
    hub.StarVsx->SetDrawLegend(true);
    hub.StarVsx->SetDraw({7}, false);
    EXPECT_EQ(Count(Drawn(hub.StarVsx), kRed), 0);
    EXPECT_EQ(hub.StarVsx->State, lsChanged);
}

TEST_F(ListDraw, TheViewsOriginShiftsWhatIsDrawn) {
    MakeSeries(1);
    WriteMpc({{1, "in", 17, {{0, 20, 20}}}, {2, "out", 17, {{0, 180, 130}}}});
    TKezObjects hub;
    Step(0)->SetSceneRect(0, 0, 60, 50);
    Step(0)->SetActive(true);
    TKezFitsViewState view = Step(0)->GetViewState();
    QImage image(60, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter canvas(&image);
    hub.AsteroidMpc->Draw(Step(0), canvas, view);
    canvas.end();
    EXPECT_GT(Count(image, kRed), 0);
    // The second square (x 163 .. 197) would not reach this window anyway; scroll there.
    Step(0)->SetSceneRect(140, 100, 60, 50);
    Step(0)->Redraw();
    view = Step(0)->GetViewState();
    image.fill(Qt::white);
    QPainter again(&image);
    hub.AsteroidMpc->Draw(Step(0), again, view);
    again.end();
    // (180, 130) - origin (140, 100) = (40, 30): the square's left edge at 23.
    EXPECT_GT(Count(image, kRed, QRect(22, 10, 3, 40)), 10);
}

TEST_F(ListDraw, FindFitsWithMarkSearchesOutwardAndStopsWithoutATable) {
    MakeSeries(5, {"raw"});
    WriteQvt({{1, "first", 18, {{0, 60, 50}}}, {2, "middle", 18, {{2, 60, 50}}}, {3, "none", 18, {}}});
    TKezObjects hub;
    Show(hub, 4);
    EXPECT_EQ(hub.AsteroidQvt->FindFitsWithMark(1), Step(0)) << "from the last frame back to the first";
    EXPECT_EQ(hub.AsteroidQvt->FindFitsWithMark(2), Step(2));
    EXPECT_EQ(hub.AsteroidQvt->FindFitsWithMark(3), nullptr);
    EXPECT_EQ(hub.AsteroidQvt->FindFitsWithMark(99), nullptr);
    // A STEP frame without a frame table ends the search.
    const std::string gap = viewertest::WriteFrame(dir, "step003b.fits", viewertest::At(90, 64, 48));
    survey.AddFits(gap);
    EXPECT_TRUE(hub.AsteroidQvt->FitsTable(survey.FindFits(gap)).empty());
    EXPECT_EQ(hub.AsteroidQvt->FindFitsWithMark(2), Step(2)) << "reached before the gap";
    EXPECT_EQ(hub.AsteroidQvt->FindFitsWithMark(1), nullptr) << "behind the gap";
}

TEST_F(ListDraw, DrawFlagsAndNewObjectsReachEveryFrameTable) {
    MakeSeries(3);
    WriteQvt(kObjects);
    TKezObjects hub;
    Show(hub);
    TKezAsteroidQvt* list = hub.AsteroidQvt;
    const std::string db = list->DataBase->FileName();
    list->SetDraw({2}, false);
    EXPECT_EQ(Sqlite3(db, "select distinct FN, FDraw from Marks order by FN"), "1|1\n2|0\n");
    for (const char* t : {"Mark1", "Mark2", "Mark3"})
        EXPECT_EQ(Sqlite3(db, std::string("select FN, FDraw from ") + t + " order by FN"), "1|1\n2|0\n") << t;
    list->Save();

    // A new object: the measurer's lines in the header's order.
    std::vector<std::string> lines;
    for (int frame = 0; frame < 2; ++frame) {
        double ra = 0, de = 0;
        Sky(100 + frame, 30, ra, de);
        std::string line;
        for (int i = 0; i < list->Head.FieldCount(); ++i) {
            const std::string name = list->Head.GetField(i).Name;
            std::string cell = "0";
            if (name == "N") cell = "3";
            if (name == "QVTName") cell = "A'new";
            if (name == "date") cell = "2024-05-06";
            if (name == "time") cell = frame == 0 ? "21:30:00.000" : "21:31:00.000";
            if (name == "RA") cell = FloatToStrDot(ra);
            if (name == "DE") cell = FloatToStrDot(de);
            if (name == "m_m") cell = "Nan";
            if (name == "Draw") cell = "1";
            line += (i ? "\t" : "") + cell;
        }
        lines.push_back(line + "\t");
    }
    list->AddMarks(lines);
    EXPECT_EQ(list->State, lsChanged);
    EXPECT_EQ(Sqlite3(db, "select count(*) from Marks where FN = 3"), "2\n");
    EXPECT_EQ(Sqlite3(db, "select FLegendMax, round(Fmx), round(Fmy) from Mark1 where FN = 3"), "3: A'new (Nan)|100.0|30.0\n");
    EXPECT_EQ(Sqlite3(db, "select round(Fmx) from Mark2 where FN = 3"), "101.0\n");
    EXPECT_EQ(Sqlite3(db, "select Fmx is null from Mark3 where FN = 3"), "1\n");

    // A number in use fails and adds nothing.
    struct Failure {
        std::string text;
        void On(const TKezObjectsEventArgs& a) { text = a.Failure ? a.Failure->what() : "ok"; }
    } failure;
    hub.Events.AddHandler(MakeObjectsHandler(&Failure::On, &failure), evnAsteroidQvtAdd);
    list->Save();
    list->AddMarks(lines);
    EXPECT_EQ(failure.text, "TKezAsteroidQvt.AddMarks: the object number 3 is in the list already");
    EXPECT_EQ(Sqlite3(db, "select count(*) from Marks"), "7\n");
    EXPECT_EQ(list->State, lsOpen) << "the state is left as it was";
    hub.Events.RemoveHandler(MakeObjectsHandler(&Failure::On, &failure), evnAsteroidQvtAdd);
}

}  // namespace

namespace {

// A mark or a star near 90 degrees from the frame's centre lies some 1e14 pixels off the
// frame, beyond the int range: its frame-table bounds and the far corner of its track's
// outline are held at the range's ends (both were undefined; found by fuzzing), and what
// lies on the frame draws as ever.
class FarMarks : public ListDraw {};

TEST_F(FarMarks, KeepTheirBoundsInRangeAndTheFrameDrawsAsEver) {
    MakeSeries(2);
    auto tracks = Tracks({{1, "2019 AB", 18.25, {{0, 60.5, 50.2}, {1, 64.5, 52.2}}}});
    tracks[0].Blobs[1].RA = 150.0;
    tracks[0].Blobs[1].DE = -59.99999999;
    vastrelUtils::sListTrack(dir + TKezObjects::AsteroidQvtFile, "", "", tracks, dir + "step001.fits", false, true,
                             vastrelUtils::getHeadTrack());
    WriteVsx({{7, "V Ori", 100.4, 50.9}});
    orvextest::WriteAll(dir + TKezObjects::StarVsxFile,
                        orvextest::ReadAll(dir + TKezObjects::StarVsxFile) +
                            "8\tVSX\tFar\t000-BBB-002\t150.00000000\t-59.99999999\t0\t0\tOri\tEA\t1\t10\t1\n");
    TKezObjects hub;
    Show(hub);
    ASSERT_EQ(hub.AsteroidQvt->State, lsOpen);
    ASSERT_EQ(hub.StarVsx->State, lsOpen);

    const std::string farthest = "select max(abs(Ftxmin), abs(Ftymin), abs(Ftxmax), abs(Ftymax)) between 2147483647 "
                                 "and 2147483648 from ";
    const std::string qvt = hub.AsteroidQvt->FitsTable(Step(0));
    EXPECT_EQ(Sqlite3(hub.AsteroidQvt->DataBase->FileName(), farthest + qvt + " where FN = 1"), "1\n");
    const std::string vsx = hub.StarVsx->FitsTable(Step(0));
    EXPECT_EQ(Sqlite3(hub.StarVsx->DataBase->FileName(), farthest + vsx + " where FN = 8"), "1\n");
    // Held at the end on the star's own side, its box still running from its least to its
    // greatest corner (a bound cast from beyond the range wrapped to the other end).
    {
        std::istringstream row(Sqlite3(hub.StarVsx->DataBase->FileName(),
                                       "select Fmx, Fmy, Ftxmin, Ftxmax, Ftymin, Ftymax from " + vsx + " where FN = 8"));
        double centre[2] = {0, 0};
        long long bounds[4] = {0, 0, 0, 0};
        char bar = 0;
        row >> centre[0] >> bar >> centre[1];
        for (long long& b : bounds) row >> bar >> b;
        ASSERT_TRUE(row) << "no row";
        EXPECT_GE(std::max(std::fabs(centre[0]), std::fabs(centre[1])), 2147483648.0) << "the star is not far off";
        for (int axis = 0; axis < 2; ++axis) {
            SCOPED_TRACE(axis == 0 ? "x" : "y");
            const long long low = bounds[2 * axis], high = bounds[2 * axis + 1];
            EXPECT_LE(low, high);
            if (std::fabs(centre[axis]) < 2147483648.0) continue;
            const long long end = centre[axis] > 0 ? 2147483647LL : -2147483648LL;
            EXPECT_LE(std::llabs(low - end), 4) << low;
            EXPECT_LE(std::llabs(high - end), 4) << high;
        }
    }
    EXPECT_EQ(Sqlite3(hub.StarVsx->DataBase->FileName(), "select Ftxmin, Ftymin, Ftxmax, Ftymax from " + vsx +
                                                              " where FN = 7"),
              "91|41|109|59\n");

    // The square at the mark on the frame, and its outline running off towards the other.
    const QImage track = Drawn(hub.AsteroidQvt);
    const int inSquare = Count(track, kYellow, QRect(57, 47, 7, 7));
    EXPECT_GE(inSquare, 24);
    EXPECT_GT(Count(track, kYellow) - inSquare, 50);
    // The star on the frame only.
    const QImage stars = Drawn(hub.StarVsx);
    EXPECT_GT(Count(stars, kRed), 0);
    EXPECT_EQ(Count(stars, kRed), Count(stars, kRed, QRect(88, 38, 25, 25)));
}

}  // namespace
