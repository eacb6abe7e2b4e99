// The guest client's window on a 1280 x 800 screen with a window manager, idle and with
// its entries filled, and its error message: each lies whole on the screen and nothing
// in it is too small for what it shows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "FoxWindow.h"
#include "WindowFit.h"

namespace {

using windowfit::Joined;

TEST(EveryWindow, OrvexfoxWindowAndMessage) {
    // The application is the support's test environment's (HOME in a folder of its own).
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    windowfit::WindowManager wm;
    ASSERT_TRUE(wm.Managing());

    foxtest::FoxWindow fox;
    ASSERT_TRUE(windowfit::Framed(fox.w.get())) << "openbox did not take the window";
    windowfit::Settle();
    EXPECT_EQ(Joined(windowfit::WindowProblems(fox.w.get())), "") << "as it opens";
    fox.FillProcess();
    windowfit::Settle();
    EXPECT_EQ(Joined(windowfit::WindowProblems(fox.w.get())), "") << "filled in";
    {
        SCOPED_TRACE("an error message");
        QMessageBox box(QMessageBox::Critical, "orvexfox", "The guest client cannot be started: orvexguest is missing",
                        QMessageBox::Ok, fox.w.get());
        windowfit::ShowDialog(&box);
        EXPECT_EQ(Joined(windowfit::WindowProblems(&box)), "");
    }
}

}  // namespace
