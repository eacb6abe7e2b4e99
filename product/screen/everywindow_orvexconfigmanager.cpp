// The configuration editor on a 1280 x 800 screen with a window manager, with a default
// configuration open on each of its pages, and its dialogs (a new configuration, an
// item's entry, a parameter's help): each lies whole on the screen and nothing in it is
// too small for what it shows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <functional>

#include "DialogAddItem.h"
#include "DialogInfo.h"
#include "DialogNew.h"
#include "ManagerTestSupport.h"
#include "WindowFit.h"

using namespace managertest;
using windowfit::Joined;

namespace {

TEST(EveryWindow, ConfigManagerPagesAndDialogs) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    windowfit::WindowManager wm;
    ASSERT_TRUE(wm.Managing());
    ProgramFolder folder;
    Boxes boxes;
    const std::string file = folder.conf + "/shown.conf";
    orvextest::WriteAll(file, orvextest::ReadAll(folder.Default("satellites")));
    auto w = Start(folder, {Q(file)});
    w->show();
    ASSERT_TRUE(windowfit::Framed(w.get())) << "openbox did not take the window";
    windowfit::Settle(500);

    // Every page of the tree, as a user clicks through them.
    ParamsTree* tree = Tree(w.get());
    std::vector<QModelIndex> items;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
            const QModelIndex item = tree->model()->index(r, 0, parent);
            items.push_back(item);
            walk(item);
        }
    };
    walk(QModelIndex());
    ASSERT_GT(items.size(), 5u);
    for (const QModelIndex& item : items) {
        SCOPED_TRACE(item.data().toString().toStdString());
        tree->setCurrentIndex(item);
        windowfit::Settle(100);
        EXPECT_EQ(Joined(windowfit::WindowProblems(w.get())), "");
    }
    EXPECT_TRUE(boxes.seen.empty());

    {
        SCOPED_TRACE("a new configuration");
        DialogNew dialog({"satellites", "asteroids", "variable stars"}, w.get());
        windowfit::ShowDialog(&dialog);
        EXPECT_EQ(Joined(windowfit::WindowProblems(&dialog)), "");
    }
    {
        SCOPED_TRACE("an item's entry");
        DialogAddItem dialog(QRegularExpression("^[A-Z0-9_-]{1,8}$"), w.get());
        windowfit::ShowDialog(&dialog);
        EXPECT_EQ(Joined(windowfit::WindowProblems(&dialog)), "");
    }
    {
        SCOPED_TRACE("a parameter's help");
        DialogInfo dialog("Exposure time keys",
                          "The header keys that hold the exposure time of a frame, in seconds; the first one a "
                          "frame has is read. Cameras write EXPTIME or EXPOSURE.",
                          "https://example.org/orvex/config#ExposureTime", w.get());
        windowfit::ShowDialog(&dialog);
        EXPECT_EQ(Joined(windowfit::WindowProblems(&dialog)), "");
    }
}

}  // namespace
