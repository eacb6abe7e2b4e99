// The main window offscreen: its start, sign-in against the local stand-in of the
// processing service, the connection status, the credentials stored at the end, the
// updater, the dashboard buttons and the project tabs.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabBar>
#include <QMouseEvent>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>

#include "../support/FakeService.h"
#include "../support/ProgramFolder.h"
#include "GuiTest.h"
#include "projectmanager/service/uWulService.h"
#include "udmMain.h"
#include "ufmMain.h"
#include "ufmProject.h"

namespace fs = std::filesystem;
using guitest::Spin;
using wul::TfmMain;

namespace {

const std::string kEmail = "observer@example.org";
const std::string kPassword = "S3cret-Passw0rd!";
// Serves both as the title of the main window and as the caption the message boxes are compared
// with.
const QString kCaption = "Orvex Project Manager";

// GoogleTest builds a new fixture for each test, so the program folder, the collected dialogs and
// the window start afresh. The window itself is not made with the fixture but by the first
// Window() call, which leaves a test room to lay out files or stored credentials that the window
// finds at its start.
class MainWindow : public ::testing::Test {
protected:

    // Creates the window on the first call and returns the same one afterwards, so whatever the
    // start should find must be in place before that call. The window is made the active one
    // because hasFocus() on an edit is true only inside an active window.
    TfmMain& Window() {
        if (!window) {
            window = std::make_unique<TfmMain>();
            window->show();
            QApplication::setActiveWindow(window.get());
        }
        return *window;
    }

    // setText() raises textChanged but not textEdited, which Qt keeps for real keystrokes. The
    // reactions tested through this helper, the echo mode and the hiding of the failure message,
    // therefore have to work for text set by code as well.
    void Type(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); }

    // Fills the three edits, presses "Sign in" and waits until the sign-in has ended.
    void SignIn(const std::string& address, const std::string& email, const std::string& password) {
        // Fetching the window here lets a test call SignIn() as its first step, as the wrong
        // password test does.
        TfmMain& w = Window();
        Type(w.edtServerAddress, address);
        Type(w.edtUserEmail, email);
        Type(w.edtUserPassword, password);
        w.sbtnSignin->click();
        // A fatal failure here leaves just this helper, not the test that called it. The test goes
        // on, so its own checks of SignedIn or of the message still have to hold by themselves.
        ASSERT_TRUE(Spin([&] { return !w.Busy(); }));
    }

    // Returns the log's messages without the prefix that ends in "]: ". A line such as "[x]: text"
    // gives "text", and a line without that mark is kept whole. Text after the last line break is
    // dropped: "a\nb" gives just "a". The tests read the log after the window is gone and
    // Uninstall() has run.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::string text = orvextest::ReadAll(folder.LogFile());
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            // The first "]: " ends the prefix, so the same three characters later in a message
            // stay part of it. The 3 added below is the length of the mark.
            size_t at = line.find("]: ");
            lines.push_back(at == std::string::npos ? line : line.substr(at + 3));
        }
        return lines;
    }

    // Sets up one account. A test that also needs a fault passes the account again in its own
    // scenario, next to the fault.
    void Account(pmtest::FakeService& fake) {
        fake.SetScenario({{"accounts", {{{"email", kEmail}, {"password", kPassword}, {"id", 17}}}}});
    }

    // Members are built in this order and destroyed in reverse. The application must exist before
    // anything that uses Qt widgets or timers, and the window, declared last, goes before the data
    // module, the dialogs and the folder it may still use. Keep this order when adding members.
    QApplication& app = guitest::App();
    pmtest::ProgramFolder folder;
    guitest::Dialogs dialogs;
    wul::TdmMain dataModule;
    guitest::ModalWatchdog watchdog;
    std::unique_ptr<TfmMain> window;
};

TEST_F(MainWindow, StartsSignedOutWithTheVersionAndTheStoredCredentials) {
    // Saved before the first Window() call, because the window fills its three edits from the
    // stored credentials when it starts.
    wul::TWulServiceCredentials stored{"service.example:8443", kEmail, kPassword};
    stored.Save();
    TfmMain& w = Window();
    EXPECT_EQ(w.windowTitle(), kCaption);
    EXPECT_EQ(w.size(), QSize(700, 500));
    EXPECT_EQ(w.minimumSize(), QSize(600, 480));
    EXPECT_EQ(w.lblVersionInfo->text(),
              "Orvex\nVersion: 4.3.1.5\nRelease date: 3 February 2025\n \nOrvex Project Manager\nVersion: 1.1.0.2\n"
              " \nCopyright (C) 2025 Orvex developers\nOrvex developers");
    EXPECT_EQ(w.sbarInfo->PanelText(0), "credentials");
    EXPECT_EQ(w.sbarInfo->PanelText(1), "connection status");
    // The page control is there from the start with one page, the Dashboard at index 0, but stays
    // disabled until a sign-in succeeds. Project tabs follow from index 1.
    EXPECT_FALSE(w.pageControl->isEnabled());
    EXPECT_EQ(w.pageControl->count(), 1);
    EXPECT_EQ(w.pageControl->tabText(0), "Dashboard");
    EXPECT_TRUE(w.panCredentials->isVisible());
    EXPECT_FALSE(w.lblCredentials->isVisible());
    EXPECT_FALSE(w.imgAbout->isVisible());
    EXPECT_TRUE(w.imgAboutGray->isVisible());
    EXPECT_FALSE(w.sbtnMyProjects->isEnabled());
    EXPECT_FALSE(w.sbtnTrackProject->isEnabled());
    EXPECT_EQ(w.edtServerAddress->text().toStdString(), "service.example:8443");
    EXPECT_EQ(w.edtUserEmail->text().toStdString(), kEmail);
    EXPECT_EQ(w.edtUserPassword->text().toStdString(), kPassword);
    EXPECT_EQ(w.edtUserPassword->echoMode(), QLineEdit::Password);
    for (QLineEdit* edit : {w.edtServerAddress, w.edtUserEmail, w.edtUserPassword})
        EXPECT_FALSE(edit->placeholderText().isEmpty());
    // The panel floats over the top centre.
    EXPECT_EQ(w.panCredentials->y(), 32);
    // The one pixel of tolerance covers halves lost in integer division. A panel 301 wide in a
    // window of 700 would stand at x = 199, which puts its middle at 199 + 150 = 349 against 350.
    EXPECT_NEAR(w.panCredentials->x() + w.panCredentials->width() / 2, w.width() / 2, 1);
}

// The echo mode depends on two things, the box and whether there is any text. The last step
// empties the edit with the box unticked, so the change to clear text can come from the empty edit
// alone.
TEST_F(MainWindow, PasswordShowsInClearWhenAskedOrEmpty) {
    TfmMain& w = Window();
    Type(w.edtUserPassword, "pw");
    EXPECT_EQ(w.edtUserPassword->echoMode(), QLineEdit::Password);
    w.chbShowPassword->setChecked(true);
    EXPECT_EQ(w.edtUserPassword->echoMode(), QLineEdit::Normal);
    w.chbShowPassword->setChecked(false);
    EXPECT_EQ(w.edtUserPassword->echoMode(), QLineEdit::Password);
    Type(w.edtUserPassword, "");
    EXPECT_EQ(w.edtUserPassword->echoMode(), QLineEdit::Normal);
}

TEST_F(MainWindow, AnEmptyFieldStopsTheSignInAndGetsTheFocus) {
    pmtest::FakeService fake;
    Account(fake);
    TfmMain& w = Window();
    // The hint is the field name that appears in the message. The edit is a pointer to a member,
    // applied to the window later as w.*c.edit, so one loop can check a different field for each
    // case.
    struct Case {
        std::string address, email, password, hint;
        QLineEdit* TfmMain::*edit;
    };
    // Each case leaves one field blank and fills the other two with valid values, so the message
    // can name no other field. The email of three spaces shows that blanks count as empty.
    const std::vector<Case> cases = {
        {"", kEmail, kPassword, "Server Address", &TfmMain::edtServerAddress},
        {fake.Address(), "", kPassword, "User Email", &TfmMain::edtUserEmail},
        {fake.Address(), "   ", kPassword, "User Email", &TfmMain::edtUserEmail},
        {fake.Address(), kEmail, "", "User Password", &TfmMain::edtUserPassword},
    };
    // Where each field is before any failure shows.
    const auto places = [&w] {
        // The positions are taken relative to the window, not to the parent widget. A shift of the
        // whole panel would show up as well as a shift of one field inside it.
        std::vector<QRect> at;
        for (QWidget* field : std::initializer_list<QWidget*>{w.edtServerAddress, w.edtUserEmail, w.edtUserPassword,
                                                              w.chbShowPassword, w.sbtnSignin})
            at.emplace_back(field->mapTo(&w, QPoint(0, 0)), field->size());
        return at;
    };
    // Has to be measured before the loop, since the first failed attempt already brings up the
    // message.
    const std::vector<QRect> before = places();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        // Takes the focus away from the edits. Two cases in a row expect it on the user email, and
        // without this step the second would pass on the focus left by the first.
        w.setFocus();
        SignIn(c.address, c.email, c.password);
        EXPECT_TRUE(w.lblCredentials->isVisible());
        // The message does not push the fields away from where the user aims.
        EXPECT_EQ(places(), before);
        // The label's rectangle is turned into the panel's coordinates, because a child that
        // sticks out of its parent is clipped. The height check after it compares with what the
        // wrapped text needs at this width, so no line of the message is cut off.
        const QRect message(w.lblCredentials->mapTo(w.panCredentials, QPoint(0, 0)), w.lblCredentials->size());
        EXPECT_TRUE(w.panCredentials->rect().contains(message));
        EXPECT_GE(w.lblCredentials->height(), w.lblCredentials->heightForWidth(w.lblCredentials->width()));
        EXPECT_EQ(w.lblCredentials->text().toStdString(), "Sign in failed! " + c.hint + " is not specified");
        EXPECT_TRUE((w.*c.edit)->hasFocus());
        EXPECT_TRUE(w.panCredentials->isEnabled());
        EXPECT_FALSE(w.SignedIn);
        // Typing hides the message again.
        Type(w.edtServerAddress, "x");
        // The message goes away on a change in the server address even when it was about another
        // field. The next case fills the three edits again, so the "x" does no harm.
        EXPECT_FALSE(w.lblCredentials->isVisible());
    }
    // The empty fields are found before anything is sent: four attempts have left no request at
    // the service.
    EXPECT_TRUE(fake.Records().empty());
}

TEST_F(MainWindow, AWrongPasswordIsReported) {
    pmtest::FakeService fake;
    Account(fake);
    SignIn(fake.Address(), kEmail, "not the password");
    TfmMain& w = Window();
    EXPECT_EQ(w.lblCredentials->text().toStdString(), "Sign in failed! Invalid password");
    EXPECT_TRUE(w.lblCredentials->isVisible());
    EXPECT_TRUE(w.panCredentials->isVisible());
    EXPECT_FALSE(w.pageControl->isEnabled());
    // A failed sign-in leaves no connection status object behind.
    EXPECT_EQ(wul::ConnectionStatus(), nullptr);
    // Override cursors form a stack in Qt, and each one set must be restored. A null here means
    // the failure path has restored the cursor too, not just the successful one.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindow, SignInShowsTheDashboardAndTheConnectionStatusAndStoresTheCredentials) {
    auto fake = std::make_unique<pmtest::FakeService>();
    Account(*fake);
    const std::string address = fake->Address();
    // The blanks around the address and before the email have to be trimmed. The status bar and
    // the stored profiles are compared with the plain values further down.
    SignIn("  " + address + " ", " " + kEmail, kPassword);
    TfmMain& w = Window();
    ASSERT_TRUE(w.SignedIn) << w.lblCredentials->text().toStdString();
    EXPECT_FALSE(w.panCredentials->isVisible());
    EXPECT_TRUE(w.pageControl->isEnabled());
    EXPECT_TRUE(w.imgAbout->isVisible());
    EXPECT_FALSE(w.imgAboutGray->isVisible());
    EXPECT_EQ(w.sbarInfo->PanelText(0).toStdString(), address + ", " + kEmail);
    EXPECT_TRUE(Spin([&] { return w.sbarInfo->PanelText(1) == "connection success"; }));
    // The monitor checks every 20 seconds while connected.
    fake->Stop();
    // With a check every 20 seconds, the stopped service should be noticed at the next one. A
    // limit of 60 seconds leaves room for a slow machine.
    EXPECT_TRUE(Spin([&] { return w.sbarInfo->PanelText(1) == "connection failure"; }, std::chrono::seconds(60)));

    // The answer is set before close(), because the question is asked and answered inside that
    // call.
    dialogs.Answer("Yes");
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(wul::ConnectionStatus(), nullptr);
    // The window is destroyed first and the folder uninstalled after it. The profiles are read
    // only then, as they are not written before that point.
    window.reset();
    folder.Uninstall();  // the end of the program: the profiles are written

    // The credentials are split over two profiles: the address goes to orvex.xml, the email and
    // password to the program's own file.
    EXPECT_EQ(pmtest::XmlLintString(folder.Product() + "orvex.xml", "/root/ServerAddress"), address);
    const std::string own = folder.Product() + "orvexprojectmanager.xml";
    EXPECT_EQ(pmtest::XmlLintString(own, "/root/credentials/authuser"), kEmail);
    const std::string stored = pmtest::XmlLintString(own, "/root/credentials/authpass");
    // The cipher key is kept apart from the profile, in an ini file. The stored password is
    // checked by decrypting it with this key, so the test also fails when profile and key do not
    // belong together.
    const std::string key =
        QSettings(QString::fromStdString(folder.KeySettings()), QSettings::IniFormat).value("Credentials/CipherKey").toString().toStdString();
    // A missing setting reads as an empty text, so an absent key ends the test here instead of
    // failing later as a wrong password.
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(wul::DecryptText(stored, key), kPassword);
    // The password is in no file in clear: profiles, key settings, log.
    for (const auto& entry : fs::recursive_directory_iterator(folder.Temp().path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(orvextest::ReadAll(entry.path().string()).find(kPassword), std::string::npos) << entry.path();
    }
}

TEST_F(MainWindow, TheWindowDoesNotCloseWhileSigningIn) {
    pmtest::FakeService fake;
    Account(fake);
    // The token request is delayed so that the sign-in is still running when close() is called.
    // Without the delay the reply could come first, and the test would close an idle window.
    fake.SetScenario({{"accounts", {{{"email", kEmail}, {"password", kPassword}, {"id", 17}}}},
                      {"faults", {{"GET /auth/token", {{"delay", 2}}}}}});
    TfmMain& w = Window();
    Type(w.edtServerAddress, fake.Address());
    Type(w.edtUserEmail, kEmail);
    Type(w.edtUserPassword, kPassword);
    // The button is clicked directly, because SignIn() would wait until the sign-in has ended. The
    // click returns while the work goes on, so Busy() is already true on the next line.
    w.sbtnSignin->click();
    ASSERT_TRUE(w.Busy());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(dialogs.Seen().empty());  // refused without a question
    ASSERT_TRUE(Spin([&] { return !w.Busy(); }));
    // The refused close has not disturbed the running sign-in, which ends as a normal success.
    EXPECT_TRUE(w.SignedIn);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindow, TheUpdaterStartsSilentlyInTheProgramFolder) {
    const std::string updater = folder.Dir() + "orvexupdater";
    // The stub must be in the folder before Window() is called, since the window looks for the
    // updater when it starts.
    pmtest::WriteStub(updater);
    Window();
    // The updater is a separate process, so its run is recorded some time after the window is up
    // and has to be waited for.
    ASSERT_TRUE(pmtest::WaitUntil([&] { return pmtest::StubRuns(updater).size() == 1; }));
    const pmtest::StubRun run = pmtest::StubRuns(updater).at(0);
    EXPECT_EQ(run.WorkingFolder, folder.DirNoSlash());
    // The value after --verbosewindow is what tells the two ways of starting apart: false at the
    // program's start, true when the user presses the update button.
    EXPECT_EQ(run.Arguments, (std::vector<std::string>{"--verbosewindow", "false", "update-application"}));
    window.reset();
    folder.Uninstall();
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(MainWindow, AMissingUpdaterAtStartIsOnlyLogged) {
    Window();
    window.reset();
    folder.Uninstall();
    EXPECT_TRUE(dialogs.Seen().empty());
    // The whole list is compared, so a second line in the log would fail the test too. The text
    // holds the method, the class of the error and its message; LogLines() has removed what stood
    // before them.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"TfmMain.TryUpdateProduct(), EfmMain, Update executable \"" +
                                                   folder.Dir() + "orvexupdater\" not found"});
}

TEST_F(MainWindow, CheckForUpdatesStartsTheUpdaterWithItsWindowsAndShowsErrors) {
    TfmMain& w = Window();
    // Enabling the page control by hand saves a sign-in. It also matters for what follows: the
    // check disables it while it is busy and has to enable it again at the end.
    w.pageControl->setEnabled(true);  // as after a sign-in
    const auto start = std::chrono::steady_clock::now();
    w.sbtnCheckUpdate->click();
    EXPECT_TRUE(w.Busy());
    EXPECT_FALSE(w.pageControl->isEnabled());
    EXPECT_TRUE(w.imgAboutGray->isVisible());
    ASSERT_TRUE(Spin([&] { return !w.Busy(); }));
    // One message and not two: the start of the window has looked for the missing updater as well,
    // but that attempt is only logged.
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const guitest::Message m = dialogs.Seen().at(0);
    EXPECT_EQ(m.Kind, wul::TWulDialogKind::Error);
    EXPECT_EQ(m.Caption, kCaption.toStdString());
    EXPECT_EQ(m.Text, "Update executable \"" + folder.Dir() + "orvexupdater\" not found");
    EXPECT_EQ(m.Buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(w.pageControl->isEnabled());
    EXPECT_TRUE(w.imgAbout->isVisible());
    EXPECT_FALSE(w.imgAboutGray->isVisible());

    const std::string updater = folder.Dir() + "orvexupdater";
    pmtest::WriteStub(updater);
    // Drops the first error, so the empty list expected after the second click speaks for that
    // click alone.
    dialogs.Clear();
    w.sbtnCheckUpdate->click();
    ASSERT_TRUE(Spin([&] { return !w.Busy(); }));
    // The check waits five seconds for the updater's own windows.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_TRUE(dialogs.Seen().empty());
    ASSERT_EQ(pmtest::StubRuns(updater).size(), 1u);
    EXPECT_EQ(pmtest::StubRuns(updater).at(0).Arguments,
              (std::vector<std::string>{"--verbosewindow", "true", "update-application"}));
    EXPECT_EQ(pmtest::StubRuns(updater).at(0).WorkingFolder, folder.DirNoSlash());
}

TEST_F(MainWindow, ToolButtonsStartTheViewerAndTheEditor) {
    TfmMain& w = Window();
    // A disabled parent disables its children, and click() does nothing on a disabled button. The
    // page control starts disabled, so without this line no click would have an effect.
    w.pageControl->setEnabled(true);
    w.sbtnPeerLux->click();
    w.sbtnOrvexConfigManager->click();
    // No waiting is needed, unlike for the update check: both errors have been shown by the time
    // the clicks return. This is a copy, so it survives the Clear() below.
    auto seen = dialogs.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Text, "PeerLux (Fits File Manager) \"" + folder.Dir() + "peerlux\" not found");
    EXPECT_EQ(seen[1].Text, "Configuration File Manager \"" + folder.Dir() + "orvexconfigmanager\" not found");
    for (const auto& m : seen) {
        EXPECT_EQ(m.Kind, wul::TWulDialogKind::Error);
        EXPECT_EQ(m.Caption, kCaption.toStdString());
    }
    pmtest::WriteStub(folder.Dir() + "peerlux");
    pmtest::WriteStub(folder.Dir() + "orvexconfigmanager");
    dialogs.Clear();
    w.sbtnPeerLux->click();
    w.sbtnOrvexConfigManager->click();
    EXPECT_TRUE(dialogs.Seen().empty());
    for (const char* program : {"peerlux", "orvexconfigmanager"}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(pmtest::WaitUntil([&] { return pmtest::StubRuns(folder.Dir() + program).size() == 1; }));
        EXPECT_TRUE(pmtest::StubRuns(folder.Dir() + program).at(0).Arguments.empty());
    }
}

// ---- Project tabs ----

class ProjectTabs : public MainWindow {
protected:
    // Moves the mouse over the middle of a tab.
    void Hover(int index) {
        // There is no real mouse offscreen, so the event is sent straight to the tab bar, with the
        // position in the bar's own coordinates. sendEvent() returns after the event has been
        // handled, and the result can be checked at once.
        QTabBar* bar = Window().pageControl->tabBar();
        QMouseEvent move(QEvent::MouseMove, bar->tabRect(index).center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    void Leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(Window().pageControl->tabBar(), &leave);
    }
    // Gives one entry for each tab, from left to right. A tab without a close button counts as not
    // shown, the same as one whose button is hidden.
    std::vector<bool> ButtonsShown() {
        std::vector<bool> shown;
        for (int i = 0; i < Window().pageControl->count(); ++i) {
            wul::TTabCloseButton* b = Window().pageControl->CloseButton(i);
            shown.push_back(b != nullptr && b->isVisible());
        }
        return shown;
    }
};

TEST_F(ProjectTabs, OnlyAnEnabledProjectTabUnderTheMouseShowsItsCloseButton) {
    TfmMain& w = Window();
    w.pageControl->setEnabled(true);
    w.OpenProjectPage(12, wul::lpsOpen);
    w.OpenProjectPage(15, wul::lpsClose);
    ASSERT_EQ(w.pageControl->count(), 3);
    // Each new page becomes the current one, so after two of them the last tab, index 2, is
    // selected. The hover over tab 1 below then shows that the button follows the mouse and not
    // the selection.
    EXPECT_EQ(w.pageControl->currentIndex(), 2);
    EXPECT_EQ(w.pageControl->tabText(1), "Project 12");

    Hover(0);
    EXPECT_EQ(w.pageControl->HotSheet(), nullptr);
    EXPECT_EQ(ButtonsShown(), (std::vector<bool>{false, false, false}));
    Hover(1);
    EXPECT_EQ(w.pageControl->HotSheet(), w.pageControl->Sheet(1));
    EXPECT_EQ(ButtonsShown(), (std::vector<bool>{false, true, false}));
    Hover(2);
    EXPECT_EQ(ButtonsShown(), (std::vector<bool>{false, false, true}));
    Leave();
    EXPECT_EQ(w.pageControl->HotSheet(), nullptr);
    EXPECT_EQ(ButtonsShown(), (std::vector<bool>{false, false, false}));
    // The button depends on the sheet being enabled as well. The mouse has left the bar before, so
    // the next Hover() is a fresh entry into tab 1.
    w.pageControl->Sheet(1)->setEnabled(false);
    Hover(1);
    EXPECT_EQ(ButtonsShown(), (std::vector<bool>{false, false, false}));
}

TEST_F(ProjectTabs, TheCloseButtonIsPaintedOrangeRedWhenHotWithAWhiteCross) {
    TfmMain& w = Window();
    w.pageControl->setEnabled(true);
    w.OpenProjectPage(12, wul::lpsOpen);
    Hover(1);
    wul::TTabCloseButton* button = w.pageControl->CloseButton(1);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    const QSize size = button->size();
    EXPECT_EQ(size.width(), size.height());
    EXPECT_GE(size.height(), 12);
    // Paints the button into an image and picks four pixels. In an image 17 wide, s is 16, which
    // gives the points (1, 8), (8, 8), (5, 5) and (11, 5). The mask removes the alpha byte, so
    // 0xFFE78A61 compares as 0xE78A61.
    auto colours = [&] {
        QImage image = button->grab().toImage();
        const int s = image.width() - 1;
        return std::vector<QRgb>{image.pixel(1, s / 2) & 0xFFFFFF, image.pixel(s / 2, s / 2) & 0xFFFFFF,
                                 image.pixel(5, 5) & 0xFFFFFF, image.pixel(s - 5, 5) & 0xFFFFFF};
    };
    // Edge, centre of the cross, its two upper ends.
    EXPECT_EQ(colours(), (std::vector<QRgb>{0xE78A61, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    // Hovering over the tab makes the button visible but not hot; that takes the mouse entering
    // the button itself. The fill changes and the cross stays white.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->Hot());
    EXPECT_EQ(colours(), (std::vector<QRgb>{0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
}

TEST_F(ProjectTabs, ClosingATabAsksAsItsProjectsStatusSays) {
    TfmMain& w = Window();
    w.pageControl->setEnabled(true);
    wul::TfmProject* open = w.OpenProjectPage(12, wul::lpsOpen);
    wul::TfmProject* closed = w.OpenProjectPage(15, wul::lpsClose);

    dialogs.Answer("Cancel");
    w.pageControl->CloseButton(1)->click();
    dialogs.Answer("No");
    w.pageControl->CloseButton(2)->click();
    auto seen = dialogs.Seen();
    ASSERT_EQ(seen.size(), 2u);
    // An open project gets a warning that it will be stopped and a choice to stop it or just close
    // its tab. A project that is already closed has nothing to stop and gets a plain yes or no.
    EXPECT_EQ(seen[0].Text, "Do you really want to close the \"Project 12\" thread?\n\nProject 12 will be stopped");
    EXPECT_EQ(seen[0].Buttons, (std::vector<std::string>{"Close and Stop", "Just Close", "Cancel"}));
    EXPECT_EQ(seen[1].Text, "Do you really want to close the \"Project 15\" thread?");
    EXPECT_EQ(seen[1].Buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
    EXPECT_EQ(seen[1].Caption, kCaption.toStdString());
    EXPECT_FALSE(open->CloseRequested());
    EXPECT_FALSE(closed->CloseRequested());

    dialogs.Answer("Close and Stop");
    w.pageControl->CloseButton(1)->click();
    EXPECT_TRUE(open->CloseRequested());
    EXPECT_TRUE(open->StopRequested());
    // The page is not removed inside the click. It is marked and disabled first and goes away
    // later, which is why the tab count is waited for.
    EXPECT_EQ(w.pageControl->tabText(1), "Project 12 [x]");
    EXPECT_FALSE(w.pageControl->Sheet(1)->isEnabled());
    ASSERT_TRUE(Spin([&] { return w.pageControl->count() == 2; }));
    dialogs.Answer("Yes");
    // With the tab of project 12 gone, project 15 has moved from index 2 to index 1.
    w.pageControl->CloseButton(1)->click();
    // Read before the wait, while the page is still there; the pointer should not be used once the
    // tab has gone.
    EXPECT_FALSE(closed->StopRequested());
    ASSERT_TRUE(Spin([&] { return w.pageControl->count() == 1; }));
    EXPECT_TRUE(w.isVisible());  // closing tabs does not close the window
}

TEST_F(ProjectTabs, ClosingTheWindowAsksAndClosesThePagesFirst) {
    TfmMain& w = Window();
    dialogs.Answer("No");
    w.close();
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].Text, "Do you really want to close the application?");
    EXPECT_EQ(dialogs.Seen()[0].Buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));

    w.pageControl->setEnabled(true);
    wul::TfmProject* first = w.OpenProjectPage(12, wul::lpsOpen);
    wul::TfmProject* second = w.OpenProjectPage(15, wul::lpsOpen);
    w.OpenProjectPage(16, wul::lpsClose);
    dialogs.Clear();
    dialogs.Answer("Just Close");
    w.close();
    // One question covers the pages together. It lists 12 and 15 but not 16, whose project is
    // already closed.
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].Text,
              "Do you really want to close the application?\n\nProjects [12, 15] will be stopped");
    EXPECT_TRUE(w.Closing);
    EXPECT_EQ(w.windowTitle(), kCaption + " [close]");
    // These flags are read right after close(), while the pages still exist. The window stays up,
    // marked in its title, until they have gone, and hides after that.
    EXPECT_TRUE(first->CloseRequested());
    EXPECT_FALSE(first->StopRequested());
    EXPECT_FALSE(second->StopRequested());
    ASSERT_TRUE(Spin([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.pageControl->count(), 1);
    EXPECT_EQ(w.Credentials, nullptr);
}

}  // namespace
