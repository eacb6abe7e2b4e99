#pragma once
// The project manager's main window: sign-in to the processing service, the dashboard
// with the other programs of the product, and one tab per open project.
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

#include "projectmanager/entries/uWulEntries.h"
#include "projectmanager/sysutils/uWulSysUtils.h"
#include "uWulControls.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QThread;
class QToolButton;

namespace wul {

struct TWulServiceCredentials;
class TfmProject;

class EfmMain : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EfmMain"; }
};

// The status bar's two owner-drawn panels: the credentials, and the connection status.
class TStatusBarInfo : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBarInfo(QWidget* parent = nullptr);
    QString PanelText(int index) const { return texts_[index == 0 ? 0 : 1]; }
    void SetPanelText(int index, const QString& text);
    // Where each panel's text is drawn.
    QRect PanelRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString texts_[2];
};

// A picture or text that answers clicks and double clicks.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TfmMain : public TForm {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    TStatusBarInfo* sbarInfo;
    TPageControl* pageControl;
    TTabSheet* tabDashboard;
    QFrame* panDashboardMenu;
    QLabel* lblProjects;
    QToolButton* sbtnMyProjects;
    QToolButton* sbtnNewProject;
    QToolButton* sbtnTrackProject;
    QLabel* lblTools;
    QToolButton* sbtnPeerLux;
    QToolButton* sbtnOrvexConfigManager;
    QFrame* panDashboardAbout;
    QLabel* imgAbout;
    QLabel* imgAboutGray;
    TLabel* lblVersionInfo;
    TClickLabel* lblWebSite;
    QToolButton* sbtnCheckUpdate;
    QFrame* panCredentials;
    TClickLabel* imgCredentials;
    QLabel* lblCredentials;
    QLineEdit* edtServerAddress;
    QLineEdit* edtUserEmail;
    QLineEdit* edtUserPassword;
    QCheckBox* chbShowPassword;
    QToolButton* sbtnSignin;

    bool Closing = false;
    std::unique_ptr<TWulServiceCredentials> Credentials;
    bool SignedIn = false;
    std::string SignInError;
    QWidget* ErrorControl = nullptr;

    // While a sign-in, an update check or the closing runs: the hour-glass shows and
    // the window refuses to close.
    bool Busy() const { return busy_ > 0; }
    // The text of the version label.
    static QString VersionText();
    // Starts the updater; verbose: it may show its own windows, and errors are shown.
    void TryUpdateProduct(bool verbose);
    // Adds a tab with the page of the project and makes it the active one.
    TfmProject* OpenProjectPage(int64_t projectId, TWulProjectStatus status);
    // Ends the program as a desktop session ends it: without questions, the projects
    // left running on the service.
    void CloseBySession();

    void sbtnSigninClick();
    void sbtnNewProjectClick();
    void sbtnPeerLuxClick();
    void sbtnOrvexConfigManagerClick();
    void lblWebSiteClick();
    void sbtnCheckUpdateClick();
    void pageControlTabCloseButtonRender(TPageControl* sender, TTabSheet* sheet, bool& visible);
    void pageControlTabCloseButtonClick(TPageControl* sender, TTabSheet* sheet);
    void pageControlTabClose(TfmProject* page);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    // TryUpdateProduct in any thread, with the caption of its error box.
    static void UpdateProduct(bool verbose, const std::string& caption);
    void BuildDashboard();
    void BuildCredentials();
    void ExecuteSignin();
    void SigninDone();
    void ConnectionStatusChanged(bool connected);
    void cmpCredentialsChange(QObject* sender);
    void imgCredentialsDblClick();
    void PlaceCredentials();
    void ShowErrorBox(const std::string& message);
    void BeginBusy();
    void EndBusy();
    std::vector<TfmProject*> ProjectPages() const;
    // Step 4 of closing: the pages are asked to close; the window closes once they went.
    // True when there was no page, so the window may close at once.
    bool StartClosing(bool stopOpenProjects);
    void FormClose();
    QThread* RunInThread(std::function<void()> work, std::function<void()> done);

    int busy_ = 0;
    bool closeQueryCleared_ = false;
    bool sessionClose_ = false;
    bool credentialsCollapsed_ = false;
    QPointer<QThread> signinThread_;
    QPointer<QThread> updateThread_;
};

// The program's main window while it exists.
extern TfmMain* fmMain;

}  // namespace wul
