// The page navigator: total and range of the page, the page buttons, a page typed into
// its dialog, the change event, bad counts and indexes, disabling.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "ViewerQtApp.h"
#include "ufmInputQuery.h"
#include "ufrDataNavigator.h"

namespace {

// Holds a navigator inside a shown host widget and records each index its change event reports.
// Tests drive it through SetItems and real mouse clicks, then compare the label, the page text,
// the buttons and the list of recorded changes.
class Navigator : public ::testing::Test {
protected:
    void SetUp() override {
        viewertest::EnsureQtApp();
        host = std::make_unique<QWidget>();
        // The host is the Qt parent and deletes the navigator along with itself, so the fixture
        // keeps only a plain pointer.
        nav = new TfrDataNavigator(host.get());
        nav->OnChange = [this](TfrDataNavigator* sender, int32_t index) {
            EXPECT_EQ(sender, nav);
            changes.push_back(index);
        };
        host->show();
    }
    std::string Label() const { return nav->LblItemCount->text().toStdString(); }
    std::string PageText() const { return nav->BtnPageSet->text().toStdString(); }
    // Previous, set and next page enabled.
    std::vector<bool> Buttons() const {
        return {nav->BtnPageDec->isEnabled(), nav->BtnPageSet->isEnabled(), nav->BtnPageInc->isEnabled()};
    }
    // Types the text into the page dialog and confirms it.
    void TypePage(const std::string& text) {
        // The script has to be ready before the button is clicked, since the click opens a modal
        // dialog and returns only once that is closed.
        viewertest::DialogScript script;
        std::string prompt;
        script.Do([&](QWidget* w) {
            auto* q = qobject_cast<TfmInputQuery*>(w);
            // A failed assertion here leaves only the lambda, not the test. The checks after the
            // click report whether the script ran to its end.
            ASSERT_NE(q, nullptr);
            prompt = q->Label1->text().toStdString();
            q->Edit1->setText(QString::fromStdString(text));
            QTest::mouseClick(q->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(nav->BtnPageSet, Qt::LeftButton);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(script.unexpected.empty());
        // The prompt is compared after the dialog has closed. That works because moving to another
        // page leaves the number of pages as it was.
        EXPECT_EQ(prompt, "Min = 1, Max = " + std::to_string(nav->PageCount()));
    }

    std::unique_ptr<QWidget> host;
    TfrDataNavigator* nav = nullptr;
    std::vector<int32_t> changes;
};

TEST_F(Navigator, PagesThroughTwelveHundredRecords) {
    EXPECT_EQ(nav->PageSize, 500);
    // The label counts records from 1 while the indexes count from 0, so index 0 shows as 1-500.
    // 1200 records at 500 a page make three pages, the last with 200.
    nav->SetItems(1200, 0);
    EXPECT_EQ(Label(), "1200 (1-500)");
    EXPECT_EQ(PageText(), "1");
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, true}));
    QTest::mouseClick(nav->BtnPageInc, Qt::LeftButton);
    // Turning a page selects the first record of the new page.
    EXPECT_EQ(nav->ItemIndex(), 500);
    EXPECT_EQ(Label(), "1200 (501-1000)");
    EXPECT_EQ(PageText(), "2");
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true}));
    QTest::mouseClick(nav->BtnPageInc, Qt::LeftButton);
    EXPECT_EQ(Label(), "1200 (1001-1200)");
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false}));
    QTest::mouseClick(nav->BtnPageDec, Qt::LeftButton);
    EXPECT_EQ(nav->ItemIndex(), 500);
    // The leading 0 comes from SetItems itself; the other three come from the clicks.
    EXPECT_EQ(changes, (std::vector<int32_t>{0, 500, 1000, 500}));
    int32_t page = -1, place = -1, first = -1, last = -1;
    nav->SetItems(1200, 777);
    nav->GetPage(page, place);
    nav->GetPageRange(first, last);
    // Page, place and range are counted from 0 here: 777 is 1 * 500 + 277, and the page spans 500
    // to 999. The label would show the same range as 501-1000.
    EXPECT_EQ(page, 1);
    EXPECT_EQ(place, 277);
    EXPECT_EQ(first, 500);
    EXPECT_EQ(last, 999);
}

TEST_F(Navigator, PageCountAtTheEdges) {
    struct Case {
        int32_t count;
        std::string label;
        int32_t pages;
        std::vector<bool> buttons;
    };
    // A full page does not open another one: 500 records give one page, 501 give two. With a
    // single page the page button is disabled too, as there is nothing to choose.
    for (const Case& c : {Case{500, "500 (1-500)", 1, {false, false, false}},
                          Case{501, "501 (1-500)", 2, {false, true, true}},
                          Case{1, "1 (1-1)", 1, {false, false, false}},
                          Case{1000, "1000 (1-500)", 2, {false, true, true}}}) {
        SCOPED_TRACE(c.count);
        nav->SetItems(c.count, 0);
        EXPECT_EQ(Label(), c.label);
        EXPECT_EQ(nav->PageCount(), c.pages);
        EXPECT_EQ(Buttons(), c.buttons);
    }
    // With no records the index is not checked but taken as 0. With ten records an index just as
    // far out of range raises an error.
    nav->SetItems(0, 7);
    EXPECT_EQ(nav->ItemIndex(), 0);
    EXPECT_EQ(Label(), "0 (...)");
    EXPECT_EQ(PageText(), "1");
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false}));
}

TEST_F(Navigator, BadValuesRaiseAndChangeNothing) {
    // Starts on page 2 with an index inside the page, so that a reset to the first page or to a
    // page start would show up in the checks.
    nav->SetItems(1200, 600);
    changes.clear();
    struct Case {
        int32_t count, index;
        std::string message;
    };
    // The last valid index is count - 1, so 10 of 10 is already out of bounds. A negative count is
    // reported as such even though the index is 0.
    for (const Case& c : {Case{10, 10, "Index out of bounds: count = 10; index = 10"},
                          Case{10, -1, "Index out of bounds: count = 10; index = -1"},
                          Case{-1, 0, "Count items must be more than zero: count = -1"}}) {
        SCOPED_TRACE(c.message);
        try {
            nav->SetItems(c.count, c.index);
            ADD_FAILURE() << "no exception";
        } catch (const EfrDataNavigator& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(nav->Count(), 1200);
        EXPECT_EQ(nav->ItemIndex(), 600);
        EXPECT_EQ(Label(), "1200 (501-1000)");
        EXPECT_EQ(PageText(), "2");
    }
    // The present values fire nothing.
    nav->SetItems(1200, 600);
    EXPECT_TRUE(changes.empty());
}

TEST_F(Navigator, TypedPagesAreBroughtIntoRange) {
    nav->SetItems(1200, 0);
    struct Case {
        std::string typed;
        int32_t index;
    };
    // With three pages, 99 becomes page 3 and so index 1000, while 0 and -5 become page 1. Blanks
    // around a number are ignored. "two" is not a number and leaves the page where the previous
    // case put it, at index 500.
    for (const Case& c : {Case{"99", 1000}, Case{"0", 0}, Case{"3", 1000}, Case{"-5", 0}, Case{" 2 ", 500},
                          Case{"two", 500}}) {
        SCOPED_TRACE(c.typed);
        TypePage(c.typed);
        EXPECT_EQ(nav->ItemIndex(), c.index);
    }
    // The first 0 comes from SetItems, and the next five are the typed numbers in turn. "two" adds
    // no entry, because the page did not move.
    EXPECT_EQ(changes, (std::vector<int32_t>{0, 1000, 0, 1000, 0, 500}));
    // The current page typed again changes nothing and fires nothing.
    changes.clear();
    TypePage("2");
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(nav->ItemIndex(), 500);
}

TEST_F(Navigator, DisablingShowsDotsAndResetsWithoutAnEvent) {
    nav->SetItems(1200, 900);
    changes.clear();
    nav->setEnabled(false);
    EXPECT_EQ(Label(), "...");
    EXPECT_EQ(PageText(), "...");
    EXPECT_EQ(nav->Count(), 0);
    EXPECT_EQ(nav->ItemIndex(), 0);
    EXPECT_TRUE(changes.empty());
    // Qt disables the children along with their parent, so the single call on the navigator must
    // show on each part. The list type is spelled out because labels and buttons have different
    // pointer types.
    for (QWidget* w : std::initializer_list<QWidget*>{nav->BtnItemAdd, nav->BtnItemDel, nav->LblItemCount,
                                                      nav->BtnPageDec, nav->BtnPageSet, nav->BtnPageInc})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    nav->setEnabled(true);
    // The count was dropped when the navigator was disabled, so it has to be given again after
    // enabling. That call is the one that fires, with index 2.
    nav->SetItems(3, 2);
    EXPECT_EQ(Label(), "3 (1-3)");
    EXPECT_EQ(changes, std::vector<int32_t>{2});
    EXPECT_EQ(nav->BtnItemAdd->toolTip().toStdString(), "Add record");
    EXPECT_EQ(nav->LblItemCount->toolTip().toStdString(), "Common amount of records (range of records of page)");
}

}  // namespace
