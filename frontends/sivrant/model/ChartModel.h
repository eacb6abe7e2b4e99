#pragma once
// What the three charts of the plot window show for one object, without the charts:
// the point series (magnitudes, right ascension, declination, each as absolute values or
// residuals against the reference positions), the time-axis labels, the selection
// rectangle with its edge limits, the points a rectangle takes, the nearest point to a
// click, and the statistics in the box captions.
//
// Every point of the object sits at its own index in every point series, kept or not, so
// a series index is also the index into the track's points.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frontends/types/TypesUnit.h"

enum TChartNo : int { kMagChart = 0, kRaChart = 1, kDeChart = 2 };
inline constexpr int kChartCount = 3;

// The magnitude series in the chart's order.
enum TMagSeries : int { kApparent = 0, kInstr = 1, kEnsemble = 2, kInstrComp = 3, kInstr1000 = 4 };
inline constexpr int kMagSeriesCount = 5;

// The choices of the window that decide what is plotted.
struct TPlotOptions {
    std::array<bool, kMagSeriesCount> magShown{true, false, false, false, false};
    bool raResiduals = false;  // "res" of RA, else "abs"
    bool raCatalog = false;
    bool deResiduals = false;
    bool deCatalog = false;
    bool minutes = false;  // time axis in minutes, else seconds
};

struct TRgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const TRgb&) const = default;
};
inline constexpr TRgb kRemovedColour{255, 0, 0};
inline constexpr TRgb kReferenceColour{0, 255, 0};
inline constexpr TRgb kSelectionFill{255, 240, 240};
// The colour of a kept point: the five magnitude series, then the RA and DE points.
TRgb KeptColour(TChartNo chart, int series);

// One point series: x and y of every point of the object, by point index. A reference
// series holds points only while "catalog" is set.
struct TPointSeries {
    std::vector<double> x, y;
    size_t size() const { return x.size(); }
};

// The edges of a chart's selection rectangle, in axis units (days; magnitudes, degrees
// or arcseconds).
struct TEdges {
    double top = 0, bottom = 0, left = 0, right = 0;
    bool operator==(const TEdges&) const = default;
};
enum class TEdge { Top, Bottom, Left, Right };

inline constexpr double kUnplotted = std::numeric_limits<double>::infinity();

struct TChartPlot {
    // Chart1: the five magnitude series; Chart2 and Chart3: the points and the reference.
    std::vector<TPointSeries> series;
    // Extent of what was tracked: every point's x; y of the shown magnitudes (Chart1) or
    // of the first series. Infinite while nothing was tracked.
    double minX = kUnplotted, maxX = -kUnplotted, minY = kUnplotted, maxY = -kUnplotted;
    TEdges edges;
    // printf format of the left axis marks over the chart's full extent.
    std::string leftFormat = "%.6f";
};

// The marks of a value axis over a range: a step of 1, 2 or 5 times a power of ten that
// gives at most five marks, the marks on whole multiples of it, and as many decimals as
// the step has (a range of 0.001 is marked every 0.0002 with four decimals).
struct TAxisMarks {
    double step = 1;
    double anchor = 0;  // a mark: a whole multiple of the step
    int decimals = 0;
    std::string format = "%.0f";
};
TAxisMarks AxisMarks(double low, double high);

struct TObjectPlot {
    std::array<TChartPlot, kChartCount> charts;
    std::vector<std::string> labels;  // the time-axis label of each point
    bool hasReferences = false;       // an MPC checker or NORAD text: "res" and "catalog" may be used
};

// "YYYY-MM-DD hh:mm:ss.zzz" of a modified Julian date; the time left out at exactly 0 h.
std::string MjdToDateTimeText(double mjd);
// Time of a point: the MJD of its date plus its day fraction.
double PointTime(const TRecLabelPervichka_File& point);
// "plot: start time: " and the time of the object's first point.
std::string StartTimeCaption(const TrackOrvex& track);

// The label of a time-axis mark: days since the first point in seconds (or minutes), two
// decimals.
std::string TimeAxisLabel(double days, bool minutes);

// The references the RA and DE charts can use: an MPC checker or a NORAD text.
bool HasReferences(const TrackOrvex& track);

// Everything the charts show for the object. Options that need references are taken as
// given; the window clears them first for an object without any.
TObjectPlot PlotObject(const TrackOrvex& track, const TPlotOptions& options);

// The extent a zoom reset returns to: x over all points, y over what is shown.
struct TExtent {
    double minX = 0, maxX = 1, minY = 0, maxY = 1;
};
TExtent FullExtent(const TObjectPlot& plot, TChartNo chart, const TPlotOptions& options);

// Moves one edge to the mouse within its limit: the top stays above the bottom + 1, the
// bottom below the top - 1, the left below the right - 1, the right above the left + 1.
void DragEdge(TEdges& edges, TEdge edge, double x, double y);

// Indices of the points the rectangle takes: on Chart1 a point strictly inside in at
// least one shown magnitude series, on Chart2 and Chart3 a point of the first series
// inside or on the border.
std::vector<size_t> PointsInRect(const TObjectPlot& plot, TChartNo chart, const TPlotOptions& options);

// Marks the points removed; returns how many points of the track are removed now.
int32_t RemovePoints(TrackOrvex& track, const std::vector<size_t>& indices);
// Every point kept again.
void KeepAllPoints(TrackOrvex& track);
int32_t RemovedCount(const TrackOrvex& track);

// Maps a value point to the chart's pixels; false when it cannot.
using TToPixel = std::function<bool(double x, double y, double& px, double& py)>;
// The index of the shown point nearest to the pixel among the first four magnitude series
// (Chart1) or the points and references (Chart2, Chart3); -1 when there is none.
int32_t FindNearestSeriesPoint(const TObjectPlot& plot, TChartNo chart, const TPlotOptions& options,
                               const TToPixel& toPixel, double px, double py);
// The start-time caption with the index, time, position and magnitude of that point.
std::string NearestPointCaption(const TrackOrvex& track, int32_t index);

// The captions of the RA, DE and MAG boxes, over the kept points.
struct TStatCaptions {
    std::string ra, de, mag;
};
TStatCaptions StatisticsCaptions(const TrackOrvex& track, bool raResiduals, bool deResiduals);
