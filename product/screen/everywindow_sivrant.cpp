// The plot viewer's window and its message box on a 1280 x 800 screen with a window
// manager, over the demo's survey and over a survey of the tests: the window opens whole
// on the screen, and with each object plotted neither a caption nor a label, button,
// field or cell is too small for what it shows. With ORVEX_SCREENSHOT_DIR set it keeps
// the demo's asteroid as sivrant-demo.png.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdlib>

#include "SivrantTestEnv.h"
#include "WindowFit.h"

namespace {

using windowfit::Joined;

// Every series and object of the window's survey plotted in turn, each checked.
void CheckEveryPlot(TForm1& form) {
    for (int series = 1; series <= form.StringGrid1->rowCount(); ++series) {
        sivranttest::SelectRow(form.StringGrid1, series);
        for (int object = 1; object <= form.StringGrid2->rowCount(); ++object) {
            SCOPED_TRACE("series " + std::to_string(series) + ", object " + std::to_string(object));
            sivranttest::SelectRow(form.StringGrid2, object);
            windowfit::Settle();
            EXPECT_EQ(Joined(windowfit::WindowProblems(&form)), "");
        }
    }
}

TEST(EveryWindow, SivrantWindowAndMessage) {
    sivranttest::Survey s;
    sivranttest::RememberSurvey(s);
    sivranttest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    windowfit::WindowManager wm;
    ASSERT_TRUE(wm.Managing());

    {
        SCOPED_TRACE("the demo's survey");
        const sivranttest::DemoSurvey demo;
        ASSERT_TRUE(demo.written);
        TForm1 form(QString::fromStdString(demo.folder + "/bin"), "sivrant");
        form.show();
        ASSERT_TRUE(windowfit::Framed(&form)) << "openbox did not take the window";
        windowfit::Settle(1500);
        CheckEveryPlot(form);
        if (const char* shots = std::getenv("ORVEX_SCREENSHOT_DIR")) {
            // The asteroid's points, as the demo tells a user to open them.
            sivranttest::SelectRow(form.StringGrid1, sivranttest::SeriesRowOf(form, demo.AsteroidList()));
            windowfit::Settle(500);
            EXPECT_TRUE(form.grab().save(QString::fromStdString(std::string(shots) + "/sivrant-demo.png")));
        }
        form.close();
    }

    setenv("HOME", s.home.c_str(), 1);
    TForm1 form(QString::fromStdString(s.program), "sivrant");
    form.show();
    ASSERT_TRUE(windowfit::Framed(&form)) << "openbox did not take the window";
    windowfit::Settle(1500);
    CheckEveryPlot(form);

    {
        SCOPED_TRACE("the message of a save");
        QMessageBox box(QMessageBox::Information, form.windowTitle(),
                        QString::fromStdString("saved: " + s.output + "/Test-250_SAT-A_20210314_200000_V.tdm.xml"),
                        QMessageBox::Ok, &form);
        windowfit::ShowDialog(&box);
        EXPECT_EQ(Joined(windowfit::WindowProblems(&box)), "");
    }
    form.close();
}

}  // namespace
