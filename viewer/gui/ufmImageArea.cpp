/*
 * Draws a scaled map of the scene and converts clicks on it, or typed coordinates, into a new view
 * centre. Survey events drive the window: one sets or clears the current frame, one enables the
 * edits, and one redraws after the image is drawn. DrawArea stores the scale and offsets that
 * Image1MouseDown later inverts, so both must use the same mapping. The combo box index selects
 * the coordinate system for showing, hinting and reading values alike: 0 for the active frame, 1
 * for the base frame, 2 for the sky.
 */
#include "ufmImageArea.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "ufmMessageDlg.h"
#include "ufrFrameDock.h"

TfmImageArea* fmImageArea = nullptr;

namespace {

const char* const kSection = "fmImageArea";

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }
bool SavesParameters() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveParameters; }

// A value that could not be computed appears as Nan instead of a number.
QString Number(double v) { return std::isfinite(v) ? Q(FormatDot("%.3f", {v})) : QString("Nan"); }

}  // namespace

TfmImageArea::TfmImageArea() {
    setObjectName(kSection);
    setMinimumSize(216, 36);
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({"X : Y .a", "X : Y .b", "Ra: De"});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setFixedWidth(76);
    Edit1 = new QLineEdit("...", this);
    Edit2 = new QLineEdit("...", this);
    PopupMenu1 = new QMenu(this);
    BtnDisplayCentrPoint = PopupMenu1->addAction(QString());
    BtnDisplayCentrPoint->setCheckable(true);
    // Both edits start disabled and are switched by ZonStateHandler. Their own context menu is
    // replaced by PopupMenu1, and their key presses pass through eventFilter.
    for (QLineEdit* e : {Edit1, Edit2}) {
        e->setEnabled(false);
        e->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(e, &QLineEdit::customContextMenuRequested, this,
                [this, e](const QPoint& p) { PopupMenu1->popup(e->mapToGlobal(p)); });
        e->installEventFilter(this);
    }
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpeedButton1->setEnabled(false);
    Image1 = new QLabel(this);
    Image1->move(8, 36);
    Image1->installEventFilter(this);
    // The activated signal comes only from the user's choice, not from setCurrentIndex, which is
    // why LoadSettings refreshes the hints itself.
    connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this] { ComboBox1Change(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(BtnDisplayCentrPoint, &QAction::triggered, this, [this] { UpdateCoord(); });
    // Each handler added here has its matching removal in FreeDock; one left behind would be
    // called on a freed form.
    if (KezSurvey) {
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageArea::ZonStateHandler, this), evnZonState);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageArea::FitStateHandler, this), evnFitState);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageArea::FitDrawHandler, this), evnFitDraw);
    }
}

void TfmImageArea::ShowDock() {
    // The frame must be showing first, because DrawArea and UpdateCoord return at once while it is
    // hidden.
    TfmFormDock::ShowDock();
    DrawArea();
    UpdateCoord();
}

void TfmImageArea::FreeDock() {
    // The frame pointer and the handlers go before the base call, after which the form no longer
    // exists and no member may be touched.
    Fits = nullptr;
    if (KezSurvey) {
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageArea::ZonStateHandler, this), evnZonState);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageArea::FitStateHandler, this), evnFitState);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageArea::FitDrawHandler, this), evnFitDraw);
    }
    TfmFormDock::FreeDock();
}

void TfmImageArea::RefreshForm() {
    DrawArea();
    UpdateCoord();
    UpdateHints();
}

bool TfmImageArea::IsShowing() const { return DockFrame && DockFrame->IsShowing(); }

void TfmImageArea::resizeEvent(QResizeEvent* event) {
    TfmFormDock::resizeEvent(event);
    DrawArea();
    UpdateCoord();
}

// ---- overview ----

void TfmImageArea::DrawArea() {
    if (!IsShowing()) return;
    const int W = width(), H = height();
    // The map needs more than 116 pixels of height; in a lower window only the coordinate row
    // remains.
    Image1->setVisible(H > 116);
    if (!Image1->isVisible()) return;
    const QColor form = palette().color(QPalette::Window);
    // With no frame, an empty dotted box fills the space below the coordinate row, leaving 8
    // pixels at the sides and bottom.
    if (!Fits) {
        const int w = std::max(1, W - 16), h = std::max(1, H - 44);
        AreaImage = QImage(w, h, QImage::Format_RGB32);
        AreaImage.fill(form);
        QPainter p(&AreaImage);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(0, 0, w - 1, h - 1);
        p.end();
        Image1->setGeometry((W - w) / 2, 36, w, h);
        Image1->setPixmap(QPixmap::fromImage(AreaImage));
        return;
    }
    // In these rectangles Right and Bottom hold the width and height, not the far edges, as the
    // QRect calls and the sums for the red window below show.
    const TKezRect v = Fits->GetSceneRect();
    const TKezRect s = Fits->GetSceneRegion();
    const QRect u = QRect(v.Left, v.Top, v.Right, v.Bottom).united(QRect(s.Left, s.Top, s.Right, s.Bottom));
    // The union of view and scene region is fitted, so the view stays on the map even when it
    // reaches outside the scene. The smaller ratio wins: a union of 4000 by 2000 in a form of 216
    // by 216 gives min(172 / 2000, 200 / 4000) = 0.05 and a map of 200 by 100.
    AreaScale = std::min(double(H - 44) / std::max(1, u.height()), double(W - 16) / std::max(1, u.width()));
    // Keeps the scale above zero, since Image1MouseDown divides by it; the negated test also
    // catches a NaN.
    if (!(AreaScale > 0)) AreaScale = 1e-3;
    AreaOffsetX = -u.left();
    AreaOffsetY = -u.top();
    // Shifts the union's corner to zero, then scales: with a left edge of -100 and a scale of
    // 0.05, scene x 300 becomes (300 + 100) * 0.05 = 20.
    auto map = [this](double x, double y) {
        return QPoint(static_cast<int>(std::lround((x + AreaOffsetX) * AreaScale)),
                      static_cast<int>(std::lround((y + AreaOffsetY) * AreaScale)));
    };
    const int w = std::max(1, static_cast<int>(std::lround(u.width() * AreaScale)));
    const int h = std::max(1, static_cast<int>(std::lround(u.height() * AreaScale)));
    AreaImage = QImage(w, h, QImage::Format_RGB32);
    AreaImage.fill(form);
    QPainter p(&AreaImage);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(0, 0, w - 1, h - 1);
    QPolygon corners;
    const double fw = Fits->Width(), fh = Fits->Height();
    // Each corner goes through the frame's geometry separately, so the outline can be any
    // quadrilateral and not just an upright rectangle.
    for (auto [fx, fy] : {std::pair{0.0, 0.0}, std::pair{fw, 0.0}, std::pair{fw, fh}, std::pair{0.0, fh}}) {
        double sx = 0, sy = 0;
        Fits->Geometry.FrameToScene(fx, fy, sx, sy);
        corners << map(sx, sy);
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(corners);
    const QPoint a = map(v.Left, v.Top), b = map(v.Left + v.Right, v.Top + v.Bottom);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::red, 1));
    p.drawRect(QRect(a, b - QPoint(1, 1)));
    p.end();
    const QPoint c = map(v.Left + v.Right / 2, v.Top + v.Bottom / 2);
    // Rounding can put the centre just outside a tiny map, and setPixel accepts only positions
    // within the image.
    if (AreaImage.rect().contains(c)) AreaImage.setPixel(c, qRgb(255, 0, 0));
    // Centred in the form, but kept below the coordinate row that takes the top 36 pixels.
    Image1->setGeometry((W - w) / 2, std::max(36, (H - h) / 2), w, h);
    Image1->setPixmap(QPixmap::fromImage(AreaImage));
}

void TfmImageArea::Image1MouseDown(int x, int y) {
    if (!Fits) return;
    // The inverse of the mapping in DrawArea: with scale 0.05 and offset 100, a click at x 20
    // gives 20 / 0.05 - 100 = 300 in the scene.
    Fits->SetSceneCenter(x / AreaScale - AreaOffsetX, y / AreaScale - AreaOffsetY);
    Fits->Redraw();
}

// ---- coordinates ----

void TfmImageArea::UpdateCoord() {
    if (!IsShowing()) return;
    const int W = width();
    // The edits share what the combo box, button and gaps leave, up to 100 pixels each. With a
    // form 216 wide, a combo box of 76 and a button of 24, each gets (216 - 76 - 24 - 28) / 2 = 44
    // and the row starts at x 8.
    const int c = std::min(100, (W - ComboBox1->width() - SpeedButton1->sizeHint().width() - 28) / 2);
    int x = (W - (2 * c + ComboBox1->width() + SpeedButton1->sizeHint().width() + 12)) / 2;
    ComboBox1->move(x, 6);
    x += ComboBox1->width() + 6;
    Edit1->setGeometry(x, 6, std::max(0, c), ComboBox1->height());
    Edit2->setGeometry(x + c, 6, std::max(0, c), ComboBox1->height());
    SpeedButton1->move(x + 2 * c + 6, 6);
    if (!Fits) {
        SpeedButton1->setEnabled(false);
        return;
    }
    SpeedButton1->setEnabled(true);
    // Unless the menu option is checked, the edits keep their text, so a redraw does not overwrite
    // a number being typed. The layout and the button's state above are updated either way.
    if (!BtnDisplayCentrPoint->isChecked()) return;
    // Starting from NaN means a conversion that leaves its outputs untouched shows as Nan.
    double a = NAN, b = NAN;
    switch (ComboBox1->currentIndex()) {
        case 0: {
            const TKezPointD p = Fits->GetViewCenter();
            a = p.X;
            b = p.Y;
            break;
        }
        case 1: {
            const TKezPointD s = Fits->GetSceneCenter();
            Fits->SceneToFrameUnaligned(s.X, s.Y, a, b);
            break;
        }
        default: {
            const TKezPointD p = Fits->GetViewCenter();
            Fits->XYToRaDe(p.X, p.Y, a, b);
            break;
        }
    }
    ShowValues(a, b);
}

void TfmImageArea::ShowValues(double a, double b) {
    Edit1->setText(Number(a));
    Edit2->setText(Number(b));
}

void TfmImageArea::UpdateHints() {
    const std::string names[] = {rstextcoordactivefits, rstextcoordbasefits, rstextcoordequsys};
    // A combo box without a selection reports -1, which the clamp turns into the first entry.
    const int i = std::clamp(ComboBox1->currentIndex(), 0, 2);
    const QString hint = Q(names[i] + "\r\n" + rstextforcompletioneditingpressenter);
    Edit1->setToolTip(hint);
    Edit2->setToolTip(hint);
}

void TfmImageArea::ComboBox1Change() {
    UpdateCoord();
    UpdateHints();
}

bool TfmImageArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(event);
        Image1MouseDown(m->x(), m->y());
        return true;
    }
    if ((watched == Edit1 || watched == Edit2) && event->type() == QEvent::KeyPress) {
        // Without a frame, key presses in the edits are swallowed, so nothing can be typed.
        if (!Fits) return true;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter goes through the button, so it does nothing while the button is disabled.
            SpeedButton1->click();
            return true;
        }
        // Both separators are entered as a dot, the form the edits display; insert also replaces
        // selected text, as normal typing would.
        if (key->text() == "," || key->text() == ".") {
            static_cast<QLineEdit*>(watched)->insert(".");
            return true;
        }
    }
    return false;
}

// Commas are converted here too, for text that was pasted: "12,5" reads as 12.5. Infinite and NaN
// values are refused like unreadable text. On failure the edit is focused and selected for
// retyping, and value must not be used.
bool TfmImageArea::ReadEditNumber(QLineEdit* edit, double& value) {
    std::string text = TrimText(edit->text().toStdString());
    std::replace(text.begin(), text.end(), ',', '.');
    bool ok = true;
    try {
        value = StrToFloatDot(text);
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok && std::isfinite(value)) return true;
    ShowMessageDlg(Format(rstexterrorreadnumber, {TrimText(edit->text().toStdString())}), mtError, {mbOK}, this, true);
    edit->setFocus();
    edit->selectAll();
    return false;
}

void TfmImageArea::SpeedButton1Click() {
    if (!Fits) return;
    double a = 0, b = 0;
    // The second edit is not read when the first fails, so the user sees one message at a time.
    if (!ReadEditNumber(Edit1, a) || !ReadEditNumber(Edit2, b)) return;
    const int system = ComboBox1->currentIndex();
    // Only sky coordinates have fixed limits, and both ends are accepted: 0 and 360 for the first
    // value, -90 and +90 for the second.
    if (system == 2) {
        auto outside = [this](QLineEdit* edit, const char* range) {
            ShowMessageDlg(rstexterrornumberoutofrange + range, mtError, {mbOK}, this, true);
            edit->setFocus();
            edit->selectAll();
        };
        if (a < 0 || a > 360) {
            outside(Edit1, ": [0.0 .. 360.0]");
            return;
        }
        if (b < -90 || b > 90) {
            outside(Edit2, ": [-90.0 .. +90.0]");
            return;
        }
    }
    TKezFits* fits = Fits;
    // After moving, each branch reads the centre back and converts it to the chosen system, so the
    // edits show where the view ended up, which may differ from what was typed.
    if (system == 0) {
        fits->CenterOn(a, b);
        const TKezPointD p = fits->GetViewCenter();
        a = p.X;
        b = p.Y;
    } else if (system == 1) {
        // With no base frame the view stays put and the typed numbers are shown again in the
        // standard format.
        if (fits->GetBase()) {
            double sx = 0, sy = 0;
            fits->FrameToSceneUnaligned(a, b, sx, sy);
            fits->SetSceneCenter(sx, sy);
            fits->Redraw();
            const TKezPointD s = fits->GetSceneCenter();
            fits->SceneToFrameUnaligned(s.X, s.Y, a, b);
        }
    } else if (fits->HasEquSys()) {
        double x = 0, y = 0;
        fits->RaDeToXY(a, b, x, y);
        fits->CenterOn(x, y);
        const TKezPointD p = fits->GetViewCenter();
        fits->XYToRaDe(p.X, p.Y, a, b);
    } else {
        // The frame has no sky coordinates to convert with, so both edits show Nan and the view
        // does not move.
        a = b = NAN;
    }
    ShowValues(a, b);
}

// ---- survey events ----

void TfmImageArea::ZonStateHandler(const TKezSurveyEventArgs& args) {
    // Switching off also replaces the numbers with dots, so no coordinates of an earlier image
    // remain.
    Edit1->setEnabled(args.State);
    Edit2->setEnabled(args.State);
    if (!args.State) {
        Edit1->setText("...");
        Edit2->setText("...");
    }
}

void TfmImageArea::FitStateHandler(const TKezSurveyEventArgs& args) {
    // Activation only stores the frame; the map follows with the next draw event. On deactivation
    // the pointer is cleared before the redraw, so DrawArea takes its empty-box branch and
    // UpdateCoord disables the button.
    if (args.State) {
        Fits = args.Fits;
        return;
    }
    Fits = nullptr;
    DrawArea();
    UpdateCoord();
}

void TfmImageArea::FitDrawHandler(const TKezSurveyEventArgs&) {
    DrawArea();
    UpdateCoord();
}

// ---- settings and texts ----

void TfmImageArea::SaveSettings() {
    TfmFormDock::SaveSettings();
    // The base call follows the window-saving option, while these two values depend on the
    // separate option for parameters.
    if (!SavesParameters()) return;
    KezProfile->Ini->WriteInteger(kSection, "SetModeCoord", ComboBox1->currentIndex());
    KezProfile->Ini->WriteBool(kSection, "DisplayCentrPoint", BtnDisplayCentrPoint->isChecked());
}

void TfmImageArea::LoadSettings() {
    TfmFormDock::LoadSettings();
    if (SavesParameters()) {
        // A stored index outside the list is pulled into range, so 7 becomes 2.
        ComboBox1->setCurrentIndex(std::clamp(KezProfile->Ini->ReadInteger(kSection, "SetModeCoord", 0), 0, 2));
        BtnDisplayCentrPoint->setChecked(KezProfile->Ini->ReadBool(kSection, "DisplayCentrPoint", false));
    }
    // The default content size applies only where no stored section supplies a place. SavesWindows
    // is tested first because it also guards the profile pointer used after it.
    if ((!SavesWindows() || !KezProfile->Ini->SectionExists(kSection)) && DockFrame) DockFrame->SetContentSize(216, 216);
    UpdateHints();
}

void TfmImageArea::UpdateLanguage() {
    SetCaption(rsfmimageareacaption);
    ComboBox1->setToolTip(Q(Format("%s:\r\nX:Y.a - %s\r\nX:Y.b - %s\r\nRa:De - %s",
                                   {rstextselectsyscoord, rstextcoordactivefits, rstextcoordbasefits, rstextcoordequsys})));
    UpdateHints();
    BtnDisplayCentrPoint->setText(Q(rstextdisplaycentrpoint));
    SpeedButton1->setToolTip(Q(rstextsetcentrpoint));
    TfmFormDock::UpdateLanguage();
}
