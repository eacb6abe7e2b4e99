// Editor rows over a fixture schema with one parameter of each kind and value type: the
// editor each gets, what building and reloading write, and how user edits reach the node.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DialogAddItem.h"
#include "DialogInfo.h"
#include "ListView.h"
#include "OrvexConfigLib.h"
#include "ParamSimple.h"
#include "Parameter.h"
#include "TempDir.h"
#include "WidgetTestApp.h"

using editortest::OnNextModal;

namespace {

// The source directory comes in as a string literal from the build and is joined to the path by
// the preprocessor, so the tests run from any working directory.
const std::string kFixture = ORVEX_SOURCE_DIR "/config/editor/tests/editors-fixture.xsd";

struct Fixture {
    Fixture() {
        OrvexConfigLib::Log log;
        ParameterComplex* r = nullptr;
        // A constructor cannot use ASSERT, which returns from the function, so a failed load is
        // recorded and the constructor goes on.
        EXPECT_EQ(OrvexConfigLib::loadXSD(log, r, kFixture), 0) << (log.empty() ? "" : log.back());
        // Takes over the loaded tree. If the load gave none, an empty root stands in, so the tests
        // fail on missing parameters rather than on a null root.
        root.reset(r ? r : new ParameterComplex(nullptr, "root", {}));
        // Allowed values announced but none listed: no schema the reader accepts makes
        // such a node, so it is added here.
        Parameter::VisualParams vp;
        vp.name_en = "Choice";
        vp.documentation = "Nothing to choose.";
        ParameterSimple::Fasets f;
        f.type = ParameterSimple::Enumeration;
        // The new node is reached through its parent from here on: it is found by key like the
        // loaded ones and counts as one more child of the root.
        new ParameterSimple(root.get(), "Choice", vp, ParameterSimple::String, f);
    }

    // Looks through the direct children of the root only. A key that belongs to a section gives
    // null without a failure message, because the cast does not match.
    ParameterSimple* operator[](const std::string& key) const {
        for (Parameter* p : root->getChildrenPtrs())
            if (p->getParameterKey() == key) return dynamic_cast<ParameterSimple*>(p);
        ADD_FAILURE() << "no parameter " << key;
        return nullptr;
    }
    // Null when the parameter exists but is not a list.
    ParameterList* list(const std::string& key) const { return dynamic_cast<ParameterList*>((*this)[key]); }

    std::unique_ptr<ParameterComplex> root;
};

QPushButton* Button(QWidget* parent, const QString& text) {
    // A missing button is no failure here, because Describe uses the null to tell a row without a
    // browse button.
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

std::string Pattern(const QValidator* v) {
    auto* re = qobject_cast<const QRegularExpressionValidator*>(v);
    // No validator, or one of another kind, adds nothing to the description. Otherwise the result
    // starts with a blank so that it can be appended directly, as in "line" followed by "
    // /[A-Z0-9)(_\-]{1,8}/i".
    if (!re) return "";
    const bool ci = re->regularExpression().patternOptions() & QRegularExpression::CaseInsensitiveOption;
    return " /" + re->regularExpression().pattern().toStdString() + "/" + (ci ? "i" : "");
}

// What a list's Add asks with, found by pressing it and cancelling.
std::string AddStep(QWidget* row) {
    // Stays as it is when Add opens neither of the two dialogs. Otherwise the click below does not
    // return until the dialog is closed, so the callback has replaced it by then.
    std::string seen = " (no dialog)";
    OnNextModal([&](QWidget* modal) {
        if (auto* d = qobject_cast<DialogAddItem*>(modal)) seen = Pattern(d->findChild<QLineEdit*>()->validator());
        else if (qobject_cast<QFileDialog*>(modal)) seen = " files";
        // Rejecting the dialog means that describing a row adds no entry to its list.
        qobject_cast<QDialog*>(modal)->reject();
    });
    Button(row, "Add")->click();
    return seen;
}

// A short description of the editor a row built.
std::string Describe(ParamSimple& row) {
    // The order of these checks matters because findChild searches all levels. A spin box contains
    // a line edit of its own, so the line edit is tried last; tried earlier, a number row would be
    // described as "line".
    if (row.findChild<QPlainTextEdit*>()) return "tle";
    if (row.findChild<ListView*>()) return "list" + AddStep(&row);
    if (auto* g = row.findChild<QGroupBox*>()) return "radio " + std::to_string(g->findChildren<QRadioButton*>().size());
    if (row.findChild<QDoubleSpinBox*>()) return "decimal";
    if (row.findChild<QSpinBox*>()) return "integer";
    if (row.findChild<QCheckBox*>()) return "check";
    if (auto* e = row.findChild<QLineEdit*>()) {
        std::string d = "line";
        if (e->echoMode() == QLineEdit::Password) d += " password";
        d += Pattern(e->validator());
        if (Button(&row, "...")) d += " browse";
        return d;
    }
    return "none";
}

TEST(ParamSimple, EditorOfEachKindAndType) {
    Fixture f;
    const std::pair<const char*, const char*> table[] = {
        {"Flag", "check"},
        {"Count", "integer"},
        {"Scale", "decimal"},
        {"Mode", "radio 3"},
        {"Level", "radio 3"},  // allowed values win over the integer type
        {"Name", "line"},
        {"Folder", "line browse"},
        {"File", "line browse"},
        {"Mail", "line /[a-zA-Z0-9.]+@[a-zA-Z0-9.]+/i"},
        {"Secret", "line password"},
        {"Key", "line /[A-Z0-9)(_\\-]{1,8}/i"},
        {"FilterName", "line /[a-zA-Z0-9)(_\\-]{1,25}/i"},
        {"Elements", "line"},  // a single TLE value is plain text
        {"Values", "list /[a-zA-Z0-9)(_\\-]{1,25}/i"},
        {"Keys", "list /[A-Z0-9)(_\\-]{1,8}/i"},
        {"Filters", "list /[a-zA-Z0-9)(_\\-]{1,25}/i"},
        {"Numbers", "list /[a-zA-Z0-9)(_\\-]{1,25}/i"},
        {"Files", "list files"},
        {"Sats", "tle"},
        {"Choice", "none"},
    };
    // Ties the table to the fixture: a parameter added to the schema without an entry here makes
    // the sizes differ, so no kind of editor goes untested unnoticed.
    EXPECT_EQ(f.root->getChildrenPtrs().size(), std::size(table));
    for (const auto& [key, editor] : table) {
        SCOPED_TRACE(key);
        ParamSimple row(f[key]);
        // For a list row this presses Add and cancels the dialog, so the description includes what
        // the dialog would accept.
        EXPECT_EQ(Describe(row), editor);
        QPushButton* info = Button(&row, "?");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->minimumWidth(), 30);
        EXPECT_EQ(info->maximumWidth(), 30);
    }
    // A row without a node must still build: it has no editor and no tooltip, and its info button
    // is there but disabled.
    ParamSimple none(nullptr);
    EXPECT_EQ(Describe(none), "none");
    EXPECT_FALSE(Button(&none, "?")->isEnabled());
    EXPECT_EQ(Button(&none, "?")->styleSheet(), "color: grey");
    EXPECT_TRUE(none.toolTip().isEmpty());
}

// Every value held below a section, by key path, to compare before and after.
struct Snapshot {
    explicit Snapshot(const ParameterComplex* root) { take(root, ""); }
    void take(const ParameterComplex* section, const std::string& path) {
        for (Parameter* p : section->getChildrenPtrs()) {
            // The path keeps equal keys in different sections apart, for example "/A/Name" and
            // "/B/Name".
            const std::string key = path + "/" + p->getParameterKey();
            if (auto* c = dynamic_cast<ParameterComplex*>(p)) {
                take(c, key);
                continue;
            }
            std::string v = dynamic_cast<ParameterSimple*>(p)->getValue();
            // Entries are added after the plain value, each behind a bar, so {"a", "b"} adds
            // "|a|b". An entry that is changed, moved or lost therefore changes the string.
            if (auto* l = dynamic_cast<ParameterList*>(p))
                for (const auto& x : l->getValues()) v += "|" + x;
            if (auto* t = dynamic_cast<ParameterListTLEs*>(p))
                for (const auto& x : t->getTLEs()) v += "|" + x.line0 + "/" + x.line1 + "/" + x.line2;
            values[key] = v;
        }
    }
    std::map<std::string, std::string> values;
};

// Counts the TLE field's warning boxes instead of showing them, for one test.
struct CountedBoxes {
    // Installing a handler returns the one before it, which the destructor puts back, so later
    // tests are not affected even if this one leaves early.
    CountedBoxes() { previous = setTLEWarningBox([](QWidget*, const QString&, const QString&) { ++count; }); }
    ~CountedBoxes() { setTLEWarningBox(previous); }
    // Static because the handler captures nothing and is not tied to an instance. It keeps its
    // value from one test to the next, so a test sets it to 0 before counting.
    static inline int count = 0;
    TLEWarningBox previous;
};

// Two-line element sets use fixed columns, so the runs of blanks are part of the data. The last
// digit of a line is a checksum over the rest, so changing another digit can make the line
// invalid.
const std::string kIss1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string kIss2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

// The model refuses values beyond the bounds or outside the allowed values, yet a row
// must show such a node sensibly; the tests store them directly.
class StoredValue : public ParameterSimple {
public:
    using ParameterSimple::ParameterSimple;
    // Assigns the inherited field directly and so goes round the checks of setValue. A row that
    // already exists shows the new value after its next sig_update.
    void store(const std::string& v) { value = v; }
};

ParameterSimple::Fasets Bounds(double lo, double hi) {
    ParameterSimple::Fasets f;
    f.type = ParameterSimple::Bounds;
    // Both ends belong to the allowed range.
    f.minInclusive = lo;
    f.maxInclusive = hi;
    return f;
}

void FillValues(const Fixture& f) {
    const std::pair<const char*, const char*> values[] = {
        {"Flag", "1"},          {"Count", "150"},       {"Scale", "0.1234567"}, {"Mode", "slow"},
        {"Level", "2"},         {"Name", "Ångström"},   {"Folder", "/tmp"},     {"File", "/tmp/x.fits"},
        {"Mail", "not mail"},   {"Secret", "pw"},       {"Key", "lower key"},   {"FilterName", "R"},
        {"Elements", "x"}};
    // The node accepts "not mail" and the nine characters of "lower key", although the editors of
    // these two parameters would refuse them while typing. The character patterns belong to the
    // line edits and are not a rule of the stored value.
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(f[key]->setValue(value));
    }
    // A failing ASSERT returns from this helper only; the calling test carries on with the values
    // set so far.
    ASSERT_TRUE(f.list("Keys")->setValues({"NAXIS", "EXPTIME"}));
    ASSERT_TRUE(f.list("Values")->setValues({"a", "b"}));
    ASSERT_TRUE(f.list("Numbers")->setValues({"5"}));
    dynamic_cast<ParameterListTLEs*>(f["Sats"])->setTLEs({{"ISS", kIss1, kIss2}});
}

TEST(ParamSimple, BuildingAndReloadingWriteNothing) {
    Fixture f;
    FillValues(f);
    // Taken after filling and before the first row exists, so that it also catches a write made
    // while a row is being built.
    const Snapshot before(f.root.get());
    CountedBoxes boxes;
    CountedBoxes::count = 0;
    std::vector<std::unique_ptr<ParamSimple>> rows;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (Parameter* p : f.root->getChildrenPtrs()) {
        rows.emplace_back(new ParamSimple(dynamic_cast<ParameterSimple*>(p)));
        // A spy can be attached only once its row exists, so signals sent during construction are
        // missed. Writes in that phase are caught by the snapshot comparison below.
        spies.emplace_back(new QSignalSpy(rows.back().get(), &ParamSimple::sig_chenged));
    }
    EXPECT_EQ(Snapshot(f.root.get()).values, before.values);
    // Asks a row to load its editor from the node again. Setting an editor's value normally sends
    // its change signal, so a reload could write back what it has just read; the checks below
    // exclude that.
    for (auto& row : rows) emit row->sig_update();
    EXPECT_EQ(Snapshot(f.root.get()).values, before.values);
    EXPECT_EQ(CountedBoxes::count, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows and spies were made in the order of the children, so the same index names the
        // parameter in a failure message.
        SCOPED_TRACE(f.root->getChildrenPtrs()[i]->getParameterKey());
        EXPECT_EQ(spies[i]->count(), 0);
    }
    // The rows show the values they were built from.
    EXPECT_EQ(rows[1]->findChild<QSpinBox*>()->value(), 150);
    // The fixed indexes follow the order of the schema: 0 is Flag, 1 is Count and 5 is Name.
    // Inserting a parameter before them in the fixture shifts these checks.
    EXPECT_TRUE(rows[0]->findChild<QCheckBox*>()->isChecked());
    EXPECT_EQ(rows[5]->findChild<QLineEdit*>()->text(), "Ångström");
}

TEST(ParamSimple, IntegerBeyondItsBoundsIsShownClampedAndKept) {
    ParameterComplex root(nullptr, "root", {});
    auto* node = new StoredValue(&root, "Count", {}, ParameterSimple::Integer, Bounds(0, 1000));
    // 5000 lies above the upper bound of 1000, so the box can show no more than 1000 while the
    // node goes on holding 5000.
    node->store("5000");
    ParamSimple row(node);
    QSpinBox* box = row.findChild<QSpinBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->minimum(), 0);
    EXPECT_EQ(box->maximum(), 1000);
    EXPECT_EQ(box->value(), 1000);
    // The suffix is a blank followed by the unit, so without a unit the blank remains; Count in
    // the next test gives " px".
    EXPECT_EQ(box->suffix(), " ");
    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    emit row.sig_update();
    EXPECT_EQ(node->getValue(), "5000");
    EXPECT_EQ(changed.count(), 0);
    // The first real edit starts from the shown 1000, not from the stored 5000, so one step down
    // writes 999 and the value beyond the bound is gone.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(node->getValue(), "999");
    EXPECT_EQ(changed.count(), 1);
}

TEST(ParamSimple, IntegerDefaultsAndUnit) {
    Fixture f;
    ParamSimple row(f["Count"]);
    QSpinBox* box = row.findChild<QSpinBox*>();
    EXPECT_EQ(box->suffix(), " px");
    // StrongFocus takes focus by Tab or click but not by wheel, so scrolling over a form does not
    // move the focus into a number box.
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    ParameterComplex root(nullptr, "root", {});
    ParamSimple open(new ParameterSimple(&root, "Free", {}, ParameterSimple::Integer, {}));
    // Without bounds the box gets this range in place of the much narrower default of QSpinBox,
    // which would clamp larger stored values.
    EXPECT_EQ(open.findChild<QSpinBox*>()->minimum(), -9999999);
    EXPECT_EQ(open.findChild<QSpinBox*>()->maximum(), 9999999);
}

void Wheel(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // One notch upwards, which would step an unfiltered box. It goes through sendEvent so that a
    // filter installed on the box sees it first.
    QWheelEvent e(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

TEST(ParamSimple, WheelOverSpinBoxesChangesNothing) {
    Fixture f;
    FillValues(f);
    for (const char* key : {"Count", "Scale"}) {
        SCOPED_TRACE(key);
        ParamSimple row(f[key]);
        QSignalSpy changed(&row, &ParamSimple::sig_chenged);
        // The common base class finds the integer box and the decimal box alike.
        auto* box = row.findChild<QAbstractSpinBox*>();
        const QString shown = box->text();
        Wheel(box);
        EXPECT_EQ(box->text(), shown);
        EXPECT_EQ(changed.count(), 0);
    }
    EXPECT_EQ(f["Count"]->getValue(), "150");
    // The box shows six decimals, so a write caused by the wheel would also have lost the seventh
    // digit of this value.
    EXPECT_EQ(f["Scale"]->getValue(), "0.1234567");
}

TEST(ParamSimple, DecimalStoresTheValueItShows) {
    ParameterComplex root(nullptr, "root", {});
    auto* node = new ParameterSimple(&root, "Scale", {}, ParameterSimple::Decimal, {});
    ASSERT_TRUE(node->setValue("0.1234567"));
    ParamSimple row(node);
    auto* box = row.findChild<QDoubleSpinBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->decimals(), 6);
    // The seventh decimal is rounded away in the box, 0.1234567 to 0.123457, while the node keeps
    // all its digits until the user edits the value.
    EXPECT_DOUBLE_EQ(box->value(), 0.123457);
    EXPECT_EQ(node->getValue(), "0.1234567");
    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    QTest::keyClick(box, Qt::Key_Up);
    // The step of 0.1 is added to the rounded value on show: 0.123457 becomes 0.223457, not
    // 0.2234567.
    EXPECT_EQ(node->getValue(), "0.223457");
    EXPECT_EQ(changed.count(), 1);

    struct Case {
        double set;
        const char* stored;
    };
    const Case cases[] = {
        {55.123457, "55.123457"},  // six significant digits would make it 55.1235
        {9999999.9, "9999999.9"},  // and this "1e+07", refused as above the bound
        {-9999999.9, "-9999999.9"},
        {1234567.25, "1234567.25"},
        {0.00001, "0.00001"},
        {-0.5, "-0.5"},
        {3, "3"},
        {0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Setting the value sends the box's change signal just as a key press does, so the node
        // receives the text an edit would write. That text has no exponent and no padding zeros: 3
        // is stored as "3", and 0.00001 keeps its plain form.
        box->setValue(c.set);
        EXPECT_EQ(node->getValue(), c.stored);
    }
}

TEST(ParamSimple, TitlesInBoldBelowImportanceTwo) {
    Fixture f;
    ParamSimple flag(f["Flag"]);  // importance 1
    EXPECT_TRUE(flag.findChild<QCheckBox*>()->font().bold());
    EXPECT_EQ(flag.findChild<QCheckBox*>()->text(), "Flag");
    ParamSimple name(f["Name"]);  // importance 2
    EXPECT_FALSE(name.findChild<QLabel*>()->font().bold());
    ParamSimple mode(f["Mode"]);  // importance 0
    // The rule names QGroupBox, so it is aimed at the title and not at the radio buttons inside
    // the box.
    EXPECT_EQ(mode.findChild<QGroupBox*>()->styleSheet(), "QGroupBox { font-weight: bold; }");
    EXPECT_EQ(mode.findChild<QGroupBox*>()->title(), "Mode");
    ParamSimple level(f["Level"]);
    EXPECT_TRUE(level.findChild<QGroupBox*>()->styleSheet().isEmpty());
}

TEST(ParamSimple, InfoButtonFollowsTheDocumentation) {
    Fixture f;
    ParamSimple count(f["Count"]);  // no name_en, no documentation
    QPushButton* info = Button(&count, "?");
    EXPECT_FALSE(info->isEnabled());
    EXPECT_EQ(info->styleSheet(), "color: grey");
    // With no name_en the key takes its place, both in the tooltip and in the label.
    EXPECT_EQ(count.toolTip(), "Count");
    EXPECT_EQ(count.findChild<QLabel*>()->text(), "Count");

    ParamSimple scale(f["Scale"]);
    info = Button(&scale, "?");
    EXPECT_TRUE(info->isEnabled());
    EXPECT_EQ(info->styleSheet(), "color: blue");
    EXPECT_TRUE(info->isFlat());
    EXPECT_EQ(scale.toolTip(), "Scale");
    EXPECT_EQ(scale.whatsThis(), "Plate scale.");
    // The checks in the callback run only if a dialog appears. Without this flag the test would
    // pass even if the click opened nothing.
    bool shown = false;
    OnNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<DialogInfo*>(modal);
        ASSERT_NE(d, nullptr);
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Scale");
        EXPECT_EQ(d->findChild<QTextEdit*>()->toPlainText(), "Plate scale.");
        EXPECT_TRUE(d->findChild<QLabel*>()->text().contains("https://example.org/scale"));
        d->accept();
    });
    info->click();
    EXPECT_TRUE(shown);
}

TEST(ParamSimple, HoverSignals) {
    Fixture f;
    ParamSimple row(f["Name"]);
    QSignalSpy hovered(&row, &ParamSimple::sig_hovered);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // The events are sent directly, so the test depends neither on the position of the mouse nor
    // on the row being visible.
    QApplication::sendEvent(&row, &enter);
    QApplication::sendEvent(&row, &leave);
    ASSERT_EQ(hovered.count(), 2);
    EXPECT_TRUE(hovered.at(0).at(0).toBool());
    EXPECT_FALSE(hovered.at(1).at(0).toBool());
}

TEST(ParamSimple, CheckBoxWritesTrueOrFalse) {
    Fixture f;
    ASSERT_TRUE(f["Flag"]->setValue("1"));
    ParamSimple row(f["Flag"]);
    auto* box = row.findChild<QCheckBox*>();
    EXPECT_TRUE(box->isChecked());
    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    box->click();
    // "1" is read as checked, but a click writes the words: the stored form changes from "1" to
    // "false" and then to "true", and does not return to "1".
    EXPECT_EQ(f["Flag"]->getValue(), "false");
    box->click();
    EXPECT_EQ(f["Flag"]->getValue(), "true");
    EXPECT_EQ(changed.count(), 2);
    ASSERT_TRUE(f["Flag"]->setValue("false"));
    emit row.sig_update();
    EXPECT_FALSE(box->isChecked());
    // The reload changed the check from on to off and still sent no change signal; only the two
    // clicks are counted.
    EXPECT_EQ(changed.count(), 2);
}

TEST(ParamSimple, RadioButtonsFollowTheNode) {
    ParameterComplex root(nullptr, "root", {});
    ParameterSimple::Fasets allowed;
    allowed.type = ParameterSimple::Enumeration;
    allowed.enumeration = {"fast", "slow", "exact"};
    auto* node = new StoredValue(&root, "Mode", {}, ParameterSimple::String, allowed);
    node->store("nowhere");
    ParamSimple row(node);
    const auto buttons = row.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // A stored value outside the allowed ones checks no button, rather than presenting the first
    // one as if it were set.
    for (auto* b : buttons) EXPECT_FALSE(b->isChecked());
    node->store("slow");
    emit row.sig_update();
    EXPECT_TRUE(buttons[1]->isChecked());
    // A value matching no entry keeps the last check.
    node->store("nowhere");
    emit row.sig_update();
    EXPECT_TRUE(buttons[1]->isChecked());

    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    buttons[2]->click();
    EXPECT_EQ(node->getValue(), "exact");
    EXPECT_FALSE(buttons[1]->isChecked());
    // Clicking a checked radio button does not change its state, so the count of 2 shows that the
    // row reacts to the click itself and not to a change of the check.
    buttons[2]->click();  // already checked: written again
    EXPECT_EQ(changed.count(), 2);
}

TEST(ParamSimple, EmailTypedOneCharacterAtATime) {
    Fixture f;
    ParamSimple row(f["Mail"]);
    auto* edit = row.findChild<QLineEdit*>();
    EXPECT_TRUE(edit->styleSheet().isEmpty());  // no colour until the first change
    std::vector<std::pair<std::string, QString>> seen;
    // Reads the node and the colour at the moment of the signal, so the test also fixes the order
    // inside the row: value and colour are both up to date before listeners are told.
    QObject::connect(&row, &ParamSimple::sig_chenged,
                     [&] { seen.emplace_back(f["Mail"]->getValue(), edit->styleSheet()); });
    QTest::keyClicks(edit, "a@b c");  // the blank is refused
    const QString red = "QLineEdit { color: red;}", black = "QLineEdit { color: black;}";
    // Unfinished text is stored too and merely coloured red. "a@b" is the first text that fits the
    // whole pattern, with characters on both sides of the @ sign, so the colour turns black there.
    const std::vector<std::pair<std::string, QString>> expected = {
        {"a", red}, {"a@", red}, {"a@b", black}, {"a@bc", black}};
    EXPECT_EQ(seen, expected);
    QTest::keyClicks(edit, ".");
    EXPECT_EQ(f["Mail"]->getValue(), "a@bc.");
    // The pattern allows a dot anywhere, so an address ending in one still counts as matching.
    EXPECT_EQ(edit->styleSheet(), black);
}

TEST(ParamSimple, FitsKeyFieldTakesEightCharactersAsTyped) {
    Fixture f;
    ParamSimple row(f["Key"]);
    auto* edit = row.findChild<QLineEdit*>();
    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    // Ten keys are sent: the blank is refused as a character and the 9 as a ninth place, which
    // leaves "date-obs" and eight changes. The small letters stay as typed, unlike in the list of
    // keys, which stores capitals.
    QTest::keyClicks(edit, "date-o bs9");
    EXPECT_EQ(edit->text(), "date-obs");
    EXPECT_EQ(f["Key"]->getValue(), "date-obs");
    EXPECT_EQ(changed.count(), 8);
    EXPECT_EQ(edit->styleSheet(), "QLineEdit { color: black;}");
    ParamSimple filter(f["FilterName"]);
    // Thirty characters against a limit of 25: the last five are refused and the first 25 are
    // stored.
    QTest::keyClicks(filter.findChild<QLineEdit*>(), std::string(30, 'r').c_str());
    EXPECT_EQ(f["FilterName"]->getValue(), std::string(25, 'r'));
}

TEST(ParamSimple, LineEditReloadWritesBackOnlyAChangedText) {
    Fixture f;
    FillValues(f);
    ParamSimple row(f["Secret"]);
    auto* edit = row.findChild<QLineEdit*>();
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    emit row.sig_update();
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(f["Secret"]->setValue("new"));
    emit row.sig_update();
    EXPECT_EQ(edit->text(), "new");
    // Unlike a check box, a line edit reports a reload that changes its text. A reload with the
    // same text changes nothing and stays silent, as the count of 0 above shows.
    EXPECT_EQ(changed.count(), 1);
}

TEST(ParamSimple, FolderChosenAgainIsReportedAgain) {
    Fixture f;
    orvextest::TempDir dir;
    const QString folder = QString::fromStdString(dir.str());
    ParamSimple row(f["Folder"]);
    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    auto choose = [&](bool accept) {
        // `accept` is copied while the rest is taken by reference, which holds because the click
        // below runs the dialog to its end before this function returns.
        OnNextModal([&, accept](QWidget* modal) {
            auto* d = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), "Folder");
            if (!accept) return d->reject();
            d->setDirectory(folder);
            d->selectFile(folder);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(d)->accept();
        });
        Button(&row, "...")->click();
    };
    choose(true);
    // Compared as directories and not as strings, so a different spelling such as a trailing slash
    // does not matter.
    EXPECT_EQ(QDir(QString::fromStdString(f["Folder"]->getValue())), QDir(folder));
    // The first choice may send more than one signal, so the later checks count from here instead
    // of from a fixed number.
    const int first = changed.count();
    EXPECT_GE(first, 1);
    choose(true);
    // The text in the field is the same as before, so no text change can report this choice; the
    // row has to send the signal for it itself.
    EXPECT_EQ(changed.count(), first + 1);
    choose(false);
    EXPECT_EQ(changed.count(), first + 1);
    EXPECT_EQ(QDir(QString::fromStdString(f["Folder"]->getValue())), QDir(folder));
}

// Answers the next Add dialog with `text` (typed), by Ok or Cancel.
void AnswerAdd(const char* text, bool ok) {
    // Captured by value because the callback runs after this function has returned. The pointer
    // itself is copied, not the characters, so callers pass string literals.
    OnNextModal([text, ok](QWidget* modal) {
        auto* d = qobject_cast<DialogAddItem*>(modal);
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->findChild<QLineEdit*>(), text);
        if (ok) d->accept();
        else d->reject();
    });
}

TEST(ParamSimple, FitsKeyListAddsInCapitals) {
    Fixture f;
    ASSERT_TRUE(f.list("Keys")->setValues({"NAXIS", "EXPTIME"}));
    ParamSimple row(f["Keys"]);
    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    // The answer is armed before the click, since the click does not return while the dialog is
    // open.
    AnswerAdd("date-obs", true);
    Button(&row, "Add")->click();
    EXPECT_EQ(f.list("Keys")->getValues(), (std::vector<std::string>{"NAXIS", "EXPTIME", "DATE-OBS"}));
    EXPECT_EQ(changed.count(), 1);
    AnswerAdd("x", false);  // cancelled
    Button(&row, "Add")->click();
    AnswerAdd("", true);  // nothing typed
    Button(&row, "Add")->click();
    // Cancel and an empty Ok are treated alike: no entry is added and no change is reported.
    EXPECT_EQ(f.list("Keys")->getValues().size(), 3u);
    EXPECT_EQ(changed.count(), 1);
}

TEST(ParamSimple, DeleteFollowsTheLeastCount) {
    Fixture f;
    ASSERT_TRUE(f.list("Keys")->setValues({"NAXIS", "EXPTIME"}));  // least count 2
    ParamSimple row(f["Keys"]);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    auto* view = row.findChild<ListView*>();
    QPushButton* del = Button(&row, "Delete");
    auto clickRow = [&](int r) {
        // The cast reaches the base class's model(), which ListView hides with a member of the
        // same name.
        const QModelIndex index = static_cast<QListView*>(view)->model()->index(r, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    };
    EXPECT_FALSE(del->isEnabled());
    clickRow(0);
    // Row 0 is selected now, but the list holds just its least count of two, so Delete stays
    // disabled.
    EXPECT_FALSE(del->isEnabled());
    AnswerAdd("gain", true);
    Button(&row, "Add")->click();
    // Adding selects the new row and brings the count to three, so both conditions for Delete are
    // met without a click.
    EXPECT_TRUE(del->isEnabled());

    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    clickRow(0);
    del->click();
    EXPECT_EQ(f.list("Keys")->getValues(), (std::vector<std::string>{"EXPTIME", "GAIN"}));
    EXPECT_EQ(changed.count(), 1);
    // Deleting has cleared the selection and brought the list back to two entries. The click that
    // follows restores a selection, which shows that the count alone is enough to keep the button
    // disabled.
    EXPECT_FALSE(del->isEnabled());
    clickRow(1);
    EXPECT_FALSE(del->isEnabled());

    // A reload shows the node's values again.
    ASSERT_TRUE(f.list("Keys")->setValues({"A", "B", "C"}));
    emit row.sig_update();
    EXPECT_EQ(view->getItemsAmount(), 3);
    // The selection is dropped along with the old rows, since its index could now point at a
    // different value.
    EXPECT_FALSE(view->getCurrentIndex().isValid());
}

TEST(ParamSimple, FilePathListAddsTheChosenFiles) {
    Fixture f;
    orvextest::TempDir dir;
    // The files are created before the dialog opens so that the chosen names refer to something
    // that exists.
    orvextest::WriteAll(dir.file("a.fits"), "a");
    orvextest::WriteAll(dir.file("b.fits"), "b");
    ParamSimple row(f["Files"]);
    QSignalSpy changed(&row, &ParamSimple::sig_chenged);
    OnNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Files");
        d->setDirectory(QString::fromStdString(dir.str()));
        // Several names are passed in one string, each in quotes, the form in which the dialog's
        // name field takes more than one file.
        d->selectFile("\"a.fits\" \"b.fits\"");
        static_cast<QDialog*>(d)->accept();
    });
    Button(&row, "Add")->click();
    const auto values = f.list("Files")->getValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], dir.file("a.fits"));
    EXPECT_EQ(values[1], dir.file("b.fits"));
    // One confirmed dialog makes one change signal, even though it added two entries.
    EXPECT_EQ(changed.count(), 1);
}

// The whole shipped schema: every parameter gets a row, and building and reloading all
// of them leaves every value as loaded.
TEST(ParamSimple, EveryParameterOfTheShippedSchema) {
    OrvexConfigLib::Log log;
    ParameterComplex* r = nullptr;
    const std::string conf = ORVEX_SOURCE_DIR "/config/schema/";
    ASSERT_EQ(OrvexConfigLib::loadXSDandXML(log, r, conf + "schema-userconf.xsd", conf + "satellites-default.conf"), 0)
        << (log.empty() ? "" : log.back());
    std::unique_ptr<ParameterComplex> root(r);
    std::vector<ParameterSimple*> nodes;
    // Held in a std::function because the lambda calls itself by name. It collects the simple
    // parameters of all levels and treats the remaining children as sections to descend into.
    std::function<void(ParameterComplex*)> walk = [&](ParameterComplex* c) {
        for (Parameter* p : c->getChildrenPtrs()) {
            if (auto* s = dynamic_cast<ParameterSimple*>(p)) nodes.push_back(s);
            else walk(dynamic_cast<ParameterComplex*>(p));
        }
    };
    walk(root.get());
    // A lower limit, so that the checks below cannot pass merely because the walk found little or
    // nothing.
    ASSERT_GT(nodes.size(), 50u);
    const Snapshot before(root.get());
    CountedBoxes boxes;
    CountedBoxes::count = 0;
    int changes = 0;
    // Declared after `root` and `changes`, so the rows are destroyed first, while the nodes they
    // point to and the counter they refer to still exist.
    std::vector<std::unique_ptr<ParamSimple>> rows;
    for (ParameterSimple* n : nodes) {
        rows.emplace_back(new ParamSimple(n));
        // Connected after the row is built, so this counts what the reload sends; writes during
        // building would show in the snapshot at the end.
        QObject::connect(rows.back().get(), &ParamSimple::sig_chenged, [&] { ++changes; });
    }
    for (auto& row : rows) emit row->sig_update();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(CountedBoxes::count, 0);
    EXPECT_EQ(Snapshot(root.get()).values, before.values);
}

}  // namespace
