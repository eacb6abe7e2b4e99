#pragma once
// The viewer's one-line input dialog: a prompt, an edit line, "Ok" and "Cancel".
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TfmInputQuery : public QDialog {
    Q_OBJECT
public:
    TfmInputQuery();

    // Caption, prompt (widening the dialog for a long one, at most to 800 pixels), value
    // and place over the owner (none: the main form), for a dialog not yet shown.
    void Prepare(const std::string& caption, const std::string& prompt, const std::string& value, QWidget* owner);

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// True when the user confirmed (the "Ok" button or Enter); the value is then the edited
// text. Otherwise false, and the value stays as it was.
bool ShowInputQuery(const std::string& caption, const std::string& prompt, std::string& value, QWidget* owner);
