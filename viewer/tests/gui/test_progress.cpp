// The progress panel over a main window, offscreen: bar, texts, cancel, growth, place,
// the linker's notices and the waits that keep the GUI alive.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <vector>

#include "MainWindowRun.h"
#include "ModalDriver.h"
#include "ViewerQtApp.h"
#include "uKezApplication.h"
#include "ufmMain.h"
#include "ufmMessageDlg.h"
#include "ufrFrameDock.h"
#include "ufrProgress.h"

namespace {

// Drives the progress panel inside a bare 700 x 500 main widget whose child area is the linker's
// owner, and reads back geometry, texts and notices. A test gets the panel hidden from GetProgress
// or visible from ShowProgress, then calls its methods, clicks it or sends it mouse events. The
// fixture's linker handler appends its state numbers to one vector, 0 when a panel is shown and 1
// when it finishes. The global linker pointer and the main form are set before a panel is asked
// for, and the panel is finished before they are taken away.
class Progress : public ::testing::Test {
protected:
    // The application object comes first because no QWidget can be built without one.
    void SetUp() override {
        viewertest::EnsureQtApp();
        linker = std::make_unique<TKezProgressLinker>();
        KezProgressLinker = linker.get();
        main = std::make_unique<QWidget>();
        main->setGeometry(50, 40, 700, 500);
        area = new QWidget(main.get());
        // Filling the main widget makes positions in area equal to positions in the main form,
        // which the expected coordinates below rely on.
        area->setGeometry(0, 0, 700, 500);
        main->show();
        QApplication::processEvents();
        SetMainForm(main.get());
        linker->Owner = area;
        linker->SetHandler([this](TfrProgress*, int state) { states.push_back(state); });
    }
    void TearDown() override {
        // GetProgress makes a new panel when the test has already finished its own, so there is
        // one to finish here in either case.
        if (QPointer<TfrProgress> p = GetProgress()) p->Finish();
        SetMainForm(nullptr);
        main.reset();
        KezProgressLinker = nullptr;
    }

    std::unique_ptr<TKezProgressLinker> linker;
    std::unique_ptr<QWidget> main;
    // A child of main and deleted with it, so it must not be used after main.reset().
    QWidget* area = nullptr;
    std::vector<int> states;
};

TEST_F(Progress, MadeHiddenInTheMiddleOfTheMainWindow) {
    TfrProgress* p = GetProgress();
    EXPECT_EQ(GetProgress(), p);
    EXPECT_EQ(p->parentWidget(), area);
    EXPECT_TRUE(p->isHidden());
    EXPECT_EQ(p->size(), QSize(360, 118));
    // Centred while still hidden: (700 - 360) / 2 = 170 and (500 - 118) / 2 = 191.
    EXPECT_EQ(p->pos(), QPoint((700 - 360) / 2, (500 - 118) / 2));
    EXPECT_EQ(p->Panel1->text(), "Progress");
    EXPECT_EQ(p->Button1->text(), "Cancel");
    EXPECT_EQ(p->Button1->toolTip(), "Interrupt processing");
    EXPECT_EQ(p->SpeedButton1->toolTip(), "Minimize window");
    // Making the panel sends no notice; the first one comes with showing it.
    EXPECT_TRUE(states.empty());
}

TEST_F(Progress, MarqueeThenPosition) {
    TfrProgress* p = ShowProgress("Job", "Working", -1, true, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(p->IsMarquee());
    EXPECT_EQ(p->ProgressBar1->value(), 0);
    p->SetPosition(40);
    EXPECT_FALSE(p->IsMarquee());
    EXPECT_EQ(p->ProgressBar1->value(), 40);
    // A negative position switches back to the marquee and is not a value for the bar.
    p->SetPosition(-5);
    EXPECT_TRUE(p->IsMarquee());
    // Position changes send no notices, so the single 0 comes from the show.
    EXPECT_EQ(states, std::vector<int>{0});
}

TEST_F(Progress, CaptionText) {
    TfrProgress* p = ShowProgress("", "t", 0, true, nullptr);
    EXPECT_EQ(p->Panel1->text(), "Progress");
    p->SetCaption("x");
    EXPECT_EQ(p->Panel1->text(), "Progress: x");
    p->SetCaption("");
    EXPECT_EQ(p->Panel1->text(), "Progress");
}

TEST_F(Progress, WithoutCancelTheBarTakesTheButtonsPlace) {
    TfrProgress* p = ShowProgress("Job", "t", 10, false, nullptr);
    EXPECT_TRUE(p->Button1->isHidden());
    const QRect bar = p->ProgressBar1->geometry();
    const QRect button = p->Button1->geometry();
    EXPECT_EQ(bar.left(), 8);
    EXPECT_EQ(bar.right(), button.right());
    EXPECT_FALSE(p->Canceled());
    // A second show keeps the button hidden and the bar wide.
    ShowProgress("Job", "again", 20, true, nullptr);
    // The true passed for the cancel button does not count on a panel that is already up.
    EXPECT_TRUE(p->Button1->isHidden());
    EXPECT_EQ(p->ProgressBar1->geometry(), bar);
}

TEST_F(Progress, CancelFreezesThePanel) {
    TfrProgress* p = ShowProgress("Job", "Step 1", -1, true, nullptr);
    EXPECT_FALSE(p->Canceled());
    QTest::mouseClick(p->Button1, Qt::LeftButton);
    EXPECT_TRUE(p->Canceled());
    EXPECT_FALSE(p->Button1->isEnabled());
    EXPECT_FALSE(p->ProgressBar1->isEnabled());
    EXPECT_FALSE(p->Label1->isEnabled());
    EXPECT_EQ(p->Label1->text(), "Processing interrupted by user...");
    // A running marquee stops at 10.
    EXPECT_FALSE(p->IsMarquee());
    EXPECT_EQ(p->ProgressBar1->value(), 10);
    // While cancelled the three setters are ignored, so a job that goes on reporting cannot
    // overwrite the interruption text.
    p->SetText("Step 2");
    p->SetPosition(70);
    p->SetCaption("Other");
    EXPECT_EQ(p->Label1->text(), "Processing interrupted by user...");
    EXPECT_EQ(p->ProgressBar1->value(), 10);
    EXPECT_EQ(p->Panel1->text(), "Progress: Job");
    EXPECT_TRUE(p->Canceled());
    // Lifting the cancel enables the label again but does not bring back "Step 1"; the
    // interruption text stays until the next SetText.
    p->SetCanceled(false);
    EXPECT_FALSE(p->Canceled());
    EXPECT_TRUE(p->Label1->isEnabled());
    EXPECT_EQ(p->Label1->text(), "Processing interrupted by user...");
    p->SetText("Step 3");
    EXPECT_EQ(p->Label1->text(), "Step 3");
}

TEST_F(Progress, CancelOfANormalBarKeepsItsPosition) {
    TfrProgress* p = ShowProgress("Job", "t", 55, true, nullptr);
    p->Button1->click();
    // Only a running marquee is put at 10; a bar with a real position stays where it was.
    EXPECT_EQ(p->ProgressBar1->value(), 55);
}

TEST_F(Progress, LongTextGrowsThePanelByOneLine) {
    TfrProgress* p = ShowProgress("Job", "short", 0, true, nullptr);
    // Measured with the label's own font, so the expected heights hold whatever font the machine
    // has.
    const QFontMetrics fm(p->Label1->font());
    const int labelHeight = p->Label1->height();
    std::string longText;
    while (fm.horizontalAdvance(QString::fromStdString(longText)) <= p->Label1->width()) longText += "word ";
    p->SetText(longText);
    EXPECT_TRUE(p->IsGrown());
    // One text line plus 4 pixels: a font height of 16 would take the panel from 118 to 138.
    EXPECT_EQ(p->height(), 118 + fm.height() + 4);
    EXPECT_EQ(p->Label1->height(), labelHeight + fm.height() + 4);
    // Text twice as long still gets just the one extra line.
    p->SetText(longText + longText);
    EXPECT_EQ(p->height(), 118 + fm.height() + 4);
    p->SetText("short again");
    EXPECT_FALSE(p->IsGrown());
    EXPECT_EQ(p->height(), 118);
    EXPECT_EQ(p->Label1->height(), labelHeight);
}

TEST_F(Progress, PlacedOverItsOwnerInsideTheMainForm) {
    auto* owner = new QWidget(area);
    owner->setGeometry(640, 200, 60, 60);  // at the right edge of the main window
    owner->show();
    TfrProgress* p = ShowProgress("Job", "t", 0, true, owner);
    // Centred on the owner the panel would start at 640 + (60 - 360) / 2 = 490 and end at 850, so
    // it is pushed left to end 10 pixels inside the form, at x = 330.
    EXPECT_EQ(p->x() + p->width(), 700 - 10);
    // 200 - 29 = 171: there is room vertically, so the panel stays centred on the owner.
    EXPECT_EQ(p->y(), 200 + (60 - 118) / 2);
    // This deletes the panel, so p must be assigned again before its next use.
    p->Finish();
    // Without an owner: the middle of the main form.
    p = ShowProgress("Job", "t", 0, true, nullptr);
    EXPECT_EQ(p->pos(), QPoint((700 - 360) / 2, (500 - 118) / 2));
}

TEST_F(Progress, PlacedInsideTheWorkArea) {
    main->move(500, 300);  // the 800 x 600 screen cuts the main form
    QApplication::processEvents();
    TfrProgress* p = ShowProgress("Job", "t", 0, true, nullptr);
    const QPoint screen = area->mapToGlobal(p->pos());
    // Centred in the main form the panel would start near (670, 491) on the screen and run off it;
    // it is held 10 pixels inside instead, at (430, 472).
    EXPECT_EQ(screen, QPoint(800 - 360 - 10, 600 - 118 - 10));
}

TEST_F(Progress, FinishTellsTheLinkerAndFreesThePanel) {
    QPointer<TfrProgress> p = ShowProgress("Job", "t", 0, true, nullptr);
    EXPECT_EQ(states, std::vector<int>{0});
    p->Finish();
    // A QPointer clears itself when its object dies, so this shows the panel is deleted within
    // Finish and not at some later pass of the event loop.
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(states, (std::vector<int>{0, 1}));
    QPointer<TfrProgress> next = GetProgress();
    EXPECT_FALSE(next.isNull());
    EXPECT_TRUE(next->isHidden());
    EXPECT_EQ(next->Label1->text(), "");
    // Finishing a panel that was only just made still tells the linker.
    next->Finish();
    EXPECT_TRUE(next.isNull());
    EXPECT_EQ(states, (std::vector<int>{0, 1, 1}));
}

TEST_F(Progress, IdleOnlyWithoutAVisiblePanel) {
    EXPECT_TRUE(linker->Idle());
    GetProgress();
    EXPECT_TRUE(linker->Idle());
    TfrProgress* p = ShowProgress("Job", "t", 0, true, nullptr);
    // Moved off its place so that the return to the middle can be seen.
    p->move(5, 5);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(linker->Idle());
    // Back in the middle, after flashing five times in 50 ms steps.
    EXPECT_EQ(p->pos(), QPoint((700 - 360) / 2, (500 - 118) / 2));
    // Five flashes of two 50 ms steps each make the 500 ms; Idle returns only after them.
    EXPECT_GE(t.elapsed(), 500);
    EXPECT_EQ(p->Bevel1->frameShadow(), QFrame::Sunken);
}

TEST_F(Progress, MainWindowDoesNotCloseWhileAPanelShows) {
    // Declared outside the inner block so that it outlives the main window that uses it.
    TKezDockLinker dock;
    KezDockLinker = &dock;
    TfmMain::SplashTime = 0;
    {
        TfmMain fm;
        fm.show();
        ASSERT_TRUE(viewertest::PumpUntil([&] { return fm.Started(); }));
        // The real main window puts its central widget in place of the fixture's area as the owner
        // of panels.
        EXPECT_EQ(KezProgressLinker->Owner, fm.centralWidget());
        TfrProgress* p = ShowProgress("Job", "t", -1, true, nullptr);
        EXPECT_EQ(p->parentWidget(), fm.centralWidget());
        EXPECT_FALSE(fm.close());
        EXPECT_TRUE(fm.isVisible());
        p->Finish();
        // Without a panel the close goes on to the exit question.
        viewertest::WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->done(mrYes); });
        // The answer is arranged beforehand because close() does not return until the question has
        // been answered.
        EXPECT_TRUE(fm.close());
    }
    KezDockLinker = nullptr;
    // The window cleared the owner when it was destroyed, so no pointer to its dead central widget
    // is left behind.
    EXPECT_EQ(KezProgressLinker->Owner, nullptr);
}

TEST_F(Progress, CaptionBarMovesThePanel) {
    TfrProgress* p = ShowProgress("Job", "t", 0, true, nullptr);
    const QPoint start = p->pos();
    const QPoint grab(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, grab, p->Panel1->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(p->Panel1, &press);
    // While dragging the caption bar moves with the panel, so the mouse's offset from the
    // grab point is what the panel moves by.
    QMouseEvent move(QEvent::MouseMove, grab + QPoint(50, 20), QPoint(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p->Panel1, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, grab + QPoint(50, 20), QPoint(), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(p->Panel1, &release);
    // The release carries the same offset as the move but does not apply it again; otherwise the
    // panel would be at start + (100, 40).
    EXPECT_EQ(p->pos(), start + QPoint(50, 20));
    // With no button held and the drag over, a further move must leave the panel alone.
    QMouseEvent after(QEvent::MouseMove, grab + QPoint(80, 80), QPoint(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p->Panel1, &after);
    EXPECT_EQ(p->pos(), start + QPoint(50, 20));
}

TEST_F(Progress, CornerGripResizesThePanel) {
    TfrProgress* p = ShowProgress("Job", "t", 0, true, nullptr);
    // Three pixels in from the bottom right, within the grip.
    const QPoint corner(p->width() - 3, p->height() - 3);
    QMouseEvent press(QEvent::MouseButtonPress, corner, QPoint(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p, &press);
    // The body is hidden while the resize lasts and comes back with the release.
    EXPECT_TRUE(p->Panel2->isHidden());
    QMouseEvent move(QEvent::MouseMove, QPoint(500, 200), QPoint(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p, &move);
    // The mouse position itself becomes the new size; the 3 pixels between grab point and corner
    // are not added.
    EXPECT_EQ(p->size(), QSize(500, 200));
    QMouseEvent tooSmall(QEvent::MouseMove, QPoint(10, 10), QPoint(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p, &tooSmall);
    // The size stops at 312 x 118 however far in the mouse goes.
    EXPECT_EQ(p->size(), QSize(312, 118));
    // Reaching the smallest size does not end the drag: the next move sets the size again.
    QMouseEvent back(QEvent::MouseMove, QPoint(460, 160), QPoint(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p, &back);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(460, 160), QPoint(), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(p, &release);
    EXPECT_FALSE(p->Panel2->isHidden());
    EXPECT_EQ(p->size(), QSize(460, 160));
    // The body followed: the cancel button keeps its distance to the right edge.
    EXPECT_EQ(p->Panel2->width(), 460 - 10);
    // The body is 450 wide, so the button's right edge is at 442.
    EXPECT_EQ(p->Button1->x() + p->Button1->width(), p->Panel2->width() - 8);
    // A press away from the corner does not resize.
    QMouseEvent plain(QEvent::MouseButtonPress, QPoint(2, 60), QPoint(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p, &plain);
    EXPECT_FALSE(p->Panel2->isHidden());
}

// Counts the passes of the event loop: a zero timer fires once per pass.
int PassesDuring(const std::function<void()>& f, qint64* elapsed) {
    int passes = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++passes; });
    timer.start();
    QElapsedTimer t;
    t.start();
    f();
    *elapsed = t.elapsed();
    return passes;
}

TEST_F(Progress, DelayWaitsInHundredMillisecondSteps) {
    qint64 elapsed = 0;
    // 3000 / 100 = 30 steps with one pass of the event loop in each.
    EXPECT_EQ(PassesDuring([] { Delay(3000); }, &elapsed), 30);
    EXPECT_GE(elapsed, 3000);
    EXPECT_LT(elapsed, 6000);
    // Less than one full step means no step at all: 99 ms neither waits nor processes events.
    EXPECT_EQ(PassesDuring([] { Delay(99); }, &elapsed), 0);
    EXPECT_LT(elapsed, 50);
    // Unlike Delay, this waits for times under 100 ms too and makes one pass for the whole wait.
    EXPECT_EQ(PassesDuring([] { SleepProcess(20); }, &elapsed), 1);
    EXPECT_GE(elapsed, 20);
}

}  // namespace
