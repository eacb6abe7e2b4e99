// The project page's grids and description: texts fitted to their cells, the series
// columns spread over the grid's width, the frames grid sized to its texts, the colours
// of the fixed row and of a selected line, hints, double clicks, and browsing a series'
// download folder.
#include <QAction>
#include <QDesktopServices>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include "../support/WorkerSetup.h"
#include "GuiTest.h"
#include "uProjectGrids.h"
#include "ufmProject.h"

using namespace wul;
using guitest::Spin;
using pmtest::WorkerSetup;

namespace {

// The first tests call the column arithmetic and the text fitting directly, while the PageGrids
// tests pass their own TRendered to the page and then measure the live widgets. The fixture pauses
// the renderer first, as it would fill the same grids. Sizes reach the widgets through the event
// loop, so after a resize a test spins until they settle. Colours are read from a grabbed image
// and compared without their alpha byte. The sum of the three series columns is what most width
// checks hold against the room in the grid.
int Sum(const TColumnWidths& w) { return w[0] + w[1] + w[2]; }

TEST(SeriesColumns, SpreadingReachesTheClientWidthOrStopsAtTheMinimum) {
    // In these cases three minimums fit into the client width, so both rules can hold at once. The
    // tightest is "one pixel over": 301 pixels of columns in 300 with a minimum of 100 leave only
    // 100, 100, 100. In "right columns too wide" column 0 is already at its minimum, so the
    // surplus pixel has to come from the other two.
    const struct {
        const char* name;
        TColumnWidths widths;
        int client, minimum;
    } cases[] = {
        {"grows", {100, 100, 100}, 900, 80},
        {"shrinks", {400, 300, 200}, 600, 80},
        {"new grid", {0, 0, 0}, 500, 90},
        {"right columns too wide", {100, 450, 451}, 1000, 100},
        {"one pixel over", {100, 101, 100}, 300, 100},
        {"odd widths", {137, 211, 305}, 777, 120},
        {"already there", {200, 300, 400}, 900, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TColumnWidths w = c.widths;
        SpreadColumns(w, c.client, c.minimum);
        // Exact equality, so a pixel lost or gained by rounding fails, as it might when 137, 211
        // and 305 are scaled to 777.
        EXPECT_EQ(Sum(w), c.client);
        for (int width : w) EXPECT_GE(width, c.minimum);
    }
    // Proportions of the right columns are kept while they can be.
    TColumnWidths w{100, 100, 200};
    // The widths add up to 400 and the client width is 800, so each comes out doubled, and columns
    // 1 and 2 stay at 1 to 2.
    SpreadColumns(w, 800, 50);
    EXPECT_EQ(w, (TColumnWidths{200, 200, 400}));
    // Three minimums wider than the grid: each column at the minimum, and the loop ends.
    for (TColumnWidths start : {TColumnWidths{300, 300, 300}, TColumnWidths{10, 20, 30}}) {
        // Three minimums need 300 of the 200 pixels. The minimum wins over the client width,
        // whether the columns start above it or below it.
        SpreadColumns(start, 200, 100);
        EXPECT_EQ(start, (TColumnWidths{100, 100, 100}));
    }
}

TEST(SeriesColumns, UserSizingKeepsTheClientWidth) {
    // sized holds the widths just after the user's drag, expected the widths after the correction,
    // for a client width of 1000 and a minimum of 100. The column to the right of the dragged one
    // takes up the difference: 450 in column 0 and 300 in column 2 leave 250 for column 1. At 800
    // column 1 is held at 100, which cuts column 0 to 600. Column 2 has no right neighbour, so its
    // own 900 is ignored and it gets the remaining 400.
    const struct {
        const char* name;
        int column;
        TColumnWidths sized, expected;
    } cases[] = {
        {"column 0 wider", 0, {450, 300, 300}, {450, 250, 300}},
        {"column 0 too wide", 0, {800, 300, 300}, {600, 100, 300}},
        {"column 0 too narrow", 0, {20, 300, 300}, {100, 600, 300}},
        {"column 1 wider", 1, {300, 500, 300}, {300, 500, 200}},
        {"column 1 too wide", 1, {300, 800, 300}, {300, 600, 100}},
        {"column 1 too narrow", 1, {300, 10, 300}, {300, 100, 600}},
        {"column 2 fills", 2, {300, 300, 900}, {300, 300, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TColumnWidths w = c.sized;
        SizeColumn(w, c.column, 1000, 100);
        EXPECT_EQ(w, c.expected);
    }
}

TEST(SeriesTexts, StatusCutProgressNeverAndFoldersShortenedAsPaths) {
    // Font metrics need the application object.
    guitest::App();
    const QFontMetrics fm(QApplication::font());
    const QString longStatus = "FAILED, the service refused the frames of this series for a reason";
    // Exactly the first 16 characters of the status fit into this width.
    const int width = fm.horizontalAdvance("FAILED, the serv");
    const QString cut = CutToFit(longStatus, fm, width);
    EXPECT_TRUE(cut.endsWith("...")) << cut.toStdString();
    // What stands before the dots must be an unchanged beginning of the status.
    EXPECT_TRUE(longStatus.startsWith(cut.left(cut.size() - 3)));
    EXPECT_LE(fm.horizontalAdvance(cut.left(cut.size() - 3)), width);
    // Of the 16 characters that fit, the last three give way to the three dots, so 13 are kept:
    // "FAILED, the s...".
    EXPECT_EQ(cut.size(), 16 - 3 + 3);
    // Three characters fit and all three give way, so only the dots remain. The same comes out
    // when not even one fits.
    EXPECT_EQ(CutToFit(longStatus, fm, fm.horizontalAdvance("FAI")), "...");
    EXPECT_EQ(CutToFit(longStatus, fm, 1), "...");
    // A text of three characters is left whole however narrow the column is, as dots would take
    // just as many characters.
    EXPECT_EQ(CutToFit("ABC", fm, 1), "ABC");
    EXPECT_EQ(CutToFit("SUCCESS", fm, 1000), "SUCCESS");

    TSeriesObject s;
    s.SeriesId = 5;
    s.SeriesName = "north";
    s.RawSourceDirectory = "/data/observatory/very/deep/folder/of/raw/frames/night";
    s.DownloadDirectory = "/results/observatory/very/deep/folder/of/results/night";
    s.ProcessingStatusText = longStatus.toStdString();
    s.ProcessingCountsText = "3 exec, 1 fail, 2 succ";
    s.ProcessingIdleText = "0:00:10";
    s.DownloadStatusText = "FAILED, a download status text that is much longer than the column";
    s.DownloadCountsText = "1 fail, 2 succ";
    s.DownloadIdleText = "1:30:00";
    // Room for the prefix, the quotes and part of the path, but for neither of the two folders in
    // full.
    const int cell = fm.horizontalAdvance("RS \"/data/observatory/very/de\"");
    const QStringList first = SeriesCellText(s, 0, fm, cell).split('\n');
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0], "ID 5, \"north\"");
    for (int line : {1, 2}) {
        SCOPED_TRACE(line);
        // The folder is shortened inside the quotes: its beginning, its last part and the closing
        // quote survive, and the whole line fits the cell.
        EXPECT_LE(fm.horizontalAdvance(first[line]), cell);
        EXPECT_TRUE(first[line].startsWith(line == 1 ? "RS \"/data" : "DD \"/results")) << first[line].toStdString();
        EXPECT_TRUE(first[line].endsWith("night\"")) << first[line].toStdString();
    }
    // Without a download folder the third line is empty; wide enough, nothing is cut.
    s.DownloadDirectory.clear();
    // The line break at the end stays, so the cell keeps its three lines without a download
    // folder.
    EXPECT_EQ(SeriesCellText(s, 0, fm, 100000), "ID 5, \"north\"\nRS \"" + QString::fromStdString(s.RawSourceDirectory) +
                                                    "\"\n");
    // In column 1 only the status is cut, to the same text as above because the width is the same.
    // The counts and the idle time are passed through whole.
    EXPECT_EQ(SeriesCellText(s, 1, fm, width), cut + "\n3 exec, 1 fail, 2 succ\n0:00:10");
    // Column 2 is not cut at all, not even its long status at a width of 10.
    EXPECT_EQ(SeriesCellText(s, 2, fm, 10),
              QString::fromStdString(s.DownloadStatusText) + "\n1 fail, 2 succ\n1:30:00");
}

TEST(SeriesTexts, DescriptionFolderShortenedToTheLabel) {
    guitest::App();
    const QFontMetrics fm(QApplication::font());
    const QString folder = "/home/observer/results/of/a/very/long/project/with/many/folders";
    const QString text = "ID 7, \"p\"\nDownload directory \"" + folder + "\"\n2 raw sources, 1 task files";
    // Fits the words around the folder and a short path, so the real folder has to be shortened
    // and its line alone changes.
    const int width = fm.horizontalAdvance("Download directory \"/home/observer/results\"");
    const QStringList lines = SpecDisplayText(text, fm, width).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "ID 7, \"p\"");
    EXPECT_EQ(lines[2], "2 raw sources, 1 task files");
    EXPECT_LE(fm.horizontalAdvance(lines[1]), width);
    EXPECT_TRUE(lines[1].startsWith("Download directory \"/home")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("folders\"")) << lines[1].toStdString();
    EXPECT_EQ(SpecDisplayText(text, fm, 100000), text);
    // Without a folder line there is nothing to shorten, so the text comes back as it is, although
    // 5 pixels hold none of it.
    const QString twoLines = "ID 7, \"p\"\n2 raw sources";
    EXPECT_EQ(SpecDisplayText(twoLines, fm, 5), twoLines);
}

// A page whose renderer is paused, so the test alone fills its grids.
class PageGrids : public ::testing::Test {
protected:
    PageGrids() {
        guitest::App();
        page = new TfmProject(pmtest::kProjectId, lpsOpen);
        // The callback is empty because the constructor polls for the confirmation itself. The
        // call only asks for the pause; a rendering still under way could overwrite the test's
        // rows until the worker confirms.
        page->PauseWorker(TfmProject::wsRenderer, [] {});
        EXPECT_TRUE(Spin([&] { return page->Worker(TfmProject::wsRenderer)->PauseConfirmed(); }));
        page->resize(900, 700);
    }
    // Runs before the members are destroyed, so the page never outlives the database it was opened
    // on.
    ~PageGrids() override { delete page; }

    // The processing texts are the same for every series. The download status is filled only when
    // there is a download folder, so an empty folder gives a series without a download.
    static TSeriesStatus Series(int64_t id, const std::string& name, const std::string& download) {
        TSeriesStatus s;
        s.Id = id;
        s.Name = name;
        s.RawSourceDirectory = "/raw/" + name;
        s.DownloadDirectory = download;
        s.ProcessingStatusText = "SUCCESS";
        s.ProcessingCountsText = "0 exec, 0 fail, 2 succ";
        s.ProcessingIdleText = "0:01:00";
        s.DownloadStatusText = download.empty() ? "" : "SUCCESS";
        return s;
    }
    // The project texts are fixed, so the callers vary nothing but the series.
    void Show(const std::vector<TSeriesStatus>& series) {
        TRendered rendered;
        rendered.ProjectSpecText = "ID 500, \"p\"\n2 raw sources";
        rendered.ProjectStatusText = "STATUS OPEN";
        rendered.Series = series;
        page->ShowRendered(rendered);
    }
    void Select(int row) { page->grdSeries->selectRow(row); }
    TColumnWidths Widths() const {
        return {page->grdSeries->columnWidth(0), page->grdSeries->columnWidth(1), page->grdSeries->columnWidth(2)};
    }
    // The viewport leaves out the grid's frame and a visible vertical scroll bar, so this is the
    // width the columns really share.
    int Client() const { return page->grdSeries->viewport()->width(); }
    static QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

    WorkerSetup setup;
    guitest::Dialogs dialogs;
    guitest::ModalWatchdog watchdog;
    TfmProject* page = nullptr;
};

TEST_F(PageGrids, SeriesColumnsFollowTheGridWidth) {
    Show({Series(1, "a", ""), Series(2, "b", "")});
    page->show();
    // Before the window is exposed the layout may not have given the grid its final size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    const int minimum = SeriesColumnMinimum(page->grdSeries);
    EXPECT_EQ(Sum(Widths()), Client());
    // The last width is four minimums, not three, because the page's margins and the grid's frame
    // take their share and the columns still need room for three.
    for (int width : {1300, 800, 4 * minimum}) {
        SCOPED_TRACE(width);
        page->resize(width, 700);
        ASSERT_TRUE(Spin([&] { return Sum(Widths()) == Client(); })) << Sum(Widths()) << " " << Client();
        for (int w : Widths()) EXPECT_GE(w, minimum);
    }
    // Too narrow for three minimums: every column at the minimum.
    page->resize(3 * minimum / 2, 700);
    ASSERT_TRUE(Spin([&] { return Widths() == TColumnWidths{minimum, minimum, minimum}; }));
    EXPECT_LT(Client(), 3 * minimum);

    // The user widens column 0 beyond what is left: column 1 keeps its minimum.
    page->resize(4 * minimum, 700);
    ASSERT_TRUE(Spin([&] { return Sum(Widths()) == Client(); }));
    // Read before the drag, since column 2 must keep this width while column 0 is sized.
    const int w2 = Widths()[2];
    // resizeSection() sends the same signal as a drag with the mouse. The correction happens
    // within the call, so no spinning is needed before the widths are read.
    page->grdSeries->horizontalHeader()->resizeSection(0, 5000);
    // Column 0 gets what columns 1 and 2 leave over, not the 5000 asked for. This is the rule of
    // "column 0 too wide" above, where 1000 - 300 - 100 gives 600.
    EXPECT_EQ(Widths(), (TColumnWidths{Client() - w2 - minimum, minimum, w2}));
    // Column 2 always fills what is left.
    page->grdSeries->horizontalHeader()->resizeSection(2, 10);
    EXPECT_EQ(Sum(Widths()), Client());
}

TEST_F(PageGrids, RowsFixedRowColoursAndHints) {
    Show({Series(1, "a", "/dl/a"), Series(2, "b", ""), Series(3, "c", "")});
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    QTableWidget* grid = page->grdSeries;
    ASSERT_EQ(grid->rowCount(), 3);
    // Three lines of text and a margin that grows with the screen's scale.
    EXPECT_EQ(grid->rowHeight(1), 3 * grid->fontMetrics().height() + ScalePixels(grid, 12));
    EXPECT_EQ(grid->item(0, 0)->text(), "ID 1, \"a\"\nRS \"/raw/a\"\nDD \"/dl/a\"");
    EXPECT_EQ(grid->item(1, 1)->text(), "SUCCESS\n0 exec, 0 fail, 2 succ\n0:01:00");
    // Hints over the fixed row only.
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
              "#1 Status, Report\n#2 Frames Quantites: execute, failed, success\n"
              "#3 Idle Time: time without any change in processing status");
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
              "#1 ID, Name\n#2 Raw Source Directory (RS)\n#3 Download Directory (DD)");
    EXPECT_FALSE(grid->item(0, 1)->data(Qt::ToolTipRole).isValid());

    // Row 1 is selected and row 2 is not, so one image shows both backgrounds.
    Select(1);
    // The image covers the whole widget with its frame, hence the frame width added to the
    // positions below.
    const QImage shot = grid->grab().toImage();
    const QHeaderView* header = grid->horizontalHeader();
    const int headerMid = header->height() / 2;
    const int x0 = grid->frameWidth() + header->sectionPosition(1);  // left edge of column 1
    // The fixed row: filled #E8E8E8, a #C0C0C0 line between columns that stops 3 pixels
    // short of the row's edges.
    EXPECT_EQ(shot.pixel(x0 + 3, grid->frameWidth() + 2) & 0xFFFFFF, Rgb(0xE8, 0xE8, 0xE8) & 0xFFFFFF);
    // Tells whether a pixel has the colour of the line between the columns. The callers try x0 and
    // x0 - 1, since the line may be the first pixel of column 1 or the last one of column 0.
    const auto isLine = [&](int x, int y) { return (shot.pixel(x, y) & 0xFFFFFF) == (Rgb(0xC0, 0xC0, 0xC0) & 0xFFFFFF); };
    EXPECT_TRUE(isLine(x0, grid->frameWidth() + headerMid) || isLine(x0 - 1, grid->frameWidth() + headerMid));
    // One pixel below the upper edge lies within the 3 pixels that the line leaves free.
    EXPECT_FALSE(isLine(x0, grid->frameWidth() + 1) || isLine(x0 - 1, grid->frameWidth() + 1));
    // Data rows: the selected line #F5F5F5, the others the window colour, in the margin.
    const int top = grid->frameWidth() + header->height();
    // So close to the left edge there is only margin, and no letter can change the colour that is
    // read.
    const int x = grid->frameWidth() + 2;
    // Row positions count from the viewport, which begins below the fixed row, so top is added.
    EXPECT_EQ(shot.pixel(x, top + grid->rowViewportPosition(1) + 2) & 0xFFFFFF, Rgb(0xF5, 0xF5, 0xF5) & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(x, top + grid->rowViewportPosition(2) + 2) & 0xFFFFFF,
              grid->palette().color(QPalette::Base).rgb() & 0xFFFFFF);
}

TEST_F(PageGrids, FramesGridSizedToItsTexts) {
    Show({});
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    QTableWidget* grid = page->grdFrames;
    const QFontMetrics cells = grid->fontMetrics();
    // The titles are bold and the cells are not, so each needs its own metrics.
    const QFontMetrics titles(grid->horizontalHeader()->font());
    EXPECT_TRUE(grid->horizontalHeader()->font().bold());
    const int extra = ScalePixels(grid, 16);
    // Becomes the width of the widest of the four stage names. Column 0 has to hold that and its
    // own title, whichever is wider.
    int stages = 0;
    for (const char* stage : {"Search", "Registration", "Processing", "Downloading"})
        stages = std::max(stages, cells.horizontalAdvance(stage));
    EXPECT_EQ(grid->columnWidth(0), std::max(stages, titles.horizontalAdvance("[FRAMES]")) + extra);
    // The wider of a time and the column's title decides; the last column below follows the same
    // rule with "Idle Time".
    EXPECT_EQ(grid->columnWidth(1),
              std::max(cells.horizontalAdvance("00:00:00"), titles.horizontalAdvance("Failed")) + extra);
    EXPECT_EQ(grid->columnWidth(4),
              std::max(cells.horizontalAdvance("00:00:00"), titles.horizontalAdvance("Idle Time")) + extra);
    int sum = 0;
    for (int c = 0; c < 5; ++c) sum += grid->columnWidth(c);
    // The grid is exactly as large as its columns, its four rows, the fixed row and the frame on
    // both sides. A pixel less would bring up a scroll bar, which would then cover cells.
    EXPECT_EQ(grid->width(), sum + 2 * grid->frameWidth());
    EXPECT_EQ(grid->height(),
              grid->horizontalHeader()->height() + 4 * grid->rowHeight(0) + 2 * grid->frameWidth());
    // Every cell is visible: no scroll bar takes room.
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    // The alignment also holds a vertical part, which the mask takes away.
    EXPECT_EQ(grid->item(0, 0)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    const QImage shot = grid->grab().toImage();
    // A point at the very bottom inside the frame must have the cells' background.
    EXPECT_EQ(shot.pixel(grid->width() / 2, grid->height() - grid->frameWidth() - 2) & 0xFFFFFF,
              grid->palette().color(QPalette::Base).rgb() & 0xFFFFFF);
}

TEST_F(PageGrids, DoubleClicksRunTheDetails) {
    Show({Series(1, "a", "")});
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    // Only the actions are watched; the details windows have tests of their own.
    for (QAction* action : {page->actDetailsFrames, page->actDetailsSeries})
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    // The spies are created after the disconnect, which drops every receiver of the signal and
    // would have dropped them too.
    QSignalSpy frames(page->actDetailsFrames, &QAction::triggered);
    QSignalSpy series(page->actDetailsSeries, &QAction::triggered);
    // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not to
    // the grid.
    const QRect frameCell = page->grdFrames->visualItemRect(page->grdFrames->item(1, 2));
    // A double click follows a click, as the mouse sends it.
    QTest::mouseClick(page->grdFrames->viewport(), Qt::LeftButton, {}, frameCell.center());
    QTest::mouseDClick(page->grdFrames->viewport(), Qt::LeftButton, {}, frameCell.center());
    // Exactly one: the single click before the double click must not run the action, and the other
    // grid's action stays untouched.
    EXPECT_EQ(frames.count(), 1);
    EXPECT_EQ(series.count(), 0);
    const QRect seriesCell = page->grdSeries->visualItemRect(page->grdSeries->item(0, 1));
    QTest::mouseClick(page->grdSeries->viewport(), Qt::LeftButton, {}, seriesCell.center());
    QTest::mouseDClick(page->grdSeries->viewport(), Qt::LeftButton, {}, seriesCell.center());
    EXPECT_EQ(series.count(), 1);
    EXPECT_EQ(frames.count(), 1);
}

TEST_F(PageGrids, DescriptionFolderGivesWayToTheLabel) {
    TRendered rendered;
    const std::string folder = "/home/observer/results/of/a/very/long/project/with/many/folders/below/it";
    rendered.ProjectSpecText = "ID 500, \"p\"\nDownload directory \"" + folder + "\"\n1 raw sources";
    page->ShowRendered(rendered);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    const QFontMetrics fm = page->lblSpec->fontMetrics();
    // The width of the folder line when nothing is cut; the page is sized below and above it to
    // force both states.
    const int whole = fm.horizontalAdvance(QString::fromStdString("Download directory \"" + folder + "\""));
    page->resize(whole / 2, 700);
    ASSERT_TRUE(Spin([&] { return page->lblSpec->width() < whole; }));
    QStringList lines = page->lblSpec->text().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_LE(fm.horizontalAdvance(lines[1]), page->lblSpec->width());
    EXPECT_TRUE(lines[1].startsWith("Download directory \"/home")) << lines[1].toStdString();
    // Caption() keeps the full text while text() holds the shortened one. That is how the label
    // can show the whole folder again once it is wide enough.
    EXPECT_EQ(page->lblSpec->Caption().toStdString(), rendered.ProjectSpecText);
    page->resize(whole + 200, 700);
    ASSERT_TRUE(Spin([&] { return page->lblSpec->text() == page->lblSpec->Caption(); }));
}

// Receives what the page hands to the desktop's opener.
class Opener : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Opened;
public slots:
    // QDesktopServices calls the handler by its name, so it has to be a slot of a QObject.
    // Q_OBJECT in a .cpp file is also why test_grids.moc is included at the end.
    void Open(const QUrl& url) { Opened.push_back(url); }
};

TEST_F(PageGrids, BrowseSeriesOpensTheFolderOrSaysItIsMissing) {
    Opener opener;
    // From here on file URLs go to opener instead of a desktop program. The handler counts for the
    // whole process, so it is unset at the end of the test.
    QDesktopServices::setUrlHandler("file", &opener, "Open");
    const std::string missing = setup.Download + "/gone";
    // One folder that exists, one that is recorded but not on disk, and one series without any.
    Show({Series(1, "a", setup.Download), Series(2, "b", missing), Series(3, "c", "")});
    Select(2);
    EXPECT_FALSE(page->actBrowseSeries->isEnabled());
    // A recorded folder is enough to enable the action. Whether it exists is looked up only when
    // the action runs, and then answered with a message.
    Select(1);
    ASSERT_TRUE(page->actBrowseSeries->isEnabled());
    page->actBrowseSeries->trigger();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].Text, "Download Directory \"" + missing + "\" does not exist");
    EXPECT_TRUE(opener.Opened.empty());
    Select(0);
    page->actBrowseSeries->trigger();
    // Still the one message from the missing folder: opening an existing one says nothing.
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    ASSERT_EQ(opener.Opened.size(), 1u);
    EXPECT_EQ(opener.Opened[0], QUrl::fromLocalFile(QString::fromStdString(setup.Download)));
    QDesktopServices::unsetUrlHandler("file");
}

}  // namespace

#include "test_grids.moc"
