// The project's details windows, offscreen, over a project database that the test fills:
// the series and frame tables with their texts, the copied text, the raw sources as a
// list and as a tree, and a database left as it was.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTableWidget>
#include <QTreeWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/ProgramFolder.h"
#include "../support/RunProcess.h"
#include "GuiTest.h"
#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/files/uWulConfFile.h"
#include "ufmProjectDetails.h"
#include "ufmRawSourcesDetails.h"

using namespace wul;

namespace {

// The number shows up again in the window titles and in the first row of the series table.
constexpr int64_t kProject = 55;

// GoogleTest builds a new fixture for each test, so each one starts with a freshly filled database
// and may change it with Sql. The folder is declared first and therefore destroyed last, after the
// dialogs recorder.
class DetailsWindows : public ::testing::Test {
protected:
    DetailsWindows() {
        guitest::App();
        std::filesystem::create_directories(folder.Product() + "orvexprojectmanager");
        {
            // The inner block destroys the client before the rows are added, as they are written
            // by a separate sqlite3 process.
            TWulDatabaseClient client(kProject);
            client.InsertProject("Details", lpsOpen, 7, "/dl");
        }
        db = ProjectDatabaseFileName(kProject);
        // Files a.conf and c.conf lie in the configuration folder and are shown by their short
        // names. File b.conf lies elsewhere and keeps its full path.
        const std::string conf = TWulConfFile::ConfDir();
        // The rows cover the cases the tests need: a source directory nested in another, a series
        // without frames (103), a frame with every value (f1), one with zeros and nulls (f2), and
        // one whose status 9 has no text (f3).
        Sql("insert into rawsources values (11, '/repo/0000/a.conf', '" + conf + "a.conf', '/data/night');"
            "insert into rawsources values (12, '/repo/0001/b.conf', '/else/b.conf', '/data/night/north');"
            "insert into rawsources values (13, '/repo/0002/c.conf', '" + conf + "c.conf', '/data/alpha');"
            "insert into series values (101, 'S-101', 2, 'all fine', 11, '/dl/S-101', null, 2, 'fetched');"
            "insert into series values (102, 'S-102', 7, null, 12, null, null, null, null);"
            "insert into series values (103, 'S-103', 0, null, 13, null, null, 3, 'no room');"
            "insert into fitsfiles values (1, '/data/night/f1.fits', 501, 'f1-reg', 601, 'f1-res.fits', 5, 'done', "
            "11, 101, 2, 'ok');"
            "insert into fitsfiles values (2, '/data/night/f2.fits', 0, null, 0, null, 0, null, 11, 101, null, null);"
            "insert into fitsfiles values (3, '/data/night/north/f3.fits', 503, 'f3-reg', 603, 'f3-res.fits', 9, "
            "'odd', 12, 102, 1, 'loading');");
    }

    void Sql(const std::string& statements) {
        // ASSERT_EQ leaves only this function, and it needs one that returns void. After a failed
        // statement the calling test or constructor still goes on, with the failure recorded.
        ASSERT_EQ(pmtest::RunProcess({"/usr/bin/sqlite3", db, statements}).exitCode, 0);
    }

    // Leaves out hidden columns, so a row has 10 cells in the window of a series and 14 in the
    // window of all frames. An index into the result equals the grid's column only as long as no
    // column before it is hidden.
    static std::vector<std::string> Row(QTableWidget* grid, int row) {
        std::vector<std::string> cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (!grid->isColumnHidden(c)) cells.push_back(grid->item(row, c)->text().toStdString());
        return cells;
    }

    pmtest::ProgramFolder folder;
    guitest::Dialogs dialogs;
    std::string db;
};

TEST_F(DetailsWindows, ASeriesShowsItsRowsAndTenFrameColumns) {
    // The bytes of the file are kept and compared after the window has closed: showing, copying
    // and refreshing must not write to the database.
    const std::string before = orvextest::ReadAll(db);
    TfmProjectDetails form(kProject, 101);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Details: Project 55, Series 101");
    EXPECT_FALSE(form.grdSeries->isHidden());
    ASSERT_EQ(form.grdSeries->rowCount(), 11);
    std::vector<std::string> series;
    for (int r = 0; r < 11; ++r) series.push_back(Row(form.grdSeries, r)[0] + "=" + Row(form.grdSeries, r)[1]);
    EXPECT_EQ(series, (std::vector<std::string>{"PROJECT ID=55", "SERIES ID=101", "SERIES NAME=S-101",
                                                "SERIES STATUS=Success", "SERIES REPORT=all fine", "CONFFILE ID=11",
                                                "CONFFILE FILENAME=a.conf", "RAWSOURCE DIRECTORY=/data/night",
                                                "DOWNLOAD DIRECTORY=/dl/S-101", "DOWNLOAD STATUS=Success",
                                                "DOWNLOAD REPORT=fetched"}));
    EXPECT_EQ(form.grdSeries->item(0, 0)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    ASSERT_EQ(form.grdFrames->columnCount(), 14);
    // Columns 10 to 13 hold the configuration file and the series with their ids. They would be
    // the same in each row of one series, so they are hidden here.
    for (int c = 0; c < 14; ++c) EXPECT_EQ(form.grdFrames->isColumnHidden(c), c >= 10) << c;
    ASSERT_EQ(form.grdFrames->rowCount(), 2);
    // The last cell is not stored in the frame's row. It is put together from the series' download
    // directory "/dl/S-101" and the result name "f1-res.fits".
    EXPECT_EQ(Row(form.grdFrames, 0),
              (std::vector<std::string>{"/data/night/f1.fits", "501", "f1-reg", "601", "f1-res.fits", "Success", "done",
                                        "Success", "ok", "/dl/S-101/f1-res.fits"}));
    // An id of 0 is shown as empty, just like a null text. A frame status of 0 does have a text of
    // its own, while a null download status has none.
    EXPECT_EQ(Row(form.grdFrames, 1), (std::vector<std::string>{"/data/night/f2.fits", "", "", "", "", "Search Success",
                                                                "", "", "", ""}));

    form.actCopy->trigger();
    const std::string titles = "ORIGIN FILENAME\tREG ID\tREG FILENAME\tRES ID\tRES FILENAME\tSTATUS\tREPORT\t"
                               "DOWNLOAD STATUS\tDOWNLOAD REPORT\tDOWNLOAD FILENAME\n";
    // Cells are parted by tabs and rows by line ends, with an empty line between the two tables.
    // Empty cells keep their tabs, so the second frame still has ten columns when pasted. Hidden
    // columns are not copied.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "PROJECT ID\t55\nSERIES ID\t101\nSERIES NAME\tS-101\nSERIES STATUS\tSuccess\nSERIES REPORT\tall fine\n"
              "CONFFILE ID\t11\nCONFFILE FILENAME\ta.conf\nRAWSOURCE DIRECTORY\t/data/night\n"
              "DOWNLOAD DIRECTORY\t/dl/S-101\nDOWNLOAD STATUS\tSuccess\nDOWNLOAD REPORT\tfetched\n\n" +
                  titles +
                  "/data/night/f1.fits\t501\tf1-reg\t601\tf1-res.fits\tSuccess\tdone\tSuccess\tok\t"
                  "/dl/S-101/f1-res.fits\n"
                  "/data/night/f2.fits\t\t\t\t\tSearch Success\t\t\t\t\n");

    // A refresh must replace the rows; if it appended them there would be four.
    form.actRefresh->trigger();
    EXPECT_EQ(form.grdFrames->rowCount(), 2);
    form.close();
    EXPECT_EQ(orvextest::ReadAll(db), before);
}

TEST_F(DetailsWindows, AllFramesShowNoSeriesAndFourteenColumns) {
    // A series id of 0 asks for the frames of the whole project instead of one series.
    TfmProjectDetails form(kProject, 0);
    EXPECT_EQ(form.windowTitle(), "Details: Project 55, Frames");
    EXPECT_TRUE(form.grdSeries->isHidden());
    for (int c = 0; c < 14; ++c) EXPECT_FALSE(form.grdFrames->isColumnHidden(c)) << c;
    ASSERT_EQ(form.grdFrames->rowCount(), 3);
    // Status 9 is outside the known values and becomes "Unknown". The download is still running
    // (1, "Execute"), so the name of the downloaded file stays empty.
    EXPECT_EQ(Row(form.grdFrames, 2),
              (std::vector<std::string>{"/data/night/north/f3.fits", "503", "f3-reg", "603", "f3-res.fits", "Unknown",
                                        "odd", "Execute", "loading", "", "12", "/else/b.conf", "102", "S-102"}));
    EXPECT_EQ(Row(form.grdFrames, 0)[11], "a.conf");
    // Each column fits its widest text.
    const QFontMetrics metrics = form.grdFrames->fontMetrics();
    EXPECT_GE(form.grdFrames->columnWidth(0), metrics.horizontalAdvance("/data/night/north/f3.fits"));
}

TEST_F(DetailsWindows, StatusTextsFollowTheTables) {
    // Changed before the window is made, so the first load already sees the new values. In the
    // series table row 3 is the series status and row 9 the download status.
    Sql("update series set series_status = 7, download_status = 1 where series_id = 101");
    TfmProjectDetails form(kProject, 101);
    EXPECT_EQ(form.grdSeries->item(3, 1)->text(), "Unknown");
    EXPECT_EQ(form.grdSeries->item(9, 1)->text(), "Execute");
    // Only a finished download names the downloaded file.
    Sql("update fitsfiles set download_status = 3 where fitsfile_id = 1");
    // The open window shows what it loaded last, so the change in the database appears only after
    // a refresh.
    form.actRefresh->trigger();
    EXPECT_EQ(form.grdFrames->item(0, 7)->text(), "Failed");
    // Column 9 was "/dl/S-101/f1-res.fits" while the download status was 2. With status 3 it is
    // empty, although the directory and the result name are still stored.
    EXPECT_EQ(form.grdFrames->item(0, 9)->text(), "");
}

TEST_F(DetailsWindows, CopyWithoutFramesGivesTheSeriesAnEmptyLineAndTheTitles) {
    // No frame belongs to series 103. Its null report and download directory are copied as a
    // title, a tab and nothing after it.
    TfmProjectDetails form(kProject, 103);
    ASSERT_EQ(form.grdFrames->rowCount(), 0);
    form.actCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "PROJECT ID\t55\nSERIES ID\t103\nSERIES NAME\tS-103\nSERIES STATUS\tQueue\nSERIES REPORT\t\n"
              "CONFFILE ID\t13\nCONFFILE FILENAME\tc.conf\nRAWSOURCE DIRECTORY\t/data/alpha\n"
              "DOWNLOAD DIRECTORY\t\nDOWNLOAD STATUS\tFailed\nDOWNLOAD REPORT\tno room\n\n"
              "ORIGIN FILENAME\tREG ID\tREG FILENAME\tRES ID\tRES FILENAME\tSTATUS\tREPORT\t"
              "DOWNLOAD STATUS\tDOWNLOAD REPORT\tDOWNLOAD FILENAME\n");
}

TEST_F(DetailsWindows, RawSourcesAsATreeAndAsAList) {
    const std::string before = orvextest::ReadAll(db);
    TfmRawSourcesDetails form(kProject);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Details: Project 55, Raw Sources");
    EXPECT_EQ(form.vstRawSources->headerItem()->text(0), "Directory");
    EXPECT_EQ(form.vstRawSources->headerItem()->text(1), "Configuration file");
    EXPECT_TRUE(form.actTreeView->isChecked());
    // Three sources give two top items, because /data/night/north hangs below /data/night. The
    // common parent /data is not a source and gets no item.
    ASSERT_EQ(form.vstRawSources->topLevelItemCount(), 2);
    // The items are in order of directory, not of insertion: /data/alpha was stored last and comes
    // first.
    EXPECT_EQ(form.vstRawSources->topLevelItem(0)->text(0), "/data/alpha");
    EXPECT_EQ(form.vstRawSources->topLevelItem(0)->text(1), "c.conf");
    QTreeWidgetItem* night = form.vstRawSources->topLevelItem(1);
    EXPECT_EQ(night->text(0), "/data/night");
    ASSERT_EQ(night->childCount(), 1);
    // A child shows only the part below its parent: "/data/night/north" under "/data/night" leaves
    // "north".
    EXPECT_EQ(night->child(0)->text(0), "north");
    EXPECT_EQ(night->child(0)->text(1), "/else/b.conf");

    // Triggering the checked action switches it off, and the same widget is filled again as a flat
    // list.
    form.actTreeView->trigger();
    EXPECT_FALSE(form.actTreeView->isChecked());
    std::vector<std::string> flat;
    for (int i = 0; i < form.vstRawSources->topLevelItemCount(); ++i) {
        EXPECT_EQ(form.vstRawSources->topLevelItem(i)->childCount(), 0);
        flat.push_back(form.vstRawSources->topLevelItem(i)->text(0).toStdString());
    }
    // Without parents to complete them, the items show full paths, so "north" is now
    // "/data/night/north".
    EXPECT_EQ(flat, (std::vector<std::string>{"/data/alpha", "/data/night", "/data/night/north"}));
    form.actRefresh->trigger();
    // The refresh keeps the chosen view: three top items, where going back to the tree would give
    // two.
    EXPECT_EQ(form.vstRawSources->topLevelItemCount(), 3);
    form.close();
    EXPECT_EQ(orvextest::ReadAll(db), before);
}

}  // namespace
