#include "ufmProject.h"

#include <QTimer>

namespace wul {

TfmProject::TfmProject(int64_t projectId, TWulProjectStatus status, QWidget* parent)
    : TForm(parent), projectId_(projectId), status_(status) {
    setWindowTitle(Caption());
}

QString TfmProject::Caption() const { return QString("Project %1").arg(projectId_); }

void TfmProject::RequestClose(TCloseCallback callback, bool stop) {
    if (closeRequested_) return;
    closeRequested_ = true;
    stopRequested_ = stop;
    QTimer::singleShot(0, this, [this, callback] {
        if (callback) callback(this);
    });
}

}  // namespace wul
