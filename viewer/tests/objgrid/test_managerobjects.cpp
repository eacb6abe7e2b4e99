// The object manager over real lists: the frames of the mode, the stored item, the
// display toggle, and "Unload All" with its answers and a failing save.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QToolButton>

#include <filesystem>

#include "DialogScript.h"
#include "ListFixtures.h"
#include "ViewerQtApp.h"
#include "uKezLanguage.h"
#include "ufmManagerObjects.h"
#include "ufrFrameDock.h"
#include "ufrObjCustom.h"

namespace fs = std::filesystem;

namespace {

struct DrawCalls {
    int count = 0;
    void On(const TKezObjectsEventArgs&) { ++count; }
};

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
    }
    void TearDown() override {
        if (form) form->FreeDock();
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
    void Start() {
        MakeSeries(2);
        WriteQvt(kObjects);
        WriteMpc(kObjects);
        hub = std::make_unique<TKezObjects>();
        KezObjects = hub.get();
        form = TfmFormDock::Create<TfmManagerObjects>();
        Step(0)->SetActive(true);
    }

    std::unique_ptr<QWidget> area;
    std::unique_ptr<TKezObjects> hub;
    TfmManagerObjects* form = nullptr;
};

TEST_F(Manager, FramesOfTheModeAndTheStoredItem) {
    Start();
    ASSERT_TRUE(form->Available());
    // The two asteroid frames, the two satellite frames and the variable stars.
    ASSERT_EQ(form->ComboBox1->count(), 5);
    EXPECT_EQ(form->ComboBox1->itemText(0).toStdString(), ReplaceAppNames("Asteroids - Data of Vastrel"));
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
    KezProfile->Ini->WriteBool("KezObjects", "DrawEnable", true);
    form->LoadSettings();
    EXPECT_FALSE(hub->DrawEnable());
    KezProfile->AppSaveParameters = true;
    form->LoadSettings();
    EXPECT_TRUE(hub->DrawEnable());
    hub->Events.RemoveHandler(MakeObjectsHandler(&DrawCalls::On, &calls), evnObjDrawEnable);
}

TEST_F(Manager, UnloadAllAsksAndKeepsEverythingWhenTheSaveFails) {
    Start();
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
    fs::create_directory(path);
    {
        viewertest::DialogScript script;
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
        EXPECT_TRUE(fs::is_regular_file(path));
    }
}

}  // namespace
