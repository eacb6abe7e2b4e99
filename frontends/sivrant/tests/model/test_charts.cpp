// What the charts show for an object, without the charts: series, residuals, labels,
// axis formats, the selection rectangle, the nearest point and the statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ChartModel.h"

namespace {

constexpr int kDay = 59287;  // 2021-03-14

struct P {
    double seconds;  // after 20:00
    double ra, de, m;
    TInterBlob ref{};
};

// Points and Refs grow together, so Refs[i] belongs to Points[i]. The other magnitudes are m with
// different offsets, so that a mixed-up series shows as a wrong number: m = 12 gives 7, 13, 14 and
// 9.
TrackOrvex MakeTrack(const std::vector<P>& points, const std::string& norad = "", const std::string& checker = "") {
    TrackOrvex t;
    t.Norad = norad;
    t.MpcChecker = checker;
    for (const auto& p : points) {
        TRecLabelPervichka_File r;
        r.date = kDay;
        r.time = (72000 + p.seconds) / 86400.0;
        r.RA = p.ra;
        r.DE = p.de;
        r.m = p.m;
        r.mInstr = p.m - 5;
        r.mEnsemble = p.m + 1;
        r.mInstrComp = p.m + 2;
        r.mInstr1000 = p.m - 3;
        t.Points.push_back(r);
        t.Refs.push_back(p.ref);
    }
    return t;
}

// Fills the first pair of coordinates and leaves the second, the one Mpc fills, at 0. The tests
// below rely on a pair of zeros counting as no reference.
TInterBlob Cat(double ra, double de) { return {0, ra, de, 0, 0}; }

// Times are days since the first point: sums of a day number and a fraction, so equal
// only to about 1e-11.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    // A failed ASSERT leaves just this helper, which keeps the loop from reading past the shorter
    // vector; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "index " << i;
}
TInterBlob Mpc(double ra, double de) { return {0, 0, 0, ra, de}; }

TEST(ChartTexts, DatesLabelsAndCaptions) {
    EXPECT_EQ(MjdToDateTimeText(kDay), "2021-03-14") << "no time at 0 h";
    EXPECT_EQ(MjdToDateTimeText(kDay + 0.5), "2021-03-14 12:00:00.000");
    EXPECT_EQ(MjdToDateTimeText(kDay + (72000 + 864.25) / 86400.0), "2021-03-14 20:14:24.250");
    // The value is about 0.9 microseconds short of midnight. Rounding to milliseconds has to carry
    // into the date, and the result then follows the rule for 0 h: no time part.
    EXPECT_EQ(MjdToDateTimeText(kDay + 0.99999999999), "2021-03-15") << "a time that rounds to midnight";

    EXPECT_EQ(TimeAxisLabel(0.01, false), "864.00");
    EXPECT_EQ(TimeAxisLabel(0.01, true), "14.40");
    EXPECT_EQ(TimeAxisLabel(0, false), "0.00");

    const TrackOrvex t = MakeTrack({{0, 150.0, 30.0, 12.0}, {864, 150.02, 30.02, 12.1}});
    EXPECT_EQ(StartTimeCaption(t), "plot: start time: 2021-03-14 20:00:00.000");
    // The index passed in counts from 0, the caption's from 1. RA is written in hours: 150.02 / 15
    // = 10.00133 h, which is 10 h 00 min 04.80 s.
    EXPECT_EQ(NearestPointCaption(t, 1), "plot: start time: 2021-03-14 20:00:00.000; index=2; "
                                         "time=2021-03-14 20:14:24.000; ra=10 00 04.80; de=+30 01 12.0; m_app=12.10");
    EXPECT_EQ(NearestPointCaption(t, 5), "plot: start time: 2021-03-14 20:00:00.000");

    const TPlotOptions minutes{.minutes = true};
    EXPECT_EQ(PlotObject(t, {}).labels, (std::vector<std::string>{"0.00", "864.00"}));
    EXPECT_EQ(PlotObject(t, minutes).labels, (std::vector<std::string>{"0.00", "14.40"}));
}

TEST(ChartSeries, EveryPointAtItsIndexAndTheRectangleAtTheStart) {
    // The points are not in time order: the first is at 864 s, so the second, at 0 s, lands at x =
    // -0.01 and the third at 0.01.
    TrackOrvex t = MakeTrack({{864, 150.5, 30.5, 12.0}, {0, 150.0, 30.0, 13.0}, {1728, 150.2, 29.0, 11.0}});
    // A removed point keeps its place in Points and in the series, so that an index found on a
    // chart can be handed to RemovePoints unchanged.
    t.Points[1].Kept = 0;
    TPlotOptions o;
    o.magShown = {true, false, true, false, false};
    const TObjectPlot plot = PlotObject(t, o);
    const TChartPlot& mag = plot.charts[kMagChart];
    ASSERT_EQ(mag.series.size(), 5u);
    // x counts from the first point of the list, whatever its time.
    ExpectNear(mag.series[kApparent].x, {0, -0.01, 0.01});
    EXPECT_EQ(mag.series[kApparent].y, (std::vector<double>{12, 13, 11})) << "the removed point stays at its index";
    EXPECT_EQ(mag.series[kInstr].y, (std::vector<double>{7, 8, 6}));
    EXPECT_EQ(mag.series[kEnsemble].y, (std::vector<double>{13, 14, 12}));
    EXPECT_EQ(mag.series[kInstrComp].y, (std::vector<double>{14, 15, 13}));
    EXPECT_EQ(mag.series[kInstr1000].y, (std::vector<double>{9, 10, 8}));
    // y limits over the shown series only; the rectangle is empty at the smallest x.
    EXPECT_EQ(mag.minY, 11);
    // The limits 11 and 14 join the apparent range 11 .. 13 with the ensemble range 12 .. 14.
    // Counting the hidden series too would give 6 and 15.
    EXPECT_EQ(mag.maxY, 14);
    EXPECT_EQ(mag.edges.top, 11);
    EXPECT_EQ(mag.edges.bottom, 14);
    EXPECT_NEAR(mag.edges.left, -0.01, 1e-9);
    EXPECT_EQ(mag.edges.right, mag.edges.left);
    const TChartPlot& de = plot.charts[kDeChart];
    EXPECT_EQ(de.series[0].y, (std::vector<double>{30.5, 30.0, 29.0}));
    EXPECT_TRUE(de.series[1].x.empty()) << "references only with \"catalog\"";
    EXPECT_EQ(de.edges.top, 29.0);
    EXPECT_EQ(de.edges.bottom, 29.0);
    EXPECT_EQ(de.edges.left, mag.edges.left);
    EXPECT_EQ(de.edges.right, mag.edges.left);
    EXPECT_FALSE(plot.hasReferences);
    // A checker name or a NORAD number is enough for hasReferences; the references of these two
    // tracks are all zero.
    EXPECT_TRUE(PlotObject(MakeTrack({{0, 1, 1, 1}}, "", "K20X"), {}).hasReferences);
    EXPECT_TRUE(PlotObject(MakeTrack({{0, 1, 1, 1}}, "25544"), {}).hasReferences);
}

TEST(ChartSeries, ResidualsAndReferences) {
    const TrackOrvex t = MakeTrack({
        {0, 150.0, 30.0, 12, Cat(149.999, 30.002)},
        {60, 150.1, 30.1, 12, Mpc(150.0995, 30.1)},
        {120, 150.2, 30.2, 12, {0, 150.2002, 30.2003, 150.2001, 30.1999}},
        {180, 150.3, 30.3, 12, {0, 0, 30.29, 0, 0}},  // a DE reference alone counts for nothing
        {240, 150.4, 30.4, 12},
    });
    struct Case {
        const char* what;
        TPlotOptions options;
        std::vector<double> ra, raRef, de, deRef;
    };
    TPlotOptions res;
    res.raResiduals = res.deResiduals = true;
    TPlotOptions catalog;
    catalog.raCatalog = catalog.deCatalog = true;
    // The first point's residuals are (150.0 - 149.999) * 3600 = 3.6 arcsec in RA and -7.2 in DE;
    // RA is not scaled by the cosine of DE. The third point has both pairs and is measured against
    // the second pair. The last two have no usable reference and keep their absolute degrees.
    const std::vector<Case> cases = {
        {"absolute", {}, {150.0, 150.1, 150.2, 150.3, 150.4}, {}, {30.0, 30.1, 30.2, 30.3, 30.4}, {}},
        {"residuals in arcseconds, the MPC's first",
         res,
         {(150.0 - 149.999) * 3600, (150.1 - 150.0995) * 3600, (150.2 - 150.2001) * 3600, 150.3, 150.4},
         {},
         {(30.0 - 30.002) * 3600, (30.1 - 30.1) * 3600, (30.2 - 30.1999) * 3600, 30.3, 30.4},
         {}},
        {"catalog",
         catalog,
         {150.0, 150.1, 150.2, 150.3, 150.4},
         {149.999, 150.0995, 150.2001, 150.3, 150.4},
         {30.0, 30.1, 30.2, 30.3, 30.4},
         {30.002, 30.1, 30.1999, 30.3, 30.4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TObjectPlot plot = PlotObject(t, c.options);
        // This comparison has no tolerance. It holds because the expected residuals are written as
        // a subtraction and a multiplication in doubles, not as rounded decimals.
        EXPECT_EQ(plot.charts[kRaChart].series[0].y, c.ra);
        EXPECT_EQ(plot.charts[kRaChart].series[1].y, c.raRef);
        EXPECT_EQ(plot.charts[kDeChart].series[0].y, c.de);
        // With "catalog" the reference series has one entry per point: a point without a reference
        // repeats its own position, which keeps the indexes of both series aligned.
        EXPECT_EQ(plot.charts[kDeChart].series[1].y, c.deRef);
    }
}

TEST(ChartSeries, LeftAxisMarksShowTheDecimalsTheirStepsNeed) {
    struct Case {
        double low, high;
        double step;
        const char* format;
    };
    // Every step here is 1, 2 or 5 times a power of ten. For 11.978 .. 12.422 a step of 0.1 would
    // need 4.4 intervals, more than the four allowed, so 0.2 is taken and one decimal is enough.
    const Case cases[] = {
        {16.0230, 16.0241, 0.0005, "%.4f"},  // the demo's magnitudes, a thousandth apart
        {16.0, 17.0, 0.5, "%.1f"},           {11.978, 12.422, 0.2, "%.1f"},
        {149.998, 150.042, 0.02, "%.2f"},    {-5.525, -4.975, 0.2, "%.1f"},
        {0, 4000, 1000, "%.0f"},             {10, 10.4, 0.1, "%.1f"},
        {-0.5, 0.5, 0.5, "%.1f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
        const TAxisMarks m = AxisMarks(c.low, c.high);
        EXPECT_DOUBLE_EQ(m.step, c.step);
        EXPECT_EQ(m.format, c.format);
        // At most five marks, the first a whole multiple of the step inside the range.
        EXPECT_LE((c.high - c.low) / m.step, 4.0 + 1e-9);
        EXPECT_GE(m.anchor, c.low - 1e-12);
        EXPECT_LT(m.anchor, c.low + m.step);
        // std::remainder gives the signed distance to the nearest multiple, so an anchor a
        // rounding error below a multiple passes too; fmod would return nearly a full step for it.
        EXPECT_NEAR(std::remainder(m.anchor, m.step), 0, 1e-9 * m.step);
    }
    // Over what a chart shows first.
    const TrackOrvex t = MakeTrack({{0, 150.0, -5.5, 12.0}, {60, 150.04, -5.0, 12.4}});
    const TObjectPlot plot = PlotObject(t, {});
    EXPECT_EQ(plot.charts[kMagChart].leftFormat, "%.1f");
    EXPECT_EQ(plot.charts[kRaChart].leftFormat, "%.2f");
    EXPECT_EQ(plot.charts[kDeChart].leftFormat, "%.1f");

    // With every magnitude series hidden the limits stay open and the formats unchanged.
    TPlotOptions none;
    none.magShown = {false, false, false, false, false};
    const TObjectPlot hidden = PlotObject(t, none);
    EXPECT_TRUE(std::isinf(hidden.charts[kMagChart].minY));
    EXPECT_TRUE(std::isinf(hidden.charts[kMagChart].maxY));
    EXPECT_EQ(hidden.charts[kRaChart].leftFormat, "%.2f");
    EXPECT_EQ(hidden.charts[kDeChart].leftFormat, "%.1f");
    // Where the y limits are still infinite, FullExtent falls back to 0 .. 1. The x range still
    // comes from the points and reaches past them on both sides.
    const TExtent e = FullExtent(hidden, kMagChart, none);
    EXPECT_EQ(e.minY, 0);
    EXPECT_EQ(e.maxY, 1);
    EXPECT_LT(e.minX, 0);
    EXPECT_GT(e.maxX, 60 / 86400.0);
}

TEST(Rectangle, EdgesStopOneUnitFromTheirOpposites) {
    struct Case {
        const char* what;
        TEdge edge;
        double x, y;
        TEdges expected;
    };
    const TEdges start{5, 2, 10, 20};  // top, bottom, left, right
    // For top the limit is bottom + 1 = 3: y = 4 is accepted, y = 1 is held at 3. For left it is
    // right - 1 = 19, so x = 30 ends at 19. Each case passes 0 for the coordinate its edge does
    // not use.
    const std::vector<Case> cases = {
        {"top above bottom + 1", TEdge::Top, 0, 4, {4, 2, 10, 20}},
        {"top below bottom + 1 stops there", TEdge::Top, 0, 1, {3, 2, 10, 20}},
        {"top at bottom + 1 stops there", TEdge::Top, 0, 3, {3, 2, 10, 20}},
        {"bottom below top - 1", TEdge::Bottom, 0, 3.5, {5, 3.5, 10, 20}},
        {"bottom above top - 1 stops there", TEdge::Bottom, 0, 9, {5, 4, 10, 20}},
        {"left below right - 1", TEdge::Left, 15, 0, {5, 2, 15, 20}},
        {"left beyond right - 1 stops there", TEdge::Left, 30, 0, {5, 2, 19, 20}},
        {"right above left + 1", TEdge::Right, 11.5, 0, {5, 2, 10, 11.5}},
        {"right before left + 1 stops there", TEdge::Right, 3, 0, {5, 2, 10, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEdges e = start;
        DragEdge(e, c.edge, c.x, c.y);
        EXPECT_EQ(e, c.expected);
    }
}

TEST(Rectangle, PointsItTakes) {
    const TrackOrvex t = MakeTrack({{0, 1.0, 1.0, 10.0}, {864, 2.0, 2.0, 11.0}, {1728, 3.0, 3.0, 12.0}});
    TPlotOptions o;
    TObjectPlot plot = PlotObject(t, o);
    // Plot is captured by reference and the chart's edges are overwritten at each call, so no
    // rectangle carries over to the next check on that chart.
    auto inside = [&](TChartNo chart, TEdges e, const TPlotOptions& options) {
        plot.charts[chart].edges = e;
        return PointsInRect(plot, chart, options);
    };
    using V = std::vector<size_t>;
    // Magnitudes: strictly inside, in a shown series; the edges may be given either way round.
    EXPECT_EQ(inside(kMagChart, {11.5, 9.5, -0.001, 0.011}, o), (V{0, 1}));
    EXPECT_EQ(inside(kMagChart, {9.5, 11.5, 0.011, -0.001}, o), (V{0, 1}));
    EXPECT_EQ(inside(kMagChart, {11.0, 9.5, -0.001, 0.011}, o), (V{0})) << "a point on the border is outside";
    EXPECT_EQ(inside(kMagChart, {7.5, 4.5, -0.001, 0.05}, o), V{}) << "the instrumental series is hidden";
    TPlotOptions instr = o;
    instr.magShown[kInstr] = true;
    EXPECT_EQ(inside(kMagChart, {7.5, 4.5, -0.001, 0.05}, instr), (V{0, 1, 2}));
    // Right ascension: the border counts.
    EXPECT_EQ(inside(kRaChart, {3.0, 2.0, 0.009, 0.03}, o), (V{1, 2}));
    EXPECT_EQ(inside(kRaChart, {2.5, 2.0, 0.0, 0.005}, o), V{});

    TrackOrvex copy = t;
    // Indexes 1 and 2 each remove a point, the repeated 2 finds it already removed and 9 is past
    // the three points. The return value counts the changes, not the indexes passed.
    EXPECT_EQ(RemovePoints(copy, {1, 2, 2, 9}), 2) << "an index taken twice or beyond the points changes nothing";
    EXPECT_EQ(RemovedCount(copy), 2);
    KeepAllPoints(copy);
    EXPECT_EQ(RemovedCount(copy), 0);
}

TEST(NearestPoint, ShownSeriesFirstFoundWinsTies) {
    const TrackOrvex t = MakeTrack({{0, 1.0, 1.0, 10.0, Cat(5.0, 5.0)}, {864, 2.0, 2.0, 11.0}, {1728, 3.0, 3.0, 12.0}});
    // One pixel per 0.001 day across, one per 0.01 unit down, whole pixels.
    const TToPixel toPixel = [](double x, double y, double& px, double& py) {
        // Rounding absorbs the tiny noise in the day fractions; without it the two distances in
        // the tie below could differ and decide the winner.
        px = std::round(x * 1000);
        py = std::round(y * 100);
        return true;
    };
    TPlotOptions o;
    TObjectPlot plot = PlotObject(t, o);
    EXPECT_EQ(FindNearestSeriesPoint(plot, kMagChart, o, toPixel, 10, 1100), 1);
    // The points are at pixels (0, 1000), (10, 1100) and (20, 1200). From (5, 1050) the first two
    // are equally far: 25 + 2500 = 2525 squared pixels.
    EXPECT_EQ(FindNearestSeriesPoint(plot, kMagChart, o, toPixel, 5, 1050), 0) << "a tie: the first point wins";
    // The instrumental series (y - 5) is searched only while shown.
    EXPECT_EQ(FindNearestSeriesPoint(plot, kMagChart, o, toPixel, 10, 600), 0);
    TPlotOptions instr = o;
    instr.magShown[kInstr] = true;
    EXPECT_EQ(FindNearestSeriesPoint(plot, kMagChart, instr, toPixel, 10, 600), 1);
    // The reference series answers while "catalog" shows it.
    TPlotOptions catalog;
    catalog.raCatalog = true;
    const TObjectPlot withRefs = PlotObject(t, catalog);
    // RA runs 1, 2, 3, so the y pixels end at 300 and the third point is nearest to 480. In the
    // next check the first point's reference, 5.0, sits at 500 and wins.
    EXPECT_EQ(FindNearestSeriesPoint(plot, kRaChart, o, toPixel, 0, 480), 2);
    EXPECT_EQ(FindNearestSeriesPoint(withRefs, kRaChart, catalog, toPixel, 0, 480), 0);
    // Nothing plotted: nothing found.
    EXPECT_EQ(FindNearestSeriesPoint(TObjectPlot(), kRaChart, o, toPixel, 0, 0), -1);
    TPlotOptions none;
    // The one visible series is left out of the search, so the answer is -1 as for an empty plot;
    // a caller has to test for it before using the result as an index.
    none.magShown = {false, false, false, false, true};
    EXPECT_EQ(FindNearestSeriesPoint(plot, kMagChart, none, toPixel, 0, 0), -1) << "the 1000 km series is not searched";
}

TEST(Statistics, CaptionsOverTheKeptPoints) {
    TrackOrvex t = MakeTrack({{0, 150.0, 30.0, 10.0, Cat(149.9995, 30.001)},
                              {60, 151.0, 31.0, 20.0, Cat(150.9995, 31.001)},
                              {120, 200.0, 40.0, 99.0}});
    t.Points[2].Kept = 0;
    // Apparent 10 and 20 give the mean 15 and the rms sqrt((25 + 25) / 2) = 5: the divisor is the
    // number of kept points, not one less.
    const TStatCaptions abs = StatisticsCaptions(t, false, false);
    EXPECT_EQ(abs.mag, "MAG   Apparent: mean=15.000, rms=5.000;   Ensemble: mean=16.000, rms=5.000;   "
                       "Instrum: mean=10.000, rms=5.000;   InstrComp: mean=17.000, rms=5.000.");
    // RA 150 and 151 lie 0.5 degree from their mean, which is 1800 arcsec. Both residuals are
    // 0.0005 degree, so their mean is 1.8 arcsec and their rms 0.
    EXPECT_EQ(abs.ra, "RA[deg]   abs: mean[deg]=150.500, rms[arcsec]=1800.000;   "
                      "res: mean[arcsec]=1.800, rms[arcsec]=0.000.");
    EXPECT_EQ(abs.de, "DE[deg]   abs: mean[deg]=30.500, rms[arcsec]=1800.000;   "
                      "res: mean[arcsec]=-3.600, rms[arcsec]=0.000.");
    const TStatCaptions res = StatisticsCaptions(t, true, true);
    EXPECT_EQ(res.ra.rfind("RA[arcsec]   abs:", 0), 0u) << res.ra;
    EXPECT_EQ(res.de.rfind("DE[arcsec]   abs:", 0), 0u) << res.de;

    // No kept point: every figure 0.
    for (auto& p : t.Points) p.Kept = 0;
    EXPECT_EQ(StatisticsCaptions(t, false, false).mag,
              "MAG   Apparent: mean=0.000, rms=0.000;   Ensemble: mean=0.000, rms=0.000;   "
              "Instrum: mean=0.000, rms=0.000;   InstrComp: mean=0.000, rms=0.000.");
}

}  // namespace
