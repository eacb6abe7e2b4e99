/*
 * Shows a readout of the picture pixel under the mouse and of the active frame. ShowPel turns a
 * picture pixel into a scene point, then into base and frame coordinates, sky coordinates and a
 * pixel value, and fills the labels whose check boxes are on. The survey's state and base events
 * fill the name, date, time and index labels separately from the mouse. Three dots mean that
 * nothing has been read yet or the value is switched off, while "Nan" means that it was asked for
 * and does not exist. The check boxes and the sky format are kept in the settings.
 */
#include "ufmImagePel.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "uKez2EquSys.h"
#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "ufmImageTuningGeom.h"
#include "ufrFrameDock.h"

TfmImagePel* fmImagePel = nullptr;

namespace {

const char* const kSection = "fmImagePel";
const char* const kDots = "...";
const char* const kNan = "Nan";

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }
bool SavesParameters() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveParameters; }

// A missing frame gives "Nan", so callers may pass GetBase() or an event's frame without a check
// of their own.
std::string FileNameOf(const TKezFits* f) { return f ? ExtractFileName(f->GetFileName()) : kNan; }

}  // namespace

// Fifteen degrees make an hour. 359.99999 degrees is 23:59:59.9976, which rounds to 8640000
// hundredths, a whole day, and so shows as 00:00:00.00 and not as 24 hours or 60 seconds. The
// argument has to be finite, which ShowPel checks before the call.
std::string RaToHourText(double degrees) {
    // Whole hundredths of a second, so a rounding up carries into the minute and hour.
    long long cs = std::llround(degrees / 15 * 3600 * 100);
    const long long day = 24LL * 3600 * 100;
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: -1 degree is -24000 hundredths, becomes 8616000 and shows as 23:56:00.00.
    cs = ((cs % day) + day) % day;
    const long long h = cs / 360000, m = cs / 6000 % 60, s = cs % 6000;
    return Format("%.2d:%.2d:%.2d.%.2d", {int(h), int(m), int(s / 100), int(s % 100)});
}

std::string DeToSignedText(double degrees) {
    const long long ds = std::llround(std::fabs(degrees) * 3600 * 10);
    const long long d = ds / 36000, m = ds / 600 % 60, s = ds % 600;
    return std::string(degrees < 0 ? "-" : "+") + Format("%.2d:%.2d:%.2d.%d", {int(d), int(m), int(s / 10), int(s % 10)});
}

TfmImagePel::TfmImagePel() {
    setObjectName(kSection);
    setMinimumSize(216, 116);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(2);
    int row = 0;
    // Builds one row of a check box and its value label. The buddy link is what CheckBoxLabelClick
    // follows from the label back to its box, and the event filter is what makes a plain label
    // react to the mouse.
    auto pair = [&](QCheckBox*& box, QLabel*& value, const char* caption, int tag) {
        box = new QCheckBox(caption, this);
        box->setChecked(true);
        SetControlTag(box, tag);
        value = new QLabel(kDots, this);
        value->setBuddy(box);
        value->installEventFilter(this);
        grid->addWidget(box, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
        QCheckBox* b = box;
        // The clicked signal comes from the user and from click(), but not from setChecked;
        // LoadSettings therefore calls CheckBoxClick itself.
        connect(box, &QCheckBox::clicked, this, [this, b] { CheckBoxClick(b); });
    };
    pair(CheckBoxXYW, LabelXYW, " X : Y .w", 10);
    pair(CheckBoxXYB, LabelXYB, " X : Y .b", 20);
    pair(CheckBoxXYA, LabelXYA, " X : Y .a", 30);
    pair(CheckBoxRaDe, LabelRaDe, "Ra : De", 40);
    // Room for the reason a frame has no plate, on a line of its own.
    LabelRaDe->setWordWrap(true);
    pair(CheckBoxI, LabelI, " I", 50);
    auto text = [&](QLabel*& caption, QLabel*& value) {
        caption = new QLabel(this);
        value = new QLabel(kDots, this);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    };
    text(LabelBaseTxt, LabelBase);
    text(LabelNameTxt, LabelName);
    text(LabelDateTxt, LabelDate);
    text(LabelTimeTxt, LabelTime);
    text(LabelIndexTxt, LabelIndex);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);

    PmRaDe = new QMenu(this);
    // An action group is exclusive by default, so one of the two formats is checked at a time and
    // testing miRaDe10dd alone is enough everywhere else.
    auto* group = new QActionGroup(this);
    miRaDe10dd = PmRaDe->addAction("d.ddddd, d.ddddd");
    miRaDe16hd = PmRaDe->addAction("hh:mm:ss.ss, dd:mm:ss.s");
    for (QAction* a : {miRaDe10dd, miRaDe16hd}) {
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this] { miRaDeClick(); });
    }
    miRaDe10dd->setChecked(true);
    CheckBoxRaDe->installEventFilter(this);

    if (KezSurvey) {
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImagePel::FitStateHandler, this), evnFitState);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImagePel::FitBaseHandler, this), evnFitBase);
    }
}

// Each handler is removed with the same method and event it was added with in the constructor,
// before the base class frees the window, so that no event reaches it afterwards.
void TfmImagePel::FreeDock() {
    if (KezSurvey) {
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImagePel::FitStateHandler, this), evnFitState);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImagePel::FitBaseHandler, this), evnFitBase);
    }
    TfmFormDock::FreeDock();
}

bool TfmImagePel::IsShowing() const { return DockFrame && DockFrame->IsShowing(); }

void TfmImagePel::ShowPel(TKezFits* frame, int x, int y) {
    if (!IsShowing() || !frame) return;
    // All five values are reset first, so a value that is switched off shows dots and not the
    // reading of an earlier position.
    for (QLabel* l : {LabelXYW, LabelXYB, LabelXYA, LabelRaDe, LabelI}) l->setText(kDots);
    const TKezRect view = frame->GetSceneRect();
    // The view's corner is added to the picture pixel: with Left at 300, x = 20 is scene column
    // 320.
    const double sx = double(view.Left) + x, sy = double(view.Top) + y;
    if (CheckBoxXYW->isChecked()) LabelXYW->setText(Q(Format("%d : %d", {x, y})));
    if (CheckBoxXYB->isChecked()) {
        std::string text = "Nan : Nan";
        if (frame->GetBase()) {
            double bx = 0, by = 0;
            frame->SceneToFrameUnaligned(sx, sy, bx, by);
            text = FormatDot("%.3f : %.3f", {bx, by});
        }
        LabelXYB->setText(Q(text));
    }
    // Computed whatever the check boxes say, since the sky coordinates and the pixel value below
    // start from the same frame point.
    double fx = 0, fy = 0;
    frame->Geometry.SceneToFrame(sx, sy, fx, fy);
    if (CheckBoxXYA->isChecked()) LabelXYA->setText(Q(FormatDot("%.3f : %.3f", {fx, fy})));
    if (CheckBoxRaDe->isChecked()) {
        double ra = NAN, de = NAN;
        // Both results start as NAN, so a point that is not finite skips the call and ends in the
        // "Nan" text.
        if (std::isfinite(fx) && std::isfinite(fy)) frame->XYToRaDe(fx, fy, ra, de);
        std::string text = "Nan : Nan";
        if (std::isfinite(ra) && std::isfinite(de))
            text = miRaDe10dd->isChecked() ? FormatDot("%.5f : %.5f", {ra, de})
                                           : RaToHourText(ra) + "   " + DeToSignedText(de);
        else if (!frame->HasEquSys() && !frame->EquSys().Reason.empty())
            // Without a plate the user is told why, under the value.
            text += "\n" + frame->EquSys().Reason;
        LabelRaDe->setText(Q(text));
    }
    if (CheckBoxI->isChecked()) {
        // The frame pixel the view shows at this picture pixel: the one nearest to the
        // scene pixel's frame point, as the rendering picks it.
        std::string text = kNan;
        // Pixel centres lie on whole numbers: 10.4 belongs to pixel 10 and 10.5 to pixel 11, while
        // -0.6 gives -1 and is outside. The bounds are compared as doubles before the cast,
        // because NaN fails these comparisons and a huge value would not fit an int32_t.
        const double cx = std::floor(fx + 0.5), cy = std::floor(fy + 0.5);
        if (cx >= 0 && cy >= 0 && cx < frame->Width() && cy < frame->Height()) {
            const double v = frame->PixelValue(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
            if (std::isfinite(v)) text = FormatDot("%.5f", {v});
        }
        LabelI->setText(Q(text));
    }
}

// An activated frame fills the texts and a deactivated one puts dots in all of them except
// LabelBase, which has an event of its own in FitBaseHandler.
void TfmImagePel::FitStateHandler(const TKezSurveyEventArgs& args) {
    TKezFits* frame = args.Fits;
    if (!frame) return;
    if (args.State) {
        LabelBase->setText(Q(FileNameOf(frame->GetBase())));
        LabelName->setText(Q(FileNameOf(frame)));
        if (frame->ObsTimeValid()) {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0;
            double s = 0;
            SplitDateTime(frame->GetObsTime(), y, mo, d, h, mi, s);
            LabelDate->setText(Q(Format("%.4d.%.2d.%.2d", {y, mo, d})));
            LabelTime->setText(Q(TimeToText(frame->GetObsTime())));
        } else {
            LabelDate->setText(kNan);
            LabelTime->setText(kNan);
        }
        const TKezZone* zone = frame->GetZone();
        // The index counts from zero and is shown from one, so the first of 12 frames reads
        // "1/12". A frame without a zone counts as the only one.
        LabelIndex->setText(Q(Format("%d/%d", {frame->GetIndex(fkAll) + 1, zone ? zone->FitsCount(fkAll) : 1})));
        return;
    }
    for (QLabel* l : {LabelName, LabelDate, LabelTime, LabelIndex, LabelXYW, LabelXYB, LabelXYA, LabelRaDe, LabelI})
        l->setText(kDots);
}

void TfmImagePel::FitBaseHandler(const TKezSurveyEventArgs& args) { LabelBase->setText(Q(FileNameOf(args.Fits))); }

// The old reading is dropped on either change of the box; the next ShowPel call writes a new one
// if the box is on.
void TfmImagePel::CheckBoxClick(QCheckBox* box) {
    QLabel* value = nullptr;
    for (auto [b, l] : {std::pair{CheckBoxXYW, LabelXYW}, std::pair{CheckBoxXYB, LabelXYB},
                        std::pair{CheckBoxXYA, LabelXYA}, std::pair{CheckBoxRaDe, LabelRaDe}, std::pair{CheckBoxI, LabelI}})
        if (b == box) value = l;
    if (!value) return;
    value->setEnabled(box->isChecked());
    value->setText(kDots);
}

void TfmImagePel::CheckBoxLabelClick(QLabel* label) {
    auto* box = qobject_cast<QCheckBox*>(label->buddy());
    if (!box) return;
    // click() toggles the box and emits clicked, so CheckBoxClick runs just as if the box itself
    // had been pressed.
    box->click();
}

void TfmImagePel::UpdateRaDeHints() {
    const QAction* checked = miRaDe10dd->isChecked() ? miRaDe10dd : miRaDe16hd;
    const QString hint = Q(rstextcoordequsys) + "\n" + checked->text();
    CheckBoxRaDe->setToolTip(hint);
    LabelRaDe->setToolTip(hint);
}

void TfmImagePel::miRaDeClick() {
    UpdateRaDeHints();
    // The text on show is still in the former format, so it is replaced by dots until ShowPel
    // writes it again.
    LabelRaDe->setText(kDots);
}

// The context menu opens from the Ra : De box as well as from its label. A left button release is
// consumed for labels only; on the check box the cast gives null and the event goes on to the box.
bool TfmImagePel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu && (watched == CheckBoxRaDe || watched == LabelRaDe)) {
        PmRaDe->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            CheckBoxLabelClick(label);
            return true;
        }
    }
    return false;
}

void TfmImagePel::SaveSettings() {
    TfmFormDock::SaveSettings();
    if (!SavesParameters()) return;
    TStorIni& ini = *KezProfile->Ini;
    ini.WriteBool(kSection, "XYW", CheckBoxXYW->isChecked());
    ini.WriteBool(kSection, "XYB", CheckBoxXYB->isChecked());
    ini.WriteBool(kSection, "XYA", CheckBoxXYA->isChecked());
    ini.WriteBool(kSection, "RaDe", CheckBoxRaDe->isChecked());
    ini.WriteBool(kSection, "I", CheckBoxI->isChecked());
    ini.WriteBool(kSection, "RaDeFmt", miRaDe10dd->isChecked());
}

void TfmImagePel::LoadSettings() {
    TfmFormDock::LoadSettings();
    if (SavesParameters()) {
        const TStorIni& ini = *KezProfile->Ini;
        for (auto [box, key] : {std::pair{CheckBoxXYW, "XYW"}, std::pair{CheckBoxXYB, "XYB"}, std::pair{CheckBoxXYA, "XYA"},
                                std::pair{CheckBoxRaDe, "RaDe"}, std::pair{CheckBoxI, "I"}}) {
            // A key that is not stored counts as switched on. CheckBoxClick follows because
            // setChecked emits no clicked signal, and the label's enabled state has to match the
            // box.
            box->setChecked(ini.ReadBool(kSection, key, true));
            CheckBoxClick(box);
        }
        (ini.ReadBool(kSection, "RaDeFmt", true) ? miRaDe10dd : miRaDe16hd)->trigger();
    }
    // The width comes from the font in use, with 216 as the least, so that no value is cut off
    // when there is no stored size.
    if ((!SavesWindows() || !KezProfile->Ini->SectionExists(kSection)) && DockFrame)
        DockFrame->SetContentSize(std::max(216, WidthForValues()), 260);
}

int TfmImagePel::WidthForValues() const {
    // The longest texts the value labels show: coordinates of a large frame, both sky
    // forms, a pixel value and the frame's time.
    const QFontMetrics fm = LabelRaDe->fontMetrics();
    int value = 0;
    for (const char* text : {"-99999.999 : -99999.999", "359.99999 : -89.99999", "00:00:00.00   -00:00:00.0",
                             "-999999.99999", "00:00:00.000"})
        value = std::max(value, fm.horizontalAdvance(QString::fromLatin1(text)));
    // The cast holds because the constructor installs a QGridLayout on the form.
    const auto* grid = static_cast<QGridLayout*>(layout());
    const QMargins m = grid->contentsMargins();
    // The first box stands for the whole left column, since UpdateLanguage gives every widget
    // there the same fixed width.
    return m.left() + CheckBoxXYW->width() + grid->horizontalSpacing() + value + m.right();
}

void TfmImagePel::UpdateLanguage() {
    SetCaption(rsfmimagepelcaption);
    for (auto [box, label, text] : {std::tuple{CheckBoxXYW, LabelXYW, rstextcoordwinscene},
                                    std::tuple{CheckBoxXYB, LabelXYB, rstextcoordbasefits},
                                    std::tuple{CheckBoxXYA, LabelXYA, rstextcoordactivefits},
                                    std::tuple{CheckBoxI, LabelI, rstextintensity}}) {
        box->setToolTip(Q(text));
        label->setToolTip(Q(text));
    }
    UpdateRaDeHints();
    LabelBaseTxt->setText(Q(rstextname + " .b"));
    LabelBaseTxt->setToolTip(Q(rstextfitsbase));
    LabelBase->setToolTip(Q(rstextfitsbase + "." + rstextname));
    LabelNameTxt->setText(Q(rstextname + " .a"));
    LabelNameTxt->setToolTip(Q(rstextfitsactive));
    for (auto [caption, value, text] : {std::tuple{LabelDateTxt, LabelDate, rstextdate},
                                        std::tuple{LabelTimeTxt, LabelTime, rstexttime},
                                        std::tuple{LabelIndexTxt, LabelIndex, rstextindex}}) {
        caption->setText(Q(text));
        caption->setToolTip(Q(rstextfitsactive));
        value->setToolTip(Q(rstextfitsactive + "." + text));
    }
    LabelName->setToolTip(Q(rstextfitsactive + "." + rstextname));
    // The column is as wide as its longest caption, but at least 70. A check box gets 32 more than
    // its text, for the tick square and its gap.
    int left = 70;
    for (QCheckBox* b : {CheckBoxXYW, CheckBoxXYB, CheckBoxXYA, CheckBoxRaDe, CheckBoxI})
        left = std::max(left, b->fontMetrics().horizontalAdvance(b->text()) + 32);
    for (QLabel* l : {LabelBaseTxt, LabelNameTxt, LabelDateTxt, LabelTimeTxt, LabelIndexTxt})
        left = std::max(left, l->fontMetrics().horizontalAdvance(l->text()));
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxXYW, CheckBoxXYB, CheckBoxXYA, CheckBoxRaDe, CheckBoxI,
                                                      LabelBaseTxt, LabelNameTxt, LabelDateTxt, LabelTimeTxt, LabelIndexTxt})
        w->setFixedWidth(left);
    TfmFormDock::UpdateLanguage();
}
