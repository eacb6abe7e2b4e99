/*
 * Checks the window's form without starting the client: its first appearance, the profile and
 * updater around showing and closing, the address box, the password display, the path drop-downs
 * and the layout. FoxWindow(false) holds back the showing, so that a test can write a profile or
 * place the updater before Show() makes the window use them. Modal dialogs are handled by a
 * callback registered before the action that opens them, as that action returns only when the
 * dialog has closed. Tables of cases run on one window, so a case may depend on what the case
 * before it left.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>

#include "FoxWindow.h"
#include "uprofile.h"
#include "uutils.h"

namespace {

using foxtest::FoxWindow;
using orvextest::ReadAll;

TEST(WindowForm, ComponentsAsDesigned) {
    FoxWindow f;
    TfmMain& w = *f.w;
    EXPECT_EQ(w.windowTitle().toStdString(), "orvexfox - simple client for data processing");
    EXPECT_EQ(w.minimumSize(), QSize(600, 500));
    EXPECT_EQ(w.edEmail->placeholderText(), "email");
    EXPECT_EQ(w.edPassword->placeholderText(), "password");
    EXPECT_EQ(w.btnPasswordShow->toolTip(), "show password");
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_FALSE(w.btnStop->isEnabled());
    EXPECT_TRUE(w.rbProcess->isChecked());
    EXPECT_EQ(w.nbParams->currentWidget(), w.pageProcess);
    EXPECT_TRUE(w.memoOutput->isReadOnly());
    EXPECT_EQ(w.memoOutput->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(w.memoOutput->font().family(), "Monospace");
    EXPECT_EQ(w.memoOutput->font().pointSize(), 10);
    // Neither list can be edited, so a format outside these six cannot be entered.
    for (QComboBox* c : {w.cmbPFormatRes, w.cmbRFormatRes}) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
        EXPECT_EQ(items, QStringList({"origin", "fits", "tiff", "jpeg", "png", "bmp"}));
        EXPECT_EQ(c->currentText(), "origin");
        EXPECT_FALSE(c->isEditable());
    }
    // The single item is the line that opens a dialog. The text must still be empty, or that line
    // would stand in the entry like a path.
    for (TPathCombo* c : {w.cmbPConfig, w.cmbPLctask, w.cmbPSeriesRaw, w.cmbPSeriesRes, w.cmbRSeriesRes}) {
        EXPECT_EQ(c->currentText(), "");
        EXPECT_EQ(c->count(), 1);
    }
    EXPECT_EQ(w.cmbPConfig->itemText(0), "select files...");
    EXPECT_EQ(w.cmbPSeriesRaw->itemText(0), "select directory...");
    // Labels of required entries say so.
    int required = 0;
    // The search goes through all pages, not just the visible one. Comparing the two conditions
    // for equality catches a star without the hint as well as a hint without the star.
    for (QLabel* label : w.nbParams->findChildren<QLabel*>()) {
        const bool star = label->text().endsWith('*');
        EXPECT_EQ(label->toolTip() == "required parameter", star) << label->text().toStdString();
        required += star;
    }
    // Seven agrees with the entries that the window checks refuse when empty: three for process,
    // three for receive and one for info.
    EXPECT_EQ(required, 7);
}

// Process is checked from the beginning, so the test leaves it first and comes back to it last;
// otherwise its page would prove nothing about switching.
TEST(WindowForm, ModesShowTheirPages) {
    FoxWindow f;
    f.w->rbInfo->setChecked(true);
    EXPECT_EQ(f.w->nbParams->currentWidget(), f.w->pageInfo);
    f.w->rbReceive->setChecked(true);
    EXPECT_EQ(f.w->nbParams->currentWidget(), f.w->pageReceive);
    f.w->rbProcess->setChecked(true);
    EXPECT_EQ(f.w->nbParams->currentWidget(), f.w->pageProcess);
}

TEST(WindowForm, TheProfileFillsTheFormAndTakesItBackAtClose) {
    FoxWindow f(false);
    // The profile holds the password in its enciphered form, so the test must encipher it with the
    // key the program uses for the form to show the clear text.
    f.folder.WriteProfile("<root><address>guest.example.org</address><authuser>u@example.org</authuser><authpass>" +
                          EncryptString(foxtest::kKey, "hidden pw") + "</authpass></root>");
    f.Show();
    EXPECT_EQ(f.w->lbAddress->text(), "guest.example.org");
    EXPECT_EQ(f.w->edEmail->text(), "u@example.org");
    EXPECT_EQ(f.w->edPassword->text(), "hidden pw");
    EXPECT_EQ(f.w->edPassword->echoMode(), QLineEdit::Password);

    f.w->lbAddress->setText("other.example.org");
    f.w->edEmail->setText("v@example.org");
    f.w->edPassword->setText("new pw");
    // Closing is what writes the three entries back, so the file is read only after it.
    EXPECT_TRUE(f.w->close());
    const std::string stored = ReadAll(f.folder.Profile());
    EXPECT_EQ(stored.find("new pw"), std::string::npos);
    // A separate profile object reads the file again, which shows that the values reached the disk
    // and that the password can be deciphered.
    TProfile profile(f.folder.Dir());
    EXPECT_EQ(profile.GetAddress(), "other.example.org");
    EXPECT_EQ(profile.GetAuthUser(), "v@example.org");
    EXPECT_EQ(profile.GetAuthPass(), "new pw");

    // Shown once more, the form must come up with the new values and not with those of the first
    // profile.
    f.Show();
    EXPECT_EQ(f.w->lbAddress->text(), "other.example.org");
    EXPECT_EQ(f.w->edPassword->text(), "new pw");
}

// Storing replaces the text of nodes that exist and adds none. A profile without user and password
// nodes therefore keeps typed credentials out of the file, while the form still accepts them.
TEST(WindowForm, AProfileWithOnlyTheAddressKeepsTheRestUnstored) {
    FoxWindow f(false);
    f.folder.WriteProfile("<root><address>h.example.org</address></root>");
    f.Show();
    EXPECT_EQ(f.w->edEmail->text(), "");
    EXPECT_EQ(f.w->edPassword->text(), "");
    f.w->edEmail->setText("typed@example.org");
    f.w->edPassword->setText("typed pw");
    f.w->close();
    const std::string stored = ReadAll(f.folder.Profile());
    EXPECT_NE(stored.find("h.example.org"), std::string::npos);
    EXPECT_EQ(stored.find("typed"), std::string::npos);
}

TEST(WindowForm, TheUpdaterStartsOnceWhenShown) {
    FoxWindow f(false);
    f.folder.PlaceUpdater();
    const std::string log = f.folder.File("updater-args.txt");
    f.Show();
    // The newline is the last byte of an entry, so waiting for it avoids comparing a half-written
    // log.
    ASSERT_TRUE(foxtest::WaitFor([&] { return !ReadAll(log).empty() && ReadAll(log).back() == '\n'; }, 20000));
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end: 18 characters, the zero byte and the newline make 20.
    EXPECT_EQ(ReadAll(log), std::string("update-application\0\n", 20));
    // Shown again: no second start.
    f.w->hide();
    f.w->show();
    // A second start would need a moment to reach the log, so the test waits before concluding
    // that there was none.
    QTest::qWait(500);
    EXPECT_EQ(ReadAll(log), std::string("update-application\0\n", 20));
}

// Without PlaceUpdater there is nothing to start; the window must come up with no dialog and stay
// idle.
TEST(WindowForm, AMissingUpdaterIsNoError) {
    FoxWindow f(false);
    f.Show();
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(f.Idle());
}

// The cases build on each other: the cancelled one must still show the address set by the one
// before it. Blanks around an address are trimmed, and a text of blanks alone trims to nothing and
// becomes localhost.
TEST(WindowForm, TheAddressBoxTurnsBlanksIntoLocalhost) {
    FoxWindow f;
    struct Case {
        const char* name;
        const char* typed;  // nullptr: cancelled
        const char* shown;
    };
    const Case cases[] = {
        {"an address", "  guest.example.org:9000 \t", "guest.example.org:9000"},
        {"cancelled", nullptr, "guest.example.org:9000"},
        {"blanks", "   ", "localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied out while the box is open and compared after the double click, when the box may
        // no longer exist.
        QString title, prompt, value;
        foxtest::OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            prompt = box->labelText();
            value = box->textValue();
            if (c.typed) {
                box->setTextValue(c.typed);
                box->accept();
            } else {
                box->reject();
            }
        });
        // The box must offer the address now shown, which differs from case to case, so it is
        // noted before the double click.
        const QString before = f.w->lbAddress->text();
        QTest::mouseDClick(f.w->lbAddress, Qt::LeftButton);
        EXPECT_EQ(title, f.w->windowTitle());
        EXPECT_EQ(prompt.toStdString(), "enter orvex service address, by default: localhost");
        EXPECT_EQ(value, before);
        EXPECT_EQ(f.w->lbAddress->text().toStdString(), c.shown);
    }
}

TEST(WindowForm, PasswordCharactersShowOnlyWhenAsked) {
    FoxWindow f;
    QLineEdit* pw = f.w->edPassword;
    pw->clear();
    f.w->activateWindow();
    // Focus changes reach the entries only in an active window, and the echo mode depends on them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.w.get(), 10000));
    pw->setFocus();
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    // Leaving the field empty switches to normal echo, so that the placeholder can be read. With
    // text in it, the same step below must keep the characters hidden.
    f.w->edEmail->setFocus();
    EXPECT_EQ(pw->echoMode(), QLineEdit::Normal) << "left empty: the hint shows";
    pw->setFocus();
    QTest::keyClicks(pw, "abc");
    f.w->edEmail->setFocus();
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    // Press and release are sent separately, because the characters may show only while the button
    // is held down.
    QTest::mousePress(f.w->btnPasswordShow, Qt::LeftButton);
    EXPECT_EQ(pw->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(f.w->btnPasswordShow, Qt::LeftButton);
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
}

// The items in list order, including the closing line that opens a dialog, so that a comparison
// also covers order and count.
QStringList Items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

TEST(WindowForm, DropDownsListTheProgramFolderFiles) {
    FoxWindow f;
    namespace fs = std::filesystem;
    fs::create_directories(f.folder.dir.path() / "orvex/conf");
    fs::create_directories(f.folder.dir.path() / "lctasks");
    // Two matching files show the order of the list. The hidden file and the .txt file written
    // below must not appear in it.
    const std::string a = f.folder.File("orvex/conf/a.conf"), b = f.folder.File("orvex/conf/b.conf");
    const std::string t = f.folder.File("lctasks/t.xml");
    for (const std::string& p : {a, b, t, f.folder.File("lctasks/.gitkeep"), f.folder.File("orvex/conf/x.txt")})
        orvextest::WriteAll(p, "x");
    // Opening the drop-down is what reads the folder again. It is closed at once, as only the
    // refreshed list matters.
    f.w->cmbPConfig->showPopup();
    f.w->cmbPConfig->hidePopup();
    EXPECT_EQ(Items(f.w->cmbPConfig), QStringList({QString::fromStdString(a), QString::fromStdString(b), "select files..."}));
    f.w->cmbPLctask->showPopup();
    f.w->cmbPLctask->hidePopup();
    EXPECT_EQ(Items(f.w->cmbPLctask), QStringList({QString::fromStdString(t), "select files..."}));
    // A file that went away leaves the list at the next drop-down; the typed text stays.
    fs::remove(a);
    // Rebuilding the items could overwrite the edit text, so it is set to something that is in
    // neither list.
    f.w->cmbPConfig->setEditText("typed");
    f.w->cmbPConfig->showPopup();
    f.w->cmbPConfig->hidePopup();
    EXPECT_EQ(Items(f.w->cmbPConfig), QStringList({QString::fromStdString(b), "select files..."}));
    EXPECT_EQ(f.w->cmbPConfig->currentText(), "typed");
}

// Choosing the last item opens a file or folder dialog. A chosen path becomes the first item and
// the current one, with the dialog line still at the end; a cancelled dialog leaves the entry
// empty with nothing selected.
TEST(WindowForm, TheLastItemOpensTheDialogs) {
    FoxWindow f;
    const std::string conf = f.folder.File("my.conf"), raw = f.folder.File("raw");
    struct Case {
        const char* name;
        TPathCombo* combo;
        std::string chosen;  // empty: cancelled
        const char* title;
    };
    const Case cases[] = {
        {"file chosen", f.w->cmbPConfig, conf, "select file"},
        {"folder chosen", f.w->cmbPSeriesRaw, raw, "select directory"},
        {"folder chosen for receive", f.w->cmbRSeriesRes, raw, "select directory"},
        {"file dialog cancelled", f.w->cmbPLctask, "", "select file"},
        {"folder dialog cancelled", f.w->cmbPSeriesRes, "", "select directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known text beforehand, so that the empty entry after a cancelled dialog is a real
        // change.
        c.combo->setEditText("before");
        QString title;
        foxtest::OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            if (c.chosen.empty()) {
                dialog->reject();
            } else {
                // Typed into the dialog's name field, as a user would.
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromStdString(c.chosen));
                // QFileDialog declares accept() protected, while it is public in QDialog. The call
                // is virtual, so the file dialog's own version runs and checks the name.
                static_cast<QDialog*>(dialog)->accept();
                if (dialog->isVisible()) dialog->reject();  // refused: end the test, not hang
            }
        });
        const int last = c.combo->count() - 1;
        c.combo->setCurrentIndex(last);
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test sends
        // it itself. The index is set first, as it would be after a click.
        emit c.combo->activated(last);
        EXPECT_EQ(title.toStdString(), c.title);
        if (c.chosen.empty()) {
            EXPECT_EQ(c.combo->currentText(), "");
            EXPECT_EQ(c.combo->currentIndex(), -1);
        } else {
            EXPECT_EQ(c.combo->itemText(0).toStdString(), c.chosen);
            EXPECT_EQ(c.combo->currentIndex(), 0);
            EXPECT_EQ(c.combo->currentText().toStdString(), c.chosen);
            EXPECT_EQ(c.combo->itemText(c.combo->count() - 1).endsWith("..."), true);
        }
    }
}

// Password and email share the panel's width, less the logo and 100 pixels, at 40 and 60 percent
// up to a limit. With 480 left they get 192 and 288; with 1000 left the limits apply and they get
// 200 and 450.
TEST(WindowForm, CredentialWidthsFollowTheWindow) {
    FoxWindow f;
    for (int width : {600, 700, 1400}) {
        SCOPED_TRACE(width);
        f.w->resize(width, 520);
        // The resize reaches the panel through events, so these must run before widths are read.
        QTest::qWait(50);
        QApplication::processEvents();
        const int w = f.w->panCredentials->width() - f.w->imgLogo->width() - 100;
        EXPECT_EQ(f.w->edPassword->width(), std::min(static_cast<int>(std::nearbyint(0.4 * w)), 200));
        EXPECT_EQ(f.w->edEmail->width(), std::min(static_cast<int>(std::nearbyint(0.6 * w)), 450));
    }
}

// The left edge comes from the widest label of all pages, not of the page shown, so the entries do
// not jump when the mode changes.
TEST(WindowForm, EntriesOfAllPagesStartAtOneLeft) {
    FoxWindow f;
    std::vector<int> lefts;
    for (QRadioButton* rb : {f.w->rbProcess, f.w->rbReceive, f.w->rbInfo}) {
        rb->setChecked(true);
        QApplication::processEvents();
        QWidget* page = f.w->nbParams->currentWidget();
        int widestLabel = 0;
        for (QLabel* label : f.w->nbParams->findChildren<QLabel*>())
            widestLabel = std::max(widestLabel, label->sizeHint().width());
        for (QWidget* entry : page->findChildren<QWidget*>()) {
            if (!qobject_cast<QComboBox*>(entry) && !qobject_cast<QLineEdit*>(entry)) continue;
            // An editable combo box contains a line edit whose x counts from the combo, not from
            // the page, so just the page's direct children are compared.
            if (entry->parentWidget() != page) continue;
            EXPECT_EQ(entry->x(), widestLabel + 24) << entry->objectName().toStdString();
        }
    }
    // The mode group is as wide as the control group, and wide enough for its buttons.
    EXPECT_EQ(f.w->gboxMode->width(), f.w->gboxControl->width());
    EXPECT_GE(f.w->gboxMode->width(), f.w->rbReceive->sizeHint().width() + 16);
}

}  // namespace
