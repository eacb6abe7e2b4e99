#pragma once
// The viewer's about box: the product picture, the version and mode lines, the legal
// lines of the program's version information and a link to the maker's web site. The
// main window also shows it, without its border and button, as the splash at start.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* owner = nullptr);

    // Opens the address held in Label2's hint with the desktop's browser.
    void Label2Click();

    QLabel* Image1;
    QLabel* Label1;
    QFrame* Bevel1;
    QLabel* Label2;
    QPushButton* Button1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();
};

// Shows a new about box modally and frees it when it is closed.
void ShowAbout();
// The about box while ShowAbout shows it, else none.
TfmAbout* ShownAbout();
