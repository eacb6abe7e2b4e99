// The main window on a real X server (Xvfb, through xvfb-run), signed in to the fake
// service, with the page of a project whose database holds several series: the running
// workers fill the page, the server's picture of the window is kept beside the test
// programs (projectmanager-project.png) and compared with what the widgets paint.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>

#include <fstream>
#include <set>

#include "../gui/GuiTest.h"
#include "../workers/DownloadRows.h"
#include "ufmMain.h"
#include "ufmProject.h"

using namespace wul;
using guitest::Spin;
using nlohmann::json;
using pmtest::WorkerSetup;

namespace {

const std::string kShot = ORVEX_BINARY_DIR "/tests/projectmanager-project.png";

QImage Screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of a widget's pixels that the server shows as the widget paints them.
double ShownAsPainted(const QImage& screen, QWidget* w) {
    const QImage painted = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = screen.copy(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    if (painted.size() != shown.size() || painted.isNull()) return 0;
    long same = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) same += painted.pixel(x, y) == shown.pixel(x, y);
    return static_cast<double>(same) / (painted.width() * painted.height());
}

TEST(Screenshot, MainWindowWithAProjectPageOfSeveralSeries) {
    guitest::App();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    guitest::Dialogs dialogs;
    WorkerSetup setup;
    const std::string db = WorkerSetup::DatabaseFile();
    // Three series of raw source A: one finished with its results to fetch, one at work,
    // one failed with a long report.
    pmtest::AddFinishedSeries(db, 9, "north field", {9001, 9002, 9003});
    pmtest::ExecSql(db, "insert into series values (10, 'south field', 1, null, " +
                            std::to_string(pmtest::kRawAConfId) + ", null, null, null, null)");
    pmtest::ExecSql(db, "insert into series values (11, 'cloudy night', 3, 'the frames of this series could not be "
                        "matched to the catalogue', " + std::to_string(pmtest::kRawAConfId) + ", null, null, null, null)");
    int id = 9100;
    for (const auto& [series, status] : std::vector<std::pair<int, int>>{{10, 4}, {10, 4}, {10, 5}, {11, 6}, {11, 6}}) {
        ++id;
        pmtest::ExecSql(db, "insert into fitsfiles values (" + std::to_string(id) + ", '/raw/" + std::to_string(id) +
                                "', " + std::to_string(id) + ", 'r', " + std::to_string(id) + ", 'STEP-r', " +
                                std::to_string(status) + ", null, " + std::to_string(pmtest::kRawAConfId) + ", " +
                                std::to_string(series) + ", null, null)");
    }
    json scenario = json::parse(std::ifstream(setup.Fake.ScenarioFile()));
    scenario["archives"]["*"] = {{{"name", "result.fits"}, {"data", "result"}}};
    setup.Fake.SetScenario(scenario);

    TfmMain window;
    window.resize(960, 720);
    window.show();
    window.sbtnSigninClick();
    ASSERT_TRUE(Spin([&] { return window.SignedIn && !window.Busy(); }));
    TfmProject* page = window.OpenProjectPage(pmtest::kProjectId, lpsOpen);
    ASSERT_NE(page, nullptr);
    QTableWidget* grid = page->grdSeries;
    // The renderer shows the three series once the finished one is downloaded.
    ASSERT_TRUE(Spin(
        [&] {
            return grid->rowCount() == 3 && grid->item(0, 2) != nullptr &&
                   grid->item(0, 2)->text().startsWith("SUCCESS");
        },
        std::chrono::seconds(60)));
    grid->selectRow(1);
    // Give the server time to show the last paint.
    Spin([] { return false; }, std::chrono::milliseconds(800));
    const QImage screen = Screen();
    const QImage shot = screen.copy(window.frameGeometry());
    ASSERT_TRUE(shot.save(QString::fromStdString(kShot)));

    // Not blank: many colours, and the page's own colours among them.
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(colours.size(), 20u);
    EXPECT_TRUE(colours.count(qRgb(0xE8, 0xE8, 0xE8) & 0xFFFFFF));  // the series grid's fixed row
    EXPECT_TRUE(colours.count(qRgb(0xF5, 0xF5, 0xF5) & 0xFFFFFF));  // its selected line
    // What the server shows is what the page paints.
    EXPECT_GT(ShownAsPainted(screen, grid), 0.99);
    EXPECT_GT(ShownAsPainted(screen, page->grdFrames), 0.99);
    EXPECT_GT(ShownAsPainted(screen, page->lblSpec), 0.99);
    EXPECT_EQ(grid->item(0, 0)->text(), QString::fromStdString("ID 9, \"north field\"\nRS \"" + setup.RawA +
                                                               "\"\nDD \"" + setup.Download + "/north field\""));
    EXPECT_EQ(grid->item(1, 1)->text().section('\n', 0, 1), "EXECUTE\n2 exec, 0 fail, 1 succ");
    EXPECT_TRUE(grid->item(2, 1)->text().startsWith("FAILED, the frames of this series"));
    EXPECT_TRUE(dialogs.Seen().empty());

    window.CloseBySession();
    ASSERT_TRUE(Spin([&] { return !window.isVisible(); }));
}

}  // namespace
