#pragma once
// The main window of orvexfox: the service address, user and password, the mode and its
// parameters, and the output of the guest client while it runs.
#include <QComboBox>
#include <QWidget>

#include <memory>
#include <string>

#include "uguest.h"

class QCloseEvent;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class TProfile;

// A faulty entry: enables the control's disabled ancestors and moves the focus to it
// before the message is shown.
class EGuestParamsException : public EGuestException {
public:
    EGuestParamsException(const std::string& message, QWidget* control);
};

// A combo box that says when its list is about to drop down.
class TPathCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void DropDown();
};

class TfmMain : public QWidget {
    Q_OBJECT
public:
    // programDir: where the guest client, the updater and the profile folder "orvex" are;
    // empty for the folder of the running program.
    explicit TfmMain(const std::string& programDir = std::string(), QWidget* parent = nullptr);
    ~TfmMain() override;

    const std::string& ProgramDir() const { return programDir_; }
    // The client runs; setting the value it has does nothing, true starts and streams
    // (returning when the client has ended), false stops.
    bool Running() const;
    void SetRunning(bool value);

    void btnStartClick();
    void btnStopClick();
    // Double click on the address: asks for a new one.
    void EditAddress();

    QLabel* imgLogo;
    QLabel* lbAddress;
    QLineEdit* edEmail;
    QLineEdit* edPassword;
    QToolButton* btnPasswordShow;
    QPushButton* btnStart;
    QPushButton* btnStop;
    QGroupBox* gboxMode;
    QRadioButton* rbProcess;
    QRadioButton* rbReceive;
    QRadioButton* rbInfo;
    QGroupBox* gboxParams;
    QStackedWidget* nbParams;
    QWidget* pageProcess;
    QWidget* pageReceive;
    QWidget* pageInfo;
    TPathCombo* cmbPConfig;
    TPathCombo* cmbPLctask;
    TPathCombo* cmbPSeriesRaw;
    TPathCombo* cmbPSeriesRes;
    QComboBox* cmbPFormatRes;
    QLineEdit* edRProjectId;
    QLineEdit* edRSeriesId;
    TPathCombo* cmbRSeriesRes;
    QComboBox* cmbRFormatRes;
    QLineEdit* edIProjectId;
    QPlainTextEdit* memoOutput;
    QFileDialog* odFile;
    QFileDialog* odDirectory;
    QProcess* pssGuest;
    QWidget* panCredentials;
    QWidget* panTask;
    QWidget* panInput;
    QWidget* panOutput;
    QSplitter* splitTask;
    QGroupBox* gboxControl;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void LayOutCredentials();
    void LayOutInput();
    void LayOutTask();
    void FormShow();
    TGuestEntries Entries() const;
    void PrepareCommandLine();
    void RunAndStream();
    void Stop();
    void ShowError(const std::string& message);
    void MergeFileList(TPathCombo* combo, const std::vector<std::string>& listed);
    void PathSelected(TPathCombo* combo, int index, bool folder);
    QWidget* ControlOf(TGuestField field) const;

    std::string programDir_;
    std::unique_ptr<TProfile> profile_;
    bool shown_ = false;
    bool taskLaidOut_ = false;
};
