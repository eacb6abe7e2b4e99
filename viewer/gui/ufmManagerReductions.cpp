#include "ufmManagerReductions.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "uKezLanguage.h"
#include "uReduManager.h"

TfmManagerReductions* fmManagerReductions = nullptr;

TfmManagerReductions::TfmManagerReductions() {
    setObjectName("fmManagerReductions");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    LabelSource = new QLabel(this);
    LabelSource->setObjectName("LabelSource");
    ListTracks = new QListWidget(this);
    ListTracks->setObjectName("ListTracks");
    layout->addWidget(LabelSource);
    layout->addWidget(ListTracks, 1);
    if (ReduManager) ReduManager->AddChangeHandler(this, [this] { RefreshTracks(); });
    RefreshTracks();
}

TfmManagerReductions::~TfmManagerReductions() {
    if (ReduManager) ReduManager->RemoveChangeHandler(this);
}

void TfmManagerReductions::RefreshTracks() {
    ListTracks->clear();
    LabelSource->clear();
    if (!ReduManager || !ReduManager->Source()) return;
    LabelSource->setText(QString::fromStdString(ReduManager->Source()->GetCaption()));
    for (const TReduTrack& t : ReduManager->Tracks())
        ListTracks->addItem(QString::fromStdString(std::to_string(t.Number) + ": " + t.Name + " (" +
                                                   std::to_string(t.Marks.size()) + ")"));
}

void TfmManagerReductions::UpdateLanguage() {
    SetCaption(rsfmmanagerreductionscaption);
    TfmFormDock::UpdateLanguage();
}
