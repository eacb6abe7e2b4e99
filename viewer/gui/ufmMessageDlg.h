#pragma once
// The viewer's message dialog: every confirmation, warning, error and notice goes through
// ShowMessageDlg, which shows a modal TfmMessageDlg with a typed caption and icon, the text
// (several lines, scrolling when long) and the buttons the caller asks for, and returns
// the modal result of the button pressed. Captions follow the viewer's language.
#include <QDialog>
#include <QPixmap>

#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

// Buttons from left to right.
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

// Modal results.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11,
    mrHelp = 111,
};

// The modal result of a button kind.
int ModalResultOf(TMsgDlgBtn button);

class TfmMessageDlg : public QDialog {
    Q_OBJECT
public:
    TfmMessageDlg();

    // Caption, icon, buttons, text and size for a dialog that has not been shown yet, then
    // its place over the owner (none: the main form).
    void Prepare(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons, QWidget* owner,
                 bool centred);
    // The buttons made by Prepare, from left to right.
    std::vector<QPushButton*> Buttons() const;

    QLabel* Image1;
    QTextEdit* Memo1;
    QFrame* Bevel1;
    QPushButton* ButtonFake;
    // Icons of the warning, error, information and confirmation types, 64 by 64.
    std::vector<QPixmap> ImageList1;
    // The button that gets the focus when the dialog shows (the rightmost), or none.
    QPushButton* DefaultButton = nullptr;

public slots:
    // Closing by the window button or Escape answers cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateButtons(const TMsgDlgButtons& buttons);
    void SetText(const std::string& text);

    std::vector<QPushButton*> buttons_;
};

// Shows the dialog modally and returns the modal result of the button pressed (cancel
// when it is closed by its window button).
int ShowMessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons, QWidget* owner,
                   bool centred);
