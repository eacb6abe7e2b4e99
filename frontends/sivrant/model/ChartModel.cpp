/*
 * Turns one track and the chosen options into plain chart data, then answers extent, selection and
 * nearest-point queries on that data. PlotObject fills the series, labels, edges and axis formats;
 * the queries read the result and should get the same options it was built with, since the tracked
 * extents depend on them. A point index is the link back to the track: PointsInRect yields
 * indices, RemovePoints clears Kept at them, and StatisticsCaptions then leaves those points out.
 * Removal never erases a point, so a plot built earlier still matches its track by index.
 */
#include "ChartModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vastrel/time/Dates.h"

namespace {

constexpr double kMsPerDay = 86400000.0;

// The magnitude of a point for each series, in the chart's order.
double Magnitude(const TRecLabelPervichka_File& p, int series) {
    switch (series) {
        case kApparent: return p.m;
        case kInstr: return p.mInstr;
        case kEnsemble: return p.mEnsemble;
        case kInstrComp: return p.mInstrComp;
        default: return p.mInstr1000;
    }
}

const TInterBlob& RefOf(const TrackOrvex& track, size_t i) {
    static const TInterBlob kNone;
    return i < track.Refs.size() ? track.Refs[i] : kNone;
}

// The reference position of a coordinate: the Minor Planet Center's over the catalogue's;
// whether there is one is always told by the right ascension.
bool Reference(const TInterBlob& r, bool declination, double& value) {
    // Declination cannot serve as the test because zero and negative values are valid there. When
    // neither right ascension is above 0, value is left untouched, so callers initialise it.
    if (r.MpcRa > 0) {
        value = declination ? r.MpcDe : r.MpcRa;
        return true;
    }
    if (r.CatRa > 0) {
        value = declination ? r.CatDe : r.CatRa;
        return true;
    }
    return false;
}

// Digits of the integer part of |v|, one more for a minus sign.
std::string LeftFormat(int decimals) { return "%." + std::to_string(std::max(0, decimals)) + "f"; }

// The running extent stays the first argument of min and max: a NaN coordinate then compares false
// and leaves the extent unchanged. With withY false only the time range grows.
void Track(TChartPlot& c, double x, double y, bool withY) {
    c.minX = std::min(c.minX, x);
    c.maxX = std::max(c.maxX, x);
    if (!withY) return;
    c.minY = std::min(c.minY, y);
    c.maxY = std::max(c.maxY, y);
}

// The RA (or DE) chart: the points as values or residuals, and the references.
TChartPlot CoordinateChart(const TrackOrvex& track, double t0, bool declination, bool residuals, bool catalog) {
    TChartPlot c;
    c.series.resize(2);
    for (size_t i = 0; i < track.Points.size(); ++i) {
        const auto& p = track.Points[i];
        const double x = PointTime(p) - t0;
        const double value = declination ? p.DE : p.RA;
        double ref = 0;
        const bool hasRef = Reference(RefOf(track, i), declination, ref);
        // Degrees become arcseconds, so a difference of 0.001 is drawn as 3.6. A point without a
        // reference keeps its absolute value even when residuals are chosen.
        const double y = residuals && hasRef ? (value - ref) * 3600.0 : value;
        c.series[0].x.push_back(x);
        c.series[0].y.push_back(y);
        if (catalog) {
            c.series[1].x.push_back(x);
            // A point without a reference repeats its own y, which keeps both series the same
            // length and index-aligned.
            c.series[1].y.push_back(hasRef ? ref : y);
        }
        // Only the point itself is tracked; FullExtent widens the range for the reference series
        // later.
        Track(c, x, y, true);
    }
    // The rectangle starts with no size at the lower left corner of the data. For an empty track
    // these values are infinite.
    c.edges = {c.minY, c.minY, c.minX, c.minX};
    return c;
}

// Mean and rms (from index 0) as the captions show them.
struct TMeanRms {
    double mean = 0, rms = 0;
};
// The mean has to be computed first, because ArrayRms takes it as an argument.
TMeanRms MeanRms(const Tmy1ArrayDbl& values) {
    TMeanRms m;
    ArrayMean(values, 0, m.mean);
    ArrayRms(values, 0, m.mean, m.rms);
    return m;
}

std::string F(double v) { return FloatToStrWidth(v, 3, 3); }

}  // namespace

// A magnitude series number outside the range is clamped to the first or last colour instead of
// reading past the table.
TRgb KeptColour(TChartNo chart, int series) {
    static const TRgb kMag[kMagSeriesCount] = {{0, 0, 255}, {0, 128, 0}, {128, 0, 0}, {128, 128, 192}, {255, 128, 0}};
    if (chart == kMagChart) return kMag[std::clamp(series, 0, kMagSeriesCount - 1)];
    return series == 0 ? TRgb{0, 0, 255} : kReferenceColour;
}

std::string MjdToDateTimeText(double mjd) {
    // Rounding to whole milliseconds before splitting off the day lets a time just short of
    // midnight carry into the next date, so 24:00:00.000 cannot appear. MJD 51544.5 gives
    // 2000-01-01 12:00:00.000.
    const double total = std::round(mjd * kMsPerDay);
    // Floor rather than truncation keeps the remainder from 0 to below one day for negative dates
    // too.
    const double day = std::floor(total / kMsPerDay);
    auto ms = static_cast<int64_t>(total - day * kMsPerDay);
    int y = 0, mo = 0, d = 0;
    vastrelUtils::MJDToYMD(day, y, mo, d);
    std::string text = FormatPoint("%.4d-%.2d-%.2d", y, mo, d);
    if (ms == 0) return text;
    const int64_t h = ms / 3600000;
    ms -= h * 3600000;
    const int64_t mi = ms / 60000;
    ms -= mi * 60000;
    const int64_t s = ms / 1000;
    ms -= s * 1000;
    return text + FormatPoint(" %.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(h), static_cast<long long>(mi),
                              static_cast<long long>(s), static_cast<long long>(ms));
}

double PointTime(const TRecLabelPervichka_File& point) { return point.date + point.time; }

std::string StartTimeCaption(const TrackOrvex& track) {
    if (track.Points.empty()) return "plot: start time: ";
    return "plot: start time: " + MjdToDateTimeText(PointTime(track.Points.front()));
}

std::string TimeAxisLabel(double days, bool minutes) {
    // Half a day is labelled 43200.00 in seconds or 720.00 in minutes.
    return FormatPoint("%.2f", days * 24.0 * (minutes ? 60.0 : 3600.0));
}

bool HasReferences(const TrackOrvex& track) { return !track.MpcChecker.empty() || !track.Norad.empty(); }

TObjectPlot PlotObject(const TrackOrvex& track, const TPlotOptions& options) {
    TObjectPlot plot;
    plot.hasReferences = HasReferences(track);
    const double t0 = track.Points.empty() ? 0 : PointTime(track.Points.front());

    TChartPlot& mag = plot.charts[kMagChart];
    mag.series.resize(kMagSeriesCount);
    for (const auto& p : track.Points) {
        const double x = PointTime(p) - t0;
        plot.labels.push_back(TimeAxisLabel(x, options.minutes));
        // Time is tracked even when no magnitude series is shown, so the time axis still fits the
        // object.
        Track(mag, x, 0, false);
        // Hidden series are filled as well, because PointsInRect reads all of them at the same
        // index; only shown ones widen the y extent.
        for (int s = 0; s < kMagSeriesCount; ++s) {
            const double y = Magnitude(p, s);
            mag.series[s].x.push_back(x);
            mag.series[s].y.push_back(y);
            if (options.magShown[s]) Track(mag, x, y, true);
        }
    }
    // The magnitude axis runs downwards: the smallest value is at the top.
    mag.edges = {mag.minY, mag.maxY, mag.minX, mag.minX};

    plot.charts[kRaChart] = CoordinateChart(track, t0, false, options.raResiduals, options.raCatalog);
    plot.charts[kDeChart] = CoordinateChart(track, t0, true, options.deResiduals, options.deCatalog);

    // Each left axis shows the decimals its marks need over what it shows at first.
    for (const TChartNo c : {kMagChart, kRaChart, kDeChart}) {
        // This has to follow the building of all charts, since FullExtent reads their extents and
        // reference series.
        const TExtent e = FullExtent(plot, c, options);
        plot.charts[c].leftFormat = AxisMarks(e.minY, e.maxY).format;
    }
    return plot;
}

TAxisMarks AxisMarks(double low, double high) {
    TAxisMarks marks;
    const double range = high - low;
    // An empty, reversed or infinite range keeps the default marks and never reaches the
    // logarithm.
    if (!std::isfinite(range) || range <= 0) return marks;
    // A step of at least a quarter of the range leaves room for five marks at most. From 14.23 to
    // 14.53 the quarter is 0.075, the power 0.01, and the first sufficient step 0.1; the marks
    // start at 14.3 with one decimal.
    const double least = range / 4;
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        marks.step = m * power;
        // The tolerance accepts a step that equals the quarter but comes out a little low through
        // rounding. The factor 10 is always enough, so the loop ends with a usable step.
        if (marks.step >= least * (1 - 1e-9)) break;
    }
    // The small addition stops a logarithm just under a whole number from costing an extra
    // decimal. Steps of 1 and more get none.
    marks.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(marks.step) + 1e-9)));
    marks.anchor = std::ceil(low / marks.step) * marks.step;
    marks.format = LeftFormat(marks.decimals);
    return marks;
}

TExtent FullExtent(const TObjectPlot& plot, TChartNo chart, const TPlotOptions& options) {
    const TChartPlot& c = plot.charts[chart];
    TExtent e;
    double minY = c.minY, maxY = c.maxY;
    if (chart != kMagChart) {
        const bool catalog = chart == kRaChart ? options.raCatalog : options.deCatalog;
        if (catalog)
            for (const double y : c.series[1].y) {
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    }
    auto padded = [](double lo, double hi, double least, double& outLo, double& outHi) {
        // Infinite limits mean nothing was tracked; the default range of 0 to 1 then stays.
        if (!std::isfinite(lo) || !std::isfinite(hi)) return;
        // Five percent is added at each end, so 10 to 12 becomes 9.9 to 12.1. A single value has
        // no width to scale and gets the fixed margin: 14.2 becomes 13.7 to 14.7 on the y axis.
        const double pad = hi > lo ? (hi - lo) * 0.05 : least;
        outLo = lo - pad;
        outHi = hi + pad;
    };
    padded(c.minX, c.maxX, 1e-4, e.minX, e.maxX);
    padded(minY, maxY, 0.5, e.minY, e.maxY);
    return e;
}

// Only the named edge moves, and it stops at its limit rather than ignoring the mouse: with the
// bottom at 3, dragging the top to 3.4 puts it at 4.
void DragEdge(TEdges& edges, TEdge edge, double x, double y) {
    switch (edge) {
        case TEdge::Top: edges.top = y > edges.bottom + 1 ? y : edges.bottom + 1; break;
        case TEdge::Bottom: edges.bottom = y < edges.top - 1 ? y : edges.top - 1; break;
        case TEdge::Left: edges.left = x < edges.right - 1 ? x : edges.right - 1; break;
        case TEdge::Right: edges.right = x > edges.left + 1 ? x : edges.left + 1; break;
    }
}

std::vector<size_t> PointsInRect(const TObjectPlot& plot, TChartNo chart, const TPlotOptions& options) {
    const TChartPlot& c = plot.charts[chart];
    // Edges are sorted first because top may hold the smaller value, as it does at the start on
    // the magnitude chart.
    const double l = std::min(c.edges.left, c.edges.right), r = std::max(c.edges.left, c.edges.right);
    const double b = std::min(c.edges.bottom, c.edges.top), t = std::max(c.edges.bottom, c.edges.top);
    std::vector<size_t> inside;
    const size_t n = c.series.empty() ? 0 : c.series[0].size();
    for (size_t j = 0; j < n; ++j) {
        bool in = false;
        if (chart == kMagChart) {
            // The loop stops at the first series that matches, so a point is listed once however
            // many of its magnitudes lie inside.
            for (int s = 0; s < kMagSeriesCount && !in; ++s) {
                const double x = c.series[s].x[j], y = c.series[s].y[j];
                in = options.magShown[s] && x > l && x < r && y > b && y < t;
            }
        } else {
            const double x = c.series[0].x[j], y = c.series[0].y[j];
            in = x >= l && x <= r && y >= b && y <= t;
        }
        if (in) inside.push_back(j);
    }
    return inside;
}

int32_t RemovedCount(const TrackOrvex& track) {
    return static_cast<int32_t>(
        std::count_if(track.Points.begin(), track.Points.end(), [](const auto& p) { return p.Kept == 0; }));
}

// Indices beyond the track are skipped, and repeating one changes nothing. The result counts all
// removed points, not just those newly marked.
int32_t RemovePoints(TrackOrvex& track, const std::vector<size_t>& indices) {
    for (const size_t i : indices)
        if (i < track.Points.size()) track.Points[i].Kept = 0;
    return RemovedCount(track);
}

void KeepAllPoints(TrackOrvex& track) {
    for (auto& p : track.Points) p.Kept = 1;
}

int32_t FindNearestSeriesPoint(const TObjectPlot& plot, TChartNo chart, const TPlotOptions& options,
                               const TToPixel& toPixel, double px, double py) {
    const TChartPlot& c = plot.charts[chart];
    // Hidden magnitude series are not searched: a point nobody sees must not answer a click.
    std::vector<int> searched;
    if (chart == kMagChart) {
        // The loop ends before kInstr1000, so that series does not answer a click even while
        // shown.
        for (int s = kApparent; s <= kInstrComp; ++s)
            if (options.magShown[s]) searched.push_back(s);
    } else {
        searched = {0, 1};
    }
    double best = 2147483647.0;
    int32_t found = -1;
    for (const int s : searched) {
        // A plot that was never filled has no series at all.
        if (static_cast<size_t>(s) >= c.series.size()) continue;
        const TPointSeries& series = c.series[s];
        for (size_t i = 0; i < series.size(); ++i) {
            double x = 0, y = 0;
            if (!toPixel(series.x[i], series.y[i], x, y)) continue;
            // Distance is measured in pixels, since the two axes have different units and scales.
            const double d = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
            // The strict comparison gives a tie to the series and point searched first.
            if (d < best) {
                best = d;
                found = static_cast<int32_t>(i);
            }
        }
    }
    return found;
}

std::string NearestPointCaption(const TrackOrvex& track, int32_t index) {
    std::string caption = StartTimeCaption(track);
    // The -1 of a search that found nothing ends here, leaving the start time alone. The index
    // shown below counts from 1.
    if (index < 0 || static_cast<size_t>(index) >= track.Points.size()) return caption;
    const auto& p = track.Points[index];
    return caption + "; index=" + std::to_string(index + 1) + "; time=" + MjdToDateTimeText(PointTime(p)) +
           "; ra=" + RaToHmsStr(p.RA) + "; de=" + DeToDmsStr(p.DE) + "; m_app=" + FloatToStrWidth(p.m, 2, 2);
}

TStatCaptions StatisticsCaptions(const TrackOrvex& track, bool raResiduals, bool deResiduals) {
    Tmy1ArrayDbl ra, de, raRes, deRes, m, mEns, mInstr, mComp;
    for (size_t i = 0; i < track.Points.size(); ++i) {
        const auto& p = track.Points[i];
        if (p.Kept == 0) continue;
        ra.push_back(p.RA);
        de.push_back(p.DE);
        const TInterBlob& r = RefOf(track, i);
        double refRa = 0, refDe = 0;
        const bool hasRef = Reference(r, false, refRa);
        // The result can be ignored: right ascension decides for both coordinates, so hasRef holds
        // for declination too.
        Reference(r, true, refDe);
        // Residuals stay in degrees here and are scaled in the caption. A point without a
        // reference enters as 0 and still counts in the mean and rms.
        raRes.push_back(hasRef ? p.RA - refRa : 0);
        deRes.push_back(hasRef ? p.DE - refDe : 0);
        m.push_back(p.m);
        mEns.push_back(p.mEnsemble);
        mInstr.push_back(p.mInstr);
        mComp.push_back(p.mInstrComp);
    }
    // The residuals flag changes only the unit after the name; absolute and residual figures are
    // both printed either way.
    auto coordinate = [](const std::string& name, bool residuals, const Tmy1ArrayDbl& abs, const Tmy1ArrayDbl& res) {
        const TMeanRms a = MeanRms(abs), r = MeanRms(res);
        return name + (residuals ? "[arcsec]" : "[deg]") + "   abs: mean[deg]=" + F(a.mean) +
               ", rms[arcsec]=" + F(a.rms * 3600) + ";   res: mean[arcsec]=" + F(r.mean * 3600) +
               ", rms[arcsec]=" + F(r.rms * 3600) + ".";
    };
    TStatCaptions c;
    c.ra = coordinate("RA", raResiduals, ra, raRes);
    c.de = coordinate("DE", deResiduals, de, deRes);
    const TMeanRms a = MeanRms(m), e = MeanRms(mEns), i = MeanRms(mInstr), k = MeanRms(mComp);
    c.mag = "MAG   Apparent: mean=" + F(a.mean) + ", rms=" + F(a.rms) + ";   Ensemble: mean=" + F(e.mean) +
            ", rms=" + F(e.rms) + ";   Instrum: mean=" + F(i.mean) + ", rms=" + F(i.rms) +
            ";   InstrComp: mean=" + F(k.mean) + ", rms=" + F(k.rms) + ".";
    return c;
}
