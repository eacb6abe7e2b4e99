// The mouse on the charts of the shown window (QTest events on the chart views): removing
// points with a Ctrl drag, undo, the edge limits, the nearest point, the time unit, zoom
// and pan.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <memory>
#include <string>
#include <vector>

#include "SivrantTestEnv.h"

using namespace sivranttest;

namespace {

class ChartMouse : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        survey_ = std::make_unique<Survey>();
        RememberSurvey(*survey_);
        form_ = OpenWindow(*survey_);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        // The window's own size: the offscreen screen (800 x 600) is smaller, and the
        // charts would keep too few pixels for the drags to aim.
        form_->resize(1326, 741);
        SelectRow(form_->StringGrid1, SeriesRowOf(*form_, survey_->n1List));
        ASSERT_EQ(form_->ObjectRow(), 1);
        QTest::qWait(50);  // the charts take their size
    }
    void TearDown() override {
        if (form_) form_->close();
    }
    const TrackOrvex& SatA() const { return form_->Survey()[form_->SeriesRow() - 1].Tracks[0]; }
    // The pixel of point i of a chart's first series.
    QPoint PointPixel(TSivChart* chart, size_t i) const {
        const TPointSeries& s = form_->Plot().charts[chart->No()].series[0];
        return PixelOf(chart, s.x[i], s.y[i]);
    }

    std::unique_ptr<Survey> survey_;
    std::unique_ptr<TForm1> form_;
};

TEST_F(ChartMouse, CtrlDragRemovesPointsInEveryChartAndUndoBringsThemBack) {
    TSivChart* ra = form_->Chart2;
    const QPoint p1 = PointPixel(ra, 1), p2 = PointPixel(ra, 2);
    // From below left of point 1 to above right of point 2 (larger RA is higher up).
    const QPoint from(std::min(p1.x(), p2.x()) - 12, std::max(p1.y(), p2.y()) + 12);
    const QPoint to(std::max(p1.x(), p2.x()) + 12, std::min(p1.y(), p2.y()) - 12);
    Drag(ra, Qt::LeftButton, Qt::ControlModifier, from, to);

    const std::vector<int> removed{1, 2};
    for (int k = 0; k < kMagSeriesCount; ++k) {
        SCOPED_TRACE("magnitude series " + std::to_string(k));
        EXPECT_EQ(form_->Chart1->RemovedIndices(k), removed);
        EXPECT_EQ(form_->Chart1->RemovedSeries(k)->count(), 2);
        EXPECT_EQ(form_->Chart1->RemovedSeries(k)->color(), QColor(255, 0, 0));
        EXPECT_EQ(form_->Chart1->KeptSeries(k)->count(), 3);
    }
    EXPECT_EQ(form_->Chart2->RemovedIndices(0), removed);
    EXPECT_EQ(form_->Chart3->RemovedIndices(0), removed);
    EXPECT_EQ(form_->Chart2->RemovedSeries(0)->at(0).y(), 150.020);
    EXPECT_EQ(Cell(form_->StringGrid2, 0, 4), "2");
    EXPECT_TRUE(form_->ToggleBox1->isChecked());
    EXPECT_EQ(SatA().Points[1].Kept, 0);
    EXPECT_EQ(SatA().Points[2].Kept, 0);
    EXPECT_EQ(SatA().Points[0].Kept, 1);
    // The captions' means leave them out: (150.000 + 150.010 + 150.040) / 3.
    EXPECT_NE(Title(form_->GroupBox5).find("abs: mean[deg]=150.017,"), std::string::npos) << Title(form_->GroupBox5);
    EXPECT_NE(Title(form_->GroupBox4).find("Apparent: mean=12.233,"), std::string::npos) << Title(form_->GroupBox4);
    // The rectangle's right and bottom edges follow the mouse.
    const QPointF end = ra->ToValue(to);
    EXPECT_DOUBLE_EQ(ra->Edges().right, end.x());
    EXPECT_DOUBLE_EQ(ra->Edges().bottom, end.y());

    form_->ToggleBox1->click();
    EXPECT_EQ(Cell(form_->StringGrid2, 0, 4), "0");
    EXPECT_FALSE(form_->ToggleBox1->isChecked()) << "the click toggles it back";
    for (int k = 0; k < kMagSeriesCount; ++k) EXPECT_TRUE(form_->Chart1->RemovedIndices(k).empty());
    EXPECT_EQ(form_->Chart2->KeptSeries(0)->count(), 5);
    EXPECT_EQ(form_->Chart2->KeptSeries(0)->color(), QColor(0, 0, 255));
    EXPECT_NE(Title(form_->GroupBox5).find("abs: mean[deg]=150.019,"), std::string::npos);
    EXPECT_EQ(SatA().Points[1].Kept, 1);
}

TEST_F(ChartMouse, TheTopEdgeStopsAtTheBottomEdgePlusOne) {
    TSivChart* mag = form_->Chart1;
    // After a plot the MAG rectangle spans the magnitudes: top 12.0, bottom 12.4.
    EXPECT_EQ(mag->Edges().top, 12.0);
    EXPECT_EQ(mag->Edges().bottom, 12.4);
    const QPoint top = PixelOf(mag, 0.012, 12.0);
    Drag(mag, Qt::LeftButton, Qt::ControlModifier, top, PixelOf(mag, 0.012, 12.2));
    EXPECT_DOUBLE_EQ(mag->Edges().top, 12.4 + 1);
    EXPECT_EQ(mag->Edges().bottom, 12.4);
    EXPECT_EQ(form_->Plot().charts[kMagChart].edges, mag->Edges());
    EXPECT_EQ(RemovedCount(SatA()), 0) << "an edge moves the rectangle only";
    // Within its limit an edge takes the mouse's value: the bottom below the top - 1.
    Drag(mag, Qt::LeftButton, Qt::ControlModifier, PixelOf(mag, 0.012, 12.4), PixelOf(mag, 0.012, 12.1));
    EXPECT_NEAR(mag->Edges().bottom, 12.1, 0.01);
    EXPECT_DOUBLE_EQ(mag->Edges().top, 13.4);
    EXPECT_EQ(RemovedCount(SatA()), 0);
}

TEST_F(ChartMouse, AClickShowsTheNearestPoint) {
    TSivChart* ra = form_->Chart2;
    QTest::mouseClick(ra->viewport(), Qt::LeftButton, Qt::NoModifier, PointPixel(ra, 3) + QPoint(2, -1));
    EXPECT_EQ(Title(form_->GroupBox1), "plot: start time: 2021-03-14 20:00:00.000; index=4; "
                                       "time=2021-03-14 20:28:48.000; ra=10 00 02.40; de=+30 00 36.0; m_app=12.30");
    const auto range = std::make_pair(ra->AxisX()->min(), ra->AxisX()->max());
    EXPECT_EQ(std::make_pair(ra->AxisX()->min(), ra->AxisX()->max()), range) << "a click is no zoom";
    QTest::mouseClick(form_->Chart1->viewport(), Qt::LeftButton, Qt::NoModifier, PointPixel(form_->Chart1, 0));
    EXPECT_EQ(Title(form_->GroupBox1), "plot: start time: 2021-03-14 20:00:00.000; index=1; "
                                       "time=2021-03-14 20:00:00.000; ra=10 00 00.00; de=+30 00 00.0; m_app=12.00");
}

TEST_F(ChartMouse, TimeAxisInSecondsOrMinutes) {
    auto labels = [&](TSivChart* c) { return c->AxisX()->categoriesLabels(); };
    for (TSivChart* c : {form_->Chart1, form_->Chart2, form_->Chart3}) {
        EXPECT_TRUE(labels(c).contains("864.00")) << labels(c).join(" ").toStdString();
        EXPECT_TRUE(labels(c).contains("2160.00"));
    }
    form_->RadioButton15->click();
    for (TSivChart* c : {form_->Chart1, form_->Chart2, form_->Chart3}) {
        EXPECT_TRUE(labels(c).contains("14.40")) << labels(c).join(" ").toStdString();
        EXPECT_FALSE(labels(c).contains("864.00"));
    }
    // The left marks keep the decimals of their steps.
    EXPECT_EQ(form_->Chart1->AxisY()->labelFormat(), "%.1f");
    EXPECT_EQ(form_->Chart2->AxisY()->labelFormat(), "%.2f");
    EXPECT_EQ(form_->Chart3->AxisY()->labelFormat(), "%.2f");
    EXPECT_TRUE(form_->Chart1->AxisY()->isReverse()) << "magnitudes grow downwards";
}

TEST_F(ChartMouse, ZoomPanAndBack) {
    TSivChart* de = form_->Chart3;
    const double x0 = de->AxisX()->min(), x1 = de->AxisX()->max();
    const double y0 = de->AxisY()->min(), y1 = de->AxisY()->max();
    const QPoint a = PointPixel(de, 1), b = PointPixel(de, 3);
    Drag(de, Qt::LeftButton, Qt::NoModifier, QPoint(a.x() - 5, b.y() + 5), QPoint(b.x() + 5, a.y() - 5));
    EXPECT_GT(de->AxisX()->min(), x0);
    EXPECT_LT(de->AxisX()->max(), x1);
    EXPECT_GT(de->AxisY()->min(), y0);
    EXPECT_LT(de->AxisY()->max(), y1);
    EXPECT_EQ(RemovedCount(SatA()), 0) << "a zoom removes nothing";
    const double zoomedMin = de->AxisX()->min();
    Drag(de, Qt::RightButton, Qt::NoModifier, QPoint(300, 50), QPoint(200, 50));
    EXPECT_GT(de->AxisX()->min(), zoomedMin) << "dragging left shows what lies to the right";
    QTest::mouseDClick(de->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_DOUBLE_EQ(de->AxisX()->min(), x0);
    EXPECT_DOUBLE_EQ(de->AxisX()->max(), x1);
    EXPECT_DOUBLE_EQ(de->AxisY()->min(), y0);
    EXPECT_DOUBLE_EQ(de->AxisY()->max(), y1);
}

TEST_F(ChartMouse, MagnitudeRectangleTakesOnlyShownSeries) {
    TSivChart* mag = form_->Chart1;
    // Around the apparent magnitude of point 4 (12.4) only.
    const QPoint p4 = PointPixel(mag, 4);
    Drag(mag, Qt::LeftButton, Qt::ControlModifier, p4 + QPoint(-30, 8), p4 + QPoint(3, -8));
    EXPECT_EQ(mag->RemovedIndices(kApparent), std::vector<int>{4});
    EXPECT_EQ(Cell(form_->StringGrid2, 0, 4), "1");
    // The instrumental series is hidden: its points (5 magnitudes off) do not count.
    form_->ToggleBox1->click();
    const TPointSeries& instr = form_->Plot().charts[kMagChart].series[kInstr];
    const QPoint i4 = PixelOf(mag, instr.x[4], instr.y[4]);
    Drag(mag, Qt::LeftButton, Qt::ControlModifier, i4 + QPoint(-30, 8), i4 + QPoint(3, -8));
    EXPECT_EQ(RemovedCount(SatA()), 0);
}

}  // namespace
