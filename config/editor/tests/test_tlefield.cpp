// The TLE list field: pasting, typing, clearing, loading and reloading satellite element
// sets, with the warning boxes counted through the field's replaceable box.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <filesystem>
#include <string>
#include <vector>

#include "ParamSimple.h"
#include "Parameter.h"
#include "TempDir.h"
#include "WidgetTestApp.h"

using editortest::OnNextModal;

namespace {

std::string WithCheckDigit(const std::string& line68) {
    int sum = 0;
    for (char c : line68) {
        if (c >= '0' && c <= '9') sum += c - '0';
        if (c == '-') sum += 1;
    }
    return line68 + static_cast<char>('0' + sum % 10);
}

// An empty name makes a two-line entry. text() ends without a line feed, so each test chooses the
// layout around its entries.
struct Entry {
    std::string name, line1, line2;
    std::string text() const { return (name.empty() ? "" : name + "\n") + line1 + "\n" + line2; }
};

const Entry kIss = {"ISS (ZARYA)", "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
                    "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"};
const Entry kGeo = {"GEO", WithCheckDigit("1 43013U 17073A   24001.25000000  .00000012  00000-0  00000-0 0  999"),
                    WithCheckDigit("2 43013   0.0512  91.2345 0001234 250.1234 120.5678  1.00271234 1234")};
// Has no name line, so the field must also accept a bare pair of lines; names() shows it as
// "|00005".
const Entry kVan = {"", WithCheckDigit("1 00005U 58002B   24001.00000000  .00000123  00000-0  28098-4 0  999"),
                    WithCheckDigit("2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157 4136")};
// A wrong check digit on the second line.
const Entry kBad = {"BAD", kIss.line1, kIss.line2.substr(0, 68) + "0"};

struct Box {
    QString title, text;
};
// Global because the recording box is a lambda without captures. SetUp clears it, so each test
// counts from zero.
std::vector<Box> gBoxes;

// Holds one list node and the rows that show it, and swaps the warning box for one that records,
// so no test blocks on a modal window. Tests change the area through a row, then compare three
// things: the node, the text in the area and the recorded boxes.
class TLEField : public ::testing::Test {
protected:
    TLEField() : root(nullptr, "root", {}) {
        Parameter::VisualParams vp;
        vp.name_en = "Satellites";
        vp.documentation = "Element sets.";
        node = new ParameterListTLEs(&root, "Sats", "TLE", vp);
    }
    void SetUp() override {
        gBoxes.clear();
        // The setter returns the box it replaces. TearDown puts it back, and DefaultWarningBox
        // installs it early to test it.
        previous = setTLEWarningBox([](QWidget*, const QString& title, const QString& text) {
            gBoxes.push_back({title, text});
        });
    }
    void TearDown() override { setTLEWarningBox(previous); }

    // The rows are made after the node is filled, as the editor makes them after a load.
    ParamSimple* makeRow() {
        // The fixture owns the rows. The returned pointer stays valid when the vector grows,
        // because the unique_ptrs move and the rows do not.
        rows.emplace_back(new ParamSimple(node));
        return rows.back().get();
    }
    static QPlainTextEdit* Area(ParamSimple* row) { return row->findChild<QPlainTextEdit*>(); }
    // Matches the exact label and returns null if there is none. Callers use the result unchecked,
    // so a changed label would crash them rather than fail.
    static QPushButton* Button(ParamSimple* row, const QString& text) {
        for (QPushButton* b : row->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // Inserts at the text cursor, as a user's paste does. The field moves the cursor to 0 after
    // rewriting, so a test that wants to append must first move it to the end.
    static void Paste(QPlainTextEdit* area, const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        area->paste();
    }
    // The event is sent straight to the area, so no window or real focus is needed. The reason
    // matters: the field treats a popup differently from leaving by Tab.
    static void LeaveArea(QPlainTextEdit* area, Qt::FocusReason reason = Qt::TabFocusReason) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(area, &out);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& t : node->getTLEs()) out.push_back(t.line0 + "|" + t.line1.substr(2, 5));
        return out;
    }
    // Writes to the node directly, past the checks of the field, which is how a test can store
    // kBad.
    void fill(const std::vector<Entry>& entries) {
        std::vector<ParameterListTLEs::TLE> tles;
        for (const Entry& e : entries) tles.push_back({e.name, e.line1, e.line2});
        node->setTLEs(tles);
    }

    ParameterComplex root;
    ParameterListTLEs* node;
    std::vector<std::unique_ptr<ParamSimple>> rows;
    TLEWarningBox previous = nullptr;
};

TEST_F(TLEField, Layout) {
    ParamSimple* row = makeRow();
    QPlainTextEdit* area = Area(row);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->toPlainText().isEmpty());
    EXPECT_EQ(area->minimumSize(), QSize(350, 250));
    EXPECT_EQ(area->lineWrapMode(), QPlainTextEdit::NoWrap);
    // QFontInfo describes the font really in use, where QFont would give just the request.
    EXPECT_TRUE(QFontInfo(area->font()).fixedPitch());
    EXPECT_EQ(area->font().pointSize(), 8);
    EXPECT_FALSE(Button(row, "Clear")->isEnabled());
    EXPECT_TRUE(Button(row, "Load from file..")->isEnabled());
    EXPECT_EQ(Button(row, "Load from file..")->minimumWidth(), 100);
    EXPECT_EQ(row->findChild<QLabel*>(), nullptr);  // the page's title names the list
}

TEST_F(TLEField, PastingValidEntriesStoresAndRewritesThem) {
    ParamSimple* row = makeRow();
    QSignalSpy changed(row, &ParamSimple::sig_chenged);
    // Loose layout: blank lines around and between, no final line feed.
    Paste(Area(row), "\n\n" + kIss.text() + "\n\n\n" + kGeo.text() + "\n" + kVan.text());
    EXPECT_TRUE(gBoxes.empty());
    // The rewritten text puts one blank line after each entry, including the last, whatever the
    // spacing of the input was.
    EXPECT_EQ(names(), (std::vector<std::string>{"ISS (ZARYA)|25544", "GEO|43013", "|00005"}));
    EXPECT_EQ(Area(row)->toPlainText().toStdString(),
              kIss.text() + "\n\n" + kGeo.text() + "\n\n" + kVan.text() + "\n\n");
    EXPECT_EQ(Area(row)->textCursor().position(), 0);
    EXPECT_TRUE(Button(row, "Clear")->isEnabled());
    // Storing and rewriting may signal more than once, so only the lower bound is fixed.
    EXPECT_GE(changed.count(), 1);
}

TEST_F(TLEField, PastingAnInvalidEntryWarnsOnceAndKeepsTheValidOne) {
    ParamSimple* row = makeRow();
    Paste(Area(row), kGeo.text() + "\n\n" + kBad.text() + "\n");
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].title, "Warning!");
    EXPECT_EQ(gBoxes[0].text.toStdString(),
              "Line #6. TLE is not valid. Line #2 is not TLE line.\n1 problem-free TLEs were parsed.\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"GEO|43013"}));
    EXPECT_EQ(Area(row)->toPlainText().toStdString(), kGeo.text() + "\n\n");
}

TEST_F(TLEField, ClearWarnsOfTheEmptyTextAndEmptiesTheNode) {
    ParamSimple* row = makeRow();
    Paste(Area(row), kIss.text() + "\n\n" + kGeo.text());
    ASSERT_EQ(node->getTLEs().size(), 2u);
    QSignalSpy changed(row, &ParamSimple::sig_chenged);
    Button(row, "Clear")->click();
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "TLEs text is empty.\n");
    EXPECT_TRUE(node->getTLEs().empty());
    // Clearing goes through the check, which rewrites an empty list as two line feeds. Reloading
    // an empty node gives a truly empty area instead.
    EXPECT_EQ(Area(row)->toPlainText(), "\n\n");
    EXPECT_FALSE(Button(row, "Clear")->isEnabled());
    EXPECT_GE(changed.count(), 1);
}

// Answers the next file dialog with `path`, or cancels it when `path` is empty. With
// `vanish` the file is removed once chosen, before the field reads it.
void AnswerOpen(const std::string& path, bool vanish = false) {
    // Must be armed before the click that opens the dialog, since the answer is given while the
    // dialog is open.
    OnNextModal([path, vanish](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Open TLEs File");
        EXPECT_TRUE(d->nameFilters().contains("Text file (*.txt)"));
        if (path.empty()) return d->reject();
        d->selectFile(QString::fromStdString(path));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
        if (vanish) std::filesystem::remove(path);
    });
}

TEST_F(TLEField, LoadAppendsAfterThePresentEntries) {
    orvextest::TempDir dir;
    orvextest::WriteAll(dir.file("more.txt"), kGeo.text() + "\n\n" + kVan.text() + "\n");
    orvextest::WriteAll(dir.file("empty.txt"), "");
    ParamSimple* row = makeRow();
    Paste(Area(row), kIss.text());
    QSignalSpy changed(row, &ParamSimple::sig_chenged);
    AnswerOpen(dir.file("more.txt"));
    Button(row, "Load from file..")->click();
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"ISS (ZARYA)|25544", "GEO|43013", "|00005"}));
    const std::string all = kIss.text() + "\n\n" + kGeo.text() + "\n\n" + kVan.text() + "\n\n";
    EXPECT_EQ(Area(row)->toPlainText().toStdString(), all);
    EXPECT_TRUE(Button(row, "Clear")->isEnabled());
    // Taken as the baseline, so the failed loads below can be shown to add no signal at all.
    const int afterLoad = changed.count();
    EXPECT_GE(afterLoad, 1);

    // A cancel (an empty path, which cannot be read), a file gone missing and an empty
    // file change nothing.
    orvextest::WriteAll(dir.file("gone.txt"), kGeo.text());
    for (const std::string& answer : {std::string(), dir.file("gone.txt"), dir.file("empty.txt")}) {
        SCOPED_TRACE(answer);
        AnswerOpen(answer, answer == dir.file("gone.txt"));
        Button(row, "Load from file..")->click();
        EXPECT_TRUE(gBoxes.empty());
        EXPECT_EQ(node->getTLEs().size(), 3u);
        EXPECT_EQ(Area(row)->toPlainText().toStdString(), all);
        EXPECT_EQ(changed.count(), afterLoad);
    }
}

TEST_F(TLEField, LoadIntoAnEmptyAreaTakesTheFileAlone) {
    orvextest::TempDir dir;
    // Written without a final line feed, so the last line must be parsed even when the file ends
    // right after it.
    orvextest::WriteAll(dir.file("sets.txt"), kGeo.text());
    ParamSimple* row = makeRow();
    AnswerOpen(dir.file("sets.txt"));
    Button(row, "Load from file..")->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"GEO|43013"}));
    EXPECT_EQ(Area(row)->toPlainText().toStdString(), kGeo.text() + "\n\n");
}

// sig_update carries data from the node to the area. It must not count as an edit, so neither
// sig_chenged nor a warning box may follow for valid records.
TEST_F(TLEField, ReloadShowsTheNodeWithoutWriting) {
    fill({kIss, kGeo});
    ParamSimple* row = makeRow();
    QSignalSpy changed(row, &ParamSimple::sig_chenged);
    emit row->sig_update();
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_EQ(Area(row)->toPlainText().toStdString(), kIss.text() + "\n\n" + kGeo.text() + "\n\n");
    EXPECT_TRUE(Button(row, "Clear")->isEnabled());
    EXPECT_EQ(changed.count(), 0);

    // A second row of the same node (the list's own page) shows an edit after its reload.
    ParamSimple* other = makeRow();
    // Without this the paste would go in at the current cursor rather than after the last entry.
    Area(row)->moveCursor(QTextCursor::End);
    Paste(Area(row), kVan.text());
    EXPECT_EQ(node->getTLEs().size(), 3u);
    // Rows of one node do not follow each other's edits; each needs its own update signal to read
    // the node again.
    emit other->sig_update();
    EXPECT_EQ(Area(other)->toPlainText(), Area(row)->toPlainText());

    fill({});
    emit row->sig_update();
    // No line feeds are left and no box appears, unlike after the Clear button.
    EXPECT_TRUE(Area(row)->toPlainText().isEmpty());
    EXPECT_FALSE(Button(row, "Clear")->isEnabled());
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(TLEField, StoredRecordFailingTheCheckWarnsAtEachReloadAndStaysInTheNode) {
    fill({kBad, kGeo});
    ParamSimple* row = makeRow();
    QSignalSpy changed(row, &ParamSimple::sig_chenged);
    // The reload leaves the bad record in the node, so the second pass finds it again and warns
    // once more.
    for (int reload = 1; reload <= 2; ++reload) {
        SCOPED_TRACE(reload);
        emit row->sig_update();
        ASSERT_EQ(gBoxes.size(), static_cast<std::size_t>(reload));
        EXPECT_EQ(gBoxes.back().title, "Warning!");
        // Records of the node are counted from 0 here, while lines of pasted text are counted from
        // 1.
        EXPECT_EQ(gBoxes.back().text.toStdString(),
                  "TLE #0 is not valid. Line #2 is not TLE line.\nSuccessfully written 1 TLEs.\n");
        // The rejected record leaves its two line feeds behind, so the text starts with blank
        // lines before GEO.
        EXPECT_EQ(Area(row)->toPlainText().toStdString(), "\n\n" + kGeo.text() + "\n\n");
        EXPECT_EQ(names(), (std::vector<std::string>{"BAD|25544", "GEO|43013"}));
    }
    EXPECT_EQ(changed.count(), 0);
    // The next change of the text drops it.
    QPlainTextEdit* area = Area(row);
    area->moveCursor(QTextCursor::End);
    // A lone line feed is enough: any edit replaces the node's list with what parses from the
    // area, and the bad record is not in that text.
    QTest::keyClick(area, Qt::Key_Return);
    EXPECT_EQ(names(), (std::vector<std::string>{"GEO|43013"}));
}

// Typing gives the node what parses so far and leaves the area as typed, without a box;
// leaving the area checks and rewrites it.
TEST_F(TLEField, TypingIsCheckedWhenTheAreaIsLeft) {
    ParamSimple* row = makeRow();
    QPlainTextEdit* area = Area(row);
    Paste(area, kIss.text());
    QSignalSpy changed(row, &ParamSimple::sig_chenged);
    // The paste was rewritten and left the cursor at 0, so typing has to start from the end.
    area->moveCursor(QTextCursor::End);
    // The letter and the Backspace are two changes, which the signal count further down includes.
    QTest::keyClicks(area, "x");
    EXPECT_EQ(area->toPlainText().toStdString(), kIss.text() + "\n\nx");
    QTest::keyClick(area, Qt::Key_Backspace);

    // A new entry typed by hand, one key at a time.
    const std::string typed = kGeo.name + "\n" + kGeo.line1 + "\n" + kGeo.line2;
    std::size_t counted = 0;
    for (char c : typed) {
        if (c == '\n') QTest::keyClick(area, Qt::Key_Return);
        else QTest::keyClicks(area, QString(QChar(c)));
        ++counted;
        if (counted < typed.size()) {
            ASSERT_EQ(node->getTLEs().size(), 1u) << "after " << counted << " keys";
        }
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"ISS (ZARYA)|25544", "GEO|43013"}));
    EXPECT_EQ(area->toPlainText().toStdString(), kIss.text() + "\n\n" + typed);
    EXPECT_TRUE(gBoxes.empty());
    // One signal for each key typed, plus two for the "x" and its removal.
    EXPECT_EQ(changed.count(), static_cast<int>(typed.size()) + 2);

    // A context menu taking the focus is no reason to check yet.
    LeaveArea(area, Qt::PopupFocusReason);
    // The missing blank line at the end shows that the text was not rewritten; leaving by Tab then
    // adds it.
    EXPECT_EQ(area->toPlainText().toStdString(), kIss.text() + "\n\n" + typed);
    LeaveArea(area);
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_EQ(area->toPlainText().toStdString(), kIss.text() + "\n\n" + kGeo.text() + "\n\n");

    // Stray text: kept while typing, reported and dropped on leaving.
    area->moveCursor(QTextCursor::End);
    QTest::keyClicks(area, "zz");
    QTest::keyClick(area, Qt::Key_Return);
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_EQ(node->getTLEs().size(), 2u);
    LeaveArea(area);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text.toStdString(), "TextLine #9 is not TLE line.\n2 problem-free TLEs were parsed.\n");
    EXPECT_EQ(area->toPlainText().toStdString(), kIss.text() + "\n\n" + kGeo.text() + "\n\n");
    EXPECT_EQ(node->getTLEs().size(), 2u);
    // Left again without typing: nothing more to check.
    LeaveArea(area);
    EXPECT_EQ(gBoxes.size(), 1u);
}

// The box shown by default: a modal warning with one Ok button, which takes the focus
// from the area without checking the text a second time.
TEST_F(TLEField, DefaultWarningBox) {
    // Undoes the replacement made in SetUp, so the real box opens. TearDown sets the same box
    // again, which changes nothing.
    setTLEWarningBox(previous);
    ParamSimple* row = makeRow();
    row->show();
    // The box can take the focus from the area only if the row is really on screen and the area
    // holds the focus first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row));
    QPlainTextEdit* area = Area(row);
    area->setFocus();
    QTest::keyClicks(area, "zz");
    QTest::keyClick(area, Qt::Key_Return);
    int shown = 0;
    // Captures by reference, which is fine because the handler runs inside the LeaveArea call
    // below, while `shown` is still in scope.
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        ++shown;
        EXPECT_EQ(box->windowTitle(), "Warning!");
        EXPECT_EQ(box->text(), "TextLine #1 is not TLE line.\n0 problem-free TLEs were parsed.\n");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    LeaveArea(area);
    // When the box opens, the area loses focus a second time. A count of 1 shows that this did not
    // start another check.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(area->toPlainText(), "\n\n");
    EXPECT_TRUE(node->getTLEs().empty());
}

}  // namespace
