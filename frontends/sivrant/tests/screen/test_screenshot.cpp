// The window on a real X server (run under xvfb-run): the pixels the server holds for it
// are the pixels Qt drew, and each of the three charts shows its points. The picture is
// kept as build/tests/sivrant-window.png for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <string>

#include "SivrantTestEnv.h"

using namespace sivranttest;

namespace {

// Pixels inside a widget's area of the picture that pass a test.
template <class Test>
int PixelsIn(const QImage& image, const QWidget* window, const QWidget* w, Test test) {
    const QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y))) ++n;
    return n;
}

bool Blue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 80 && qGreen(p) < 80; }
bool Red(QRgb p) { return qRed(p) > 200 && qBlue(p) < 80 && qGreen(p) < 80; }
bool SelectionFill(QRgb p) { return qRed(p) == 255 && qGreen(p) == 240 && qBlue(p) == 240; }

TEST(WindowScreenshot, ShowsThreeChartsOnXvfb) {
    ASSERT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
    Survey s;
    RememberSurvey(s);
    static int argc = 1;
    static char name[] = "sivrant";
    static char* argv[] = {name, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    QImage onServer, drawn;
    int blue[3] = {0, 0, 0}, red[3] = {0, 0, 0}, fill = 0;
    {
        TForm1 form(QString::fromStdString(s.program), "sivrant");
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 10000));
        SelectRow(form.StringGrid1, SeriesRowOf(form, s.n1List));
        QTest::qWait(300);
        // Points 1 and 2 of the RA chart taken by a rectangle: red in all three charts.
        const TPointSeries& ra = form.Plot().charts[kRaChart].series[0];
        const QPoint p1 = PixelOf(form.Chart2, ra.x[1], ra.y[1]), p2 = PixelOf(form.Chart2, ra.x[2], ra.y[2]);
        Drag(form.Chart2, Qt::LeftButton, Qt::ControlModifier, QPoint(p1.x() - 20, std::max(p1.y(), p2.y()) + 20),
             QPoint(p2.x() + 20, std::min(p1.y(), p2.y()) - 20));
        QTest::qWait(300);
        onServer = QGuiApplication::primaryScreen()->grabWindow(form.winId()).toImage().convertToFormat(
            QImage::Format_RGB32);
        drawn = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int i = 0;
        for (const QWidget* chart : {static_cast<QWidget*>(form.Chart1), static_cast<QWidget*>(form.Chart2),
                                     static_cast<QWidget*>(form.Chart3)})
        {
            blue[i] = PixelsIn(onServer, &form, chart, Blue);
            red[i++] = PixelsIn(onServer, &form, chart, Red);
        }
        fill = PixelsIn(onServer, &form, form.Chart2, SelectionFill);
        form.close();
    }
    app.reset();

    ASSERT_TRUE(onServer.save(ORVEX_BINARY_DIR "/tests/sivrant-window.png"));
    ASSERT_EQ(onServer.size(), QSize(1326, 800));
    ASSERT_EQ(drawn.size(), onServer.size());
    long differ = 0;
    for (int y = 0; y < onServer.height(); ++y)
        for (int x = 0; x < onServer.width(); ++x)
            if (onServer.pixel(x, y) != drawn.pixel(x, y)) ++differ;
    EXPECT_LT(differ, onServer.width() * onServer.height() / 100) << "the server shows what Qt drew";
    // Three kept and two removed points of five pixels across in each chart, and the
    // rectangle's fill under them.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(blue[i], 3 * 9) << "chart " << i + 1;
        EXPECT_GE(red[i], 2 * 9) << "chart " << i + 1;
    }
    EXPECT_GT(fill, 40 * 40);
}

}  // namespace
