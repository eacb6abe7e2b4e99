/*
 * Keeps the scale, rotation and mirroring with which the active frame is displayed and lets the
 * user change them from three pages of controls. A button or edit leads to one setter, which
 * brings the value into range, stores it and passes it to the active frame while holding the view
 * centre. The controls are then refreshed from the draw event, so changes made to the frame
 * elsewhere show up here too. Without an active frame the setter refreshes the controls itself.
 * The stored values outlive a frame: they are read from the one that leaves and given to the one
 * that becomes active.
 */
#include "ufmImageTuningGeom.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "ufrFrameDock.h"

TfmImageTuningGeom* fmImageTuningGeom = nullptr;

namespace {

// Name of the dynamic Qt property that holds a control's number, which the shared click handlers
// use to tell their buttons apart.
const char* const kTag = "kezTag";
// Serves both as the window's object name and as its section in the settings file, so changing it
// makes settings already saved unreachable.
const char* const kSection = "fmImageTuningGeom";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// True also means that the settings file exists, so a caller may use the ini pointer after this
// test without checking it again.
bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }
bool SavesParameters() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveParameters; }

// Brings an angle into 0 <= x < 360; infinity and NaN become 0. The remainder keeps the sign of
// its input, hence the added turn: -5 gives 355, and 365 gives 5.
double CutRotation(double x) {
    if (!std::isfinite(x)) return 0;
    x = std::fmod(x, 360.0);
    if (x < 0) x += 360;
    // fmod of a tiny negative angle plus a turn rounds to 360 itself.
    return x >= 360 ? 0 : x;
}

// Rounds instead of truncating, because a product such as 0.29 * 100 comes out slightly below 29
// and a plain cast would show 28.
int RoundInt(double v) { return static_cast<int>(std::lround(v)); }

// Event filter that lets a line edit take digits from the keyboard and turns Enter into a
// callback. The edit is its parent, so the filter is deleted together with it.
class TWholeNumberKeys : public QObject {
public:
    TWholeNumberKeys(QLineEdit* edit, std::function<void()> onEnter) : QObject(edit), onEnter_(std::move(onEnter)) {}

protected:
    // Returning true swallows the key, false passes it on to the edit. Only key presses are looked
    // at, so text pasted from the context menu may still hold other characters; the Enter handlers
    // therefore parse the text and cope with failure.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter is consumed even without a callback, so it does not travel on to the edit.
            if (onEnter_) onEnter_();
            return true;
        }
        if (key->key() == Qt::Key_Backspace) return false;
        const QString text = key->text();
        // Keys without a character (arrows, Home, Delete) keep their editing work.
        if (text.isEmpty() || !text.at(0).isPrint()) return false;
        // A printable key that is not a digit is dropped here, including the minus sign, the
        // decimal point and the space.
        for (QChar c : text)
            if (c < '0' || c > '9') return true;
        return false;
    }

private:
    std::function<void()> onEnter_;
};

}  // namespace

// Limits the scale to 0.1 .. 9.99, that is 10% to 999%, the largest number the three-character
// edit can hold. NaN is tested first because std::clamp would return it unchanged.
double KeepScaleInRange(double x) {
    if (std::isnan(x)) return 1;
    return std::clamp(x, 0.1, 9.99);
}

// Gives 0 for a null control and for one without the property. As 0 is also a real number here
// (smallest scale, 0°, no mirroring), a control whose tag was forgotten acts like those.
int ControlTag(const QObject* control) { return control ? control->property(kTag).toInt() : 0; }

void SetControlTag(QObject* control, int tag) { control->setProperty(kTag, tag); }

// Installing a filter does not hand over ownership; the edit owns this one because it is passed as
// the parent.
void FilterWholeNumberKeys(QLineEdit* edit, std::function<void()> onEnter) {
    edit->installEventFilter(new TWholeNumberKeys(edit, std::move(onEnter)));
}

// Builds the controls, then registers for the survey events, so that a handler finds every control
// in place. Controls are created with the window as parent, and the layouts move them to the panel
// or page they belong to.
TfmImageTuningGeom::TfmImageTuningGeom() {
    setObjectName(kSection);

    // The handler is a member function pointer, and the tag is read at the moment of the click, so
    // one method can serve a whole row of buttons.
    auto button = [this](int tag, auto handler) {
        auto* b = new QPushButton(this);
        SetControlTag(b, tag);
        connect(b, &QPushButton::clicked, this, [this, b, handler] { (this->*handler)(ControlTag(b)); });
        return b;
    };
    auto tool = [this](int tag, QStyle::StandardPixmap icon, auto handler) {
        auto* b = new QToolButton(this);
        SetControlTag(b, tag);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, b, handler] { (this->*handler)(ControlTag(b)); });
        return b;
    };

    Panel1 = new QWidget(this);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);

    // Page buttons and the page's name.
    auto* pageRow = new QHBoxLayout();
    // The group is exclusive by default: checking one page button releases the others, and
    // checkedButton() names the page shown.
    pages_ = new QButtonGroup(this);
    SpeedButton1 = tool(0, QStyle::SP_FileDialogContentsView, &TfmImageTuningGeom::SpeedButtonPageClick);
    SpeedButton2 = tool(1, QStyle::SP_BrowserReload, &TfmImageTuningGeom::SpeedButtonPageClick);
    SpeedButton3 = tool(2, QStyle::SP_TitleBarNormalButton, &TfmImageTuningGeom::SpeedButtonPageClick);
    for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) {
        b->setCheckable(true);
        pages_->addButton(b);
        pageRow->addWidget(b);
    }
    LabelPage = new QLabel(this);
    pageRow->addWidget(LabelPage, 1);
    panel->addLayout(pageRow);

    Notebook1 = new QStackedWidget(this);
    // Scale.
    auto* scale = new QWidget(Notebook1);
    auto* sg = new QGridLayout(scale);
    BtnSclDec = tool(10, QStyle::SP_ArrowDown, &TfmImageTuningGeom::BtnSclClick);
    BtnSclInc = tool(11, QStyle::SP_ArrowUp, &TfmImageTuningGeom::BtnSclClick);
    EditScl = new QLineEdit("100", this);
    EditScl->setMaxLength(3);
    EditScl->setAlignment(Qt::AlignCenter);
    EditScl->setFixedWidth(48);
    FilterWholeNumberKeys(EditScl, [this] { EditSclKeyPress(); });
    BtnScl100 = button(100, &TfmImageTuningGeom::BtnSclClick);
    BtnScl200 = button(200, &TfmImageTuningGeom::BtnSclClick);
    BtnScl400 = button(400, &TfmImageTuningGeom::BtnSclClick);
    BtnScl600 = button(600, &TfmImageTuningGeom::BtnSclClick);
    BtnSclMin = button(0, &TfmImageTuningGeom::BtnSclClick);
    BtnSclMax = button(999, &TfmImageTuningGeom::BtnSclClick);
    BtnScl100->setText("100%");
    BtnScl200->setText("200%");
    BtnScl400->setText("400%");
    BtnScl600->setText("600%");
    BtnSclMin->setText("min");
    BtnSclMax->setText("max");
    auto* sclRow = new QHBoxLayout();
    sclRow->addWidget(BtnSclDec);
    sclRow->addWidget(EditScl);
    sclRow->addWidget(BtnSclInc);
    sclRow->addStretch(1);
    sg->addLayout(sclRow, 0, 0, 1, 3);
    sg->addWidget(BtnScl100, 1, 0);
    sg->addWidget(BtnScl200, 1, 1);
    sg->addWidget(BtnSclMin, 1, 2);
    sg->addWidget(BtnScl400, 2, 0);
    sg->addWidget(BtnScl600, 2, 1);
    sg->addWidget(BtnSclMax, 2, 2);
    Notebook1->addWidget(scale);
    // Rotation.
    auto* rotation = new QWidget(Notebook1);
    auto* rg = new QGridLayout(rotation);
    BtnRotDec = tool(10, QStyle::SP_ArrowLeft, &TfmImageTuningGeom::BtnRotClick);
    BtnRotInc = tool(11, QStyle::SP_ArrowRight, &TfmImageTuningGeom::BtnRotClick);
    EditRot = new QLineEdit("0", this);
    EditRot->setMaxLength(3);
    EditRot->setAlignment(Qt::AlignCenter);
    EditRot->setFixedWidth(48);
    FilterWholeNumberKeys(EditRot, [this] { EditRotKeyPress(); });
    BtnRot000 = button(0, &TfmImageTuningGeom::BtnRotClick);
    BtnRot090 = button(90, &TfmImageTuningGeom::BtnRotClick);
    BtnRot180 = button(180, &TfmImageTuningGeom::BtnRotClick);
    BtnRot270 = button(270, &TfmImageTuningGeom::BtnRotClick);
    BtnRot000->setText(QString::fromUtf8("0°"));
    BtnRot090->setText(QString::fromUtf8("90°"));
    BtnRot180->setText(QString::fromUtf8("180°"));
    BtnRot270->setText(QString::fromUtf8("270°"));
    auto* rotRow = new QHBoxLayout();
    rotRow->addWidget(BtnRotDec);
    rotRow->addWidget(EditRot);
    rotRow->addWidget(BtnRotInc);
    rotRow->addStretch(1);
    rg->addLayout(rotRow, 0, 0, 1, 2);
    rg->addWidget(BtnRot000, 1, 0);
    rg->addWidget(BtnRot090, 1, 1);
    rg->addWidget(BtnRot180, 2, 0);
    rg->addWidget(BtnRot270, 2, 1);
    Notebook1->addWidget(rotation);
    // Mirror.
    auto* mirror = new QWidget(Notebook1);
    auto* mg = new QGridLayout(mirror);
    // clicked also fires when the button is already checked; SetMirror then finds nothing changed
    // and just refreshes the display.
    auto radio = [this](int tag, const char* text) {
        auto* b = new QRadioButton(QString::fromLatin1(text), this);
        SetControlTag(b, tag);
        connect(b, &QRadioButton::clicked, this, [this, b] {
            if (!mirrorHandlersDetached_) BtnMirClick(ControlTag(b));
        });
        return b;
    };
    // The tens digit of the tag stands for Y mirrored and the units digit for X mirrored, so 10 is
    // Y alone and 11 is both. BtnMirClick decodes the same numbers.
    BtnMirFyFx = radio(0, "+Y+X");
    BtnMirFyTx = radio(1, "+Y-X");
    BtnMirTyFx = radio(10, "-Y+X");
    BtnMirTyTx = radio(11, "-Y-X");
    BtnMirFyFx->setChecked(true);
    BtnMirrVert = tool(98, QStyle::SP_ToolBarVerticalExtensionButton, &TfmImageTuningGeom::BtnMirClick);
    BtnMirrHoriz = tool(99, QStyle::SP_ToolBarHorizontalExtensionButton, &TfmImageTuningGeom::BtnMirClick);
    mg->addWidget(BtnMirFyFx, 0, 0);
    mg->addWidget(BtnMirFyTx, 0, 1);
    mg->addWidget(BtnMirTyFx, 1, 0);
    mg->addWidget(BtnMirTyTx, 1, 1);
    mg->addWidget(BtnMirrVert, 0, 2);
    mg->addWidget(BtnMirrHoriz, 1, 2);
    Notebook1->addWidget(mirror);
    panel->addWidget(Notebook1);

    LabelRes = new QLabel(this);
    LabelRes->setAlignment(Qt::AlignCenter);
    panel->addWidget(LabelRes);
    ImageRes = new QLabel(this);
    ImageRes->setMinimumSize(100, 100);
    ImageRes->setAlignment(Qt::AlignCenter);
    panel->addWidget(ImageRes, 1);

    BtnDefault = new QPushButton(this);
    PopupDefault = new QMenu(this);
    // 0 in this list marks the separator, which gets no tag and no handler; 20 stands for all
    // three settings at once.
    for (int tag : {10, 11, 12, 0, 20}) {
        QAction* item = PopupDefault->addAction(QString());
        if (tag == 0) {
            item->setSeparator(true);
            continue;
        }
        SetControlTag(item, tag);
        connect(item, &QAction::triggered, this, [this, item] { BtnDefaultItemClick(ControlTag(item)); });
    }
    connect(BtnDefault, &QPushButton::clicked, this, [this] { BtnDefaultClick(); });
    auto* defaultRow = new QHBoxLayout();
    defaultRow->addStretch(1);
    defaultRow->addWidget(BtnDefault);
    defaultRow->addStretch(1);
    panel->addLayout(defaultRow);

    SpeedButton1->setChecked(true);
    Notebook1->setCurrentIndex(0);
    // Never so small that the panel's buttons are squeezed: it keeps 8 pixels all round.
    setMinimumSize(QSize(240, 160).expandedTo(Panel1->minimumSizeHint() + QSize(16, 16)));

    if (KezSurvey) {
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageTuningGeom::FitStateHandler, this), evnFitState);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageTuningGeom::FitDrawHandler, this), evnFitDraw);
    }
    FormResize();
}

// Drops the frame and takes back both registrations, so the survey events no longer reach this
// object. The handlers are rebuilt from the same methods, object and event kinds as in the
// constructor; keep the two places in step.
void TfmImageTuningGeom::FreeDock() {
    Fits = nullptr;
    if (KezSurvey) {
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageTuningGeom::FitStateHandler, this), evnFitState);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageTuningGeom::FitDrawHandler, this), evnFitDraw);
    }
    TfmFormDock::FreeDock();
}

// UpdateRes and DrawRes do nothing while the dock is not showing, so whatever changed in the
// meantime is caught up here, after the base class has shown the dock.
void TfmImageTuningGeom::ShowDock() {
    TfmFormDock::ShowDock();
    UpdateRes();
    DrawRes();
}

void TfmImageTuningGeom::resizeEvent(QResizeEvent* event) {
    TfmFormDock::resizeEvent(event);
    FormResize();
}

void TfmImageTuningGeom::FormResize() {
    // The panel in the middle, at least 8 pixels from every side.
    const QSize hint = Panel1->sizeHint();
    // The panel is no wider than its size hint. With a window 398 wide and a hint of 200 it starts
    // at x = (398 - 200) / 2 = 99; with a window of 240 and a hint of 300 it is cut to 224 and
    // starts at 8.
    const int w = std::max(0, std::min(hint.width(), width() - 16));
    const int h = std::max(0, height() - 16);
    Panel1->setGeometry(std::max(8, (width() - w) / 2), 8, w, h);
    DrawRes();
}

// Serves the page buttons and LoadSettings alike, hence the explicit setChecked. The caption is
// taken from the button's tool tip, which UpdateLanguage fills; that method sets the caption again
// afterwards, so the page may be chosen before the texts exist.
void TfmImageTuningGeom::SpeedButtonPageClick(int tag) {
    if (tag < 0 || tag > 2) return;
    QToolButton* buttons[] = {SpeedButton1, SpeedButton2, SpeedButton3};
    buttons[tag]->setChecked(true);
    Notebook1->setCurrentIndex(tag);
    LabelPage->setText(buttons[tag]->toolTip());
}

void TfmImageTuningGeom::Recentre() {
    const TKezPointD c = Fits->GetViewCenter();
    Fits->CenterOn(c.X, c.Y);
}

// Entry point for every scale change made with the controls. With an active frame the edit and the
// result line are left to FitDrawHandler, which refreshes them when a draw event carries the scale
// flag.
void TfmImageTuningGeom::SetScale(double x) {
    x = KeepScaleInRange(x);
    // No change for the frame, but the text may still need restoring: typing 5 at a scale of 0.1
    // is cut back to 0.1, and the edit must show 10 again.
    if (x == Scl) {
        UpdateScl();
        UpdateRes();
        return;
    }
    Scl = x;
    if (Fits) {
        // The view centre through the geometry of the last redraw, before the new scale.
        const TKezPointD c = Fits->GetViewCenter();
        Fits->SetScale(x);
        Fits->CenterOn(c.X, c.Y);
    } else {
        // The axes picture depends on rotation and mirroring alone, so DrawRes is not needed here,
        // unlike in the two setters below.
        UpdateScl();
        UpdateRes();
    }
}

void TfmImageTuningGeom::SetRotation(double x) {
    x = CutRotation(x);
    // Compared after the cut, so 360 at a rotation of 0 counts as no change and only rewrites the
    // edit from 360 to 0.
    if (x == Rot) {
        UpdateRot();
        UpdateRes();
        return;
    }
    Rot = x;
    if (Fits) {
        // Read before SetRotation for the same reason as in SetScale: the point now in the middle
        // has to be known before the geometry changes, so that CenterOn can bring it back.
        const TKezPointD c = Fits->GetViewCenter();
        Fits->SetRotation(x);
        Fits->CenterOn(c.X, c.Y);
    } else {
        UpdateRot();
        UpdateRes();
        DrawRes();
    }
}

void TfmImageTuningGeom::SetMirror(bool x, bool y) {
    if (x == MirX && y == MirY) {
        UpdateMir();
        UpdateRes();
        return;
    }
    MirX = x;
    MirY = y;
    if (Fits) {
        const TKezPointD c = Fits->GetViewCenter();
        Fits->SetFlip(x, y);
        Fits->CenterOn(c.X, c.Y);
    } else {
        UpdateMir();
        UpdateRes();
        DrawRes();
    }
}

void TfmImageTuningGeom::EditSclKeyPress() {
    int v = 0;
    // The edit holds percent, so 150 becomes 1.5. Text that is no number, such as an empty edit,
    // sends the current scale through SetScale, which puts the old number back.
    if (TryStrToInt(EditScl->text().toStdString(), v))
        SetScale(v / 100.0);
    else
        SetScale(Scl);
}

// Tags 10 and 11 step by 0.1, the others name a fixed scale. The steps need no limits of their
// own: 0.1 - 0.1 gives about 0, which SetScale raises to 0.1 again.
void TfmImageTuningGeom::BtnSclClick(int tag) {
    double x = 0;
    switch (tag) {
        case 0: x = 0.1; break;
        case 10: x = Scl - 0.1; break;
        case 11: x = Scl + 0.1; break;
        case 100: x = 1; break;
        case 200: x = 2; break;
        case 400: x = 4; break;
        case 600: x = 6; break;
        case 999: x = 9.99; break;
        default: return;
    }
    SetScale(x);
}

void TfmImageTuningGeom::EditRotKeyPress() {
    int v = 0;
    if (TryStrToInt(EditRot->text().toStdString(), v))
        SetRotation(v);
    else
        SetRotation(RoundInt(Rot));
}

void TfmImageTuningGeom::BtnRotClick(int tag) {
    switch (tag) {
        case 0:
        case 90:
        case 180:
        case 270: SetRotation(tag); break;
        // Steps may leave the range, since SetRotation wraps them: 0 - 5 becomes 355, and 355 + 5
        // becomes 0.
        case 10: SetRotation(Rot - 5); break;
        case 11: SetRotation(Rot + 5); break;
        default: break;
    }
}

// The radio buttons set both mirror flags outright; 98 and 99 toggle one flag relative to the
// present display.
void TfmImageTuningGeom::BtnMirClick(int tag) {
    bool x = MirX, y = MirY;
    switch (tag) {
        case 0: x = false, y = false; break;
        case 1: x = true, y = false; break;
        case 10: x = false, y = true; break;
        case 11: x = true, y = true; break;
        // Negating the rotation with the mirror flips the picture about the screen's axis
        // whatever the rotation.
        case 98:
            // At a rotation of 30 the picture gets 330 and the opposite Y flag. Mirroring after a
            // turn by 30 equals mirroring first and then turning by -30; changing the flag alone
            // would flip about the picture's own tilted axis.
            SetRotation(360 - Rot);
            y = !MirY;
            x = MirX;
            break;
        case 99:
            SetRotation(360 - Rot);
            x = !MirX;
            y = MirY;
            break;
        default: return;
    }
    SetMirror(x, y);
}

void TfmImageTuningGeom::BtnDefaultClick() {
    PopupDefault->popup(BtnDefault->mapToGlobal(QPoint(0, BtnDefault->height())));
}

// Resets one setting or, with tag 20, all three. The centre is read once before the first change
// and restored once after the last, so a full reset does not recentre between its steps.
void TfmImageTuningGeom::BtnDefaultItemClick(int tag) {
    const bool scale = tag == 10 || tag == 20, rotation = tag == 11 || tag == 20, mirror = tag == 12 || tag == 20;
    if (!scale && !rotation && !mirror) return;
    if (scale) Scl = 1;
    if (rotation) Rot = 0;
    if (mirror) MirX = MirY = false;
    if (Fits) {
        const TKezPointD c = Fits->GetViewCenter();
        if (scale) Fits->SetScale(Scl);
        if (rotation) Fits->SetRotation(Rot);
        if (mirror) Fits->SetFlip(MirX, MirY);
        Fits->CenterOn(c.X, c.Y);
        // With a frame the controls follow through FitDrawHandler; the direct updates below are
        // for the case without one.
        return;
    }
    if (scale) UpdateScl();
    if (rotation) UpdateRot();
    if (mirror) UpdateMir();
    UpdateRes();
    if (rotation || mirror) DrawRes();
}

// Carries the settings from frame to frame. A frame that becomes active receives the stored
// values; one that leaves hands its own back, ready for the next. The controls are not touched
// here.
void TfmImageTuningGeom::FitStateHandler(const TKezSurveyEventArgs& args) {
    TKezFits* frame = args.Fits;
    if (!frame) return;
    if (args.State) {
        Fits = frame;
        frame->SetScale(Scl);
        frame->SetRotation(Rot);
        frame->SetFlip(MirX, MirY);
        return;
    }
    // The pointer is cleared only if it still refers to the leaving frame, so another frame
    // already made active is kept.
    if (Fits == frame) Fits = nullptr;
    Scl = frame->GetScale();
    Rot = frame->GetRotation();
    MirX = frame->GetFlipX();
    MirY = frame->GetFlipY();
}

// Takes the values from the event's view state and refreshes just the controls whose flag is set.
// The update methods it calls write to the display and do not call the frame's setters, so a draw
// event does not start another change.
void TfmImageTuningGeom::FitDrawHandler(const TKezSurveyEventArgs& args) {
    if (!args.View) return;
    const TKezFitsViewState& v = *args.View;
    bool any = false;
    if (args.Changes & fcScale) {
        Scl = v.Scale;
        UpdateScl();
        any = true;
    }
    if (args.Changes & fcRotation) {
        Rot = v.Rotation;
        UpdateRot();
        any = true;
    }
    if (args.Changes & fcFlip) {
        MirX = v.FlipX;
        MirY = v.FlipY;
        UpdateMir();
        any = true;
    }
    if (any) {
        UpdateRes();
        DrawRes();
    }
}

void TfmImageTuningGeom::UpdateScl() {
    const std::string text = std::to_string(RoundInt(Scl * 100));
    EditScl->setText(Q(text));
    // The optional listener gets the same rounded percent text as the edit, without a percent
    // sign, even while the dock is hidden.
    if (OnScaleText) OnScaleText(text);
}

void TfmImageTuningGeom::UpdateRot() { EditRot->setText(QString::number(RoundInt(Rot))); }

void TfmImageTuningGeom::UpdateMir() {
    // While this is set, the radio buttons' click handler ignores clicks, so showing a state is
    // kept apart from the user choosing one.
    mirrorHandlersDetached_ = true;
    QRadioButton* b = MirX ? (MirY ? BtnMirTyTx : BtnMirFyTx) : (MirY ? BtnMirTyFx : BtnMirFyFx);
    b->setChecked(true);
    mirrorHandlersDetached_ = false;
}

void TfmImageTuningGeom::UpdateRes() {
    if (!DockFrame || !DockFrame->IsShowing()) return;
    const std::string mirror = std::string(MirY ? "-Y" : "+Y") + (MirX ? "-X" : "+X");
    // Q reads its input as UTF-8, which is why the degree sign is written as its two bytes. Scale
    // 1.5, rotation 90 and X mirrored give "[150%]  [90°]  [+Y-X]".
    LabelRes->setText(Q(Format("[%d%%]  [%d", {RoundInt(Scl * 100), RoundInt(Rot)}) + "\xC2\xB0]  [" + mirror + "]"));
}

// Draws two pairs of axes: a fixed one in the corner for the unturned directions and a highlighted
// one for the current mirroring and rotation. It must be called again after a change of either
// setting or of the panel's size.
void TfmImageTuningGeom::DrawRes() {
    if (!DockFrame || !DockFrame->IsShowing()) return;
    const int w = std::max(ImageRes->width(), 100), h = std::max(ImageRes->height(), 100);
    QPixmap picture(w, h);
    picture.fill(palette().color(QPalette::Window));
    QPainter p(&picture);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QFontMetrics fm(bold);
    auto axis = [&](QPoint from, QPoint to, const QString& name, const QColor& colour) {
        p.setPen(QPen(colour, 2));
        p.drawLine(from, to);
        const QRect r = fm.boundingRect(name);
        p.drawText(to.x() - r.width() / 2, to.y() + fm.ascent() / 2, name);
    };
    const QColor fixed = palette().color(QPalette::Mid);
    axis(QPoint(15, 15), QPoint(w - 15, 15), "X", fixed);
    axis(QPoint(15, 15), QPoint(15, h - 15), "Y", fixed);
    // The turned axes: mirror first, then the rotation, as the frame's own display.
    const double f = std::min(w, h) / 2 - 15;
    const double a = Rot * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double mx = MirX ? -1 : 1, my = MirY ? -1 : 1;
    QPoint pts[3];
    const double src[3][2] = {{0, 0}, {f, 0}, {0, f}};
    for (int i = 0; i < 3; ++i) {
        const double x = src[i][0] * mx, y = src[i][1] * my;
        // Screen Y grows downwards, so a positive angle turns clockwise: in a 100 x 100 picture
        // the arm is 50 - 15 = 35 long, and at 90 degrees X ends at (0, 35), pointing down, and Y
        // at (-35, 0), pointing left.
        pts[i] = QPoint(static_cast<int>(std::floor(x * c - y * s + 0.5)), static_cast<int>(std::floor(x * s + y * c + 0.5)));
    }
    const int meanX = (pts[0].x() + pts[1].x() + pts[2].x()) / 3, meanY = (pts[0].y() + pts[1].y() + pts[2].y()) / 3;
    // Centres the mean of the three points instead of the corner, so the figure stays near the
    // middle at any angle. In the same example the mean is (-11, 11), the shift (61, 39), and the
    // corner lands at (61, 39).
    const QPoint shift(w / 2 - meanX, h / 2 - meanY);
    for (QPoint& q : pts) q += shift;
    const QColor turned = palette().color(QPalette::Highlight);
    axis(pts[0], pts[1], "X", turned);
    axis(pts[0], pts[2], "Y", turned);
    // Painting has to be finished before the pixmap is handed to the label.
    p.end();
    ImageRes->setPixmap(picture);
}

void TfmImageTuningGeom::SaveSettings() {
    TfmFormDock::SaveSettings();
    TStorIni* ini = KezProfile ? KezProfile->Ini.get() : nullptr;
    if (!ini) return;
    // The page belongs to the window state and the values below to the parameters; each group has
    // its own switch in the profile.
    if (SavesWindows()) ini->WriteInteger(kSection, "PageIndex", Notebook1->currentIndex());
    if (SavesParameters()) {
        ini->WriteFloat(kSection, "Scl", Scl);
        ini->WriteFloat(kSection, "Rot", Rot);
        ini->WriteBool(kSection, "Mir.X", MirX);
        ini->WriteBool(kSection, "Mir.Y", MirY);
    }
}

void TfmImageTuningGeom::LoadSettings() {
    TfmFormDock::LoadSettings();
    TStorIni* ini = KezProfile ? KezProfile->Ini.get() : nullptr;
    // SavesWindows comes first because it also guards the ini pointer used after it. Without a
    // saved section the dock gets a starting size, raised to the minimum size where that is
    // larger.
    if (!SavesWindows() || !ini->SectionExists(kSection)) {
        if (DockFrame) {
            const QSize size = QSize(398, 200).expandedTo(minimumSize());
            DockFrame->SetContentSize(size.width(), size.height());
        }
    } else {
        const int page = ini->ReadInteger(kSection, "PageIndex", 0);
        // A stored page outside 0 .. 2 is ignored, and the current page stays.
        if (page >= 0 && page <= 2) SpeedButtonPageClick(page);
    }
    if (SavesParameters()) {
        // A hand-edited 0 (or anything out of range) would make the view singular or odd.
        Scl = KeepScaleInRange(ini->ReadFloat(kSection, "Scl", 1));
        // The fields are set directly instead of through the setters, so an active frame is not
        // changed here; FitStateHandler passes the values to a frame when it becomes active.
        Rot = CutRotation(ini->ReadFloat(kSection, "Rot", 0));
        MirX = ini->ReadBool(kSection, "Mir.X", false);
        MirY = ini->ReadBool(kSection, "Mir.Y", false);
    }
    // Done even when no parameters were read, so that the controls agree with the fields in either
    // case.
    UpdateScl();
    UpdateRot();
    UpdateMir();
    UpdateRes();
    DrawRes();
}

void TfmImageTuningGeom::UpdateLanguage() {
    SetCaption(rsfmimagetuninggeomcaption);
    SpeedButton1->setToolTip(Q(rstextscale));
    SpeedButton2->setToolTip(Q(rstextrotation));
    SpeedButton3->setToolTip(Q(rstextmirror));
    BtnSclDec->setToolTip(Q(rstextscaledec));
    BtnSclInc->setToolTip(Q(rstextscaleinc));
    EditScl->setToolTip(Q(rstextscale + "\r\n" + rstextforcompletioneditingpressenter));
    BtnSclMin->setToolTip(Q(rstextminvalue));
    BtnSclMax->setToolTip(Q(rstextmaxvalue));
    BtnRotDec->setToolTip(Q(rstextrotationdec));
    BtnRotInc->setToolTip(Q(rstextrotationinc));
    EditRot->setToolTip(Q(rstextrotation + "\r\n" + rstextforcompletioneditingpressenter));
    BtnMirrVert->setToolTip(Q(rstextflipvertical));
    BtnMirrHoriz->setToolTip(Q(rstextfliphorizontal));
    const QList<QAction*> items = PopupDefault->actions();
    for (QAction* item : items) {
        // The separator has no tag, reads as 0 and falls through to the default branch.
        switch (ControlTag(item)) {
            case 10: item->setText(Q(rstextscale)); break;
            case 11: item->setText(Q(rstextrotation)); break;
            case 12: item->setText(Q(rstextmirror)); break;
            case 20: item->setText(Q(rstextall)); break;
            default: break;
        }
    }
    BtnDefault->setText(Q(rstextdefault));
    const int textWidth = BtnDefault->fontMetrics().horizontalAdvance(BtnDefault->text());
    // Texts narrower than 76 pixels share a width of 99 and longer ones get 24 pixels of margin;
    // the two rules meet without a jump, as 75 gives 99 and 76 gives 100.
    BtnDefault->setFixedWidth(textWidth < 76 ? 99 : textWidth + 24);
    // Must come after the tool tips are set above, because the page caption is a copy of the
    // checked button's tip.
    QAbstractButton* down = pages_->checkedButton();
    LabelPage->setText(down ? down->toolTip() : QString());
    TfmFormDock::UpdateLanguage();
}
