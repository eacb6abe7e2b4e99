// The grid base of the object frames against a real list database: column sets, the
// grouped fill, new objects and the error panel.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMouseEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <new>
#include <stdexcept>

#include "ModalDriver.h"
#include "ObjectsTestEnv.h"
#include "ViewerQtApp.h"
#include "uKezObjData.h"
#include "uKezObjFile.h"
#include "uFitsBitmap.h"
#include "uKezStrConvert.h"
#include "uKezSurvey.h"
#include "ufrObjCustom.h"

namespace {

// Runs the shared grid code of TfrObjCustom through a bare derived frame with three columns,
// against a Marks table that the fixture creates itself, so neither a series nor a list file is
// needed. SetUp ties frame, field header and database together. A test then hands the frame a
// column text, binds it to the header and fills the rows, in that order, because binding gives the
// columns the fields they are filled from. The outcome is read back as object ids, cell texts and
// the column text.
class TestFrame : public TfrObjCustom {
public:
    // These captions and widths are the designed column set, which the frame turns into the
    // default text Draw-40:N-50:RA-90:Sort-Draw-0. The captions must be names of the header in
    // SetUp, since binding drops a column whose name is not there.
    explicit TestFrame(QWidget* owner) : TfrObjCustom(owner) {
        setObjectName("frObjTest");
        auto* layout = new QVBoxLayout(this);
        grid = new QTableWidget(0, 3, this);
        layout->addWidget(grid);
        const char* captions[] = {"Draw", "N", "RA"};
        const int widths[] = {40, 50, 90};
        for (int c = 0; c < 3; ++c) {
            grid->setHorizontalHeaderItem(c, new QTableWidgetItem(captions[c]));
            grid->setColumnWidth(c, widths[c]);
        }
    }
    void SaveSettings() override { SaveColumns(); }
    void LoadSettings() override { LoadColumns(); }
    void UpdateLanguage() override {}
    QTableWidget* grid;
};

class ObjGridTest : public objectstest::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        viewertest::EnsureQtApp();
        host = std::make_unique<QWidget>();
        frame = new TestFrame(host.get());
        // Fields are Name:Type with an optional unit, separated by blanks. Their order gives
        // IndexOf its numbers and the column chooser its list, and the unit of RA comes back as
        // the column hint.
        head.BuidText("N:Int Name:Text Draw:Bool RA:Float:deg Date:Date", ' ');
        db = std::make_unique<TKezDataBase>("TestList");
        db->ExecuteDirect("create table Marks (FN Integer, FName Text, FDraw Integer, FRA Real, FDate Real)");
        // The frame is given plain pointers to the header, the link and the database, so they have
        // to outlive it.
        frame->Setup(frame->grid, &head, db.get(), &link, "Marks", "FN");
    }
    void TearDown() override {
        // The host goes first and takes the frame, its child, with it while the database is still
        // there. By member order alone db, declared last, would be destroyed first.
        host.reset();
        db.reset();
        ProfileTest::TearDown();
    }
    // Adds one row, not one object: calls with the same n give an object several rows. The date
    // 45418 counts days from 1899-12-30 and shows as 2024-05-06. The caller commits after its last
    // row.
    void AddMark(int n, int draw, double ra) {
        db->ExecuteDirect("insert into Marks values (?, ?, ?, ?, ?)",
                          {int64_t(n), std::string("obj") + std::to_string(n), int64_t(draw), ra, 45418.0});
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (int r = 0; r < frame->Grid->rowCount(); ++r) ids.push_back(frame->RowId(r));
        return ids;
    }

    std::unique_ptr<QWidget> host;
    TestFrame* frame = nullptr;
    TKezFileHead head;
    TKezDataLink link;
    std::unique_ptr<TKezDataBase> db;
};

// A column text is a chain of Name-Width parts closed by Sort-Name-Direction. It is either refused
// as a whole, leaving the columns alone, or taken with its bad values corrected. Refused are sets
// without Draw, with a name twice, with a blank name, with a part lacking its dash, or without the
// Sort part.
TEST_F(ObjGridTest, ColumnSetTexts) {
    const std::string designed = "Draw-40:N-50:RA-90:Sort-Draw-0";
    EXPECT_EQ(frame->DefaultColumns, designed);
    // Corrected cases: Draw-5:N-1000:Sort-N-7 gets widths 25 and 400 and direction 1, and a width
    // of x becomes 25. An empty sort name falls to the first column and keeps its direction, while
    // RA, a name not in the set, falls to the first column with direction 0.
    struct Case {
        const char* text;
        const char* expected;  // nullptr: the columns stay as they were
    } cases[] = {
        {"Draw-40:Sort-Draw-1", "Draw-40:Sort-Draw-1"},
        {"N-50:Sort-N-0", nullptr},
        {"Draw-40:Draw-60:Sort-Draw-0", nullptr},
        {"Draw-5:N-1000:Sort-N-7", "Draw-25:N-400:Sort-N-1"},
        {"Draw-40:N-50:Sort-N--3", "Draw-40:N-50:Sort-N-0"},
        {"Draw-40:N-x:Sort--1", "Draw-40:N-25:Sort-Draw-1"},
        {"Draw-40:N-50:Sort-RA-1", "Draw-40:N-50:Sort-Draw-0"},
        {"Draw-40:N-50", nullptr},
        {"Draw-40", nullptr},
        {"Draw-40:N50:Sort-N-1", nullptr},
        {"Draw-40: -50:Sort-N-1", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The designed set was put back just above, so a refused text shows as exactly that set
        // and not as the leftover of the case before.
        frame->TextToColumns(designed);
        ASSERT_EQ(frame->ColumnsToText(), designed);
        frame->TextToColumns(c.text);
        EXPECT_EQ(frame->ColumnsToText(), c.expected ? c.expected : designed);
    }
}

TEST_F(ObjGridTest, StoredColumnsPerFrameAndBoundToTheHeader) {
    frame->TextToColumns("Draw-30:Mag-60:N-70:Sort-N-1");
    frame->SaveSettings();
    EXPECT_EQ(KezProfile->Ini->ReadString("frObjTest", "GridColumns", ""), "Draw-30:Mag-60:N-70:Sort-N-1");
    frame->TextToColumns(frame->DefaultColumns);
    // Loading does not look at the header, so the unknown Mag still counts as a column until
    // BindColumns runs.
    frame->LoadSettings();
    ASSERT_EQ(frame->Grid->columnCount(), 3);
    // The header has no "Mag": the column goes at binding, the others get their fields.
    frame->BindColumns();
    EXPECT_EQ(frame->ColumnsToText(), "Draw-30:N-70:Sort-N-1");
    EXPECT_EQ(frame->FieldTag(0), head.IndexOf("Draw"));
    EXPECT_EQ(frame->FieldTag(1), head.IndexOf("N"));
    frame->TextToColumns("Draw-40:RA-50:Sort-Draw-0");
    frame->BindColumns();
    EXPECT_EQ(frame->ColumnHint(1), "deg");
}

TEST_F(ObjGridTest, FillShowsOneRowPerObjectInTheSortOrder) {
    // Nine rows for three objects, inserted out of key order, so neither the count nor the order
    // of the grid can come from the table as it lies.
    for (int n : {3, 1, 2})
        for (int k = 0; k < 3; ++k) AddMark(n, n == 2 ? 0 : 1, 10.0 * n + 0.5);
    db->Commit();
    frame->TextToColumns("Draw-40:N-50:Sort-N-1");
    frame->BindColumns();
    // The key stands first for the row id and the shown columns follow in grid order, which is why
    // FN appears twice. The grouping turns the three rows of an object into one.
    EXPECT_EQ(frame->FillStatement(), "select FN, FDraw, FN from Marks group by FN order by FN desc");
    frame->Fill();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(frame->DrawValue(1), 0);
    EXPECT_EQ(frame->DrawValue(0), 1);
    EXPECT_FALSE(frame->Grid->horizontalHeader()->isHidden());

    // The sqlite3 command gives the same rows for the same statement.
    const std::string rows = objectstest::Sqlite3(db->FileName(), frame->FillStatement());
    EXPECT_EQ(rows, "3|1|3\n2|0|2\n1|1|1\n");

    frame->TextToColumns("Draw-40:N-50:RA-60:Date-80:Sort-Draw-0");
    frame->BindColumns();
    // ToggleSort fills the grid itself. On a column that is not sorted it starts ascending, and a
    // second call on the same column turns the order round.
    frame->ToggleSort(2);  // RA ascending
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(frame->Grid->item(0, 2)->text().toStdString(), "10.5");
    EXPECT_EQ(frame->Grid->item(0, 3)->text().toStdString(), "2024-05-06");
    frame->ToggleSort(2);  // RA descending
    EXPECT_EQ(Ids(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(frame->ColumnsToText(), "Draw-40:N-50:RA-60:Date-80:Sort-RA-1");
    // Draw is a check box without text and without a text editor; the others are text.
    for (int r = 0; r < 3; ++r) {
        const QTableWidgetItem* draw = frame->Grid->item(r, 0);
        ASSERT_TRUE(draw->data(Qt::CheckStateRole).isValid()) << r;
        EXPECT_EQ(draw->checkState(), frame->RowIdAt(r, 0) == 2 ? Qt::Unchecked : Qt::Checked) << r;
        EXPECT_TRUE(draw->text().isEmpty()) << r;
        EXPECT_FALSE(draw->flags() & Qt::ItemIsEditable);
        EXPECT_FALSE(frame->Grid->item(r, 1)->data(Qt::CheckStateRole).isValid());
    }
    EXPECT_FALSE(frame->Grid->item(0, 1)->flags() & Qt::ItemIsEditable);
    frame->SetDrawValue(0, 0);
    EXPECT_EQ(frame->Grid->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(frame->DrawValue(0), 0);
}

// AppendNew leaves the rows present where they are and puts objects not yet shown after them by
// ascending key, whatever the sort mark says. With 5 and 4 shown in descending order, adding 9 and
// 1 gives 5, 4, 1, 9; the two rows of 9 make one grid row.
TEST_F(ObjGridTest, AppendNewAddsNewObjectsAtTheEndInKeyOrder) {
    AddMark(5, 1, 1.0);
    AddMark(4, 1, 1.0);
    db->Commit();
    frame->TextToColumns("Draw-40:N-50:Sort-N-1");
    frame->BindColumns();
    frame->Fill();
    ASSERT_EQ(Ids(), (std::vector<int>{5, 4}));
    frame->AppendNew();  // nothing new
    EXPECT_EQ(Ids(), (std::vector<int>{5, 4}));
    AddMark(9, 0, 2.0);
    AddMark(9, 0, 2.0);
    AddMark(1, 1, 2.0);
    db->Commit();
    frame->AppendNew();
    EXPECT_EQ(Ids(), (std::vector<int>{5, 4, 1, 9}));
    EXPECT_EQ(frame->DrawValue(3), 0);
    frame->ClearRows();
    frame->AppendNew();  // into an empty grid
    EXPECT_EQ(Ids(), (std::vector<int>{1, 4, 5, 9}));
}

TEST_F(ObjGridTest, ErrorPanelShowsTheFailureAndHidesOnDoubleClick) {
    host->resize(400, 300);
    host->show();
    frame->ShowFrame();
    frame->TextToColumns("Draw-40:N-50:Sort-N-1");
    frame->BindColumns();
    // Before any fill the grid gets no scroll bars back.
    const EKezObjException e("TKezAsteroidQvt.Open: File not found");
    EXPECT_TRUE(frame->ShowError(&e));
    EXPECT_TRUE(frame->ErrorShown());
    const std::string text = frame->ErrorPanel()->text().toStdString();
    EXPECT_NE(text.find("EKezObjException"), std::string::npos) << text;
    EXPECT_NE(text.find("TKezAsteroidQvt.Open: File not found"), std::string::npos) << text;
    EXPECT_NE(text.find("---\ndouble-click mouse to hide this error message"), std::string::npos) << text;
    EXPECT_TRUE(frame->ErrorPanel()->isVisible());
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame->ErrorPanel(), &dbl);
    EXPECT_FALSE(frame->ErrorShown());
    EXPECT_FALSE(frame->ErrorPanel()->isVisible());
    EXPECT_EQ(frame->Grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // After a fill the scroll bars come back with the hidden panel.
    frame->Fill();
    frame->ShowError(&e);
    EXPECT_EQ(frame->Grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // A null failure hides the panel and returns false, which clears an error without a click.
    EXPECT_FALSE(frame->ShowError(nullptr));
    EXPECT_EQ(frame->Grid->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// The panel is headed by the class name as written in the source, whatever the exception.
TEST_F(ObjGridTest, ErrorPanelIsHeadedByTheCleanClassName) {
    host->resize(400, 300);
    host->show();
    frame->ShowFrame();
    const EKezStrConvert conv("Incorrect value: Ra");
    const EKezObjException obj("TKezAsteroidQvt.Open: File not found");
    const EKezSqlError sql("no such table: Marks", 1);
    const EConvertError convert("bad format");
    const EListError listError("index 9");
    const EFOpenError open("Cannot open file");
    const EKezZoneException zone("zone");
    const EFitsError fits("fits");
    const std::runtime_error plain("plain");
    const std::bad_alloc noMemory;
    // The pointers are to the base class, so the heading has to come from the type of the object
    // at run time. Library types keep their namespace in it.
    const std::pair<const std::exception*, const char*> cases[] = {
        {&conv, "EKezStrConvert"},   {&obj, "EKezObjException"},       {&sql, "EKezSqlError"},
        {&convert, "EConvertError"}, {&listError, "EListError"},       {&open, "EFOpenError"},
        {&zone, "EKezZoneException"}, {&fits, "EFitsError"},           {&plain, "std::runtime_error"},
        {&noMemory, "std::bad_alloc"},
    };
    for (const auto& [e, name] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(frame->ShowError(e));
        const std::string text = frame->ErrorPanel()->text().toStdString();
        EXPECT_EQ(text, "\r\n\r\n\r\n\r\n" + std::string(name) + "\r\n" + e->what() +
                            "\n\n---\ndouble-click mouse to hide this error message");
    }
}

TEST_F(ObjGridTest, WidthsAreClamped) {
    for (auto [in, out] : {std::pair{5, 25}, {24, 25}, {25, 25}, {400, 400}, {1000, 400}}) {
        SCOPED_TRACE(in);
        frame->Grid->setColumnWidth(1, in);
        frame->ClampWidth(1);
        EXPECT_EQ(frame->Grid->columnWidth(1), out);
    }
}

TEST_F(ObjGridTest, ColumnChooserKeepsDrawAndAddsTickedFields) {
    AddMark(1, 1, 1.0);
    db->Commit();
    frame->TextToColumns("Draw-40:N-50:Sort-N-0");
    frame->BindColumns();
    frame->Fill();
    std::vector<std::string> items;
    bool drawLocked = false;
    // The answer is set up before ChooseColumns, which does not return until its modal dialog is
    // closed. The list rows follow the header's field order, so IndexOf serves as the row number.
    viewertest::WhenModal([&](QWidget* w) {
        auto* list = w->findChild<QListWidget*>("CheckListBox1");
        for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
        QListWidgetItem* draw = list->item(head.IndexOf("Draw"));
        drawLocked = draw->checkState() == Qt::Checked && !(draw->flags() & Qt::ItemIsEnabled);
        list->item(head.IndexOf("Name"))->setCheckState(Qt::Checked);
        list->item(head.IndexOf("N"))->setCheckState(Qt::Unchecked);
        w->findChild<QPushButton*>("BtnOk")->click();
    });
    frame->ChooseColumns(QPoint(10, 10));
    EXPECT_EQ(items, (std::vector<std::string>{"N", "Name", "Draw", "RA (deg)", "Date"}));
    EXPECT_TRUE(drawLocked);
    ASSERT_EQ(frame->Grid->columnCount(), 2);
    EXPECT_EQ(frame->Caption(1), "Name");
    // "N" was the sorted column: the first one takes the mark.
    EXPECT_EQ(frame->SortMark(0), 0);
    EXPECT_EQ(frame->Grid->item(0, 1)->text().toStdString(), "obj1");

    viewertest::WhenModal([](QWidget* w) { w->findChild<QPushButton*>("BtnDefault")->click(); });
    frame->ChooseColumns(QPoint(10, 10));
    EXPECT_EQ(frame->ColumnsToText(), "Draw-40:N-50:RA-90:Sort-Draw-0");
    EXPECT_EQ(frame->Grid->rowCount(), 1);
    viewertest::WhenModal([](QWidget* w) { w->findChild<QPushButton*>("BtnCancel")->click(); });
    frame->ChooseColumns(QPoint(10, 10));
    EXPECT_EQ(frame->ColumnsToText(), "Draw-40:N-50:RA-90:Sort-Draw-0");
}

}  // namespace

