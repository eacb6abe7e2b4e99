// The editor window on the shipped schema, in a temporary program folder under the
// offscreen platform: start-up, version update, Open/New/Save/Save As/Close/Quit, the
// checks of a loaded file, the search and the unsaved-changes question. Message boxes
// go through the replaceable box function; file dialogs and the service dialog are
// answered as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <string>

#include "DialogNew.h"
#include "Filter.h"
#include "ManagerTestSupport.h"
#include "WidgetTestApp.h"

using editortest::OnNextModal;
using orvextest::ReadAll;
using orvextest::WriteAll;
using namespace managertest;

namespace {

// Drives the editor window through its menu actions and compares captions, the info line, the
// title line, recorded boxes and saved bytes with what is expected. A modal dialog blocks the
// action that opens it, so a test queues its answer first, through OnNextModal or
// AnswerFileDialog, and then triggers the action. Answers to message boxes are likewise set in
// `boxes.answers` beforehand. The fixture gives each test a fresh folder and fresh records, and
// the tests work on copies of the shipped defaults, so that these can serve as the reference at
// the end.
const QString kTitle = "Orvex Config Manager";
const std::string kLatest = "1.1.230724";
const std::string kOlder = "1.0.230601";

// Gives the exit code, or -1 for a crash, a run of over two minutes or a program that could not be
// started. A caller that compares with 0 therefore catches all of these as well as an ordinary
// error code.
int Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // This is also false when the process never started, so a machine without xmllint fails the
    // test instead of skipping the check.
    if (!p.waitForFinished(120000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Valid by the command-line tool and, independently, by xmllint.
void ExpectValid(const ProgramFolder& folder, const std::string& file) {
    // Both checks are EXPECTs, so a file that fails the first still goes through the second and
    // the log shows whether the two tools agree.
    EXPECT_EQ(Run(ORVEX_BINARY_DIR "/bin/orvexconfigcli",
                  {"--validate", "-xsd", Q(folder.Xsd()), "-xml", Q(file)}),
              0)
        << file;
    EXPECT_EQ(Run("xmllint", {"--noout", "--schema", Q(folder.Xsd()), Q(file)}), 0) << file;
}

// Changes the first occurrence and leaves later ones alone. When `from` is absent the test is
// marked failed and the text comes back unchanged, so a default file or schema that drifts from
// these literals does not go unnoticed. EXPECT is used because ASSERT needs a function that
// returns void.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

// The next modal dialog must be a file dialog: its caption is recorded, then it is
// given `path` and accepted, or cancelled when `path` is empty.
void AnswerFileDialog(QStringList* captions, const std::string& path, QString* startDir = nullptr) {
    // The lambda runs after this function has returned, hence the capture by copy. The objects
    // behind `captions` and `startDir` are still written to then and must live until the dialog
    // has been answered.
    OnNextModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A modal of another kind is closed as well as reported, otherwise the action that opened
        // it would stay blocked.
        if (!dialog) {
            ADD_FAILURE() << "a modal widget that is not a file dialog";
            modal->close();
            return;
        }
        captions->append(dialog->windowTitle());
        // Read before selectFile, because selecting an absolute path moves the dialog to that
        // path's folder.
        if (startDir) *startDir = dialog->directory().absolutePath();
        if (path.empty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(Q(path));
        // QFileDialog::accept is protected but QDialog::accept is public. The call is virtual, so
        // the file dialog's own accept still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Runs the application's loop, fires `action` from inside it and reports the loop's
// result: what Quit gives, or -5 when the loop was still running well after the action.
int LoopResultAfter(QAction* action) {
    // A local timer: when the action ends the loop, the timer is destroyed on return and cannot
    // end a later loop with -5.
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [] { QCoreApplication::exit(-5); });
    // Fired from inside the loop because a request to quit has no effect before exec() has
    // started.
    QTimer::singleShot(0, [&] {
        action->trigger();
        // Started after trigger() returns, so time spent in dialogs that the action opens does not
        // count towards the 200 ms.
        late.start(200);
    });
    // A normal quit gives 0. If the action was refused, the loop runs on until the timer ends it
    // with -5.
    return QApplication::exec();
}

// The window is a local of each test, so it is destroyed before the folder and the box recorder it
// works with.
struct ManagerTest : ::testing::Test {
    ProgramFolder folder;
    Boxes boxes;
    UnexpectedDialogs unexpected;
    // Captions of the file dialogs in the order they were answered, including those answered
    // through Open(). It is not reset within a test, so comparisons see the whole history.
    QStringList dialogs;

    // Builds the path without creating anything, so it also serves for files that are meant to be
    // missing.
    std::string Conf(const std::string& name) const { return folder.conf + "/" + name; }
    // `name` may hold a subfolder, as in "sub/gone.conf", but the test has to create that folder
    // first.
    std::string CopyDefault(const std::string& service, const std::string& name) {
        WriteAll(Conf(name), ReadAll(folder.Default(service)));
        return Conf(name);
    }
    // With unsaved changes the question box comes before the file dialog, so `boxes.answers` must
    // be set before this call.
    void Open(Manager& w, const std::string& path) {
        AnswerFileDialog(&dialogs, path);
        Action(&w, "&Open")->trigger();
    }
    // Edits the pixel width on the "Basic settings" page.
    void EditPixelWidth(Manager& w, double value) {
        // Selecting the item also changes the title line to "Basic settings". Tests use that to
        // show that a later save went back to the first page.
        Tree(&w)->selectItem(Item(&w, "Basic settings"));
        ParamSimple* row = Row(&w, "Pixel width");
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
        // checks.
        ASSERT_NE(row, nullptr);
        row->findChild<QDoubleSpinBox*>()->setValue(value);
    }
};

// Start-up alone must do the whole update: the file is read back without any Save having been
// triggered.
TEST_F(ManagerTest, StartWithAnOlderVersionRewritesTheFileInTheLatestVersion) {
    // An older configuration that lacks some elements and holds its own values.
    std::string text = ReadAll(folder.Default("asteroids"));
    // The file gets an older version, loses two elements and has one value changed, so the update
    // must both fill gaps and keep what the user set.
    text = Replace(text, "<Version>" + kLatest + "</Version>", "<Version>" + kOlder + "</Version>");
    // The pattern takes in the indent and the line break, so the whole line goes and no blank one
    // is left.
    text = Replace(text, "  <Telescope>telescope</Telescope>\n", "");
    text = Replace(text, "  <WaitLastFrame>ByTime</WaitLastFrame>\n", "");
    text = Replace(text, "<PixelWidth>9</PixelWidth>", "<PixelWidth>12.5</PixelWidth>");
    const std::string file = Conf("old.conf");
    WriteAll(file, text);

    auto w = Start(folder, {Q(file)});
    // ASSERT rather than EXPECT, since the lines below index the first entry.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].title, "Warning!");
    EXPECT_EQ(boxes.seen[0].text, Q("The current working version of the user config is " + kLatest +
                                    ".\nYou are loaading an oldest version " + kOlder +
                                    ".\nThe manager try to update your config file."));

    const std::string rewritten = ReadAll(file);
    EXPECT_NE(rewritten.find("<Version>" + kLatest + "</Version>"), std::string::npos);
    // The user's 12.5 must survive; the default's 9 here would mean that the file had been
    // replaced instead of updated.
    EXPECT_NE(rewritten.find("<PixelWidth>12.5</PixelWidth>"), std::string::npos);
    // The two removed elements are back with the values they have in the default file.
    EXPECT_NE(rewritten.find("<Telescope>telescope</Telescope>"), std::string::npos);
    EXPECT_NE(rewritten.find("<WaitLastFrame>ByTime</WaitLastFrame>"), std::string::npos);
    ExpectValid(folder, file);

    EXPECT_EQ(Info(w.get()), Q("Config version: " + kLatest + "\tService: asteroids"));
    // The caption carries no unsaved mark, because the updated configuration is already on disk.
    EXPECT_EQ(w->windowTitle(), Caption(file));
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    EXPECT_TRUE(Action(w.get(), "&Save")->isEnabled());
}

// Follows one file from an empty window through opening, editing and saving, checking the caption
// at every stage.
TEST_F(ManagerTest, OpenEditAndSaveMarkTheCaptionAndWriteTheEdit) {
    auto w = Start(folder);
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(Info(w.get()), "");
    // Actions are looked up by their full text, including the ampersand of the shortcut and the
    // dots.
    for (const char* a : {"&Save", "S&ave As..", "&Close"}) EXPECT_FALSE(Action(w.get(), a)->isEnabled()) << a;
    EXPECT_FALSE(Tree(w.get())->isEnabled());
    EXPECT_EQ(w->size(), QSize(900, 500));

    const std::string file = CopyDefault("satellites", "a.conf");
    QString startDir;
    AnswerFileDialog(&dialogs, file, &startDir);
    Action(w.get(), "&Open")->trigger();
    EXPECT_EQ(dialogs, QStringList{"Open Config File"});
    // The dialog must start in the program folder's configuration directory, not in the process's
    // working directory.
    EXPECT_EQ(startDir, Q(folder.conf));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w->windowTitle(), Caption(file));
    EXPECT_EQ(Info(w.get()), Q("Config version: " + kLatest + "\tService: satellites"));
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    EXPECT_TRUE(Tree(w.get())->isEnabled());

    // 15.25 is exact in binary, so the text searched for in the saved file does not depend on
    // rounding.
    EditPixelWidth(*w, 15.25);
    EXPECT_EQ(TitleLine(w.get()), "Basic settings");
    EXPECT_EQ(w->windowTitle(), Caption(file, true));
    // No dialog answer is queued here, because Save must write straight to the opened file.
    Action(w.get(), "&Save")->trigger();
    EXPECT_EQ(dialogs.size(), 1);  // the file is known: no dialog
    EXPECT_EQ(w->windowTitle(), Caption(file));
    EXPECT_NE(ReadAll(file).find("<PixelWidth>15.25</PixelWidth>"), std::string::npos);
    ExpectValid(folder, file);
    EXPECT_TRUE(boxes.seen.empty());
}

// Each bad file is tried twice, at start-up and after a good one was open, since values left from
// the good one could make the check pass.
TEST_F(ManagerTest, FilesFailingTheVersionOrServiceCheckDoNotOpen) {
    const std::string text = ReadAll(folder.Default("asteroids"));
    const std::string version = "<Version>" + kLatest + "</Version>";
    struct Case {
        const char* name;
        std::string content;
        QString message;
    };
    // Each case changes one thing in a valid file: a version above the latest, one that is not
    // listed, an empty one, and a service name that differs only in the case of its first letter.
    const Case cases[] = {
        {"greater version", Replace(text, version, "<Version>1.2.230901</Version>"), "Fail to check config version"},
        {"unknown version", Replace(text, version, "<Version>0.9</Version>"), "Fail to check config version"},
        {"no version", Replace(text, version, "<Version></Version>"), "Fail to check config version"},
        {"service case", Replace(text, "<Service>asteroids</Service>", "<Service>Asteroids</Service>"),
         "Fail to check config service"},
    };
    const std::string good = CopyDefault("satellites", "good.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = Conf("bad.conf");
        WriteAll(bad, c.content);

        // At start-up.
        boxes.seen.clear();
        // A new window each round, so that no state is carried over from the previous case.
        auto w = Start(folder, {Q(bad)});
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen[0].title, "Error!");
        EXPECT_EQ(boxes.seen[0].text, c.message);
        EXPECT_EQ(w->windowTitle(), kTitle);
        EXPECT_EQ(Info(w.get()), "");
        EXPECT_FALSE(Action(w.get(), "&Save")->isEnabled());

        // After another configuration was open: its values must not stand in.
        Open(*w, good);
        // Still one box, the one from start-up: opening the good file adds none.
        ASSERT_EQ(boxes.seen.size(), 1u);
        Open(*w, bad);
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[1].text, c.message);
        // After the failed open the caption still names the good file, while the info line is
        // empty and Save is off.
        EXPECT_EQ(w->windowTitle(), Caption(good));
        EXPECT_EQ(Info(w.get()), "");
        EXPECT_FALSE(Action(w.get(), "&Save")->isEnabled());
        EXPECT_TRUE(Action(w.get(), "&Open")->isEnabled());
        // A rejected file keeps its bytes, unlike an older listed version, which is rewritten on
        // loading.
        EXPECT_EQ(ReadAll(bad), c.content);
    }
}

// A load failure shows the loader's own text, with its line break, under a Warning icon. Failed
// version and service checks use Critical instead.
TEST_F(ManagerTest, MissingFileAtStartShowsTheLoaderLog) {
    auto w = Start(folder, {Q(Conf("missing.conf"))});
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].title, "Error!");
    EXPECT_EQ(boxes.seen[0].text, "XML is not opened\n");
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(Info(w.get()), "");
    EXPECT_FALSE(Action(w.get(), "&Close")->isEnabled());
}

// A new configuration starts from a service's default file but must not be tied to it, so the
// first Save has to ask for a name.
TEST_F(ManagerTest, NewConfigurationHasNoFileUntilSaveAs) {
    // Kept to prove at the end that neither the edit nor the save reached the shipped default.
    const std::string defaultBefore = ReadAll(folder.Default("variablestars"));
    auto w = Start(folder);

    // Cancelled: nothing happens.
    OnNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    Action(w.get(), "&New")->trigger();
    EXPECT_EQ(Info(w.get()), "");

    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<DialogNew*>(modal);
        ASSERT_NE(dialog, nullptr);
        QStringList services;
        for (QRadioButton* b : dialog->findChildren<QRadioButton*>()) services << b->text();
        // The comparison covers the order of the buttons as well as their names.
        EXPECT_EQ(services, (QStringList{"asteroids", "satellites", "variablestars", "alignment", "identification",
                                         "vazudo"}));
        for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
            if (b->text() == "variablestars") b->click();
        dialog->accept();
    });
    Action(w.get(), "&New")->trigger();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(Info(w.get()), Q("Config version: " + kLatest + "\tService: variablestars"));
    EXPECT_TRUE(Action(w.get(), "&Save")->isEnabled());

    EditPixelWidth(*w, 3.5);
    EXPECT_EQ(w->windowTitle(), kTitle);  // no file, so no mark
    const std::string saved = Conf("new.conf");
    AnswerFileDialog(&dialogs, saved);
    // Save without a file acts as Save As, which is why a dialog answer is queued and its caption
    // checked.
    Action(w.get(), "&Save")->trigger();
    EXPECT_EQ(dialogs, QStringList{"Save Config File"});
    EXPECT_EQ(w->windowTitle(), Caption(saved));
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    EXPECT_EQ(Tree(w.get())->getCurrentIndex(), Tree(w.get())->getFirstIndexItem());
    EXPECT_NE(ReadAll(saved).find("<PixelWidth>3.5</PixelWidth>"), std::string::npos);
    EXPECT_NE(ReadAll(saved).find("<Service>variablestars</Service>"), std::string::npos);
    ExpectValid(folder, saved);
    EXPECT_EQ(ReadAll(folder.Default("variablestars")), defaultBefore);
}

// The edit leaves the window on "Basic settings", so the return to GENERAL can be seen.
TEST_F(ManagerTest, SaveAsSelectsTheFirstItemAgain) {
    const std::string file = CopyDefault("alignment", "b.conf");
    auto w = Start(folder, {Q(file)});
    EditPixelWidth(*w, 7.75);
    ASSERT_EQ(TitleLine(w.get()), "Basic settings");
    const std::string other = Conf("c.conf");
    AnswerFileDialog(&dialogs, other);
    Action(w.get(), "S&ave As..")->trigger();
    EXPECT_EQ(w->windowTitle(), Caption(other));
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    EXPECT_EQ(Tree(w.get())->getCurrentIndex(), Tree(w.get())->getFirstIndexItem());
    EXPECT_NE(ReadAll(other).find("<PixelWidth>7.75</PixelWidth>"), std::string::npos);
    // The edit must land in the new file alone; the opened one still equals the default it was
    // copied from.
    EXPECT_EQ(ReadAll(file), ReadAll(folder.Default("alignment")));
    ExpectValid(folder, other);
}

// The search must leave out hidden parameters and those in sections meant for particular services.
TEST_F(ManagerTest, SearchCoversVisibleParametersOfNoService) {
    auto w = Start(folder, {Q(CopyDefault("asteroids", "s.conf"))});
    auto* filter = w->findChild<Filter*>();
    // These sections are in the tree for asteroids, but they name services, so the
    // search leaves out what they hold ("Observatory code", "F significance").
    EXPECT_TRUE(Item(w.get(), "Inter-frame: asteroids").isValid());
    EXPECT_TRUE(Item(w.get(), "Reports").isValid());
    struct Case {
        QString text;
        QStringList rows;
    };
    // "PIXELW" finds "Pixel width" although the label has a space there, so the match covers the
    // element name PixelWidth and ignores case. "observatory" gives one row, so "Observatory code"
    // is indeed left out.
    const Case cases[] = {
        {"observatory", {"Observatory"}},
        {"PIXELW", {"Pixel width", "Pixel width"}},  // the camera's and the header key's
        {"FSignificance", {}},
        {"Version", {}},  // hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        filter->setText(c.text);
        EXPECT_EQ(TitleLine(w.get()), "Search results");
        auto* page = qobject_cast<ParamsArea*>(Pages(w.get())->currentWidget());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page, Pages(w.get())->getSearchAreaPtr());
        QStringList rows;
        // The tool tip is used as the row's name, and the list is compared in page order.
        for (ParamSimple* r : page->getParamSimples()) rows << r->toolTip();
        EXPECT_EQ(rows, c.rows);
        // The results belong to no tree item, so nothing may stay selected in the tree.
        EXPECT_FALSE(Tree(w.get())->getCurrentIndex().isValid());
    }

    // An edit among the results is unsaved like any other.
    filter->setText("pixelw");
    Row(w.get(), "Pixel width")->findChild<QDoubleSpinBox*>()->setValue(4.5);
    EXPECT_TRUE(w->windowTitle().contains("* - "));

    // Emptying the box goes back to the first page.
    filter->clear();
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    // Choosing a tree item empties the box without a reset.
    filter->setText("pixel");
    // If emptying the box reset the page here as clear() does above, the title would be GENERAL
    // instead of the chosen item.
    Tree(w.get())->selectItem(Item(w.get(), "Basic settings"));
    EXPECT_EQ(filter->text(), "");
    EXPECT_EQ(TitleLine(w.get()), "Basic settings");
}

// Walks through the answers to the question. The command may continue after No, or after Yes with
// a successful write; a cancelled or failed save must stop it.
TEST_F(ManagerTest, UnsavedChangesGoOnOnlyWhenTheFileWasWritten) {
    auto w = Start(folder);
    w->show();
    OnNextModal([](QWidget* modal) {
        modal->findChildren<QRadioButton*>().front()->click();
        static_cast<QDialog*>(modal)->accept();
    });
    Action(w.get(), "&New")->trigger();
    EditPixelWidth(*w, 2.5);

    // Yes, then the Save As dialog cancelled: Quit does not quit, Open does not open.
    boxes.answers = {QMessageBox::Yes};
    AnswerFileDialog(&dialogs, "");
    // Yes leads to Save As, its cancellation means nothing was written, so Quit is refused and the
    // loop is still running when the timer fires.
    EXPECT_EQ(LoopResultAfter(Action(w.get(), "&Quit")), -5);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].title, "Warning!");
    EXPECT_EQ(boxes.seen[0].text, "Some changes were not saved.\nDo you want to save the config file?");
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(boxes.seen[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(dialogs, QStringList{"Save Config File"});

    boxes.answers = {QMessageBox::Yes};
    // One answer is queued, for the Save As dialog. Had Open gone on, its own caption would appear
    // as a third entry.
    AnswerFileDialog(&dialogs, "");
    Action(w.get(), "&Open")->trigger();
    EXPECT_EQ(dialogs, (QStringList{"Save Config File", "Save Config File"}));  // no Open dialog
    EXPECT_EQ(Row(w.get(), "Pixel width")->findChild<QDoubleSpinBox*>()->value(), 2.5);

    // Cancel keeps everything; the window's close button too.
    boxes.answers = {QMessageBox::Cancel};
    Action(w.get(), "&Close")->trigger();
    EXPECT_TRUE(Action(w.get(), "&Save")->isEnabled());
    boxes.answers = {QMessageBox::Cancel};
    // close() returns false when the window refuses the close event, so this covers the title bar
    // button without a real click.
    EXPECT_FALSE(w->close());

    // A file whose folder is gone cannot be written: the edits stay.
    fs::create_directories(folder.conf + "/sub");
    const std::string file = CopyDefault("asteroids", "sub/gone.conf");
    // No drops the new configuration with its 2.5, and the file dialog then opens the copy.
    boxes.answers = {QMessageBox::No};
    Open(*w, file);
    EXPECT_EQ(w->windowTitle(), Caption(file));
    EditPixelWidth(*w, 6.5);
    // Removed after loading, so the file is known and Save needs no dialog, but writing it must
    // fail.
    fs::remove_all(folder.conf + "/sub");
    // Cleared so that the count below covers this attempt alone: first the question, then the
    // error.
    boxes.seen.clear();
    boxes.answers = {QMessageBox::Yes};
    EXPECT_EQ(LoopResultAfter(Action(w.get(), "&Quit")), -5);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].title, "Error!");
    EXPECT_EQ(boxes.seen[1].text, "XML is not created\n");
    // The mark stays after the failed write, so the user can still save elsewhere.
    EXPECT_EQ(w->windowTitle(), Caption(file, true));
    boxes.answers = {QMessageBox::Yes};
    EXPECT_FALSE(w->close());

    // No: the command goes on without saving.
    boxes.answers = {QMessageBox::No};
    // The edits are still unsaved, so the question comes again; this time the loop ends with 0.
    EXPECT_EQ(LoopResultAfter(Action(w.get(), "&Quit")), 0);
}

// Saves the same file from two windows, one of which had another configuration open before. Any
// difference in bytes is a value left over from the first.
TEST_F(ManagerTest, OpeningAfterAnotherConfigurationSavesTheSameBytes) {
    // A with values of its own; B lacking elements (loaded with warnings, not shown).
    std::string a = ReadAll(folder.Default("asteroids"));
    a = Replace(a, "<Telescope>telescope</Telescope>", "<Telescope>scope A</Telescope>");
    a = Replace(a, "<Filter></Filter>", "<Filter>R</Filter>");
    WriteAll(Conf("a.conf"), a);
    std::string b = ReadAll(folder.Default("satellites"));
    // The elements removed here are the ones given special values in the other file, so leftovers
    // would show up exactly in these gaps.
    b = Replace(b, "  <Telescope>telescope</Telescope>\n", "");
    b = Replace(b, "  <Filter></Filter>\n", "");
    WriteAll(Conf("b.conf"), b);

    auto first = Start(folder);
    Open(*first, Conf("a.conf"));
    Open(*first, Conf("b.conf"));
    AnswerFileDialog(&dialogs, Conf("after-a.conf"));
    Action(first.get(), "S&ave As..")->trigger();

    auto second = Start(folder);
    Open(*second, Conf("b.conf"));
    AnswerFileDialog(&dialogs, Conf("alone.conf"));
    Action(second.get(), "S&ave As..")->trigger();

    EXPECT_TRUE(boxes.seen.empty());
    const std::string afterA = ReadAll(Conf("after-a.conf"));
    // Without this, two empty results would compare equal and the test would pass.
    EXPECT_FALSE(afterA.empty());
    EXPECT_EQ(afterA, ReadAll(Conf("alone.conf")));
    EXPECT_EQ(afterA.find("scope A"), std::string::npos);
}

// Each broken schema must give one box with its own message and still leave a window standing.
TEST_F(ManagerTest, SchemaFailuresAreReportedAndLeaveNoServices) {
    const std::string xsd = ReadAll(folder.Xsd());
    // Spans two lines of the schema with their exact indent, so that both versions are removed in
    // one replacement.
    const std::string versionEnum = "<xs:enumeration value=\"1.0.230601\"/>\n              <xs:enumeration value=\"" + kLatest + "\"/>";
    struct Case {
        const char* name;
        std::string schema;
        QString message;
    };
    // The schemas are all built from the text read at the top, so one case's damage is not carried
    // into the next.
    const Case cases[] = {
        {"not a schema", "not xml", "XSD schema is not load\nfile is invalid at: line: 1, column: 1\n"},
        {"no versions", Replace(xsd, versionEnum, ""), "Init List of config versions fail"},
        {"Version not first", Replace(xsd, "<xs:element name=\"Version\">", "<xs:element name=\"Versions\">"),
         "Init List of config versions fail"},
        {"Service not second", Replace(xsd, "<xs:element name=\"Service\">", "<xs:element name=\"Services\">"),
         "Init Service List fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before Start, which reads the schema while setting up the window.
        WriteAll(folder.Xsd(), c.schema);
        boxes.seen.clear();
        auto w = Start(folder);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen[0].title, "Open error");
        EXPECT_EQ(boxes.seen[0].text, c.message);
        EXPECT_EQ(w->windowTitle(), kTitle);
    }

    // With no services, New offers no choice and makes nothing.
    WriteAll(folder.Xsd(), "not xml");
    boxes.seen.clear();
    auto w = Start(folder);
    // -1 means that the dialog never appeared, which keeps that apart from a dialog with no
    // choices.
    int choices = -1;
    OnNextModal([&choices](QWidget* modal) {
        choices = modal->findChildren<QRadioButton*>().size();
        static_cast<QDialog*>(modal)->accept();
    });
    Action(w.get(), "&New")->trigger();
    EXPECT_EQ(choices, 0);
    // The single box is the schema error from start-up; New itself adds none.
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_FALSE(Action(w.get(), "&Save")->isEnabled());
}

// The paths without unsaved changes: no question may appear, so no box answers are set.
TEST_F(ManagerTest, CloseQuitAndAbout) {
    const std::string file = CopyDefault("vazudo", "v.conf");
    auto w = Start(folder, {Q(file)});
    w->show();
    // Close without changes: no question, back to no configuration.
    Action(w.get(), "&Close")->trigger();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(Info(w.get()), "");
    EXPECT_EQ(TitleLine(w.get()), "");
    EXPECT_EQ(Pages(w.get())->currentWidget(), Pages(w.get())->getEmptyAreaPtr());
    EXPECT_FALSE(Action(w.get(), "&Close")->isEnabled());

    QString aboutTitle, aboutText;
    OnNextModal([&](QWidget* modal) {
        aboutTitle = modal->windowTitle();
        // If the modal is not a message box the text stays empty and the checks below fail.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) aboutText = box->text();
        static_cast<QDialog*>(modal)->accept();
    });
    Action(w.get(), "&About")->trigger();
    EXPECT_EQ(aboutTitle, "About");
    EXPECT_TRUE(aboutText.startsWith("Orvex Config Manager\nVersion: 0.9.240601\n\n")) << aboutText.toStdString();
    EXPECT_TRUE(aboutText.contains("Qt 5"));

    // Quit with nothing unsaved ends the loop with 0 and asks nothing.
    EXPECT_EQ(LoopResultAfter(Action(w.get(), "&Quit")), 0);
    EXPECT_TRUE(boxes.seen.empty());
    // With nothing unsaved the window accepts the close event, in contrast to the refused closes
    // in the unsaved-changes test.
    EXPECT_TRUE(w->close());
}

}  // namespace
