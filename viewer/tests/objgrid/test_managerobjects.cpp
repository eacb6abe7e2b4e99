// The object manager over real lists: the frames of the mode, the stored item, the
// display toggle, and "Unload All" with its answers and a failing save.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <filesystem>

#include "DialogScript.h"
#include "ListFixtures.h"
#include "ViewerQtApp.h"
#include "uKezLanguage.h"
#include "ufmImageView.h"
#include "ufmManagerObjects.h"
#include "ufrFrameDock.h"
#include "ufrObjCustom.h"
#include "ufrProgress.h"

namespace fs = std::filesystem;

namespace {

// Drives the manager form over a series of two frames whose object lists are written to disk
// first. SetUp makes the globals the form works with, Start adds the files, the lists, the form
// and an active frame, and TearDown takes it all down again. The tests press the form's buttons or
// call its click handlers, answer the dialogs from a script, and then compare the lists' states,
// their database, the files and the log of the progress panel. A test calls Start, or does the
// same steps itself, before it touches the form.
struct DrawCalls {
    int count = 0;
    void On(const TKezObjectsEventArgs&) { ++count; }
};

// What the main window's handler and the lists' progress show of the progress panel
// during one menu operation.
struct PanelLog {
    std::vector<int> states;  // 0 shown, 1 finished
    std::string caption;
    // This and the next default are the opposite of what ExpectPanelAroundTheOperation wants, so
    // an operation that never shows the panel cannot pass on them.
    bool marquee = false;
    bool cancelShown = true;
    std::vector<std::string> texts;  // the panel's text at each progress step, repeats left out
    // Reads the label of the panel that is up at this moment, so it may only be called while there
    // is one. Only neighbouring repeats are dropped: A, A, B, A is kept as A, B, A.
    void OnProcess(const TKezObjectsEventArgs&) {
        const std::string text = GetProgress()->Label1->text().toStdString();
        if (texts.empty() || texts.back() != text) texts.push_back(text);
    }
};

// The numbers 1 and 2 are the keys that SetDraw takes and Draws prints. Each object has an entry
// for 0 and for 1, to match the two frames of MakeSeries(2).
const std::vector<liststest::Object> kObjects = {
    {1, "2019 AB", 18.25, {{0, 60.5, 50.2}, {1, 64.5, 52.2}}},
    {2, "K19A01B", 19.5, {{0, 120.0, 90.0}, {1, 121.0, 92.0}}}};

class Manager : public liststest::SeriesTest {
protected:
    void SetUp() override {
        SeriesTest::SetUp();
        viewertest::EnsureQtApp();
        KezLanguage = new TKezLanguage();
        KezDockLinker = new TKezDockLinker();
        area = std::make_unique<QWidget>();
        area->setGeometry(0, 0, 900, 700);
        area->show();
        KezDockLinker->MainForm = area.get();
        KezProgressLinker = &progress;
        progress.Owner = area.get();
        // Called with 0 when the panel is shown and 1 when it has finished. The caption, the
        // marquee and the button are read only in the first case, while the panel is set up for
        // the operation.
        progress.SetHandler([this](TfrProgress* panel, int state) {
            log.states.push_back(state);
            if (state != 0) return;
            log.caption = panel->Panel1->text().toStdString();
            log.marquee = panel->IsMarquee();
            log.cancelShown = !panel->Button1->isHidden();
        });
    }
    // The form goes first, while the lists, the main widget and the dock linker it was made with
    // still exist. The handler is cleared because it captures this fixture. Deferred deletions are
    // then carried out by hand, as no event loop runs here to do it, before the area and the hub
    // are destroyed. A test that stopped ahead of Start has no form.
    void TearDown() override {
        if (form) form->FreeDock();
        progress.SetHandler(nullptr);
        KezProgressLinker = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        area.reset();
        hub.reset();
        KezObjects = nullptr;
        delete KezDockLinker;
        KezDockLinker = nullptr;
        delete KezLanguage;
        KezLanguage = nullptr;
        RestoreBuiltInTexts();
        SeriesTest::TearDown();
    }
    // The order matters: the files are on disk before there are lists to read them, KezObjects is
    // set before the form is created, and the frame is made active last, with the form already
    // there.
    void Start() {
        MakeSeries(2);
        WriteQvt(kObjects);
        WriteMpc(kObjects);
        hub = std::make_unique<TKezObjects>();
        KezObjects = hub.get();
        form = TfmFormDock::Create<TfmManagerObjects>();
        Step(0)->SetActive(true);
    }

    // Runs one menu operation with a fresh log that also sees the lists' progress steps.
    template <class F>
    void Logged(F operation) {
        // Assigned in place, so the handler's pointer to log stays good. An ASSERT that fails
        // inside the operation returns from the lambda only, and the handler is still removed
        // below.
        log = PanelLog();
        const auto h = MakeObjectsHandler(&PanelLog::OnProcess, &log);
        hub->Events.AddHandler(h, evnObjProcess);
        operation();
        hub->Events.RemoveHandler(h, evnObjProcess);
    }
    void ExpectPanelAroundTheOperation() const {
        // Exactly one showing followed by one finish; a panel put up once per list would give 0,
        // 1, 0, 1.
        EXPECT_EQ(log.states, (std::vector<int>{0, 1}));
        EXPECT_EQ(log.caption, "Progress: Manager of Objects");
        EXPECT_TRUE(log.marquee);
        EXPECT_FALSE(log.cancelShown);
        // No panel may be left anywhere under the main widget by the time the operation returns.
        EXPECT_FALSE(area->findChild<TfrProgress*>());
    }
    std::string FrameName(int item) const {
        return "<" + ReplaceAppNames(form->FrameAt(item)->windowTitle().toStdString()) + ">";
    }
    // One line per object, "number|flag". An object has a mark for each frame and SQLite takes the
    // ungrouped FDraw from one of them, so the result speaks for the object only as long as its
    // marks share one flag.
    std::string Draws() const {
        return objectstest::Sqlite3(hub->AsteroidQvt->DataBase->FileName(),
                                    "select FN, FDraw from Marks group by FN order by FN");
    }

    std::unique_ptr<QWidget> area;
    std::unique_ptr<TKezObjects> hub;
    TfmManagerObjects* form = nullptr;
    TKezProgressLinker progress;
    PanelLog log;
};

TEST_F(Manager, FramesOfTheModeAndTheStoredItem) {
    Start();
    ASSERT_TRUE(form->Available());
    // The two asteroid frames, the two satellite frames and the variable stars.
    ASSERT_EQ(form->ComboBox1->count(), 5);
    EXPECT_EQ(form->ComboBox1->itemText(0).toStdString(), ReplaceAppNames("Asteroids - Data of Vastrel"));
    // Names in lower case have to be found too, though the settings hold them as
    // "TfrObjAsteroidMpc".
    EXPECT_EQ(form->IndexOfClass("tfrobjsatelliteqvt"), 2);
    EXPECT_EQ(form->IndexOfClass("tfrobjstarvsx"), 4);
    EXPECT_EQ(form->CurrentFrame(), form->FrameAt(0));
    EXPECT_TRUE(form->BtnDataOps->isEnabled());

    // A class without a frame here leaves item 0; a present one is selected.
    KezProfile->Ini->WriteString("fmManagerObjects", "ItemActive", "TfrObjVariantUsr");
    form->LoadSettings();
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    KezProfile->Ini->WriteString("fmManagerObjects", "ItemActive", "TfrObjAsteroidMpc");
    form->LoadSettings();
    EXPECT_EQ(form->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(form->CurrentFrame(), form->FrameAt(1));
    EXPECT_TRUE(form->FrameAt(0)->isHidden());
    form->SaveSettings();
    EXPECT_EQ(KezProfile->Ini->ReadString("fmManagerObjects", "ItemActive", ""), "TfrObjAsteroidMpc");
}

TEST_F(Manager, DisplayToggleAndDrawEnableSetting) {
    Start();
    DrawCalls calls;
    hub->Events.AddHandler(MakeObjectsHandler(&DrawCalls::On, &calls), evnObjDrawEnable);
    ASSERT_TRUE(form->BtnViewAll->isChecked());
    // From the image view: the button follows without a second call.
    hub->SetDrawEnable(false);
    EXPECT_FALSE(form->BtnViewAll->isChecked());
    EXPECT_EQ(calls.count, 1);
    form->BtnViewAll->click();
    EXPECT_TRUE(hub->DrawEnable());
    EXPECT_EQ(calls.count, 2);

    // With the parameters not saved the key is neither written nor read.
    KezProfile->AppSaveParameters = false;
    hub->SetDrawEnable(false);
    form->SaveSettings();
    EXPECT_EQ(KezProfile->Ini->ReadString("KezObjects", "DrawEnable", "none"), "none");
    // The stored value is now the opposite of the current one, so a load that read the key would
    // show at once. The same value is picked up below when saving is on again.
    KezProfile->Ini->WriteBool("KezObjects", "DrawEnable", true);
    form->LoadSettings();
    EXPECT_FALSE(hub->DrawEnable());
    KezProfile->AppSaveParameters = true;
    form->LoadSettings();
    EXPECT_TRUE(hub->DrawEnable());
    // The counter is a local of this test while the hub lives until TearDown, so the handler has
    // to come off here.
    hub->Events.RemoveHandler(MakeObjectsHandler(&DrawCalls::On, &calls), evnObjDrawEnable);
}

// The image view's "Display Objects" and the manager's button are one switch: either
// takes the objects off the picture the view shows and brings them back, and the other
// button follows.
TEST_F(Manager, ImageViewAndManagerButtonsShareTheDisplay) {
    // Start is not used: the view has to be docked before the frame becomes active, and the list
    // of one kind is enough to have something drawn.
    MakeSeries(2);
    WriteQvt(kObjects);
    hub = std::make_unique<TKezObjects>();
    KezObjects = hub.get();
    form = TfmFormDock::Create<TfmManagerObjects>();
    TfmImageView* view = TfmFormDock::Create<TfmImageView>();
    view->DockFrame->SetBounds(TDockRect::Bounds(0, 0, 500, 400));
    view->ShowDock();
    Step(0)->SetActive(true);
    QCoreApplication::processEvents();
    // Redraws the frame first, so that the count is of the picture after the last click and not of
    // an earlier one.
    const auto yellow = [&] {
        Step(0)->Redraw();
        return liststest::Count(view->Image1->Picture.convertToFormat(QImage::Format_RGB32), qRgb(255, 255, 0));
    };
    ASSERT_FALSE(view->Image1->Picture.isNull());
    ASSERT_GT(yellow(), 0) << "the asteroids are drawn";
    struct Click {
        const char* name;
        QToolButton* button;
        bool shown;
    };
    // Each button hides once and shows once, and the second and fourth clicks are on a button
    // whose state was last changed by the other one. A button that had not followed would toggle
    // the wrong way there.
    const Click clicks[] = {{"the view's button hides", view->BtnObjDraw, false},
                          {"the manager's button shows", form->BtnViewAll, true},
                          {"the manager's button hides", form->BtnViewAll, false},
                          {"the view's button shows", view->BtnObjDraw, true}};
    for (const Click& s : clicks) {
        SCOPED_TRACE(s.name);
        s.button->click();
        EXPECT_EQ(hub->DrawEnable(), s.shown);
        EXPECT_EQ(view->BtnObjDraw->isChecked(), s.shown);
        EXPECT_EQ(form->BtnViewAll->isChecked(), s.shown);
        EXPECT_EQ(yellow() > 0, s.shown);
    }
    // TearDown frees only the manager form, so the view is freed here, while the main widget and
    // the lists still exist.
    view->FreeDock();
}

TEST_F(Manager, UnloadAllAsksAndKeepsEverythingWhenTheSaveFails) {
    Start();
    // Gives the list an unsaved change, which is what makes the unloading ask.
    hub->AsteroidQvt->SetDraw({1}, false);
    {
        viewertest::DialogScript script;
        script.Answer(mrCancel);
        form->BtnCloseAllClick();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(hub->AsteroidQvt->State, lsChanged);
        EXPECT_EQ(hub->AsteroidMpc->State, lsOpen);
    }
    const std::string path = dir + TKezObjects::AsteroidQvtFile;
    fs::remove(path);
    // A directory under the list's own file name makes the save fail, as no file can be written in
    // its place.
    fs::create_directory(path);
    {
        viewertest::DialogScript script;
        // Yes to saving, then OK to the message about the failure, which must name the path.
        // Afterwards the unchanged list is still open as well: one failed save stops the whole
        // unloading.
        script.Answer(mrYes).Answer(mrOk);
        form->BtnCloseAllClick();
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(script.seen.size(), 2u);
        EXPECT_NE(script.seen[1].text.find(path), std::string::npos) << script.seen[1].text;
        EXPECT_EQ(hub->AsteroidQvt->State, lsChanged);
        EXPECT_EQ(hub->AsteroidMpc->State, lsOpen);
    }
    fs::remove_all(path);
    {
        viewertest::DialogScript script;
        script.Answer(mrYes);
        form->BtnCloseAllClick();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(hub->AsteroidQvt->State, lsClosed);
        EXPECT_EQ(hub->AsteroidMpc->State, lsClosed);
        // The path was empty before this last attempt, so a regular file here can only come from
        // the save.
        EXPECT_TRUE(fs::is_regular_file(path));
    }
}

TEST_F(Manager, ReloadAllReadsTheFilesAgainBehindTheProgressPanel) {
    Start();
    ASSERT_EQ(form->FrameAt(0)->Grid->rowCount(), 2);
    std::vector<liststest::Object> more = kObjects;
    // Changes the file behind the open list: the grid still has two rows and gets the third only
    // from a real reload.
    more.push_back({3, "2019 CD", 17.0, {{0, 30.0, 30.0}, {1, 31.0, 31.0}}});
    WriteQvt(more);

    // Unchanged lists: no question, each list's loading is shown by its frame (the stars'
    // list too, though the series has no file for it).
    Logged([&] {
        viewertest::DialogScript script;
        form->BtnOpenAllClick();
        EXPECT_TRUE(script.seen.empty());
        EXPECT_TRUE(script.unexpected.empty());
    });
    ExpectPanelAroundTheOperation();
    std::vector<std::string> loading;
    // The comparison is exact, so the lists must load in the order of the combo box, each
    // announced under its frame's title.
    for (int item = 0; item < form->ComboBox1->count(); ++item)
        loading.push_back("Loading objects: " + FrameName(item) + "...");
    ASSERT_EQ(loading.size(), 5u);
    EXPECT_EQ(log.texts, loading);
    EXPECT_EQ(form->FrameAt(0)->Grid->rowCount(), 3);
    EXPECT_EQ(hub->AsteroidQvt->State, lsOpen);

    // Changed lists: No and Cancel keep the changes and show no panel; Yes drops them.
    hub->AsteroidQvt->SetDraw({1}, false);
    for (int answer : {mrNo, mrCancel}) {
        SCOPED_TRACE(answer);
        Logged([&] {
            viewertest::DialogScript script;
            script.Answer(answer);
            form->BtnOpenAllClick();
            EXPECT_TRUE(script.Done());
            ASSERT_EQ(script.seen.size(), 1u);
            EXPECT_EQ(script.seen[0].text,
                      "Data of the objects of the active series were changed.\nThe made changes will be lost. To continue?");
        });
        EXPECT_TRUE(log.states.empty());
        EXPECT_EQ(hub->AsteroidQvt->State, lsChanged);
        // Object 1 still has its flag off, so the refused reload left the database as it was;
        // after Yes the same query gives 1|1, the value in the file.
        EXPECT_EQ(Draws(), "1|0\n2|1\n3|1\n");
    }
    Logged([&] {
        viewertest::DialogScript script;
        script.Answer(mrYes);
        form->BtnOpenAllClick();
        EXPECT_TRUE(script.Done());
    });
    ExpectPanelAroundTheOperation();
    EXPECT_EQ(hub->AsteroidQvt->State, lsOpen);
    EXPECT_EQ(Draws(), "1|1\n2|1\n3|1\n");

    // A list that cannot be read: its frame shows the failure, the panel still ends.
    const std::string path = dir + TKezObjects::AsteroidQvtFile;
    fs::remove(path);
    fs::create_directory(path);
    Logged([&] {
        viewertest::DialogScript script;
        form->BtnOpenAllClick();
        EXPECT_TRUE(script.unexpected.empty());
    });
    EXPECT_EQ(log.states, (std::vector<int>{0, 1}));
    EXPECT_FALSE(area->findChild<TfrProgress*>());
    // The failure of one list does not keep the others from loading.
    EXPECT_EQ(hub->AsteroidMpc->State, lsOpen);
    EXPECT_NE(hub->AsteroidQvt->State, lsOpen);
    EXPECT_FALSE(form->FrameAt(0)->ErrorPanel()->isHidden());
}

TEST_F(Manager, SaveAllWritesOnlyWhenChangedAndTheMenuFollowsTheLists) {
    Start();
    // The buttons' enabled state is brought up to date when the menu opens, so this call comes
    // before each check of it.
    form->PopupMenu1Popup();
    EXPECT_FALSE(form->BtnSaveAll->isEnabled());
    EXPECT_TRUE(form->BtnCloseAll->isEnabled());
    // Calling the handler directly gets past the disabled button: the handler itself has to do
    // nothing when no list is changed.
    Logged([&] { form->BtnSaveAllClick(); });
    EXPECT_TRUE(log.states.empty());

    hub->AsteroidQvt->SetDraw({2}, false);
    form->PopupMenu1Popup();
    EXPECT_TRUE(form->BtnSaveAll->isEnabled());
    Logged([&] { form->BtnSaveAllClick(); });
    ExpectPanelAroundTheOperation();
    // A single text, because only the asteroid list was changed; the open but unchanged lists are
    // not saved.
    EXPECT_EQ(log.texts, std::vector<std::string>{"Saving objects: " + FrameName(0) + "..."});
    EXPECT_FALSE(hub->Modified());
    form->PopupMenu1Popup();
    EXPECT_FALSE(form->BtnSaveAll->isEnabled());
    // The flag reached the file: it survives reading the file again.
    form->BtnOpenAllClick();
    EXPECT_EQ(Draws(), "1|1\n2|0\n");

    // A save that fails keeps the change; the panel still ends.
    const std::string path = dir + TKezObjects::AsteroidQvtFile;
    // Object 2 was saved with its flag off, so turning it on is a new change for the failing save
    // to keep.
    hub->AsteroidQvt->SetDraw({2}, true);
    fs::remove(path);
    fs::create_directory(path);
    Logged([&] { form->BtnSaveAllClick(); });
    EXPECT_EQ(log.states, (std::vector<int>{0, 1}));
    EXPECT_FALSE(area->findChild<TfrProgress*>());
    EXPECT_TRUE(hub->Modified());

    // Nothing open and nothing changed: nothing to unload.
    fs::remove_all(path);
    // The failed save left this list changed, so it is closed on its own first, and the hub then
    // closes the rest.
    hub->AsteroidQvt->Close();
    hub->CloseAll();
    form->PopupMenu1Popup();
    EXPECT_FALSE(form->BtnSaveAll->isEnabled());
    EXPECT_FALSE(form->BtnCloseAll->isEnabled());
}

TEST_F(Manager, CalculateAllTellsItIsNotBuilt) {
    Start();
    ASSERT_TRUE(form->BtnCalculateAll->isEnabled());
    viewertest::DialogScript script;
    script.Answer(mrOk);
    form->BtnCalculateAll->click();
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(script.seen.size(), 1u);
    const std::string& text = script.seen[0].text;
    const std::string first = "Sorry, but this feature is not yet implemented.";
    EXPECT_EQ(text.substr(0, first.size()), first);
    // The search for "new version" starts at the break, so the phrase must stand after the first
    // line; the remaining wording is left open.
    const size_t lineBreak = text.find('\n');
    ASSERT_NE(lineBreak, std::string::npos) << text;
    EXPECT_NE(text.find("new version", lineBreak), std::string::npos) << text;
    EXPECT_TRUE(script.unexpected.empty());
}

}  // namespace
