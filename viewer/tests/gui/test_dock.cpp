// Dock frames and the tool window base, offscreen, in a docking area of their own: border
// zones, resizing, the size mismatch, the window menu, the linker's order, client size
// and active frame, and the window keys of the ini file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DockTestEnv.h"
#include "ViewerQtApp.h"
#include "ViewerTestEnv.h"
#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "ufmFormDock.h"
#include "ufrFrameDock.h"

namespace {

using viewertest::Move;
using viewertest::Press;
using viewertest::Release;
using viewertest::TestForm;

// Gives each test its own profile, language and linker globals and an 800 by 600 parent widget, so
// that frames, ini keys and handler counts start afresh. Forms made by NewForm are remembered in
// forms and freed in TearDown, so a test that drops one early has to go through Free; a bare
// FreeDock would leave a dangling pointer in the list.
class Dock : public ::testing::Test {
protected:
    void SetUp() override {
        viewertest::EnsureQtApp();
        KezProfile = new TKezProfile(f.Exe());
        KezLanguage = new TKezLanguage();
        KezDockLinker = new TKezDockLinker();
        area = std::make_unique<QWidget>();
        area->setGeometry(0, 0, 800, 600);
        area->show();
        QApplication::processEvents();
        // Has to be set before the first form is made: a new frame takes this widget as its parent
        // and client area.
        KezDockLinker->MainForm = area.get();
    }
    void TearDown() override {
        // The forms go first. Their frames are children of area, so resetting area earlier would
        // delete them through Qt and leave the pointers in forms dangling. Freeing a form also
        // changes the linker's frame list and the language handlers, so both globals must still
        // exist.
        for (TfmFormDock* form : forms) form->FreeDock();
        area.reset();
        delete KezDockLinker;
        KezDockLinker = nullptr;
        delete KezLanguage;
        KezLanguage = nullptr;
        delete KezProfile;
        KezProfile = nullptr;
        // The texts, such as rswinclose, are globals that outlive the fixture, so a test that
        // switched the language would otherwise pass its strings on to the next one.
        RestoreBuiltInTexts();
    }

    // The object name is set after Create has returned, so UpdateLanguage is called by hand to
    // bring the name into the caption, as in "Profile fmA". The fixture keeps the pointer and
    // frees the form at the end.
    TestForm* NewForm(const std::string& name) {
        auto* form = TfmFormDock::Create<TestForm>();
        form->setObjectName(QString::fromStdString(name));
        form->UpdateLanguage();
        forms.push_back(form);
        return form;
    }
    // Takes the form out of the list before freeing it, so that TearDown does not free it a second
    // time.
    void Free(TfmFormDock* form) {
        forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
        form->FreeDock();
    }
    // Finds a menu action by the integer kept in its data and returns null when there is none. An
    // action without data reads as 0, so 0 would be no usable tag. The tests use 100 for full
    // screen, 230 and 240 for aligning right and bottom, 310 and 340 for the top and bottom
    // anchors.
    QAction* MenuItem(TfrFrameDock* frame, int tag) {
        for (QAction* a : frame->MenuItems)
            if (a->data().toInt() == tag) return a;
        return nullptr;
    }

    viewertest::ViewerFolders f;
    std::unique_ptr<QWidget> area;
    std::vector<TfmFormDock*> forms;
};

TEST_F(Dock, MadeHiddenWithTheFormDocked) {
    TestForm* form = NewForm("fmA");
    TfrFrameDock* frame = form->DockFrame;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), area.get());
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->size(), QSize(393, 274));
    EXPECT_EQ(frame->minimumSize(), QSize(200, 200));
    EXPECT_EQ(form->parentWidget(), frame->Panel2);
    EXPECT_EQ(form->geometry(), QRect(QPoint(0, 0), frame->Panel2->size()));
    EXPECT_EQ(KezDockLinker->Frames, std::vector<TfrFrameDock*>{frame});
    EXPECT_EQ(frame->GetFormName(), "fmA");
    EXPECT_EQ(frame->Panel1->text(), "Profile fmA");
    EXPECT_EQ(frame->SpeedButton1->toolTip(), "Close window");
    EXPECT_EQ(frame->SpeedButton2->toolTip(), "Bounds of window");
    // Separators have no caption to compare and are left out; the order of the other items is part
    // of the check.
    std::vector<std::string> captions;
    for (QAction* a : frame->MenuItems)
        if (!a->isSeparator()) captions.push_back(a->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"Full screen", "Align: Top", "Align: Left", "Align: Right",
                                                  "Align: Bottom", "Anchor: Top", "Anchor: Left", "Anchor: Right",
                                                  "Anchor: Bottom"}));
}

TEST_F(Dock, BorderPressesStartTheirZone) {
    struct Case {
        QPoint at;
        int zone;
        Qt::CursorShape cursor;
    };
    // Points 3 or 4 pixels inside the edges of a 393 by 274 frame. Zones count row by row: 0 to 2
    // along the top, 3 and 4 at the sides, 5 to 7 along the bottom. Opposite corners, such as 0
    // and 7, share a cursor shape.
    const Case cases[] = {
        {{3, 3}, 0, Qt::SizeFDiagCursor},    {{100, 3}, 1, Qt::SizeVerCursor},   {{390, 3}, 2, Qt::SizeBDiagCursor},
        {{3, 100}, 3, Qt::SizeHorCursor},    {{390, 100}, 4, Qt::SizeHorCursor}, {{3, 270}, 5, Qt::SizeBDiagCursor},
        {{100, 270}, 6, Qt::SizeVerCursor},  {{390, 270}, 7, Qt::SizeFDiagCursor},
    };
    TestForm* form = NewForm("fmA");
    TfrFrameDock* frame = form->DockFrame;
    form->ShowDock();
    // The points with x = 390 lie on the right border only at this width, so another size would
    // make the table meaningless.
    ASSERT_EQ(frame->width(), 393);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        Press(frame, c.at);
        EXPECT_TRUE(frame->IsResizing());
        EXPECT_EQ(frame->Zone(), c.zone);
        // An assertion that stops the test, because the next line dereferences the pointer.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), c.cursor);
        // The form hides while its frame is being resized.
        EXPECT_TRUE(form->isHidden());
        Release(frame, c.at);
        EXPECT_FALSE(frame->IsResizing());
        // Qt keeps override cursors on a stack, so null here shows that the release took back the
        // one set by the press. A leftover would carry over into the next case.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(Dock, DraggingTheLeftBorderPastTheMinimumKeepsTheRightEdge) {
    TestForm* form = NewForm("fmA");
    TfrFrameDock* frame = form->DockFrame;
    // Bounds takes left, top, width and height, while a braced TDockRect lists left, top, right
    // and bottom. This frame therefore spans 100 to 493 across and 50 to 324 down.
    frame->SetBounds(TDockRect::Bounds(100, 50, 393, 274));
    form->ShowDock();
    Press(frame, QPoint(3, 100));
    ASSERT_EQ(frame->Zone(), 3);
    // To the right, far beyond where the minimum width ends.
    Move(frame, frame->mapFromParent(QPoint(470, 120)));
    // The left edge stops at 493 - 200 = 293, although the pointer asked for 470.
    EXPECT_EQ(frame->Bounds(), (TDockRect{293, 50, 493, 324}));
    // Back to the left: the right edge still stays.
    Move(frame, frame->mapFromParent(QPoint(40, 120)));
    // The edge lands on the pointer's own 40, not on 37: the 3 pixels between the border and the
    // point of the press are not kept as an offset.
    EXPECT_EQ(frame->Bounds(), (TDockRect{40, 50, 493, 324}));
    Release(frame, frame->mapFromParent(QPoint(40, 120)));
    // The bottom-right corner follows both ways.
    Press(frame, QPoint(frame->width() - 2, frame->height() - 2));
    ASSERT_EQ(frame->Zone(), 7);
    Move(frame, frame->mapFromParent(QPoint(600, 500)));
    EXPECT_EQ(frame->Bounds(), (TDockRect{40, 50, 600, 500}));
    Release(frame, QPoint(1, 1));
}

TEST_F(Dock, SqueezedToTheMinimumTheFormHidesUnlessItGaveLimits) {
    TestForm* free = NewForm("fmFree");
    TfrFrameDock* frame = free->DockFrame;
    free->ShowDock();
    EXPECT_FALSE(frame->HasFormConstraints());
    // Dragged by its right border down to 200 pixels wide.
    Press(frame, QPoint(390, 100));
    // The pointer asks for a right edge at 50, but the minimum width holds the frame at 200. At
    // that size a form without limits is hidden and Panel2 shows the mismatch text in its place.
    Move(frame, frame->mapFromParent(QPoint(50, 100)));
    Release(frame, frame->mapFromParent(QPoint(50, 100)));
    EXPECT_EQ(frame->width(), 200);
    EXPECT_TRUE(frame->IsMismatch());
    EXPECT_TRUE(free->isHidden());
    EXPECT_EQ(frame->Panel2->text(), "Size mismatch of window");
    // Widening to 260 leaves the minimum, which ends the mismatch: the form returns, fitted to
    // Panel2, and the text is cleared.
    frame->SetBounds(TDockRect::Bounds(frame->x(), frame->y(), 260, frame->height()));
    EXPECT_FALSE(frame->IsMismatch());
    EXPECT_TRUE(free->isVisible());
    EXPECT_EQ(free->size(), frame->Panel2->size());
    EXPECT_EQ(frame->Panel2->text(), "");

    // A form with limits of its own keeps showing at the frame's minimum.
    auto* limited = new TestForm();
    limited->setObjectName("fmLimited");
    limited->setMinimumSize(250, 150);
    limited->setMaximumWidth(500);
    TfrFrameDock* other = new TfrFrameDock(limited);
    EXPECT_TRUE(other->HasFormConstraints());
    // The frame adds 10 pixels to the width and 33 to the height of its form: 250 + 10 = 260 and
    // 150 + 33 = 183. The maximum width follows the same sum, 500 + 10 = 510.
    EXPECT_EQ(other->minimumSize(), QSize(260, 183));
    EXPECT_EQ(other->maximumWidth(), 510);
    other->ShowDock(false);
    // Exactly the minimum size, which for a form without limits would count as a mismatch.
    other->SetBounds(TDockRect::Bounds(0, 0, 260, 183));
    EXPECT_FALSE(other->IsMismatch());
    EXPECT_TRUE(limited->isVisible());
    other->FreeDock();
}

TEST_F(Dock, CaptionBarMovesTheFrame) {
    TestForm* form = NewForm("fmA");
    TfrFrameDock* frame = form->DockFrame;
    frame->SetBounds(TDockRect::Bounds(100, 100, 393, 274));
    form->ShowDock();
    Press(frame->Panel1, QPoint(50, 10));
    Move(frame->Panel1, QPoint(80, 30));
    // The pointer went from (50, 10) to (80, 30) within the caption, so the frame moves by (30,
    // 20) from (100, 100).
    EXPECT_EQ(frame->pos(), QPoint(130, 120));
    Release(frame->Panel1, QPoint(80, 30));
    // After the release a move does nothing.
    Move(frame->Panel1, QPoint(10, 10));
    EXPECT_EQ(frame->pos(), QPoint(130, 120));
}

TEST_F(Dock, WindowMenuAlignsAndAnchors) {
    TestForm* form = NewForm("fmA");
    TfrFrameDock* frame = form->DockFrame;
    // Raised so that the maximum width cannot cut the 900 pixels asked for in the next line.
    frame->setMaximumWidth(2000);
    frame->SetBounds(TDockRect::Bounds(50, 40, 900, 300));
    form->ShowDock();
    // Align right on a frame wider than the client area.
    frame->MenuItemClick(MenuItem(frame, 230));
    // A frame aligned right would start at 800 - 900 = -100. Its left edge is held at 0 instead,
    // so it fills the area, yet the anchors still leave out the left side.
    EXPECT_EQ(frame->Bounds(), (TDockRect{0, 0, 800, 600}));
    EXPECT_EQ(frame->Anchors(), unsigned(akTop | akRight | akBottom));
    frame->SetBounds(TDockRect::Bounds(50, 40, 300, 200));
    frame->MenuItemClick(MenuItem(frame, 240));
    // Aligning to the bottom keeps the height of 200, so the top is 600 - 200 = 400, and stretches
    // the frame over the full width.
    EXPECT_EQ(frame->Bounds(), (TDockRect{0, 400, 800, 600}));
    EXPECT_EQ(frame->Anchors(), unsigned(akLeft | akRight | akBottom));
    frame->MenuItemClick(MenuItem(frame, 100));
    EXPECT_EQ(frame->Bounds(), (TDockRect{0, 0, 800, 600}));
    EXPECT_EQ(frame->Anchors(), unsigned(akAll));
    // Anchor items switch one side each; the menu shows the set when it opens.
    QAction* bottom = MenuItem(frame, 340);
    // The handler is called directly, so the toggle that a real click on a checkable item makes
    // has to be done by hand first.
    bottom->setChecked(false);
    frame->MenuItemClick(bottom);
    EXPECT_EQ(frame->Anchors(), unsigned(akTop | akLeft | akRight));
    frame->PopupMenu1Popup();
    EXPECT_TRUE(MenuItem(frame, 310)->isChecked());
    EXPECT_FALSE(MenuItem(frame, 340)->isChecked());
    // Anchored right and bottom only, the frame follows a growing docking area.
    frame->SetBounds(TDockRect::Bounds(100, 100, 300, 200));
    frame->SetAnchorSet(akRight | akBottom);
    area->resize(900, 650);
    // The area grew by 100 and 50. With just the right and bottom sides anchored the frame shifts
    // by that much and keeps its size: 100 + 100 = 200 and 400 + 100 = 500 across, 100 + 50 = 150
    // and 300 + 50 = 350 down.
    EXPECT_EQ(frame->Bounds(), (TDockRect{200, 150, 500, 350}));
}

TEST_F(Dock, ShowingAShownFrameFlashesIt) {
    TestForm* form = NewForm("fmA");
    TfrFrameDock* frame = form->DockFrame;
    frame->SetBounds(TDockRect::Bounds(30, 40, 393, 274));
    form->ShowDock();
    const TDockRect before = frame->Bounds();
    std::set<int> shadows;
    QTimer sampler;
    // Samples the bevel while ShowDock is still running. The timer can fire only if that call
    // processes events, so a blocking sleep in the flash would leave the set empty.
    QObject::connect(&sampler, &QTimer::timeout, [&] { shadows.insert(frame->Bevel1->frameShadow()); });
    sampler.start(5);
    QElapsedTimer clock;
    clock.start();
    form->ShowDock();
    sampler.stop();
    // The call returns only after the flash has ended, which is why the state can be checked
    // straight after it.
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_TRUE(shadows.count(QFrame::Raised));
    EXPECT_EQ(frame->Bevel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(frame->Bounds(), before);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Dock, ActiveFrameTellsTheLinker) {
    std::vector<std::pair<TfrFrameDock*, bool>> calls;
    // Set before the form exists, so the list compared at the end also proves that making a frame
    // reports nothing.
    KezDockLinker->SetHandler([&](TfrFrameDock* frame, bool active) { calls.emplace_back(frame, active); });
    TestForm* form = NewForm("fmA");
    form->Modal = true;
    form->ShowDock();
    TfrFrameDock* frame = form->DockFrame;
    EXPECT_TRUE(KezDockLinker->IsActiveShowing());
    EXPECT_EQ(KezDockLinker->ActiveFrame, frame);
    form->Refuse = true;
    // A form that refuses to close stays shown, and the linker's handler hears nothing of the
    // attempt.
    form->HideDock();
    EXPECT_TRUE(frame->IsShowing());
    form->Refuse = false;
    form->HideDock();
    EXPECT_FALSE(frame->IsShowing());
    EXPECT_EQ(KezDockLinker->ActiveFrame, nullptr);
    EXPECT_FALSE(KezDockLinker->IsActiveShowing());
    EXPECT_EQ(calls, (std::vector<std::pair<TfrFrameDock*, bool>>{{frame, true}, {frame, false}}));
    // The handler refers to the local calls, which is gone by the time TearDown frees the form.
    KezDockLinker->SetHandler(nullptr);
}

// Each frame keeps a count of at most 0 and is enabled only at 0. Two EnableAll(false) calls bring
// both to -2 and the single step lifts b to -1. The next EnableAll(true) then gives a = -1 and b =
// 0, so b is enabled one call earlier than a.
TEST_F(Dock, DisableRequestsAccumulate) {
    TfrFrameDock* a = NewForm("fmA")->DockFrame;
    TfrFrameDock* b = NewForm("fmB")->DockFrame;
    KezDockLinker->EnableAll(false);
    KezDockLinker->EnableAll(false);
    b->EnableStep(true);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(a->EnableCount(), -2);
    EXPECT_FALSE(b->isEnabled());
    KezDockLinker->EnableAll(true);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(b->isEnabled());
    KezDockLinker->EnableAll(true);
    EXPECT_TRUE(a->isEnabled());
    // Enabling beyond 0 does not bank enables for later.
    KezDockLinker->EnableAll(true);
    // The surplus enable left the count at 0, so one disable is enough to reach -1.
    KezDockLinker->EnableAll(false);
    EXPECT_FALSE(a->isEnabled());
    KezDockLinker->EnableAll(true);
}

TEST_F(Dock, SetContentSizeFitsTheForm) {
    TestForm* form = NewForm("fmA");
    TfrFrameDock* frame = form->DockFrame;
    frame->SetBounds(TDockRect::Bounds(20, 30, 393, 274));
    form->ShowDock();
    frame->SetContentSize(500, 300);
    // The content size plus the frame's own 10 and 33 pixels: 500 + 10 = 510 and 300 + 33 = 333.
    // The top left corner stays.
    EXPECT_EQ(frame->Bounds(), TDockRect::Bounds(20, 30, 510, 333));
    EXPECT_EQ(form->size(), QSize(500, 300));
    frame->SetContentSize(10, 10);
    // The content would need just 20 by 43, so the frame's minimum of 200 by 200 applies.
    EXPECT_EQ(frame->Bounds(), TDockRect::Bounds(20, 30, 200, 200));
}

TEST_F(Dock, WindowKeysAreStoredAsBoundsAnchorsAndVisibility) {
    TestForm* a = NewForm("fmA");
    TestForm* b = NewForm("fmB");
    a->DockFrame->SetBounds({10, 20, 410, 320});
    a->DockFrame->SetAnchorSet(akTop | akLeft);
    a->ShowDock();
    b->DockFrame->SetBounds({0, 0, 300, 250});
    b->DockFrame->SetAnchorSet(akAll);
    a->SaveSettings();
    b->SaveSettings();
    const TStorIni& ini = *KezProfile->Ini;
    EXPECT_EQ(ini.ReadString("fmA", "Left", ""), "10");
    EXPECT_EQ(ini.ReadString("fmA", "Top", ""), "20");
    EXPECT_EQ(ini.ReadString("fmA", "Right", ""), "410");
    EXPECT_EQ(ini.ReadString("fmA", "Bottom", ""), "320");
    EXPECT_EQ(ini.ReadString("fmA", "Showing", ""), "1");
    // The anchor set is stored as the number of its bits: top and left together give 3, all four
    // sides 15.
    EXPECT_EQ(ini.ReadString("fmA", "Anchors", ""), "3");
    EXPECT_EQ(ini.ReadString("fmB", "Showing", ""), "0");
    EXPECT_EQ(ini.ReadString("fmB", "Anchors", ""), "15");

    // Loaded back into fresh windows: place, anchors and visibility return.
    Free(a);
    Free(b);
    TestForm* a2 = NewForm("fmA");
    TestForm* b2 = NewForm("fmB");
    // Sets the ratios by which LoadSettings scales the stored places. No client size was saved
    // here, and the places come back unscaled.
    KezDockLinker->LoadClientSize();
    a2->LoadSettings();
    b2->LoadSettings();
    EXPECT_EQ(a2->DockFrame->Bounds(), (TDockRect{10, 20, 410, 320}));
    EXPECT_EQ(a2->DockFrame->Anchors(), unsigned(akTop | akLeft));
    EXPECT_TRUE(a2->DockFrame->IsShowing());
    EXPECT_EQ(b2->DockFrame->Anchors(), unsigned(akAll));
    EXPECT_FALSE(b2->DockFrame->IsShowing());
}

TEST_F(Dock, ASectionWithoutShowingLeavesTheWindowHidden) {
    // The section exists but has no Showing key: the place is taken from it, and the missing key
    // counts as hidden.
    KezProfile->Ini->WriteInteger("fmA", "Left", 5);
    TestForm* a = NewForm("fmA");
    a->LoadSettings();
    EXPECT_EQ(a->DockFrame->x(), 5);
    EXPECT_FALSE(a->DockFrame->IsShowing());
}

TEST_F(Dock, NothingIsReadOrWrittenWhileWindowsAreNotSaved) {
    KezProfile->AppSaveWindows = false;
    // Keys that LoadSettings would follow if saving were on: the window would stand at 5 and be
    // shown.
    KezProfile->Ini->WriteInteger("fmA", "Left", 5);
    KezProfile->Ini->WriteBool("fmA", "Showing", true);
    TestForm* a = NewForm("fmA");
    a->LoadSettings();
    EXPECT_EQ(a->DockFrame->x(), 0);
    EXPECT_FALSE(a->DockFrame->IsShowing());
    TestForm* b = NewForm("fmB");
    b->SaveSettings();
    KezDockLinker->SaveClientSize();
    KezDockLinker->SaveOrder();
    // Not even an empty section may appear, neither for the window nor for the linker.
    EXPECT_FALSE(KezProfile->Ini->SectionExists("fmB"));
    EXPECT_FALSE(KezProfile->Ini->SectionExists("TKezDockLinker"));
}

TEST_F(Dock, StoredPlacesScaleWithTheClientArea) {
    area->resize(1200, 600);
    KezProfile->Ini->WriteInteger("TKezDockLinker", "ClientWidth", 800);
    KezProfile->Ini->WriteInteger("TKezDockLinker", "ClientHeight", 600);
    KezProfile->Ini->WriteInteger("fmA", "Left", 100);
    KezProfile->Ini->WriteInteger("fmA", "Right", 400);
    KezProfile->Ini->WriteInteger("fmA", "Top", 50);
    KezProfile->Ini->WriteInteger("fmA", "Bottom", 250);
    // Must come before LoadSettings, which uses the ratios found here: 1200 / 800 = 1.5 across and
    // 600 / 600 = 1 down.
    KezDockLinker->LoadClientSize();
    EXPECT_DOUBLE_EQ(KezDockLinker->RatioHorizontal, 1.5);
    EXPECT_DOUBLE_EQ(KezDockLinker->RatioVertical, 1.0);
    TestForm* a = NewForm("fmA");
    a->LoadSettings();
    // Both edges are scaled: 100 * 1.5 = 150 and 400 * 1.5 = 600, hence a width of 450. Top and
    // height stay at 50 and 200.
    EXPECT_EQ(a->DockFrame->Bounds(), TDockRect::Bounds(150, 50, 450, 200));
    // And the size is stored for the next start.
    KezDockLinker->SaveClientSize();
    EXPECT_EQ(KezProfile->Ini->ReadInteger("TKezDockLinker", "ClientWidth", 0), 1200);
}

TEST_F(Dock, OrderRestoresTheStacking) {
    TestForm* a = NewForm("fmA");
    TestForm* b = NewForm("fmB");
    TestForm* c = NewForm("fmC");
    for (TestForm* form : {a, b, c}) form->ShowDock();
    KezDockLinker->SaveOrder();
    EXPECT_EQ(KezProfile->Ini->ReadString("TKezDockLinker", "Order", ""), "fmA:fmB:fmC");
    // A name with no window, as after a form was dropped from the program, is skipped and does not
    // disturb the others.
    KezProfile->Ini->WriteString("TKezDockLinker", "Order", "fmC:fmGone:fmA:fmB");
    // Makes the stacking differ from the stored one, so that LoadOrder has to move frames.
    a->DockFrame->raise();
    KezDockLinker->LoadOrder();
    KezDockLinker->SaveOrder();
    EXPECT_EQ(KezProfile->Ini->ReadString("TKezDockLinker", "Order", ""), "fmC:fmA:fmB");
    // The order runs from the bottom to the top, so in fmC:fmA:fmB the later name wins each
    // comparison.
    EXPECT_EQ(TfmFormDock::TopForm(a, b), b);
    EXPECT_EQ(TfmFormDock::TopForm(c, a), a);
}

TEST_F(Dock, TopFormPrefersTheVisibleWindow) {
    TestForm* lower = NewForm("fmLower");
    TestForm* upper = NewForm("fmUpper");
    lower->ShowDock();
    upper->ShowDock();
    // Both argument orders are tried, so an answer that just returns its first or second argument
    // would fail.
    EXPECT_EQ(TfmFormDock::TopForm(lower, upper), upper);
    EXPECT_EQ(TfmFormDock::TopForm(upper, lower), upper);
    upper->HideDock();
    EXPECT_EQ(TfmFormDock::TopForm(lower, upper), lower);
    EXPECT_EQ(TfmFormDock::TopForm(upper, lower), lower);
}

TEST_F(Dock, LanguageReachesEveryWindowUntilItIsFreed) {
    f.InstallRussian();
    TestForm* a = NewForm("fmA");
    TestForm* b = NewForm("fmB");
    // Counted after both forms were made, so that freeing one must lower it by exactly one.
    const std::size_t handlers = KezLanguage->HandlerCount();
    // NewForm already caused updates, so the test compares with this value and not with 0.
    const int before = a->Updates;
    KezLanguage->SetLanguage("ru");
    EXPECT_EQ(a->Updates, before + 1);
    EXPECT_EQ(a->DockFrame->Panel1->text().toStdString(), "Профиль fmA");
    EXPECT_EQ(a->DockFrame->SpeedButton1->toolTip().toStdString(), rswinclose);
    // Makes sure the text really changed; otherwise the tooltip check above would also pass with
    // the English one.
    EXPECT_NE(rswinclose, "Close window");
    Free(b);
    EXPECT_EQ(KezLanguage->HandlerCount(), handlers - 1);
    EXPECT_EQ(KezDockLinker->Frames.size(), 1u);
    KezLanguage->SetLanguage("en");
    EXPECT_EQ(a->Updates, before + 2);
    EXPECT_EQ(a->DockFrame->Panel1->text(), "Profile fmA");
}

}  // namespace
