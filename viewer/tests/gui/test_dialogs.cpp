// The message and input dialogs, offscreen: buttons and results, sizes, places and keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest/QTest>

#include <memory>
#include <string>

#include "ModalDriver.h"
#include "ViewerQtApp.h"
#include "uKezApplication.h"
#include "uKezLanguage.h"
#include "uKezLanguageGui.h"
#include "ufmInputQuery.h"
#include "ufmMessageDlg.h"

namespace {

using viewertest::WhenModal;

// Prepares the application, the screen and the main form for dialogs that are either laid out by
// Prepare and measured unshown, or run modally. A modal call blocks, so WhenModal has to be given
// its action beforehand; the action then works on the open dialog and must close it.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        viewertest::EnsureQtApp();
        // The expected positions further down are worked out from an 800 by 600 screen, so a
        // different one would fail them for the wrong reason.
        ASSERT_EQ(ScreenWorkArea(), QRect(0, 0, 800, 600)) << "the offscreen screen";
    }
    void TearDown() override {
        // The main form registered with the application belongs to this fixture and is about to be
        // destroyed, so the registration is cleared first.
        SetMainForm(nullptr);
        // The texts are global variables and some tests overwrite them, which would change the
        // captions seen by the next test.
        RestoreBuiltInTexts();
    }
    // A shown main form at the given place.
    QWidget* MainForm(const QRect& geometry) {
        main = std::make_unique<QWidget>();
        main->setGeometry(geometry);
        main->show();
        // Lets Qt handle the pending show and move events before a dialog is placed relative to
        // this form.
        QApplication::processEvents();
        SetMainForm(main.get());
        return main.get();
    }
    std::unique_ptr<QWidget> main;
};

TEST_F(Dialogs, YesNoCancelRightAlignedSixApart) {
    TfmMessageDlg dlg;
    dlg.Prepare("Save the made changes?", mtConfirmation, {mbYes, mbNo, mbCancel}, nullptr, true);
    const auto b = dlg.Buttons();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0]->text(), "Yes");
    EXPECT_EQ(b[1]->text(), "No");
    EXPECT_EQ(b[2]->text(), "Cancel");
    // The template's right edge and top.
    EXPECT_EQ(b[2]->geometry().right() + 1, 351);
    for (QPushButton* x : b) {
        EXPECT_EQ(x->y(), 145);
        EXPECT_EQ(x->width(), 75);
    }
    EXPECT_EQ(b[1]->x() + b[1]->width() + 6, b[2]->x());
    EXPECT_EQ(b[0]->x() + b[0]->width() + 6, b[1]->x());
    // The last button of the set is the default and gets the focus once the dialog is shown.
    EXPECT_EQ(dlg.DefaultButton, b[2]);
    EXPECT_EQ(dlg.windowTitle(), "Confirmation");
    EXPECT_EQ(dlg.size(), QSize(360, 180));
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.focusWidget(), b[2]);
}

TEST_F(Dialogs, EveryButtonAnswersItsResult) {
    // The result is a number fixed for each button and follows neither the order of the set nor
    // that of this table.
    const struct {
        TMsgDlgBtn button;
        const char* caption;
        int result;
    } rows[] = {
        {mbYes, "Yes", 6},        {mbNo, "No", 7},           {mbOK, "Ok", 1},          {mbCancel, "Cancel", 2},
        {mbAbort, "Abort", 3},    {mbRetry, "Retry", 4},     {mbIgnore, "Ignore", 5},  {mbAll, "All", 8},
        {mbNoToAll, "No to All", 9}, {mbYesToAll, "Yes to All", 10}, {mbHelp, "Help", 111}, {mbClose, "Close", 11},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caption);
        QString seen;
        WhenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<TfmMessageDlg*>(w);
            ASSERT_NE(dlg, nullptr);
            // The other, unrequested buttons are not there.
            ASSERT_EQ(dlg->Buttons().size(), 1u);
            seen = dlg->Buttons()[0]->text();
            QTest::mouseClick(dlg->Buttons()[0], Qt::LeftButton);
        });
        EXPECT_EQ(ShowMessageDlg("Question", mtConfirmation, {r.button}, nullptr, true), r.result);
        EXPECT_EQ(seen, r.caption);
    }
}

TEST_F(Dialogs, ClosingTheWindowAnswersCancel) {
    WhenModal([](QWidget* w) { w->close(); });
    // Cancel is not among the buttons offered, so a caller must be ready for mrCancel whatever set
    // it passes.
    EXPECT_EQ(ShowMessageDlg("x", mtInformation, {mbYes, mbNo}, nullptr, true), mrCancel);
    // No buttons at all: the window button is the only way out.
    WhenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(ShowMessageDlg("x", mtInformation, {}, nullptr, true), mrCancel);
}

TEST_F(Dialogs, EnterPressesTheFocusedButton) {
    WhenModal([](QWidget* w) {
        QWidget* focused = w->focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Return);
    });
    // No is the last button and so has the focus when the dialog opens, which makes Enter answer
    // it. Callers should put the harmless choice last.
    EXPECT_EQ(ShowMessageDlg("x", mtConfirmation, {mbYes, mbNo}, nullptr, true), mrNo);
}

TEST_F(Dialogs, TypeGivesCaptionAndIcon) {
    // mtCustom has a caption of its own but shares icon 0 with the warning.
    const struct {
        TMsgDlgType type;
        const char* caption;
        int icon;
    } rows[] = {
        {mtWarning, "Warning", 0},
        {mtError, "Error", 1},
        {mtInformation, "Information", 2},
        {mtConfirmation, "Confirmation", 3},
        {mtCustom, "Message", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caption);
        TfmMessageDlg dlg;
        dlg.Prepare("text", r.type, {mbOK}, nullptr, true);
        EXPECT_EQ(dlg.windowTitle(), r.caption);
        ASSERT_EQ(dlg.ImageList1.size(), 4u);
        const QPixmap shown = dlg.Image1->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(shown.isNull());
        // QPixmap has no comparison of contents, so both sides are turned into images and compared
        // by their pixels.
        EXPECT_EQ(shown.toImage(), dlg.ImageList1[static_cast<std::size_t>(r.icon)].toImage());
    }
    // The icons differ, so the comparison above means something.
    TfmMessageDlg dlg;
    EXPECT_NE(dlg.ImageList1[0].toImage(), dlg.ImageList1[1].toImage());
    EXPECT_NE(dlg.ImageList1[2].toImage(), dlg.ImageList1[3].toImage());
}

TEST_F(Dialogs, CaptionsFollowTheLanguage) {
    // The texts are replaced before Prepare, which is where the title and the button captions are
    // filled in.
    rstexterror = "Ошибка";
    rstextok = "Ок";
    TfmMessageDlg dlg;
    dlg.Prepare("text", mtError, {mbOK}, nullptr, true);
    EXPECT_EQ(dlg.windowTitle(), "Ошибка");
    EXPECT_EQ(dlg.Buttons()[0]->text(), "Ок");
}

TEST_F(Dialogs, ActionTextIsCaptionAndHint) {
    QAction action(nullptr);
    action.setToolTip("old hint");
    SetActionText(&action, rsfmmainanexit);
    EXPECT_EQ(action.text(), "Exit");
    EXPECT_EQ(action.toolTip(), "Exit");
}

TEST_F(Dialogs, TextSizesTheDialog) {
    {
        SCOPED_TRACE("one word keeps the designed size");
        TfmMessageDlg dlg;
        dlg.Prepare("Done", mtInformation, {mbOK}, nullptr, true);
        EXPECT_EQ(dlg.size(), QSize(360, 180));
    }
    {
        SCOPED_TRACE("40 long lines grow it to 500 by 450 at most");
        std::string text;
        // Lines end in turn with a line feed and with a carriage return plus line feed. Both must
        // count as one break, which the 40 line feeds found in the memo confirm.
        for (int i = 0; i < 40; ++i) text += std::string(120, 'W') + (i % 2 ? "\r\n" : "\n");
        TfmMessageDlg dlg;
        dlg.Prepare(text, mtInformation, {mbOK}, nullptr, false);
        // From the designed 360 by 180 the dialog grows by 140 and 270 to its limit for text. The
        // memo gains exactly these amounts, and the buttons shift by them.
        EXPECT_EQ(dlg.size(), QSize(500, 450));
        // The text scrolls in the memo, which grew with the dialog; the buttons moved along.
        EXPECT_EQ(dlg.Memo1->geometry(), QRect(96, 8, 246 + 140, 114 + 270));
        EXPECT_EQ(dlg.Buttons()[0]->geometry().right() + 1, 351 + 140);
        EXPECT_EQ(dlg.Buttons()[0]->y(), 145 + 270);
        EXPECT_EQ(dlg.Memo1->toPlainText().count('\n'), 40);
        // The last argument of Prepare chooses centred text; it is false here and true in the next
        // block.
        EXPECT_FALSE(dlg.Memo1->document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter);
    }
    {
        SCOPED_TRACE("a few lines grow it just enough");
        TfmMessageDlg dlg;
        const QFontMetrics fm(dlg.font());
        dlg.Prepare("a\nb\nc\nd\ne\nf\ng\nh", mtInformation, {mbOK}, nullptr, true);
        EXPECT_EQ(dlg.width(), 360);
        // Eight lines need the font height plus 1 each and 6 more for the memo, and 180 - 114 = 66
        // is what the dialog adds around it. A font 15 pixels high would give 16 * 8 + 6 + 66 =
        // 200. The designed 180 stays the minimum.
        EXPECT_EQ(dlg.height(), std::max(180, (fm.height() + 1) * 8 + 6 + (180 - 114)));
        EXPECT_TRUE(dlg.Memo1->document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter);
    }
}

TEST_F(Dialogs, WideCaptionsWidenButtonsAndDialog) {
    rstextyes = "Yes, and for every file of the series";
    TfmMessageDlg dlg;
    dlg.Prepare("x", mtConfirmation, {mbYes, mbNo}, nullptr, true);
    const QFontMetrics fm(dlg.font());
    // A button is as wide as its caption plus 16 pixels, once that exceeds the usual 75.
    EXPECT_EQ(dlg.Buttons()[0]->width(), fm.horizontalAdvance(QString::fromStdString(rstextyes)) + 16);
    EXPECT_GT(dlg.Buttons()[0]->width(), 75);

    TfmMessageDlg many;
    // Twelve buttons need at least 12 * 75 + 11 * 6 = 966 pixels even without the long caption.
    // The limit of 500 applies to growth by text and does not hold back the buttons.
    many.Prepare("x", mtConfirmation,
                 {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose},
                 nullptr, true);
    // Buttons that do not fit widen the dialog so the first keeps a 6 pixel margin.
    EXPECT_EQ(many.Buttons().front()->x(), 6);
    // The right margin of 9 is the same as in the designed dialog, where the row ends at 351 of
    // 360.
    EXPECT_EQ(many.Buttons().back()->geometry().right() + 1, many.width() - 9);
    EXPECT_GT(many.width(), 500);
}

TEST_F(Dialogs, StaysTenPixelsInsideTheMainForm) {
    QWidget* form = MainForm(QRect(100, 50, 600, 500));
    auto* owner = new QWidget(form);
    // Relative to the form, this puts the owner in its lower right corner, at 600 to 700 by 450 to
    // 550 on the screen. A dialog of 360 by 180 centred there would reach 830 by 590.
    owner->setGeometry(500, 400, 100, 100);
    owner->show();
    TfmMessageDlg dlg;
    dlg.Prepare("x", mtInformation, {mbOK}, owner, true);
    // Centred over the owner it would stick out of the main form's lower right corner.
    EXPECT_EQ(dlg.geometry().topLeft(), QPoint(700 - 360 - 10, 550 - 180 - 10));

    TfmMessageDlg centred;
    centred.Prepare("x", mtInformation, {mbOK}, nullptr, true);
    // Without an owner the dialog is centred over the main form, which gives 220 and 210.
    EXPECT_EQ(centred.geometry().topLeft(), QPoint(100 + (600 - 360) / 2, 50 + (500 - 180) / 2));
}

TEST_F(Dialogs, StaysTenPixelsInsideTheWorkArea) {
    MainForm(QRect(500, 300, 600, 500));  // partly off the 800 x 600 screen
    TfmMessageDlg dlg;
    dlg.Prepare("x", mtInformation, {mbOK}, nullptr, true);
    // Centring over the form would give 620 and 460, which runs off the screen. The result of 430
    // lies left of the form's own edge at 500, so the work area takes precedence over the main
    // form.
    EXPECT_EQ(dlg.geometry().topLeft(), QPoint(800 - 360 - 10, 600 - 180 - 10));
}

TEST_F(Dialogs, MinimisedMainFormComesBack) {
    QWidget* form = MainForm(QRect(100, 50, 600, 500));
    form->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(form->isMinimized());
    TfmMessageDlg dlg;
    // Preparing the dialog is enough to restore the form; it need not be shown.
    dlg.Prepare("x", mtInformation, {mbOK}, nullptr, true);
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(Dialogs, InputQueryWidth) {
    {
        TfmInputQuery q;
        q.Prepare("Caption", "Value:", "v", nullptr);
        EXPECT_EQ(q.width(), 260);
        EXPECT_EQ(q.height(), 100);
        EXPECT_EQ(q.windowTitle(), "Caption");
        EXPECT_EQ(q.Button1->text(), "Ok");
        EXPECT_EQ(q.Button2->text(), "Cancel");
    }
    {
        TfmInputQuery q;
        // The prompt is measured in the label's own font, so the loop builds a text that really is
        // at least 1000 pixels wide there.
        const QFontMetrics fm(q.Label1->font());
        std::string prompt;
        while (fm.horizontalAdvance(QString::fromStdString(prompt)) < 1000) prompt += "W";
        q.Prepare("Caption", prompt, "v", nullptr);
        // The width stops at 800, the full width of the work area, although the prompt needs more.
        EXPECT_EQ(q.width(), 800);
        EXPECT_EQ(q.height(), 100);
        // The edit and the buttons follow the right edge.
        EXPECT_EQ(q.Edit1->geometry().right() + 1, 800 - 8);
        EXPECT_EQ(q.Button2->geometry().right() + 1, 800 - 8);
    }
}

TEST_F(Dialogs, InputQueryKeys) {
    // One variable runs through the blocks below, so each starts with the value the previous one
    // left. That is how the cancelled dialogs are shown to keep it.
    std::string value = "old";
    {
        SCOPED_TRACE("Enter confirms");
        WhenModal([](QWidget* w) {
            auto* q = qobject_cast<TfmInputQuery*>(w);
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(q->Edit1->text(), "old");
            q->Edit1->setText("new value");
            QTest::keyClick(q->Edit1, Qt::Key_Return);
        });
        EXPECT_TRUE(ShowInputQuery("Caption", "Prompt", value, nullptr));
        EXPECT_EQ(value, "new value");
    }
    {
        SCOPED_TRACE("a line feed confirms");
        WhenModal([](QWidget* w) {
            auto* q = qobject_cast<TfmInputQuery*>(w);
            q->Edit1->setText("by line feed");
            // Ctrl+J carries a line feed as its text, and the edit has to treat it like Enter. The
            // event is sent directly because sendEvent delivers it at once and leaves ownership
            // with the caller, so a local object will do.
            QKeyEvent lf(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, "\n");
            QApplication::sendEvent(q->Edit1, &lf);
        });
        EXPECT_TRUE(ShowInputQuery("Caption", "Prompt", value, nullptr));
        EXPECT_EQ(value, "by line feed");
    }
    {
        SCOPED_TRACE("Cancel keeps the value");
        WhenModal([](QWidget* w) {
            auto* q = qobject_cast<TfmInputQuery*>(w);
            q->Edit1->setText("thrown away");
            QTest::mouseClick(q->Button2, Qt::LeftButton);
        });
        // The text typed into the edit reaches the caller's variable only on confirmation. With a
        // false result the variable still holds what it had before the call.
        EXPECT_FALSE(ShowInputQuery("Caption", "Prompt", value, nullptr));
        EXPECT_EQ(value, "by line feed");
    }
    {
        SCOPED_TRACE("the window button keeps the value");
        WhenModal([](QWidget* w) {
            auto* q = qobject_cast<TfmInputQuery*>(w);
            q->Edit1->setText("thrown away");
            q->close();
        });
        EXPECT_FALSE(ShowInputQuery("Caption", "Prompt", value, nullptr));
        EXPECT_EQ(value, "by line feed");
    }
    {
        SCOPED_TRACE("the Ok button confirms");
        WhenModal([](QWidget* w) {
            auto* q = qobject_cast<TfmInputQuery*>(w);
            q->Edit1->setText("by button");
            QTest::mouseClick(q->Button1, Qt::LeftButton);
        });
        EXPECT_TRUE(ShowInputQuery("Caption", "Prompt", value, nullptr));
        EXPECT_EQ(value, "by button");
    }
}

TEST_F(Dialogs, InputQueryPlacedLikeTheMessageDialog) {
    MainForm(QRect(500, 300, 600, 500));
    TfmInputQuery q;
    q.Prepare("Caption", "Prompt", "", nullptr);
    // The form is the one partly off the screen again, and the same 10 pixel distance applies.
    // With a size of 260 by 100 the dialog lands at 530 and 490.
    EXPECT_EQ(q.geometry().topLeft(), QPoint(800 - 260 - 10, 600 - 100 - 10));
}

}  // namespace
