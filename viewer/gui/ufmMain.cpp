#include "ufmMain.h"

#include <QCloseEvent>

#include "uKezApplication.h"
#include "uKezLanguage.h"
#include "ufrProgress.h"

TfmMain* fmMain = nullptr;

TfmMain::TfmMain() {
    setObjectName("fmMain");
    resize(1024, 700);
    auto* area = new QWidget(this);
    area->setObjectName("DockArea");
    setCentralWidget(area);
    SetMainForm(this);
    if (KezProgressLinker) KezProgressLinker->Owner = area;
    if (KezLanguage) KezLanguage->AddHandler(&TfmMain::UpdateLanguage, this);
    UpdateLanguage();
}

TfmMain::~TfmMain() {
    if (KezLanguage) KezLanguage->RemoveHandler(&TfmMain::UpdateLanguage, this);
    if (KezProgressLinker && KezProgressLinker->Owner == centralWidget()) KezProgressLinker->Owner = nullptr;
    if (GetMainForm() == this) SetMainForm(nullptr);
}

void TfmMain::UpdateLanguage() { setWindowTitle(QString::fromStdString(ReplaceAppNames(rsfmmaincaption))); }

void TfmMain::closeEvent(QCloseEvent* event) {
    // A job behind the progress panel is still running.
    if (KezProgressLinker && !KezProgressLinker->Idle()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
