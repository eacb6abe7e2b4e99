#pragma once
// One chart of the plot window over Qt Charts. Qt Charts 5 colours a whole series, not a
// point, so each point series of the model is a pair: the kept points in the series'
// colour and the removed ones in red, each with the point indices it holds. The time-axis
// marks are a category axis carrying the points' labels; zoom, pan, the selection
// rectangle and the dragging of its edges are this view's own mouse handling:
//   left drag: zoom to the dragged box; right drag: pan; left double click: full view;
//   Ctrl + left drag on an edge of the rectangle: move that edge; Ctrl + left drag
//   elsewhere: draw a new rectangle.
#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QtCharts/QChartView>

#include <cstdint>
#include <string>
#include <vector>

#include "ChartModel.h"

class QRubberBand;
class TSelectionItem;
namespace QtCharts {
class QCategoryAxis;
class QScatterSeries;
class QValueAxis;
}  // namespace QtCharts

class TSivChart : public QtCharts::QChartView {
    Q_OBJECT
public:
    // Chart1 has the five magnitude series; Chart2 and Chart3 a point series and the
    // reference series. The magnitude axis runs from large values at the bottom upwards.
    TSivChart(TChartNo no, QWidget* parent);

    TChartNo No() const { return no_; }
    // The series of a plot, coloured by the points' kept flags; the zoom goes back to
    // the full extent.
    void ShowPlot(const TChartPlot& plot, const std::vector<std::string>& labels, const std::vector<bool>& shown,
                  const TExtent& extent, const std::vector<uint8_t>& kept);
    // Colours the points again.
    void ShowKept(const std::vector<uint8_t>& kept);
    void SetSeriesVisible(int series, bool visible);
    void Clear();
    void SetEdges(const TEdges& edges);
    const TEdges& Edges() const { return edges_; }
    void ResetZoom();

    // The viewport pixel of a value point, and the value under a viewport pixel.
    bool ToPixel(double x, double y, double& px, double& py) const;
    QPointF ToValue(const QPoint& viewportPos) const;

    // For the tests and the nearest-point search: the pair of a model series.
    QtCharts::QScatterSeries* KeptSeries(int series) const { return pairs_[series].kept; }
    QtCharts::QScatterSeries* RemovedSeries(int series) const { return pairs_[series].removed; }
    QtCharts::QScatterSeries* ReferenceSeries() const { return reference_; }
    // The point indices drawn in red.
    const std::vector<int>& RemovedIndices(int series) const { return pairs_[series].removedIndex; }
    const std::vector<int>& KeptIndices(int series) const { return pairs_[series].keptIndex; }
    QtCharts::QCategoryAxis* AxisX() const { return axisX_; }
    QtCharts::QValueAxis* AxisY() const { return axisY_; }
    int PairCount() const { return static_cast<int>(pairs_.size()); }

signals:
    // Any button pressed in the chart, in viewport pixels.
    void MouseDown(QPointF viewportPos);
    // Ctrl with a left press away from the edges, and each move while that drag lasts.
    void RectStarted(double x, double y);
    void RectGrown(double x, double y);
    // Ctrl with a left drag on an edge: the mouse's value point.
    void EdgeDragged(TEdge edge, double x, double y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct TPair {
        QtCharts::QScatterSeries* kept = nullptr;
        QtCharts::QScatterSeries* removed = nullptr;
        std::vector<int> keptIndex, removedIndex;
    };
    enum class TDrag { None, Zoom, Pan, Rect, Edge };

    QtCharts::QScatterSeries* NewSeries(const QColor& colour);
    bool NearEdge(const QPoint& pos, TEdge& edge) const;
    void ApplyLabels();
    // The left axis's marks for a range, and the range with its marks.
    void MarkY(double low, double high);
    void SetRangeY(double low, double high);

    TChartNo no_;
    QtCharts::QCategoryAxis* axisX_ = nullptr;
    QtCharts::QValueAxis* axisY_ = nullptr;
    std::vector<TPair> pairs_;
    QtCharts::QScatterSeries* reference_ = nullptr;
    TSelectionItem* selection_ = nullptr;
    TEdges edges_;
    TChartPlot plot_;
    std::vector<std::string> labels_;
    TExtent extent_;
    bool labelling_ = false;

    TDrag drag_ = TDrag::None;
    TEdge dragEdge_ = TEdge::Top;
    QPoint dragStart_, dragLast_;
    QRubberBand* rubber_ = nullptr;
};
