// The Java settings tool behind the progress panel, with a fake "java" first on PATH that
// records how it was started and takes a second: the GUI keeps running meanwhile, and the
// panel is gone afterwards whatever happened.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "DockTestEnv.h"
#include "ProgressTestEnv.h"
#include "ViewerQtApp.h"
#include "ViewerTestEnv.h"
#include "uKezGlobals.h"
#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezTools.h"
#include "uKezToolsGui.h"
#include "ufrProgress.h"

namespace fs = std::filesystem;

namespace {

using orvextest::ReadAll;

class Thresholds : public viewertest::ProgressOwnerTest {
protected:
    void SetUp() override {
        ProgressOwnerTest::SetUp();
        record = bin.dir.file("java.record");
        bin.Add("java", "printf '%s\\n' \"$@\" > " + record + "\npwd >> " + record + "\nsleep 1\n");
    }
    viewertest::FakeBin bin;
    std::string record;
};

TEST_F(Thresholds, RunsTheJarWhileTheGuiKeepsRunning) {
    orvextest::WriteAll(f.Prog() + "thresholds.jar", "");
    int ticks = 0;
    std::string caption, text;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (auto* p = area->findChild<TfrProgress*>()) {
            caption = p->Panel1->text().toStdString();
            text = p->Label1->text().toStdString();
        }
    });
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    RunThresholdsTool(nullptr);
    const qint64 elapsed = clock.elapsed();
    timer.stop();
    EXPECT_GE(elapsed, 1000);
    // A blocking wait would let no tick through; a loaded machine may let few.
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(caption, "Progress: peerlux");
    EXPECT_EQ(text, "Profile vastrel: thresholds.jar...");
    EXPECT_EQ(ReadAll(record), "-jar\nthresholds.jar\n" + f.Base() + "prog\n");
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(states, (std::vector<int>{0, 1}));
}

TEST_F(Thresholds, AMissingJarLeavesNoPanelBehind) {
    try {
        RunThresholdsTool(nullptr);
        FAIL() << "no exception";
    } catch (const EKezExceptionTools& e) {
        EXPECT_EQ(std::string(e.what()), "File not found\n" + f.Prog() + "thresholds.jar");
    }
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(states, (std::vector<int>{0, 1}));
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(Thresholds, ARuntimeThatCannotStartLeavesNoPanelBehind) {
    orvextest::WriteAll(f.Prog() + "thresholds.jar", "");
    fs::remove(bin.dir.file("java"));
    bin.Alone();
    EXPECT_THROW(RunThresholdsTool(nullptr), EKezProcessStart);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(states, (std::vector<int>{0, 1}));
}

}  // namespace
