#pragma once
// The viewer's main window. For now it is the empty docking area with the viewer's
// caption: it parents the progress panel, follows the language, and does not close while
// a progress panel shows.
#include <QMainWindow>

class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    TfmMain();
    ~TfmMain() override;

    void UpdateLanguage();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The one main window of the run.
extern TfmMain* fmMain;
