/*
 * Paints an enlarged square of a picture into a 200 by 200 label with a red cross over its middle.
 * DrawArea does the work on each call: it derives the square's side from Zoom, holds the square at
 * the picture's edges, scales it into the label and notes it in Source. The radio buttons change
 * only Zoom, so a new factor shows with the next DrawArea call.
 */
#include "ufmImageMagnifier.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>

#include <algorithm>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "ufmImageTuningGeom.h"
#include "ufrFrameDock.h"

TfmImageMagnifier* fmImageMagnifier = nullptr;

namespace {

const char* const kSection = "fmImageMagnifier";

bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }
bool SavesParameters() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveParameters; }

}  // namespace

TfmImageMagnifier::TfmImageMagnifier() {
    setObjectName(kSection);
    // The zoom buttons below the picture end at 236.
    setMinimumSize(216, 240);
    Image1 = new QLabel(this);
    Image1->setGeometry(8, 8, 200, 200);
    Image2 = new QLabel(this);
    Image2->setGeometry(8 + 100 - 4, 8 + 100 - 4, 9, 9);
    {
        QPixmap mark(9, 9);
        mark.fill(Qt::transparent);
        QPainter p(&mark);
        p.setPen(Qt::red);
        p.drawLine(4, 0, 4, 8);
        p.drawLine(0, 4, 8, 4);
        p.end();
        Image2->setPixmap(mark);
    }
    int x = 8;
    for (auto [button, tag] : {std::pair{&BtnZoom2, 2}, std::pair{&BtnZoom4, 4}, std::pair{&BtnZoom6, 6},
                               std::pair{&BtnZoom8, 8}}) {
        auto* b = new QRadioButton(QString("x%1").arg(tag), this);
        SetControlTag(b, tag);
        b->setGeometry(x, 212, 50, 24);
        x += 50;
        connect(b, &QRadioButton::clicked, this, [this, b] { BtnZoomClick(ControlTag(b)); });
        *button = b;
    }
    BtnZoom2->setChecked(true);
    Blank();
}

void TfmImageMagnifier::Blank() {
    QPixmap blank(Image1->size());
    blank.fill(palette().color(QPalette::Window));
    Image1->setPixmap(blank);
    Source = QRect();
}

void TfmImageMagnifier::ShowDock() {
    TfmFormDock::ShowDock();
    Blank();
}

void TfmImageMagnifier::BtnZoomClick(int tag) {
    if (tag != 2 && tag != 4 && tag != 6 && tag != 8) return;
    Zoom = tag;
}

void TfmImageMagnifier::DrawArea(const QImage* bitmap, int x, int y) {
    if (!DockFrame || !DockFrame->IsShowing()) return;
    if (!bitmap || bitmap->isNull()) {
        Blank();
        return;
    }
    // The label's 200 pixels take 100, 50, 33 or 25 picture pixels at x2, x4, x6 and x8.
    const int n = Image1->width() / Zoom;
    auto span = [n](int at, int size, int& from, int& to) {
        // In a picture 1000 wide at x2, a mouse at 20 gives 0 to 100, and one at 990 gives 940 to
        // 1040, pulled back to 900 to 1000. Near an edge the mouse's pixel is therefore off the
        // cross.
        from = std::max(0, at - n / 2);
        to = from + n;
        if (to > size) {
            to = size;
            from = to - n;
        }
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    span(x, bitmap->width(), left, right);
    span(y, bitmap->height(), top, bottom);
    Source = QRect(QPoint(left, top), QPoint(right, bottom));
    QPixmap picture(Image1->size());
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.drawImage(QRect(QPoint(0, 0), Image1->size()), *bitmap, QRect(left, top, right - left, bottom - top));
    p.end();
    Image1->setPixmap(picture);
}

void TfmImageMagnifier::SaveSettings() {
    TfmFormDock::SaveSettings();
    if (SavesParameters()) KezProfile->Ini->WriteInteger(kSection, "Zoom", Zoom);
}

void TfmImageMagnifier::LoadSettings() {
    TfmFormDock::LoadSettings();
    if (SavesParameters()) {
        const int z = KezProfile->Ini->ReadInteger(kSection, "Zoom", 2);
        QRadioButton* b = z == 4 ? BtnZoom4 : z == 6 ? BtnZoom6 : z == 8 ? BtnZoom8 : BtnZoom2;
        // Checking a button in code emits no clicked signal, so Zoom is set by hand on the next
        // line. A stored value other than 4, 6 or 8 ends as x2.
        b->setChecked(true);
        Zoom = ControlTag(b);
    }
    // SavesWindows is tested first because it also proves that the profile and its Ini exist.
    if ((!SavesWindows() || !KezProfile->Ini->SectionExists(kSection)) && DockFrame) DockFrame->SetContentSize(186, 214);
}

void TfmImageMagnifier::UpdateLanguage() {
    SetCaption(rsfmimagemagnifiercaption);
    TfmFormDock::UpdateLanguage();
}
