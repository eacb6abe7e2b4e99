// A real screenshot of the window on an X server (run under Xvfb): the form with its
// logo, entries and a finished run's output must show, not a blank window.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <map>

#include "FoxWindow.h"

namespace {

TEST(OrvexfoxScreenshot, TheWindowAfterARun) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    foxtest::FoxWindow f;
    f.FillProcess();
    f.w->btnStart->click();
    ASSERT_NE(f.Memo().find("burst line 400"), std::string::npos);
    f.w->activateWindow();
    // Let the window finish painting before the screen is read.
    QTest::qWait(500);

    const QImage shot = f.w->screen()->grabWindow(f.w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 600);
    EXPECT_GE(shot.height(), 500);
    shot.save(ORVEX_BINARY_DIR "/tests/orvexfox_screenshot.png");

    // Not blank: many colours, and a good share of pixels away from the commonest one.
    std::map<QRgb, long> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y)];
    long commonest = 0;
    for (const auto& [colour, n] : counts) commonest = std::max(commonest, n);
    const long total = static_cast<long>(shot.width()) * shot.height();
    EXPECT_GE(counts.size(), 16u);
    EXPECT_GT(total - commonest, total / 50);

    // The logo's dark sky is on screen where the logo is.
    const QPoint logo = f.w->imgLogo->mapTo(f.w.get(), QPoint(f.w->imgLogo->width() / 2, 8));
    EXPECT_LT(qGray(shot.pixel(logo)), 100);
    // The output area holds text: dark pixels on the light memo.
    const QRect memo(f.w->memoOutput->viewport()->mapTo(f.w.get(), QPoint(0, 0)), f.w->memoOutput->viewport()->size());
    int dark = 0;
    for (int y = memo.top(); y <= memo.bottom() && y < shot.height(); ++y)
        for (int x = memo.left(); x <= memo.right() && x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 50);
}

}  // namespace
