// A real screenshot of the window on an X server (run under Xvfb): a configuration open
// on its GENERAL page must show on screen, not a blank window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <map>

#include "ManagerTestSupport.h"
#include "WidgetTestApp.h"

using orvextest::ReadAll;
using orvextest::WriteAll;
using namespace managertest;

namespace {

TEST(ManagerScreenshot, OpenConfigurationOnItsGeneralPage) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ProgramFolder folder;
    Boxes boxes;
    const std::string file = folder.conf + "/shown.conf";
    WriteAll(file, ReadAll(folder.Default("satellites")));
    auto w = Start(folder, {Q(file)});
    ASSERT_TRUE(boxes.seen.empty());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 10000));
    ASSERT_EQ(TitleLine(w.get()), "GENERAL");
    // Let the window finish painting before the screen is read.
    QTest::qWait(500);

    const QImage shot = w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 900);
    EXPECT_GE(shot.height(), 500);
    shot.save(ORVEX_BINARY_DIR "/tests/configmanager_screenshot.png");

    // Not blank: many colours, and a good share of pixels away from the commonest one.
    std::map<QRgb, long> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y)];
    long commonest = 0;
    for (const auto& [colour, n] : counts) commonest = std::max(commonest, n);
    const long total = static_cast<long>(shot.width()) * shot.height();
    EXPECT_GE(counts.size(), 16u);
    EXPECT_GT(total - commonest, total / 50);

    // The title line's area holds text: dark pixels on the light window.
    const QRect title = w->findChild<ParamTitle*>()->geometry();
    const QPoint at = w->findChild<ParamTitle*>()->mapTo(w.get(), QPoint(0, 0));
    int dark = 0;
    for (int y = at.y(); y < at.y() + title.height() && y < shot.height(); ++y)
        for (int x = at.x(); x < at.x() + title.width() && x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 20);
}

}  // namespace
