/*
 * Draws one chart of a survey: points split into kept and removed, a selection rectangle and text
 * marks on the time axis, with zoom and pan by mouse. ShowPlot stores a plot and refills
 * everything, while ShowKept and SetEdges update just the points or the rectangle. Mouse handlers
 * turn pixels into axis values; zoom and pan act on the axes directly, but edge and rectangle
 * drags are only emitted as signals, and the picture changes when SetEdges is called. Axis range
 * changes lead back to the marks, labels and selection, so these follow any zoom.
 */
#include "uSivChart.h"

#include <QGraphicsItem>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QVector>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

using namespace QtCharts;

namespace {

// How near (pixels) the mouse must be to an edge line to take it.
constexpr double kGrabRadius = 4;
// A zoom box smaller than this (pixels) is a click.
constexpr int kLeastZoom = 4;
// Time-axis marks at least this share of the visible range apart.
constexpr double kLabelSpacing = 1.0 / 8.0;

QColor Colour(const TRgb& c) { return QColor(c.r, c.g, c.b); }

}  // namespace

// The selection rectangle: its fill between the four edges and the edges as lines across
// the plot area, under the points and the grid.
class TSelectionItem : public QGraphicsItem {
public:
    // Being a child of the chart, the item is deleted with it and paints in its coordinates. The
    // anchor series serves only to tell mapToPosition which axes to use.
    TSelectionItem(QChart* chart, QAbstractSeries* anchor) : QGraphicsItem(chart), chart_(chart), anchor_(anchor) {
        // Above the plot area's background and shades, below the grid, axes and series.
        setZValue(1.5);
    }
    void SetEdges(const TEdges& edges) {
        edges_ = edges;
        Refresh();
    }
    void Refresh() {
        prepareGeometryChange();
        update();
    }
    // The whole plot area and not just the rectangle, because the edge lines run right across it.
    QRectF boundingRect() const override { return chart_->plotArea(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF area = chart_->plotArea();
        const QPointF a = chart_->mapToPosition(QPointF(edges_.left, edges_.top), anchor_);
        const QPointF b = chart_->mapToPosition(QPointF(edges_.right, edges_.bottom), anchor_);
        // A position that is not a finite number cannot be drawn, so the selection is then left
        // out as a whole.
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) return;
        painter->save();
        painter->setClipRect(area);
        // Pixels count downwards and the magnitude axis is reversed, so the two corners can come
        // in either order.
        painter->fillRect(QRectF(a, b).normalized(), Colour(kSelectionFill));
        painter->setPen(QPen(QColor(160, 160, 160), 1, Qt::DashLine));
        painter->drawLine(QPointF(area.left(), a.y()), QPointF(area.right(), a.y()));
        painter->drawLine(QPointF(area.left(), b.y()), QPointF(area.right(), b.y()));
        painter->drawLine(QPointF(a.x(), area.top()), QPointF(a.x(), area.bottom()));
        painter->drawLine(QPointF(b.x(), area.top()), QPointF(b.x(), area.bottom()));
        painter->restore();
    }

private:
    QChart* chart_;
    QAbstractSeries* anchor_;
    TEdges edges_;
};

// The view owns the chart it is made with (a chart set later would leave the view's
// default chart to its caller).
TSivChart::TSivChart(TChartNo no, QWidget* parent) : QChartView(new QChart(), parent), no_(no) {
    QChart* chart = this->chart();
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::NoRubberBand);

    axisX_ = new QCategoryAxis(chart);
    axisX_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisY_ = new QValueAxis(chart);
    // Marks at round values, as many decimals as their step has, whatever the zoom.
    MarkY(axisY_->min(), axisY_->max());
    axisY_->setTickType(QValueAxis::TicksDynamic);
    if (no_ == kMagChart) axisY_->setReverse(true);
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);

    // The magnitude chart has a kept and removed pair for each of its series. Other charts have a
    // single pair, and their second plot series goes to reference_.
    pairs_.resize(no_ == kMagChart ? kMagSeriesCount : 1);
    for (size_t k = 0; k < pairs_.size(); ++k) pairs_[k].kept = NewSeries(Colour(KeptColour(no_, static_cast<int>(k))));
    if (no_ != kMagChart) reference_ = NewSeries(Colour(kReferenceColour));
    // Removed points are drawn over the kept ones.
    for (auto& p : pairs_) p.removed = NewSeries(Colour(kRemovedColour));

    // The first kept series exists on each chart and shares its axes with the others, so it can
    // stand for all of them when values are mapped.
    selection_ = new TSelectionItem(chart, pairs_[0].kept);
    connect(chart, &QChart::plotAreaChanged, this, [this] { selection_->Refresh(); });
    connect(axisX_, &QValueAxis::rangeChanged, this, [this] {
        // Which marks fit depends on the visible range, so they are chosen anew after each zoom or
        // pan.
        ApplyLabels();
        selection_->Refresh();
    });
    connect(axisY_, &QValueAxis::rangeChanged, this, [this](qreal low, qreal high) {
        // Panning scrolls the chart without going through SetRangeY, so the marks have to follow
        // the new range from here.
        MarkY(low, high);
        selection_->Refresh();
    });
    // As a child of the viewport the band takes mouse event positions as they are, with no
    // mapping.
    rubber_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    rubber_->hide();
}

QScatterSeries* TSivChart::NewSeries(const QColor& colour) {
    auto* s = new QScatterSeries();
    s->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    s->setMarkerSize(5);
    s->setColor(colour);
    s->setBorderColor(colour);
    // The series has to belong to the chart before an axis can be attached to it. The chart also
    // becomes its owner.
    chart()->addSeries(s);
    s->attachAxis(axisX_);
    s->attachAxis(axisY_);
    return s;
}

// The plot must be stored first, since ShowKept and ApplyLabels read it from the member and not
// from the argument. A series with no entry in shown is hidden.
void TSivChart::ShowPlot(const TChartPlot& plot, const std::vector<std::string>& labels,
                         const std::vector<bool>& shown, const TExtent& extent, const std::vector<uint8_t>& kept) {
    plot_ = plot;
    labels_ = labels;
    extent_ = extent;
    for (size_t k = 0; k < pairs_.size(); ++k) SetSeriesVisible(static_cast<int>(k), k < shown.size() && shown[k]);
    if (reference_) {
        QVector<QPointF> points;
        // Series 1 is the reference here. ShowKept does not draw it a second time, as pairs_ has
        // just one entry on a chart with a reference.
        if (plot_.series.size() > 1)
            for (size_t i = 0; i < plot_.series[1].size(); ++i)
                points.append(QPointF(plot_.series[1].x[i], plot_.series[1].y[i]));
        reference_->replace(points);
        reference_->setVisible(!points.isEmpty());
    }
    ShowKept(kept);
    SetEdges(plot_.edges);
    ResetZoom();
    // Needed although ResetZoom may already have set the labels: if the new extent equals the old
    // range, the axis reports no change and the old labels would stay.
    ApplyLabels();
}

// Splits each series into two point lists and notes for each drawn point its place in the plot.
// With kept = {1, 0, 1}, keptIndex becomes {0, 2} and removedIndex {1}, so point 1 of the kept
// series is point 2 of the plot.
void TSivChart::ShowKept(const std::vector<uint8_t>& kept) {
    for (size_t k = 0; k < pairs_.size(); ++k) {
        TPair& pair = pairs_[k];
        pair.keptIndex.clear();
        pair.removedIndex.clear();
        QVector<QPointF> keptPoints, removedPoints;
        if (k < plot_.series.size()) {
            const TPointSeries& s = plot_.series[k];
            for (size_t i = 0; i < s.size(); ++i) {
                // Points past the end of the list count as kept, so an empty list keeps them all.
                const bool isKept = i >= kept.size() || kept[i] != 0;
                (isKept ? keptPoints : removedPoints).append(QPointF(s.x[i], s.y[i]));
                (isKept ? pair.keptIndex : pair.removedIndex).push_back(static_cast<int>(i));
            }
        }
        pair.kept->replace(keptPoints);
        pair.removed->replace(removedPoints);
    }
}

void TSivChart::SetSeriesVisible(int series, bool visible) {
    if (series < 0 || series >= PairCount()) return;
    pairs_[series].kept->setVisible(visible);
    pairs_[series].removed->setVisible(visible);
}

void TSivChart::Clear() {
    // The way through ShowPlot also empties the index lists, the reference and the labels, which
    // clearing the series alone would leave behind.
    ShowPlot(TChartPlot(), {}, std::vector<bool>(pairs_.size(), true), TExtent(), {});
}

void TSivChart::SetEdges(const TEdges& edges) {
    // NearEdge measures against this copy and the item paints its own, so both must be set
    // together or the mouse would miss the visible lines.
    edges_ = edges;
    selection_->SetEdges(edges);
}

void TSivChart::ResetZoom() {
    axisX_->setRange(extent_.minX, extent_.maxX);
    SetRangeY(extent_.minY, extent_.maxY);
}

void TSivChart::MarkY(double low, double high) {
    const TAxisMarks marks = AxisMarks(low, high);
    axisY_->setTickAnchor(marks.anchor);
    axisY_->setTickInterval(marks.step);
    axisY_->setLabelFormat(QString::fromStdString(marks.format));
}

void TSivChart::SetRangeY(double low, double high) {
    // The marks first: the axis lays out its marks for the new range at once, and the
    // step of a far smaller range would make it thousands of marks.
    MarkY(low, high);
    axisY_->setRange(low, high);
}

// Goes from value to chart, scene and viewport, the coordinates mouse events use. If the result is
// not finite it returns false and leaves px and py untouched.
bool TSivChart::ToPixel(double x, double y, double& px, double& py) const {
    const QPointF inChart = chart()->mapToPosition(QPointF(x, y), pairs_[0].kept);
    const QPointF pos = viewportTransform().map(chart()->mapToScene(inChart));
    if (!std::isfinite(pos.x()) || !std::isfinite(pos.y())) return false;
    px = pos.x();
    py = pos.y();
    return true;
}

// The way of ToPixel backwards, over the same series, so that both agree on the axes.
QPointF TSivChart::ToValue(const QPoint& viewportPos) const {
    const QPointF inChart = chart()->mapFromScene(mapToScene(viewportPos));
    return chart()->mapToValue(inChart, pairs_[0].kept);
}

bool TSivChart::NearEdge(const QPoint& pos, TEdge& edge) const {
    double left = 0, top = 0, right = 0, bottom = 0;
    if (!ToPixel(edges_.left, edges_.top, left, top) || !ToPixel(edges_.right, edges_.bottom, right, bottom))
        return false;
    const QRectF area = viewportTransform().mapRect(chart()->mapRectToScene(chart()->plotArea()));
    // The area is widened by the grab radius so that an edge lying on its border can also be taken
    // from just outside.
    if (!area.adjusted(-kGrabRadius, -kGrabRadius, kGrabRadius, kGrabRadius).contains(pos)) return false;
    const struct {
        TEdge edge;
        double distance;
    } candidates[] = {{TEdge::Top, std::fabs(pos.y() - top)},
                      {TEdge::Bottom, std::fabs(pos.y() - bottom)},
                      {TEdge::Left, std::fabs(pos.x() - left)},
                      {TEdge::Right, std::fabs(pos.x() - right)}};
    // The first edge within reach wins, not the nearest: at a corner, Top or Bottom is taken
    // before Left or Right. Only the distance to the line counts, so an edge can be taken anywhere
    // along its line in the plot area.
    for (const auto& c : candidates)
        if (c.distance <= kGrabRadius) {
            edge = c.edge;
            return true;
        }
    return false;
}

void TSivChart::ApplyLabels() {
    // Changing the categories can change the range of the axis, whose signal calls this method
    // again. The flag stops that inner call.
    if (labelling_) return;
    labelling_ = true;
    for (const QString& l : axisX_->categoriesLabels()) axisX_->remove(l);
    const double lo = axisX_->min(), hi = axisX_->max();
    axisX_->setStartValue(lo);
    if (!plot_.series.empty()) {
        const TPointSeries& first = plot_.series[0];
        // Labels go with points by index, so a point without a label, or a label without a point,
        // gets no mark.
        std::vector<size_t> order(std::min(first.size(), labels_.size()));
        std::iota(order.begin(), order.end(), size_t{0});
        // The axis accepts a category only if its value lies above the one before, so the points
        // are taken in order of x, whatever their order in the plot.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return first.x[a] < first.x[b]; });
        // One mark per point, thinned so that neighbouring marks do not cover each other.
        const double spacing = (hi - lo) * kLabelSpacing;
        std::set<std::string> used;
        bool any = false;
        double last = 0;
        for (const size_t i : order) {
            const double x = first.x[i];
            // Labels on the axis must be unique, so a repeated text is skipped. A skipped point
            // does not move last.
            if (x < lo || x > hi || (any && x - last < spacing) || used.count(labels_[i])) continue;
            axisX_->append(QString::fromStdString(labels_[i]), x);
            used.insert(labels_[i]);
            last = x;
            any = true;
        }
    }
    labelling_ = false;
}

void TSivChart::mousePressEvent(QMouseEvent* event) {
    // Sent for each press, even one that starts no drag or comes during another.
    emit MouseDown(event->pos());
    event->accept();
    // A second button pressed during a drag must not change its kind or its starting point.
    if (drag_ != TDrag::None) return;
    dragStart_ = dragLast_ = event->pos();
    // With Ctrl the left button works on the selection: near an edge it moves that edge, elsewhere
    // it starts a new rectangle. Without Ctrl it draws a zoom box, and the right button pans.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        TEdge edge;
        if (NearEdge(event->pos(), edge)) {
            drag_ = TDrag::Edge;
            dragEdge_ = edge;
            setCursor(edge == TEdge::Top || edge == TEdge::Bottom ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        } else {
            drag_ = TDrag::Rect;
            const QPointF v = ToValue(event->pos());
            emit RectStarted(v.x(), v.y());
        }
    } else if (event->button() == Qt::LeftButton) {
        drag_ = TDrag::Zoom;
        rubber_->setGeometry(QRect(dragStart_, QSize()));
        rubber_->show();
    } else if (event->button() == Qt::RightButton) {
        drag_ = TDrag::Pan;
    }
}

void TSivChart::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPointF v = ToValue(event->pos());
    switch (drag_) {
        case TDrag::Edge: emit EdgeDragged(dragEdge_, v.x(), v.y()); break;
        case TDrag::Rect: emit RectGrown(v.x(), v.y()); break;
        case TDrag::Zoom: rubber_->setGeometry(QRect(dragStart_, event->pos()).normalized()); break;
        case TDrag::Pan: {
            const QPoint delta = event->pos() - dragLast_;
            // The visible range moves against the mouse so that the points move with it: 10 pixels
            // to the right scroll by -10. The vertical sign stays, because pixels count downwards
            // and scroll counts upwards.
            chart()->scroll(-delta.x(), delta.y());
            break;
        }
        case TDrag::None: break;
    }
    dragLast_ = event->pos();
}

void TSivChart::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (drag_ == TDrag::Zoom) {
        rubber_->hide();
        const QRect box = QRect(dragStart_, event->pos()).normalized();
        // Both sides must be large enough, so a click or a thin strip leaves the zoom as it was.
        if (box.width() > kLeastZoom && box.height() > kLeastZoom) {
            // Both corners are turned into values before either axis changes, as the mapping
            // depends on the ranges. Taking the smaller and larger value afterwards covers the
            // downward pixels and the reversed axis.
            const QPointF a = ToValue(box.topLeft()), b = ToValue(box.bottomRight());
            axisX_->setRange(std::min(a.x(), b.x()), std::max(a.x(), b.x()));
            SetRangeY(std::min(a.y(), b.y()), std::max(a.y(), b.y()));
        }
    }
    if (drag_ == TDrag::Edge) unsetCursor();
    drag_ = TDrag::None;
}

void TSivChart::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    rubber_->hide();
    // The first press of the double click has begun a zoom drag. With it dropped, the release that
    // still follows cannot zoom again after the reset.
    drag_ = TDrag::None;
    ResetZoom();
}
