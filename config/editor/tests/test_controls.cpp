// The editor's small controls and dialogs, driven as a user would under the offscreen
// platform: the button row, the search box, the three dialogs, the list view and the
// wheel filter.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringListModel>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

#include "Control.h"
#include "DialogAddItem.h"
#include "DialogInfo.h"
#include "DialogNew.h"
#include "Filter.h"
#include "IgnoreEventFilter.h"
#include "ListView.h"
#include "Parameter.h"
#include "WidgetTestApp.h"

using editortest::OnNextModal;

namespace {

// Matches the whole text, mnemonic ampersand included, so "&Save" does not find "S&ave As..". A
// missing button is recorded as a failure and then returned as null, which the callers here use
// without a check.
QPushButton* Button(QWidget* parent, const QString& text) {
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// ---------------------------------------------------------------- Control

TEST(Control, ButtonsFireTheirActionsAndSaveFollowsTheOpenState) {
    Control row;
    QAction actNew, actOpen, actSave, actSaveAs;
    row.connectAct(&actNew, &actOpen, &actSave, &actSaveAs);
    const std::pair<QString, QAction*> buttons[] = {
        {"&New", &actNew}, {"&Open", &actOpen}, {"&Save", &actSave}, {"S&ave As..", &actSaveAs}};
    for (const auto& [text, action] : buttons) {
        SCOPED_TRACE(text.toStdString());
        // The spy is made anew for each button, so the count of 1 belongs to this click alone.
        QSignalSpy fired(action, &QAction::triggered);
        Button(&row, text)->click();
        EXPECT_EQ(fired.count(), 1);
    }
    // With no configuration open there is nothing to write, so both save buttons go grey while New
    // and Open stay usable.
    row.sl_configOpened(false);
    EXPECT_TRUE(Button(&row, "&New")->isEnabled());
    EXPECT_TRUE(Button(&row, "&Open")->isEnabled());
    EXPECT_FALSE(Button(&row, "&Save")->isEnabled());
    EXPECT_FALSE(Button(&row, "S&ave As..")->isEnabled());
    row.sl_configOpened(true);
    EXPECT_TRUE(Button(&row, "&Save")->isEnabled());
    EXPECT_TRUE(Button(&row, "S&ave As..")->isEnabled());
}

// ---------------------------------------------------------------- Filter

struct FilterSpies {
    // Both spies connect on construction, so this has to be created before the first key is typed
    // or the signal counts come out short.
    explicit FilterSpies(Filter* f) : query(f, &Filter::sig_searchQuery), reset(f, &Filter::sig_reset) {}
    QSignalSpy query;
    QSignalSpy reset;
};

TEST(Filter, LookAndSearchIcon) {
    Filter box;
    EXPECT_EQ(box.placeholderText(), "Search...");
    EXPECT_TRUE(box.isClearButtonEnabled());
    EXPECT_FALSE(QPixmap(":/graphics/search.png").isNull());
    bool iconFound = false;
    // One action with a drawable icon is enough here. The check does not tell which picture it is;
    // the resource test above covers the search image itself.
    for (QAction* a : box.actions())
        if (!a->icon().pixmap(16, 16).isNull()) iconFound = true;
    EXPECT_TRUE(iconFound);
}

TEST(Filter, TypingThenDeletingSearchesThenResets) {
    Filter box;
    FilterSpies spy(&box);
    QTest::keyClick(&box, Qt::Key_A);
    QTest::keyClick(&box, Qt::Key_Backspace);
    // Emptying the box counts as a reset and not as a query for an empty text, so "a" stays the
    // sole query.
    ASSERT_EQ(spy.query.count(), 1);
    EXPECT_EQ(spy.query.at(0).at(0).toString(), "a");
    ASSERT_EQ(spy.reset.count(), 1);
    EXPECT_TRUE(spy.reset.at(0).at(0).toBool());
}

TEST(Filter, ForcedClearIsSilentOnceOnly) {
    Filter box;
    FilterSpies spy(&box);
    QTest::keyClicks(&box, "ab");
    // One query per keystroke: "a", then "ab".
    EXPECT_EQ(spy.query.count(), 2);
    box.sl_textForcedCleared();  // a tree item was chosen during a search
    EXPECT_TRUE(box.text().isEmpty());
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(spy.query.count(), 2);
    // The flag went with that one clearing: emptying by hand resets again.
    QTest::keyClick(&box, Qt::Key_C);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(spy.query.count(), 3);
    EXPECT_EQ(spy.reset.count(), 1);
}

TEST(Filter, ForcedClearOfAnEmptyBoxSetsNothing) {
    Filter box;
    FilterSpies spy(&box);
    // The box is already empty, so no text change follows that could use up the silent flag. If
    // the flag were set all the same, the Backspace below would be swallowed and the reset count
    // would be 0 instead of 1.
    box.sl_textForcedCleared();
    EXPECT_EQ(spy.query.count() + spy.reset.count(), 0);
    QTest::keyClick(&box, Qt::Key_X);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(spy.reset.count(), 1);
}

// ---------------------------------------------------------------- DialogNew

TEST(DialogNew, OpensOnTheFirstServiceAndAnswers) {
    const QList<QString> services = {"asteroids", "satellites", "variablestars"};
    struct Case {
        const char* name;
        int click;  // radio button to click first, -1 for none
        const char* button;
        int result;
        int index;
    };
    const Case cases[] = {
        {"Ok without a click", -1, "&Ok", QDialog::Accepted, 0},
        {"third service", 2, "&Ok", QDialog::Accepted, 2},
        {"Cancel", 1, "&Cancel", QDialog::Rejected, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        // The dialog belongs to `parent`, which goes out of scope at the end of each round, so it
        // needs no delete here.
        auto* dialog = new DialogNew(services, &parent);
        EXPECT_EQ(dialog->windowTitle(), "Service select");
        const auto radios = dialog->findChildren<QRadioButton*>();
        ASSERT_EQ(radios.size(), 3);
        EXPECT_EQ(radios[0]->text(), "asteroids");
        EXPECT_TRUE(radios[0]->isChecked());
        EXPECT_EQ(dialog->getServiceIndex(), 0);
        // The answer must be armed before exec(), which does not return until the dialog is
        // closed. Capturing by reference works because the callback runs inside that exec(), while
        // these locals still exist.
        OnNextModal([&](QWidget* modal) {
            EXPECT_EQ(modal, dialog);
            if (c.click >= 0) radios[c.click]->click();
            Button(modal, c.button)->click();
        });
        EXPECT_EQ(dialog->exec(), c.result);
        // The index tells which button is checked, whatever the answer was: the Cancel case still
        // gives 1. A caller has to look at the result of exec() before using the index.
        EXPECT_EQ(dialog->getServiceIndex(), c.index);
        EXPECT_EQ(radios[0]->isChecked(), c.index == 0);  // the buttons exclude each other
    }
}

TEST(DialogNew, NoServicesNoIndex) {
    DialogNew dialog({});
    EXPECT_TRUE(dialog.findChildren<QRadioButton*>().isEmpty());
    // With no radio button to check, the index is -1, so it cannot be used on a list of services
    // without a test.
    EXPECT_EQ(dialog.getServiceIndex(), -1);
}

// ---------------------------------------------------------------- DialogAddItem

TEST(DialogAddItem, CreateAnswersNullOnCancelAndTheTextOnOk) {
    // The pattern limits both the characters and the length. For "ab cdefghij" the blank is
    // refused, the letters a to h fill the eight places, and i and j are refused as well.
    const QRegularExpression keys("[A-Z0-9]{1,8}", QRegularExpression::CaseInsensitiveOption);
    struct Case {
        const char* name;
        const char* typed;
        const char* how;  // "&Ok", "&Cancel" or "close"
        bool null;
        const char* value;
    };
    const Case cases[] = {
        {"Ok with text", "Abc12", "&Ok", false, "Abc12"},
        {"Ok with nothing typed", "", "&Ok", false, ""},
        {"validator refuses a blank and a ninth character", "ab cdefghij", "&Ok", false, "abcdefgh"},
        {"Cancel", "abc", "&Cancel", true, ""},
        {"window closed", "abc", "close", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        OnNextModal([&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), "Item select");
            QLineEdit* edit = modal->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            // Sending single keys puts the text through the validator as typing does; setting the
            // text directly would go round it.
            QTest::keyClicks(edit, c.typed);
            if (std::string(c.how) == "close") modal->close();
            else Button(modal, c.how)->click();
        });
        const QString value = DialogAddItem::create(keys, &parent);
        // A null QString compares equal to an empty one, so the comparison below cannot tell
        // Cancel from Ok with nothing typed. The null test is what keeps the two apart.
        EXPECT_EQ(value.isNull(), c.null);
        EXPECT_EQ(value, QString(c.value));
        // Answered dialogs are not kept.
        EXPECT_TRUE(parent.findChildren<DialogAddItem*>().isEmpty());
    }
}

// ---------------------------------------------------------------- DialogInfo

TEST(DialogInfo, TextAsHtmlAndALinkOnlyWhenGiven) {
    DialogInfo withLink("Pixel width", "Width of a <b>pixel</b>.", "https://example.org/doc?a=1&b=2");
    EXPECT_EQ(withLink.windowTitle(), "Pixel width");
    QTextEdit* text = withLink.findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    // The tags are gone from the plain text, which shows that the body was read as HTML and not
    // shown literally.
    EXPECT_EQ(text->toPlainText(), "Width of a pixel.");
    QLabel* link = withLink.findChild<QLabel*>();
    ASSERT_NE(link, nullptr);
    // The address sits inside an HTML attribute, so its ampersand has to appear escaped as &amp;
    // in the label text.
    EXPECT_EQ(link->text(), "<a href=\"https://example.org/doc?a=1&amp;b=2\">Online documentation</a>");
    EXPECT_TRUE(link->openExternalLinks());

    DialogInfo noLink("Pixel width", "Width.", "");
    // Without a link the label is still there, just empty, so code that looks it up need not
    // expect null.
    ASSERT_NE(noLink.findChild<QLabel*>(), nullptr);
    EXPECT_TRUE(noLink.findChild<QLabel*>()->text().isEmpty());

    QWidget parent;
    OnNextModal([](QWidget* modal) { Button(modal, "Ok")->click(); });
    EXPECT_EQ(DialogInfo::create("t", "x", "", &parent), QDialog::Accepted);
}

// ---------------------------------------------------------------- ListView

ParameterSimple::Fasets LeastCount(double least) {
    ParameterSimple::Fasets f;
    f.type = ParameterSimple::Bounds;
    // In these tests the lower bound does two jobs: it is the least number of entries a list
    // should keep and, for an integer list, also the least value an entry may have.
    f.minInclusive = least;
    f.maxInclusive = 9999999.9;
    return f;
}

struct ListFixture {
    explicit ListFixture(ParameterSimple::Fasets f, ParameterSimple::SimpleType type = ParameterSimple::String)
        : root(nullptr, "root", {}), list(new ParameterList(&root, "Keys", "string", {}, type, f)) {}
    // Declared before `list` because members are built in this order and the list's constructor
    // takes the address of `root`.
    ParameterComplex root;
    ParameterList* list;
};

// The view's field `model` hides the base class's model().
QAbstractItemModel* ModelOf(QListView& view) { return view.model(); }

// Reads the rows out of the view's own model, so a test can compare what is shown with what the
// node holds. The cast expects that model to be a QStringListModel.
QStringList Rows(ListView& view) { return qobject_cast<QStringListModel*>(ModelOf(view))->stringList(); }

std::vector<std::string> Strings(const QStringList& l) {
    // toStdString gives UTF-8, the same form as the literals and node values it is compared with.
    std::vector<std::string> out;
    for (const QString& s : l) out.push_back(s.toStdString());
    return out;
}

TEST(ListView, LeastCountDecidesWhetherDeleteIsAllowed) {
    ListFixture f(LeastCount(2));
    ASSERT_TRUE(f.list->setValues({"A", "B", "C"}));
    ListView view(f.list);
    EXPECT_EQ(view.getItemsAmount(), 3);
    EXPECT_FALSE(view.isWithMimimumItems());
    view.deleteItem(ModelOf(view)->index(0, 0));
    EXPECT_EQ(view.getItemsAmount(), 2);
    EXPECT_TRUE(view.isWithMimimumItems());
    // The view carries out this delete although the list is already at its least count of 2,
    // leaving one entry. Its query only informs; holding back the delete is up to the caller, such
    // as a row that disables its button.
    view.deleteItem(ModelOf(view)->index(0, 0));
    EXPECT_TRUE(view.isWithMimimumItems());
    EXPECT_EQ(f.list->getValues(), std::vector<std::string>{"C"});

    // With no bounds set there is no least count, so even an empty list does not report that it is
    // at the minimum.
    ListFixture plain(ParameterSimple::Fasets{});
    ListView empty(plain.list);
    EXPECT_EQ(empty.getItemsAmount(), 0);
    EXPECT_FALSE(empty.isWithMimimumItems());
}

TEST(ListView, AddSelectsTheNewRowAndDeleteClearsTheSelection) {
    ListFixture f(LeastCount(0));
    // The non-ASCII entries check the conversion between the node's UTF-8 strings and the view's
    // QStrings in both directions.
    ASSERT_TRUE(f.list->setValues({"A", "Ångström"}));
    ListView view(f.list);
    EXPECT_EQ(Strings(Rows(view)), (std::vector<std::string>{"A", "Ångström"}));
    QSignalSpy selected(&view, &ListView::sig_isSelected);

    view.addItem("Ü2");
    EXPECT_EQ(f.list->getValues(), (std::vector<std::string>{"A", "Ångström", "Ü2"}));
    EXPECT_EQ(Strings(Rows(view)), f.list->getValues());
    ASSERT_TRUE(view.getCurrentIndex().isValid());
    EXPECT_EQ(view.getCurrentIndex().row(), 2);
    EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 1);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_TRUE(selected.at(0).at(0).toBool());

    // The new row is the current one, so this removes "Ü2" from the node and the view, and leaves
    // no row selected rather than moving on to a neighbour.
    view.deleteItem(view.getCurrentIndex());
    EXPECT_EQ(f.list->getValues(), (std::vector<std::string>{"A", "Ångström"}));
    EXPECT_FALSE(view.getCurrentIndex().isValid());
    ASSERT_EQ(selected.count(), 2);
    EXPECT_FALSE(selected.at(1).at(0).toBool());

    // An invalid index removes nothing and still reports no selection.
    view.deleteItem(QModelIndex());
    EXPECT_EQ(f.list->getValues().size(), 2u);
    EXPECT_EQ(view.getItemsAmount(), 2);
    ASSERT_EQ(selected.count(), 3);
    EXPECT_FALSE(selected.at(2).at(0).toBool());
}

TEST(ListView, ClickReportsSelectionAndReinitDropsIt) {
    ListFixture f(LeastCount(0));
    ASSERT_TRUE(f.list->setValues({"A", "B"}));
    ListView view(f.list);
    // The view has to be on screen before the click, since the rectangle of a row comes from a
    // finished layout.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy selected(&view, &ListView::sig_isSelected);
    const QModelIndex second = ModelOf(view)->index(1, 0);
    // Item views take mouse events on their viewport, and visualRect is given in the viewport's
    // coordinates, so the click is sent there and not to the view.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(second).center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_TRUE(selected.at(0).at(0).toBool());
    EXPECT_EQ(view.getCurrentIndex().row(), 1);

    ASSERT_TRUE(f.list->setValues({"X", "Y", "Z"}));  // changed through another row
    // The view keeps its own copy of the rows, so a change made on the node shows up after this
    // call, which also drops the selection because the old row may now hold another value.
    view.sl_reinit();
    EXPECT_EQ(Strings(Rows(view)), (std::vector<std::string>{"X", "Y", "Z"}));
    EXPECT_FALSE(view.getCurrentIndex().isValid());
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
}

// A value the node refuses is not shown, so rows and node values stay in step and a
// delete removes the value that was selected.
TEST(ListView, RefusedValueIsNotShown) {
    ListFixture f(LeastCount(1), ParameterSimple::Integer);
    ASSERT_TRUE(f.list->setValues({"3", "4"}));
    ListView view(f.list);
    QSignalSpy selected(&view, &ListView::sig_isSelected);
    view.addItem("abc");  // reads as 0, below the least value 1
    EXPECT_EQ(view.getItemsAmount(), 2);
    // A refused entry selects nothing, so no selection signal is sent for it either.
    EXPECT_EQ(selected.count(), 0);
    view.addItem("7");
    EXPECT_EQ(Strings(Rows(view)), (std::vector<std::string>{"3", "4", "7"}));
    view.deleteItem(view.getCurrentIndex());
    EXPECT_EQ(f.list->getValues(), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(Strings(Rows(view)), f.list->getValues());
}

// ---------------------------------------------------------------- IgnoreEventFilter

class CountingSpinBox : public QSpinBox {
public:
    // Raised before the base class handles the event, so it tells whether the event arrived even
    // when the value stays the same.
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override {
        ++wheels;
        QSpinBox::wheelEvent(e);
    }
};

void Wheel(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // An angle delta of 120 is one notch of an ordinary wheel, and a positive y turns it away from
    // the user, which steps a spin box up by one. sendEvent runs installed event filters first;
    // calling wheelEvent directly would bypass them.
    QWheelEvent e(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

TEST(IgnoreEventFilter, WheelNeverReachesAFilteredSpinBox) {
    CountingSpinBox plain;
    plain.setRange(0, 100);
    plain.setValue(50);
    Wheel(&plain);
    // Without the filter the same event steps the box, so the check below can fail.
    EXPECT_EQ(plain.wheels, 1);
    EXPECT_EQ(plain.value(), 51);

    CountingSpinBox box;
    box.setRange(0, 100);
    box.setValue(50);
    box.installEventFilter(new IgnoreEventFilter(&box));
    Wheel(&box);
    // Both checks are needed: a zero count shows that the filter stopped the event before the
    // box's handler, and the value shows that nothing else stepped it.
    EXPECT_EQ(box.wheels, 0);
    EXPECT_EQ(box.value(), 50);

    IgnoreEventFilter filter;
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // Returning true from an event filter ends the delivery. Enter is held back in the same way as
    // the wheel, while Leave is passed on.
    EXPECT_TRUE(filter.eventFilter(&box, &enter));
    EXPECT_FALSE(filter.eventFilter(&box, &leave));
    // Keys still reach the box.
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.value(), 51);
}

}  // namespace
