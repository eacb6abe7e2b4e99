// The conversion window on a 1280 x 800 screen with a window manager, on each of its two
// pages, and the message box of a failed task: each lies whole on the screen and nothing
// in it is too small for what it shows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>

#include "QuesselGuiTestEnv.h"
#include "Unit1.h"
#include "WindowFit.h"

namespace {

using windowfit::Joined;

TEST(EveryWindow, QuesselguiWindowAndMessage) {
    quesselguitest::Folders f;
    quesselguitest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    windowfit::WindowManager wm;
    ASSERT_TRUE(wm.Managing());

    TForm1 form(QString::fromStdString(f.program), "quesselgui");
    form.show();
    ASSERT_TRUE(windowfit::Framed(&form)) << "openbox did not take the window";
    for (int page = 0; page < form.PageControl1->count(); ++page) {
        SCOPED_TRACE(form.PageControl1->tabText(page).toStdString());
        form.PageControl1->setCurrentIndex(page);
        windowfit::Settle();
        EXPECT_EQ(Joined(windowfit::WindowProblems(&form)), "");
    }
    {
        SCOPED_TRACE("the message of a task that cannot be written");
        QMessageBox box(QMessageBox::Critical, form.windowTitle(),
                        QString::fromStdString("Cannot write the task file " + f.data + "/obs.convert_xml"),
                        QMessageBox::Ok, &form);
        windowfit::ShowDialog(&box);
        EXPECT_EQ(Joined(windowfit::WindowProblems(&box)), "");
    }
    form.close();
}

}  // namespace
