// The plot viewer's window and its message box on a 1280 x 800 screen with a window
// manager: the window opens whole on the screen, and with a series plotted neither a
// caption nor a label, button or field is too small for what it shows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "SivrantTestEnv.h"
#include "WindowFit.h"

namespace {

using windowfit::Joined;

TEST(EveryWindow, SivrantWindowAndMessage) {
    sivranttest::Survey s;
    sivranttest::RememberSurvey(s);
    sivranttest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    windowfit::WindowManager wm;
    ASSERT_TRUE(wm.Managing());

    TForm1 form(QString::fromStdString(s.program), "sivrant");
    form.show();
    ASSERT_TRUE(windowfit::Framed(&form))
        << "openbox did not take the window";
    windowfit::Settle(1500);
    for (int series = 1; series <= form.StringGrid1->rowCount(); ++series) {
        sivranttest::SelectRow(form.StringGrid1, series);
        for (int object = 1; object <= form.StringGrid2->rowCount(); ++object) {
            SCOPED_TRACE("series " + std::to_string(series) + ", object " + std::to_string(object));
            sivranttest::SelectRow(form.StringGrid2, object);
            windowfit::Settle();
            EXPECT_EQ(Joined(windowfit::WindowProblems(&form)), "");
        }
    }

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
