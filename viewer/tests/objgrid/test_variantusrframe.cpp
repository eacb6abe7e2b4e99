// The user marks frame over real overlay files and list databases: sorting, the text
// filter, edits in place, adding and deleting marks with the page navigator, centring
// the view on a selected mark, and the messages of loading, saving and closing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QMenu>
#include <QComboBox>
#include <QLabel>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "DialogScript.h"
#include "ListFrameTest.h"
#include "TempDir.h"
#include "ViewerQtApp.h"
#include "uKezLanguage.h"
#include "ufmManagerObjects.h"
#include "ufmMessageDlg.h"
#include "ufrFrameDock.h"
#include "ufrDataNavigator.h"
#include "ufrObjVariantUsr.h"
#include "ufrProgress.h"

namespace fs = std::filesystem;
using objectstest::Sqlite3;
using P = TfrObjVariantUsr;

namespace {

// Drives TfrObjVariantUsr mostly as a user does, through buttons, title clicks, cell texts and
// dialogs, on tab-separated files written into the series folder. Opening a file loads the marks
// into a list database with a table for each frame name; the grid shows the name chosen in the
// combo box, page by page. Edits go to the database at once and to the file on saving, so the
// tests compare cells, database and saved file. Dialogs block, so the DialogScript with the
// answers must exist before the call that raises them.
const std::string kHead = "KezName\tKezX\tKezY\tKezDraw\tKezKind\tKezSize\tKezColor\tKezText\n";
// The marks of step001.fits lie out of order in X, so file order and sorted order can be told
// apart, and one text holds a quote for the filter. Since step001.fits comes first in the file,
// its marks are in Table1 and those of other.fits in Table2, while the combo box sorts the names
// and has step001.fits at index 1.
const std::string kMarks = kHead +
                           "step001.fits\t30\t40\t1\tSquare\t30\tFF0000\tLandmark\n"
                           "step001.fits\t10\t20\t1\tCircle\t10\t00FF00\tmark\n"
                           "step001.fits\t20\t30\t0\tCross\t10\t0000FF\tit's\n"
                           "step001.fits\t150\t100\t1\tPixel\t30\tFFFFFF\tNew mark\n"
                           "other.fits\t1\t2\t1\tSquare\t10\tFF0000\telsewhere\n";

class VariantUsrFrame : public liststest::ListFrameTest<TfrObjVariantUsr> {
protected:
    void SetUp() override {
        ListFrameTest::SetUp();
        KezProfile->DevMode = true;
        MakeSeries(1);
        hub = std::make_unique<TKezObjects>();
        KezObjects = hub.get();
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        frame = new TfrObjVariantUsr(host.get());
        frame->resize(900, 600);
        frame->ShowFrame();
        host->show();
        Step(0)->SetSceneRect(0, 0, liststest::kWidth, liststest::kHeight);
        Step(0)->SetActive(true);
    }
    std::string Write(const std::string& text, const std::string& name = "variantusr.toc") {
        orvextest::WriteAll(dir + name, text);
        return dir + name;
    }
    TKezVariantUsr* List() const { return hub->VariantUsr; }
    // One column's cells, top to bottom, joined by ",".
    std::string Column(int position) const {
        std::string out;
        for (int r = 0; r < frame->Grid->rowCount(); ++r) out += (r ? "," : "") + frame->CellText(r, position);
        return out;
    }
    // First row whose text cell matches, -1 when none does. Rows move with sorting and filtering,
    // so a row number found earlier may no longer fit.
    int RowOfText(const std::string& text) const {
        for (int r = 0; r < frame->Grid->rowCount(); ++r)
            if (frame->CellText(r, P::colText) == text) return r;
        return -1;
    }
    // Setting the item's text raises the table's change signal, so the frame checks and stores the
    // value as it would after typing. Positions count the data columns; GridColumn turns them into
    // table columns, of which column 0 is the fixed cell.
    void Type(int row, int position, const std::string& text) {
        frame->Grid->item(row, P::GridColumn(position))->setText(QString::fromStdString(text));
    }
    void ClickTitle(int position) { emit frame->Grid->horizontalHeader()->sectionClicked(P::GridColumn(position)); }
    std::string Label() const { return frame->GridNavigator->LblItemCount->text().toStdString(); }
    // Reads the database file from outside the frame, so an edit shows here once it is written and
    // not while it is merely in the grid. The rows of the answer end with a line break.
    std::string Db(const std::string& sql) const { return Sqlite3(List()->DataBase->FileName(), sql); }
    void Search(const std::string& text, bool exact) {
        frame->EditDataFilter->setText(QString::fromStdString(text));
        frame->BtnDataFilterExact->setChecked(exact);
        QTest::mouseClick(frame->BtnDataFilterOn, Qt::LeftButton);
    }

};

TEST_F(VariantUsrFrame, OpeningShowsTheFirstFrameAndThreeTitleClicksSort) {
    EXPECT_TRUE(frame->BtnDataLoad->isEnabled());
    EXPECT_FALSE(frame->Grid->isEnabled());
    List()->Open(Write(kMarks));
    // Frames sorted: other.fits, step001.fits.
    ASSERT_EQ(frame->ComboBoxFilter->count(), 2);
    EXPECT_EQ(frame->ComboBoxFilter->itemText(0).toStdString(), "other.fits");
    EXPECT_TRUE(frame->Grid->isEnabled());
    EXPECT_TRUE(frame->ComboBoxFilter->isEnabled());
    EXPECT_FALSE(frame->BtnDataSave->isEnabled());
    frame->ComboBoxFilter->setCurrentIndex(1);
    QTest::mouseClick(frame->BtnDataFilterOn, Qt::LeftButton);
    EXPECT_EQ(Column(P::colX), "30.000,10.000,20.000,150.000");
    EXPECT_EQ(Column(P::colDraw), "1,1,0,1");
    EXPECT_EQ(Column(P::colKind), "Square,Circle,Cross,Pixel");
    EXPECT_EQ(Column(P::colColor), "FF0000,00FF00,0000FF,FFFFFF");
    EXPECT_EQ(Label(), "4 (1-4)");
    struct Step {
        std::string xs;
        int mark;
    };
    // A title goes through ascending (mark 0), descending (mark 1) and unsorted (mark -1), where
    // the order of the file returns. After a click the navigator stands on the first mark again.
    for (const Step& s : {Step{"10.000,20.000,30.000,150.000", 0}, Step{"150.000,30.000,20.000,10.000", 1},
                          Step{"30.000,10.000,20.000,150.000", -1}}) {
        SCOPED_TRACE(s.xs);
        ClickTitle(P::colX);
        EXPECT_EQ(Column(P::colX), s.xs);
        EXPECT_EQ(frame->SortMark(P::colX), s.mark);
        EXPECT_EQ(frame->GridNavigator->ItemIndex(), 0);
    }
    // Kind sorts by its number, Color by the stored value (red lowest).
    ClickTitle(P::colColor);
    // Red is the lowest byte of the stored number: FF0000 is 255, 00FF00 is 65280, 0000FF is
    // 16711680 and FFFFFF is 16777215. Sorting by the text would have put 0000FF first.
    EXPECT_EQ(Column(P::colColor), "FF0000,00FF00,0000FF,FFFFFF");
    ClickTitle(P::colKind);
    EXPECT_EQ(Column(P::colKind), "Square,Circle,Cross,Pixel");
    EXPECT_EQ(frame->SortMark(P::colColor), -1);
    // A typed frame name that is none of them chooses the first.
    frame->ComboBoxFilter->setEditText("nothing.fits");
    emit frame->ComboBoxFilter->lineEdit()->editingFinished();
    EXPECT_EQ(frame->ComboBoxFilter->currentIndex(), 0);
}

TEST_F(VariantUsrFrame, TheFilterIsBoundContainsOrExact) {
    List()->Open(Write(kMarks));
    frame->ComboBoxFilter->setCurrentIndex(1);
    struct Case {
        std::string text;
        bool exact;
        std::string texts;
    };
    // Without Exact the text may stand anywhere in the mark's text and case does not count; with
    // it the whole text has to match in case too, so Mark does not find mark. A text of blanks
    // means no filter. The quotes in it's and in ' or 1=1 -- are compared as characters and not
    // read as part of the statement.
    for (const Case& c : {Case{"mark", false, "Landmark,mark,New mark"}, Case{"MARK", false, "Landmark,mark,New mark"},
                          Case{"mark", true, "mark"}, Case{"Mark", true, ""}, Case{"it's", false, "it's"},
                          Case{"it's", true, "it's"}, Case{"   ", true, "Landmark,mark,it's,New mark"},
                          Case{"' or 1=1 --", false, ""}}) {
        SCOPED_TRACE(c.text + (c.exact ? " exact" : ""));
        Search(c.text, c.exact);
        EXPECT_EQ(Column(P::colText), c.texts);
    }
    Search("mark", false);
    QTest::mouseClick(frame->BtnDataFilterOff, Qt::LeftButton);
    EXPECT_TRUE(frame->EditDataFilter->text().isEmpty());
    EXPECT_EQ(frame->Grid->rowCount(), 4);
}

TEST_F(VariantUsrFrame, EditsAreCheckedWrittenOrPutBack) {
    List()->Open(Write(kMarks));
    frame->ComboBoxFilter->setCurrentIndex(1);
    QTest::mouseClick(frame->BtnDataFilterOn, Qt::LeftButton);
    const int row = RowOfText("mark");
    ASSERT_GE(row, 0);
    const int64_t id = frame->RowId(row);
    const auto stored = [&](const std::string& field) {
        return Db("select " + field + " from Table1 where fid = " + std::to_string(id));
    };
    struct Case {
        int position;
        std::string typed, shown, field, value;
    };
    // The cases run in turn on one mark, so an expected value can rest on those before: abc leaves
    // the 12.5 just typed as 12,5 with a comma. Refused input puts the stored value back: text
    // that is no number, a negative size, a colour without six hex digits, an unknown kind, an
    // empty text. The colour ff8000 is stored as 255 + 256 * 128 + 65536 * 0 = 33023.
    for (const Case& c : {Case{P::colX, "12,5", "12.5", "fx", "12.5\n"}, Case{P::colX, "abc", "12.5", "fx", "12.5\n"},
                          Case{P::colY, "1,2,3", "20.000", "fy", "20.0\n"},
                          Case{P::colSize, "-1", "10", "fsize", "10\n"}, Case{P::colSize, "25", "25", "fsize", "25\n"},
                          Case{P::colColor, "FF00", "00FF00", "fcolor", "65280\n"},
                          Case{P::colColor, "ff8000", "FF8000", "fcolor", "33023\n"},
                          Case{P::colColor, "GG0000", "FF8000", "fcolor", "33023\n"},
                          Case{P::colKind, "Triangle", "Triangle", "fkind", "2\n"},
                          Case{P::colKind, "Star", "Triangle", "fkind", "2\n"},
                          Case{P::colText, "", "mark", "ftext", "mark\n"},
                          Case{P::colText, "say \"hi\"", "say \"hi\"", "ftext", "say \"hi\"\n"}}) {
        SCOPED_TRACE(c.typed);
        Type(row, c.position, c.typed);
        EXPECT_EQ(frame->CellText(row, c.position), c.shown);
        EXPECT_EQ(stored(c.field), c.value);
    }
    EXPECT_EQ(List()->State, lsChanged);
    EXPECT_TRUE(frame->BtnDataSave->isEnabled());
    // The check box writes the draw flag.
    frame->Grid->item(row, P::GridColumn(P::colDraw))->setCheckState(Qt::Unchecked);
    EXPECT_EQ(stored("fdraw"), "0\n");
    // Saving writes the file and disables the button.
    viewertest::DialogScript script;
    script.Answer(mrOk);
    QTest::mouseClick(frame->BtnDataSave, Qt::LeftButton);
    EXPECT_EQ(script.Texts(), std::vector<std::string>{"Saving objects is complete"});
    EXPECT_FALSE(frame->BtnDataSave->isEnabled());
    // In the file X and Y get three decimals, 12.500 for the 12.5 in the cell, and the quotes
    // stand as typed.
    EXPECT_NE(orvextest::ReadAll(dir + "variantusr.toc").find("step001.fits\t12.500\t20.000\t0\tTriangle\t25\tFF8000\tsay \"hi\"\n"),
              std::string::npos);
}

// A page holds 500 marks. Adding drops the sort, and the new mark comes after the others: of 601
// marks the last page shows 501 to 601, which puts the new one in row 100. Deleting it leaves 501
// to 600, and the mark in row 99, m599, becomes current.
TEST_F(VariantUsrFrame, AddingWhileSortedSelectsTheNewMarkOnTheLastPage) {
    std::string text = kHead;
    for (int i = 0; i < 600; ++i) text += "step001.fits\t" + std::to_string(199 - i % 200) + "\t5\t1\tCircle\t9\t00FF00\tm" + std::to_string(i) + "\n";
    List()->Open(Write(text));
    ASSERT_EQ(frame->ComboBoxFilter->currentText().toStdString(), "step001.fits");
    EXPECT_EQ(Label(), "600 (1-500)");
    ClickTitle(P::colX);
    QTest::mouseClick(frame->GridNavigator->BtnItemAdd, Qt::LeftButton);
    EXPECT_EQ(frame->SortColumn(), -1);
    EXPECT_EQ(frame->SortMark(P::colX), -1);
    EXPECT_EQ(Label(), "601 (501-601)");
    const int row = frame->Grid->currentRow();
    ASSERT_EQ(row, 100);
    EXPECT_EQ(frame->CellText(row, P::colText), "New mark");
    EXPECT_EQ(frame->CellText(row, P::colX), "0.000");
    EXPECT_EQ(frame->CellText(row, P::colY), "0.000");
    EXPECT_EQ(frame->CellText(row, P::colKind), "Square");
    EXPECT_EQ(frame->CellText(row, P::colSize), "30");
    EXPECT_EQ(frame->CellText(row, P::colColor), "FF0000");
    EXPECT_EQ(frame->CellText(row, P::colDraw), "1");
    // Deleting the last mark of the last page selects the new last one.
    QTest::mouseClick(frame->GridNavigator->BtnItemDel, Qt::LeftButton);
    EXPECT_EQ(Label(), "600 (501-600)");
    EXPECT_EQ(frame->Grid->currentRow(), 99);
    EXPECT_EQ(frame->CellText(99, P::colText), "m599");
    EXPECT_EQ(Db("select count(*) from Table1"), "600\n");
}

TEST_F(VariantUsrFrame, UnderAFilterTheNavigatorCountsAgainAndTheOnlyMarkGoes) {
    List()->Open(Write(kMarks));
    frame->ComboBoxFilter->setCurrentIndex(1);
    Search("Land", false);
    ASSERT_EQ(Label(), "1 (1-1)");
    // The new mark is not found by "Land": still one row.
    QTest::mouseClick(frame->GridNavigator->BtnItemAdd, Qt::LeftButton);
    EXPECT_EQ(Label(), "1 (1-1)");
    EXPECT_EQ(Column(P::colText), "Landmark");
    // The mark was added all the same: the table has gone from four rows to five, while the filter
    // keeps the new one out of the grid and out of the count.
    EXPECT_EQ(Db("select count(*) from Table1"), "5\n");
    frame->Grid->setCurrentCell(0, 1);
    QTest::mouseClick(frame->GridNavigator->BtnItemDel, Qt::LeftButton);
    EXPECT_EQ(Label(), "0 (...)");
    EXPECT_EQ(frame->Grid->rowCount(), 0);
    // The only mark of the other frame.
    frame->ComboBoxFilter->setCurrentIndex(0);
    Search("", false);
    frame->Grid->setCurrentCell(0, 1);
    QTest::mouseClick(frame->GridNavigator->BtnItemDel, Qt::LeftButton);
    EXPECT_EQ(frame->Grid->rowCount(), 0);
    EXPECT_EQ(frame->GridNavigator->Count(), 0);
    // Index 0 of the combo box is other.fits, whose single mark was in Table2; the table itself
    // stays, now without rows.
    EXPECT_EQ(Db("select count(*) from Table2"), "0\n");
}

TEST_F(VariantUsrFrame, SelectingCentresOnceAndTheFixedCellAgainZoomFits) {
    // A view of 60 by 50 leaves room around it, so that centring on a mark can move it.
    Step(0)->SetSceneRect(0, 0, 60, 50);
    Step(0)->Redraw();
    List()->Open(Write(kMarks));
    frame->ComboBoxFilter->setCurrentIndex(1);
    QTest::mouseClick(frame->BtnDataFilterOn, Qt::LeftButton);
    const int row = RowOfText("New mark");  // (150, 100), size 30
    const auto centre = [&] { return Step(0)->GetViewState().ViewCenter; };
    const TKezPointD start = centre();
    frame->Grid->setCurrentCell(row, P::GridColumn(P::colX));
    EXPECT_NEAR(centre().X, 150, 1.5);
    EXPECT_NEAR(centre().Y, 100, 1.5);
    // Moved away, then the same row again: the view stays.
    Step(0)->CenterOn(start.X, start.Y);
    // This is another cell of the row already current. A change of column alone is no new
    // selection of a mark, so the view is left where it was put.
    frame->Grid->setCurrentCell(row, P::GridColumn(P::colY));
    EXPECT_NEAR(centre().X, start.X, 1.5);
    // Its fixed cell centres it again.
    emit frame->Grid->cellClicked(row, 0);
    EXPECT_NEAR(centre().X, 150, 1.5);
    // With zooming the 30 x 30 box fills the view.
    frame->ChbFitNavScl->setChecked(true);
    // The scale has to be read before the click, because the expected one is a factor on it. The
    // box of size 30 is taken 15 percent larger, 34.5, and the smaller quotient wins so that it
    // fits both ways: 50 / 34.5 = 1.449 against 60 / 34.5 = 1.739.
    const double before = Step(0)->GetScale();
    emit frame->Grid->cellClicked(row, 0);
    const TKezFitsViewState view = Step(0)->GetViewState();
    EXPECT_NEAR(Step(0)->GetScale(), std::min(50 / (30 * 1.15), 60 / (30 * 1.15)) * before, 1e-6);
    EXPECT_LE(view.Bounds.Left, 135);
    EXPECT_GE(view.Bounds.Right, 165);
    EXPECT_LE(view.Bounds.Top, 85);
    EXPECT_GE(view.Bounds.Bottom, 115);
    // Without navigation nothing moves.
    frame->ChbFitNav->setChecked(false);
    // The zoom switch is still ticked here; with ChbFitNav off it does not move the view by
    // itself.
    Step(0)->CenterOn(start.X, start.Y);
    emit frame->Grid->cellClicked(RowOfText("mark"), 0);
    EXPECT_NEAR(centre().X, start.X, 1.5);
}

// The blocks depend on their order: after the first, a block starts from the list state and the
// file that the one before left behind.
TEST_F(VariantUsrFrame, LoadThroughTheDialogCancelAndFailedSaves) {
    const std::string path = Write(kMarks);
    {
        SCOPED_TRACE("load");
        viewertest::DialogScript script;
        script.Do([&](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->windowTitle().toStdString(), "Open file. Variant - Custom data");
                d->selectFile(QString::fromStdString(path));
                // QFileDialog::accept is protected, so it is called by name through the meta
                // object.
                QMetaObject::invokeMethod(d, "accept");
            })
            .Answer(mrOk);
        QTest::mouseClick(frame->BtnDataLoad, Qt::LeftButton);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(script.unexpected.empty());
        EXPECT_EQ(script.Texts(), std::vector<std::string>{"Loading objects is complete"});
        EXPECT_EQ(List()->State, lsOpen);
        EXPECT_EQ(frame->EditDataSource->text().toStdString(), path);
        EXPECT_TRUE(frame->BtnDataReload->isEnabled());
    }
    {
        SCOPED_TRACE("a cancelled reload");
        std::string text = kHead;
        // Enough marks for the load to raise its progress event more than once; the cancel comes
        // with the second, when loading is under way.
        for (int i = 0; i < 700; ++i) text += "step001.fits\t1\t1\t1\tSquare\t10\tFF0000\tx\n";
        Write(text);
        struct Canceller {
            int calls = 0;
            void On(const TKezObjectsEventArgs&) {
                if (++calls == 2) GetProgress()->SetCanceled(true);
            }
        } canceller;
        hub->Events.AddHandler(MakeObjectsHandler(&Canceller::On, &canceller), evnObjProcess);
        viewertest::DialogScript script;
        script.Answer(mrOk);
        QTest::mouseClick(frame->BtnDataReload, Qt::LeftButton);
        // The handler points to the local canceller, so it has to be removed before the block
        // ends.
        hub->Events.RemoveHandler(MakeObjectsHandler(&Canceller::On, &canceller), evnObjProcess);
        EXPECT_EQ(script.Texts(), std::vector<std::string>{"Processing interrupted by user..."});
        // An interrupted reload does not fall back to the marks shown before; the list ends
        // closed.
        EXPECT_EQ(List()->State, lsClosed);
        EXPECT_FALSE(frame->Grid->isEnabled());
        EXPECT_FALSE(frame->BtnDataClose->isEnabled());
    }
    {
        SCOPED_TRACE("a Yes whose save fails stops the close");
        Write(kMarks);
        List()->Open(path);
        frame->ComboBoxFilter->setCurrentIndex(1);
        Type(0, P::colSize, "44");
        ASSERT_EQ(List()->State, lsChanged);
        fs::remove(path);
        // A folder in place of the file makes the save fail. The list must then stay open and
        // changed, or the size 44 just typed would be lost.
        fs::create_directory(path);
        viewertest::DialogScript script;
        script.Answer(mrYes).Answer(mrOk);
        QTest::mouseClick(frame->BtnDataClose, Qt::LeftButton);
        ASSERT_EQ(script.seen.size(), 2u);
        EXPECT_EQ(script.seen[0].text, "Save changes to the file \n" + path + "?");
        // A failure puts the class name and the message under the usual line. The comparison
        // covers the start of the text, because the rest depends on the failure.
        EXPECT_EQ(script.seen[1].text.rfind("Saving objects is complete\nClass name: ", 0), 0u) << script.seen[1].text;
        EXPECT_TRUE(script.unexpected.empty());
        EXPECT_EQ(List()->State, lsChanged);
        EXPECT_TRUE(frame->Grid->isEnabled());
    }
    {
        SCOPED_TRACE("a missing file leaves the open list and says why");
        viewertest::DialogScript script;
        script.Answer(mrOk);
        // Opening a missing file does not give up the list already open, so the unsaved size 44 is
        // still there afterwards.
        List()->Open(dir + "missing.toc");
        EXPECT_EQ(script.Texts(), std::vector<std::string>{"Loading objects is complete\nClass name: EKezObjException\n"
                                                           "Message: TKezVariantUsr.Open: File not found"});
        EXPECT_EQ(List()->State, lsChanged);
        EXPECT_TRUE(frame->Grid->isEnabled());
        EXPECT_EQ(frame->CellText(0, P::colSize), "44");
    }
    {
        SCOPED_TRACE("the hub's reload fails at once");
        viewertest::DialogScript script;
        script.Answer(mrOk);
        // Unlike the Open above, ReopenAll leaves the list closed when there is no file to read,
        // the path still being a folder. One message appears, with no question about the unsaved
        // change.
        hub->ReopenAll();
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_NE(script.seen[0].text.find("File not found"), std::string::npos) << script.seen[0].text;
        EXPECT_EQ(List()->State, lsClosed);
    }
    {
        SCOPED_TRACE("a file without marks: no filter");
        fs::remove_all(path);
        // The header line alone is a valid file. It gives no frame names, so there is nothing to
        // choose or filter, yet the list is open and can be closed.
        List()->Open(Write(kHead));
        EXPECT_EQ(List()->State, lsOpen);
        EXPECT_FALSE(frame->ComboBoxFilter->isEnabled());
        EXPECT_FALSE(frame->BtnDataFilterOn->isEnabled());
        EXPECT_TRUE(frame->BtnDataClose->isEnabled());
    }
}

TEST_F(VariantUsrFrame, TheColourDialogWritesTheCellAndStartsWithItsLastColour) {
    List()->Open(Write(kMarks));
    frame->ComboBoxFilter->setCurrentIndex(1);
    QTest::mouseClick(frame->BtnDataFilterOn, Qt::LeftButton);
    const int row = RowOfText("mark");
    frame->Grid->setCurrentCell(row, P::GridColumn(P::colColor));
    std::vector<QColor> starts;
    viewertest::DialogScript script;
    // Builds the answer to one dialog, which notes the colour the dialog opened with before
    // setting its own. The colour is captured by value because the inner function runs after pick
    // has returned, while starts lives as long as the test.
    const auto pick = [&](QColor colour) {
        return [&starts, colour](QWidget* w) {
            auto* d = qobject_cast<QColorDialog*>(w);
            ASSERT_NE(d, nullptr);
            starts.push_back(d->currentColor());
            d->setCurrentColor(colour);
            QMetaObject::invokeMethod(d, "accept");
        };
    };
    script.Do(pick(QColor(0x12, 0x34, 0x56))).Do(pick(QColor(0xAB, 0xCD, 0xEF)));
    frame->GridEditButtonClick();
    EXPECT_EQ(frame->CellText(row, P::colColor), "123456");
    // The cell shows red first, the database has red in the lowest byte: 123456 is stored as 18 +
    // 13312 + 5636096 = 5649426.
    EXPECT_EQ(Db("select fcolor from Table1 where fid = " + std::to_string(frame->RowId(row))),
              std::to_string(0x12 + 256 * 0x34 + 65536 * 0x56) + "\n");
    frame->Grid->setCurrentCell(RowOfText("it's"), P::GridColumn(P::colColor));
    frame->GridEditButtonClick();
    EXPECT_EQ(frame->CellText(RowOfText("it's"), P::colColor), "ABCDEF");
    ASSERT_EQ(starts.size(), 2u);
    // No colour has been chosen yet, so the first dialog opens on black although the cell holds
    // 00FF00.
    EXPECT_EQ(starts[0], QColor(Qt::black));
    EXPECT_EQ(starts[1], QColor(0x12, 0x34, 0x56)) << "the last colour chosen, not the cell's";
    EXPECT_TRUE(script.unexpected.empty());
}

TEST_F(VariantUsrFrame, SettingsKeepColumnsSwitchesAndTheListsDrawing) {
    KezProfile->AppSaveWindows = true;
    KezProfile->AppSaveParameters = true;
    frame->SetColumnVisible(P::colY, false);
    frame->Grid->setColumnWidth(P::GridColumn(P::colText), 150);
    frame->BtnDataFilterExact->setChecked(true);
    frame->ChbFitNavScl->setChecked(true);
    QTest::mouseClick(frame->BtnKind[2], Qt::LeftButton);
    // The value has one bit for a kind button: 63 has six bits set, and button 2 clears the bit
    // worth 4, leaving 59.
    EXPECT_EQ(List()->DrawEnsemble, 63 & ~4);
    QTest::mouseClick(frame->BtnLegend, Qt::LeftButton);
    EXPECT_FALSE(List()->DrawLegend);
    frame->SaveSettings();
    // One part for a column, made of visible flag and width: the second, 0-90, is the hidden Y
    // with its width kept, and the last, 1-150, is the widened text column.
    EXPECT_EQ(KezProfile->Ini->ReadString("frObjVariantUsr", "GridColumns", ""), "1-90:0-90:1-40:1-70:1-70:1-40:1-150");
    EXPECT_TRUE(KezProfile->Ini->ReadBool("frObjVariantUsr", "DataFilterExact", false));
    EXPECT_EQ(KezProfile->Ini->ReadInteger("TKezVariantUsr", "DrawEnsemble", 0), 59);

    // Back to the design, then read again.
    frame->ItmColumnDefaultClick();
    EXPECT_FALSE(frame->Grid->isColumnHidden(P::GridColumn(P::colY)));
    EXPECT_EQ(frame->Grid->columnWidth(P::GridColumn(P::colText)), 90);
    frame->BtnDataFilterExact->setChecked(false);
    List()->SetDrawEnsemble(63);
    List()->SetDrawLegend(true);
    EXPECT_TRUE(frame->BtnKind[2]->isChecked()) << "the draw event sets the buttons";
    frame->LoadSettings();
    EXPECT_TRUE(frame->Grid->isColumnHidden(P::GridColumn(P::colY)));
    EXPECT_EQ(frame->Grid->columnWidth(P::GridColumn(P::colText)), 150);
    EXPECT_TRUE(frame->BtnDataFilterExact->isChecked());
    EXPECT_TRUE(frame->ChbFitNavScl->isChecked());
    EXPECT_EQ(List()->DrawEnsemble, 59);
    EXPECT_FALSE(frame->BtnKind[2]->isChecked());
    EXPECT_FALSE(List()->DrawLegend);
    // A column text of another count is not applied.
    KezProfile->Ini->WriteString("frObjVariantUsr", "GridColumns", "1-90:1-90");
    frame->ItmColumnDefaultClick();
    frame->LoadSettings();
    EXPECT_FALSE(frame->Grid->isColumnHidden(P::GridColumn(P::colY)));
}

// The object manager offers the frame in developer mode only, last of its frames.
TEST(VariantUsrManager, OfferedOnlyInDeveloperMode) {
    // No fixture stands behind this test, so it makes the global objects itself, and at the end
    // deletes them in reverse order and sets them to null.
    viewertest::EnsureQtApp();
    viewertest::ViewerFolders f;
    KezProfile = new TKezProfile(f.Exe());
    KezLanguage = new TKezLanguage();
    KezDockLinker = new TKezDockLinker();
    QWidget area;
    area.setGeometry(0, 0, 900, 700);
    KezDockLinker->MainForm = &area;
    for (const bool dev : {false, true}) {
        SCOPED_TRACE(dev ? "developer" : "user");
        // The mode is set before the hub and the form are created, and both are made anew in each
        // pass, so the form puts its frames together under the mode being tested.
        KezProfile->DevMode = dev;
        auto hub = std::make_unique<TKezObjects>();
        KezObjects = hub.get();
        auto* form = TfmFormDock::Create<TfmManagerObjects>();
        const int index = form->IndexOfClass("TfrObjVariantUsr");
        if (dev) {
            EXPECT_EQ(index, form->ComboBox1->count() - 1);
            EXPECT_EQ(form->ComboBox1->itemText(index).toStdString(), "Variant - Custom data");
            EXPECT_EQ(form->FrameAt(index)->objectName().toStdString(), "frObjVariantUsr");
        } else {
            EXPECT_EQ(index, -1);
        }
        form->FreeDock();
        // Deletions posted with deleteLater wait for an event loop, and this test runs none of its
        // own. They are carried out here, before the hub goes, so that nothing destroyed late can
        // meet a hub already gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hub.reset();
        KezObjects = nullptr;
    }
    delete KezDockLinker;
    KezDockLinker = nullptr;
    delete KezLanguage;
    KezLanguage = nullptr;
    delete KezProfile;
    KezProfile = nullptr;
}

}  // namespace
