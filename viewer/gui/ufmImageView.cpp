/*
 * Shows the active frame's drawn picture and turns the mouse, the scroll bars, the buttons and the
 * menus into changes of the view window, the scale, the base switch or the active frame. Survey
 * events drive it: FitStateHandler takes up or lets go of a frame, and FitDrawHandler stores each
 * new picture and brings ViewRect, SceneRect and the bars up to date. Scrolling, dragging and
 * resizing change ViewRect first and then hand it to the frame through ShowViewRect. The scale
 * steps and the scale edit go to the geometry tuning window. BaseTriangle carries the shown region
 * from the frame that leaves to the one that comes.
 */
#include "ufmImageView.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "ufmImageArea.h"
#include "ufmImageMagnifier.h"
#include "ufmImagePel.h"
#include "ufmImageTuningColor.h"
#include "ufmImageTuningGeom.h"
#include "ufmInputQuery.h"
#include "ufmManagerMeasurers.h"
#include "ufmPhotomTask.h"
#include "ufrFrameDock.h"

TfmImageView* fmImageView = nullptr;

namespace {

// Serves both as the object name and as the settings section, so a changed value no longer finds
// the settings already saved.
const char* const kSection = "fmImageView";
// The bar property in which SetBarParams leaves the largest position for ScrollBarScroll.
const char* const kBarTag = "kezMaxPosition";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// True also means that KezProfile and its Ini exist, so the callers dereference both without a
// further test.
bool SavesParameters() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveParameters; }

// The three corners of a view window carried to the next frame, in base-frame pixels,
// kept inside the series' frames and never on one line.
std::array<TKezPointD, 3> CarriedTriangle(TKezFits* fits) {
    // In scene rectangles Right and Bottom are used as width and height, while the zone bounds
    // below are used as edges. Mixing the two shifts the carried region.
    const TKezRect v = fits->GetSceneRect();
    std::array<TKezPointD, 3> t = RectTriangle(v.Left, v.Top, v.Right, v.Bottom);
    const TKezRect b = fits->GetZone() ? fits->GetZone()->GetBounds() : TKezRect{};
    // The last pixel is one before the far edge: bounds from 0 to 1024 allow 0 to 1023.
    const double left = b.Left, top = b.Top, right = b.Left + (b.Right - b.Left) - 1.0,
                 bottom = b.Top + (b.Bottom - b.Top) - 1.0;
    for (TKezPointD& p : t) {
        fits->SceneToFrameUnaligned(p.X, p.Y, p.X, p.Y);
        // The near edge is applied last, so it wins when the bounds are empty and the far limit
        // lies before it.
        p.X = std::max(left, std::min(p.X, right));
        p.Y = std::max(top, std::min(p.Y, bottom));
    }
    // Pulls the corners apart by one pixel each: three points at (5,5) become (4,5), (5,4) and
    // (6,5).
    auto separate = [&t] {
        t[0].X -= 1;
        t[1].Y -= 1;
        t[2].X += 1;
    };
    const auto same = [](const TKezPointD& a, const TKezPointD& b) { return a.X == b.X && a.Y == b.Y; };
    if (same(t[0], t[1]) && same(t[1], t[2])) separate();
    // Equal products mean that the corners lie on one line, as when the limits above flatten a
    // view outside the frame; such points cannot fix a mapping of the plane. Corners (0,7), (50,7)
    // and (100,7) give 0 and 0; spread to (-1,7), (50,6) and (101,7) they give 102 and 0.
    if ((t[1].Y - t[2].Y) * (t[0].X - t[2].X) == (t[0].Y - t[2].Y) * (t[1].X - t[2].X)) separate();
    return t;
}

QIcon StdIcon(QWidget* w, QStyle::StandardPixmap which) { return w->style()->standardIcon(which); }

}  // namespace

// ---- the picture ----

TImageBox::TImageBox(TfmImageView* view) : QWidget(view), view_(view) {
    setObjectName("Image1");
    // Without tracking, Qt reports moves only while a button is down, and the magnifier and pixel
    // windows would not follow the pointer.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The picture takes whatever room the grid leaves and asks for no size of its own.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void TImageBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Also blackens the part that a missing or smaller picture leaves uncovered.
    p.fillRect(rect(), Qt::black);
    if (!Picture.isNull()) p.drawImage(0, 0, Picture);
}

void TImageBox::mousePressEvent(QMouseEvent* event) {
    view_->Image1MouseDown(event->button(), event->modifiers(), event->x(), event->y());
}

void TImageBox::mouseMoveEvent(QMouseEvent* event) { view_->Image1MouseMove(event->x(), event->y()); }

void TImageBox::mouseReleaseEvent(QMouseEvent* event) { view_->Image1MouseUp(event->button(), event->x(), event->y()); }

void TImageBox::wheelEvent(QWheelEvent* event) {
    // Only the sign counts: one wheel event is one scale step however large its delta, and a
    // purely sideways one changes nothing.
    if (event->angleDelta().y() < 0)
        view_->Image1MouseWheelDown();
    else if (event->angleDelta().y() > 0)
        view_->Image1MouseWheelUp();
    // An accepted event is not passed on to the parent widget.
    event->accept();
}

void TImageBox::leaveEvent(QEvent*) { view_->Image1MouseLeave(); }

void TImageBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view_->Image1Resize();
}

// ---- the window ----

TfmImageView::TfmImageView() {
    setObjectName(kSection);

    // Makes a flat tool button owned by this window; the tag stays 0 for buttons that need no
    // number.
    auto tool = [this](QStyle::StandardPixmap icon, int tag = 0) {
        auto* b = new QToolButton(this);
        b->setIcon(StdIcon(this, icon));
        b->setAutoRaise(true);
        SetControlTag(b, tag);
        return b;
    };
    using TGetForm = TfmFormDock* (*)();
    // Takes a function that reads the window's global pointer, not the pointer itself, so a tool
    // window created after this one is still found at the click. A null pointer makes the click do
    // nothing.
    auto showing = [this](QToolButton* b, TGetForm form) {
        connect(b, &QToolButton::clicked, this, [form] {
            if (TfmFormDock* f = form()) f->ShowDock();
        });
    };

    // The tools on the left.
    BtnImageSave = tool(QStyle::SP_DialogSaveButton);
    PmImageSave = new QMenu(this);
    BtnBmpSaveRgnWin = PmImageSave->addAction(QString());
    BtnBmpSaveRgnFrm = PmImageSave->addAction(QString());
    PmImageSave->addSeparator();
    BtnGifSaveRgnWin = PmImageSave->addAction(QString());
    PmImageSave->addSeparator();
    BtnImageSaveAddDateTime = PmImageSave->addAction(QString());
    // The tag is the one thing that tells BtnImageSaveClick which menu item was chosen, so each
    // must stay distinct.
    SetControlTag(BtnBmpSaveRgnWin, 10);
    SetControlTag(BtnBmpSaveRgnFrm, 11);
    SetControlTag(BtnGifSaveRgnWin, 20);
    SetControlTag(BtnImageSaveAddDateTime, 30);
    BtnImageSaveAddDateTime->setCheckable(true);
    BtnImageSaveAddDateTime->setChecked(true);
    // There is nothing to save before a frame is active; FitStateHandler switches these on, the
    // GIF item only for a frame that is not single.
    for (QAction* a : {BtnBmpSaveRgnWin, BtnBmpSaveRgnFrm, BtnGifSaveRgnWin}) a->setEnabled(false);
    BtnImageSave->setMenu(PmImageSave);
    for (QAction* a : {BtnBmpSaveRgnWin, BtnBmpSaveRgnFrm, BtnGifSaveRgnWin, BtnImageSaveAddDateTime})
        connect(a, &QAction::triggered, this, [this, a] { BtnImageSaveClick(ControlTag(a)); });
    BtnImageSave->setPopupMode(QToolButton::InstantPopup);
    BtnImageTuningColor = tool(QStyle::SP_DesktopIcon);
    BtnImageTuningGeom = tool(QStyle::SP_BrowserReload);
    BtnImageMagnifier = tool(QStyle::SP_FileDialogContentsView);
    BtnImagePel = tool(QStyle::SP_FileDialogInfoView);
    BtnImageArea = tool(QStyle::SP_FileDialogDetailedView);
    BtnManagerMeasurers = tool(QStyle::SP_ComputerIcon);
    BtnPhotomTask = tool(QStyle::SP_DriveHDIcon);
    showing(BtnImageTuningColor, [] () -> TfmFormDock* { return fmImageTuningColor; });
    showing(BtnImageTuningGeom, [] () -> TfmFormDock* { return fmImageTuningGeom; });
    showing(BtnImageMagnifier, [] () -> TfmFormDock* { return fmImageMagnifier; });
    showing(BtnImagePel, [] () -> TfmFormDock* { return fmImagePel; });
    showing(BtnImageArea, [] () -> TfmFormDock* { return fmImageArea; });
    showing(BtnManagerMeasurers, [] () -> TfmFormDock* { return fmManagerMeasurers; });
    showing(BtnPhotomTask, [] () -> TfmFormDock* { return fmPhotomTask; });
    auto* toolBar1 = new QWidget(this);
    toolBar1->setObjectName("ToolBar1");
    auto* tb1 = new QVBoxLayout(toolBar1);
    tb1->setContentsMargins(0, 0, 0, 0);
    tb1->setSpacing(0);
    for (QToolButton* b : {BtnImageSave, BtnImageTuningColor, BtnImageTuningGeom, BtnImageMagnifier, BtnImagePel,
                           BtnImageArea, BtnManagerMeasurers, BtnPhotomTask})
        tb1->addWidget(b);
    tb1->addStretch(1);

    // The switches, the navigation and the scale at the top.
    BtnBaseEnable = tool(QStyle::SP_DialogApplyButton);
    BtnBaseEnable->setCheckable(true);
    BtnBaseEnable->setChecked(true);
    BtnObjDraw = tool(QStyle::SP_FileDialogListView);
    BtnObjDraw->setCheckable(true);
    BtnObjDraw->setChecked(true);
    // The click connections below pass 10 and 20 as plain numbers and do not read this tag, so a
    // change has to be made in both places.
    BtnPrevious = tool(QStyle::SP_MediaSeekBackward, 10);
    LabelNavigation = new QLabel("...", this);
    LabelNavigation->setAlignment(Qt::AlignCenter);
    LabelNavigation->setMinimumWidth(48);
    BtnNext = tool(QStyle::SP_MediaSeekForward, 20);
    BtnBlink = tool(QStyle::SP_MediaPlay);
    BtnNavigationProp = tool(QStyle::SP_ArrowDown);
    BtnSclDec = tool(QStyle::SP_ArrowLeft, 10);
    EditScl = new QLineEdit("100", this);
    // Three digits are enough for whole per cent, as the scale ends at 9.99.
    EditScl->setMaxLength(3);
    EditScl->setAlignment(Qt::AlignCenter);
    EditScl->setFixedWidth(40);
    BtnSclPopup = tool(QStyle::SP_ArrowDown);
    BtnSclInc = tool(QStyle::SP_ArrowRight, 11);
    // These wait for a zone or a frame; the survey handlers enable them.
    for (QToolButton* b : {BtnPrevious, BtnNext, BtnBlink}) b->setEnabled(false);
    auto* toolBar2 = new QWidget(this);
    toolBar2->setObjectName("ToolBar2");
    auto* tb2 = new QHBoxLayout(toolBar2);
    tb2->setContentsMargins(0, 0, 0, 0);
    tb2->setSpacing(0);
    for (QWidget* w : std::initializer_list<QWidget*>{BtnBaseEnable, BtnObjDraw, BtnPrevious, LabelNavigation, BtnNext,
                                                      BtnBlink, BtnNavigationProp, BtnSclDec, EditScl, BtnSclPopup,
                                                      BtnSclInc})
        tb2->addWidget(w);
    tb2->addStretch(1);

    PopupMenuScl = new QMenu(this);
    BtnSclOne = PopupMenuScl->addAction("100%");
    SetControlTag(BtnSclOne, 100);
    BtnSclVar = PopupMenuScl->addAction(QString());
    BtnSclVar->setEnabled(false);
    PopupMenuNavigation = new QMenu(this);
    BtnBlinkDelay = PopupMenuNavigation->addAction(QString());
    BtnNavigationUseMouse = PopupMenuNavigation->addAction(QString());
    BtnNavigationUseMouse->setCheckable(true);

    // The picture with its bars.
    Image1 = new TImageBox(this);
    ScrollBar1 = new QScrollBar(Qt::Vertical, this);
    ScrollBar2 = new QScrollBar(Qt::Horizontal, this);
    ScrollBar1->setEnabled(false);
    ScrollBar2->setEnabled(false);
    BtnBarAlign = tool(QStyle::SP_DialogResetButton);
    BtnBarAlign->setEnabled(false);
    // The drag lines and their label are children of the picture, so mouse positions place them
    // directly and moving them leaves the stored picture untouched.
    ImageLabelX = new QFrame(Image1);
    ImageLabelY = new QFrame(Image1);
    for (QFrame* line : {ImageLabelX, ImageLabelY}) {
        // A plain frame paints its palette's Window colour only with this set; otherwise the red
        // line would not show.
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, Qt::red);
        line->setPalette(p);
        line->hide();
    }
    ImageLabeldXdY = new QLabel(Image1);
    ImageLabeldXdY->setAutoFillBackground(true);
    {
        QPalette p = ImageLabeldXdY->palette();
        p.setColor(QPalette::Window, Qt::darkGray);
        p.setColor(QPalette::WindowText, Qt::white);
        ImageLabeldXdY->setPalette(p);
    }
    ImageLabeldXdY->hide();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(toolBar2, 0, 0, 1, 3);
    grid->addWidget(toolBar1, 1, 0, 2, 1);
    grid->addWidget(Image1, 1, 1);
    grid->addWidget(ScrollBar1, 1, 2);
    grid->addWidget(ScrollBar2, 2, 1);
    grid->addWidget(BtnBarAlign, 2, 2);
    // Only the cell with the picture stretches, so the bars and tool rows keep their thickness
    // when the window grows.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    TimerBlink = new QTimer(this);
    // One second holds until LoadSettings or the delay input sets another interval.
    TimerBlink->setInterval(1000);
    connect(TimerBlink, &QTimer::timeout, this, [this] { TimerBlinkTimer(); });

    connect(BtnBaseEnable, &QToolButton::clicked, this, [this] { BtnBaseEnableClick(); });
    connect(BtnObjDraw, &QToolButton::clicked, this, [this] { BtnObjDrawClick(); });
    connect(BtnPrevious, &QToolButton::clicked, this, [this] { BtnNavigationClick(10); });
    connect(BtnNext, &QToolButton::clicked, this, [this] { BtnNavigationClick(20); });
    connect(BtnBlink, &QToolButton::clicked, this, [this] { BtnBlinkClick(); });
    connect(BtnNavigationProp, &QToolButton::clicked, this, [this] { BtnNavigationPropClick(); });
    connect(BtnSclDec, &QToolButton::clicked, this, [this] { BtnSclClick(10); });
    connect(BtnSclInc, &QToolButton::clicked, this, [this] { BtnSclClick(11); });
    connect(BtnSclOne, &QAction::triggered, this, [this] { BtnSclClick(100); });
    connect(BtnSclVar, &QAction::triggered, this, [this] { BtnSclVarClick(); });
    connect(BtnSclPopup, &QToolButton::clicked, this, [this] { BtnSclPopupClick(); });
    connect(BtnBlinkDelay, &QAction::triggered, this, [this] { BtnBlinkDelayClick(); });
    connect(BtnBarAlign, &QToolButton::clicked, this, [this] { BtnBarAlignClick(); });
    FilterWholeNumberKeys(EditScl, [this] { EditSclKeyPress(); });
    // A press, a page or a step ends at once; a dragged slider ends when it is let go.
    for (QScrollBar* bar : {ScrollBar1, ScrollBar2}) {
        const bool vertical = bar == ScrollBar1;
        // A press only pauses the blinking; the view moves when the slider is let go.
        connect(bar, &QScrollBar::sliderPressed, this, [this, vertical] {
            vertical ? ScrollBar1Scroll(false) : ScrollBar2Scroll(false);
        });
        connect(bar, &QScrollBar::valueChanged, this, [this, bar, vertical] {
            // valueChanged also comes all through a drag. Those values are passed over, or each
            // one would redraw the frame.
            if (bar->isSliderDown()) return;
            vertical ? ScrollBar1Scroll(true) : ScrollBar2Scroll(true);
        });
        connect(bar, &QScrollBar::sliderReleased, this, [this, vertical] {
            vertical ? ScrollBar1Scroll(true) : ScrollBar2Scroll(true);
        });
    }

    // The item of the dock frame's menu joins when the frame exists (UpdateLanguage).
    ViewRect = QRect(0, 0, Image1->width(), Image1->height());
    SceneRect = ViewRect;
    // FreeDock removes these same pairs of method and event; a handler added here must be removed
    // there too, or the hub would go on calling this window.
    if (KezSurvey) {
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageView::ZoneStateHandler, this), evnZonState);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageView::FitCreateHandler, this), evnFitCreate);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageView::FitFreeHandler, this), evnFitFree);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageView::FitStateHandler, this), evnFitState);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageView::FitDrawHandler, this), evnFitDraw);
    }
    if (KezObjects)
        KezObjects->Events.AddHandler(MakeObjectsHandler(&TfmImageView::DrawEnableHandler, this), evnObjDrawEnable);
}

void TfmImageView::FreeDock() {
    // The timer stops first, so no tick can change the frame while the window is being taken down.
    SetBlinking(false);
    // Frame and menu item belong to others; the pointers are only dropped.
    Fits = nullptr;
    SizeItem = nullptr;
    if (KezSurvey) {
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageView::ZoneStateHandler, this), evnZonState);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageView::FitCreateHandler, this), evnFitCreate);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageView::FitFreeHandler, this), evnFitFree);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageView::FitStateHandler, this), evnFitState);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageView::FitDrawHandler, this), evnFitDraw);
    }
    if (KezObjects)
        KezObjects->Events.RemoveHandler(MakeObjectsHandler(&TfmImageView::DrawEnableHandler, this), evnObjDrawEnable);
    TfmFormDock::FreeDock();
}

// Takes over state held elsewhere: the hub's draw switch, the timer's delay and the scale text.
// The geometry window must already exist when this runs, or its scale changes do not reach
// EditScl.
void TfmImageView::RefreshForm() {
    if (KezObjects) BtnObjDraw->setChecked(KezObjects->DrawEnable());
    UpdateBlinkDelayText();
    if (fmImageTuningGeom) {
        fmImageTuningGeom->OnScaleText = [this](const std::string& text) { EditScl->setText(Q(text)); };
    }
}

// Index 0 reads the blinking into state and index 1 sets it from state, so a caller can pause it
// and put it back. Other indices leave state as it is.
void TfmImageView::FormState(int index, bool& state) {
    if (index == 0)
        state = Blinking();
    else if (index == 1)
        SetBlinking(state);
}

// ---- survey events ----

void TfmImageView::ZoneStateHandler(const TKezSurveyEventArgs& args) {
    TKezZone* zone = args.Zone;
    // Blinking needs at least two frames to change between.
    BtnBlink->setEnabled(args.State && zone && zone->FitsCount(fkAll) > 1);
    SetBlinking(false);
    // Drops the next draw event, whichever frame it comes from.
    SkipDraw = true;
    // The centring is queued and runs from the event loop, after the handlers of this event have
    // returned.
    if (args.State) QTimer::singleShot(0, this, [this] { BtnBarAlignClickAsync(); });
    ViewRect = QRect(0, 0, Image1->width(), Image1->height());
    SceneRect = ViewRect;
    // Starts the zone on a triangle of the bare view, so the region carried within the zone before
    // does not leak into this one.
    BaseTriangle = RectTriangle(0, 0, ViewRect.width(), ViewRect.height());
}

void TfmImageView::FitCreateHandler(const TKezSurveyEventArgs& args) {
    TKezZone* zone = args.Fits ? args.Fits->GetZone() : nullptr;
    // Frames added to a zone that is not active leave the button alone.
    if (zone && zone->IsActive()) BtnBlink->setEnabled(zone->FitsCount(fkAll) > 1);
}

void TfmImageView::FitFreeHandler(const TKezSurveyEventArgs& args) {
    TKezZone* zone = args.Fits ? args.Fits->GetZone() : nullptr;
    if (!zone || !zone->IsActive()) return;
    // The frame being freed still counts.
    const bool more = zone->FitsCount(fkAll) > 2;
    // With three counted, two remain and blinking may go on; with two counted, one remains and it
    // stops.
    BtnBlink->setEnabled(more);
    if (!more) SetBlinking(false);
}

void TfmImageView::FitStateHandler(const TKezSurveyEventArgs& args) {
    TKezFits* frame = args.Fits;
    if (!frame) return;
    const bool active = args.State;
    // A single frame has no neighbours, so the navigation and the GIF item stay off for it.
    const bool nav = active && !frame->IsSingle();
    BtnPrevious->setEnabled(nav);
    LabelNavigation->setEnabled(nav);
    BtnNext->setEnabled(nav);
    BtnSclVar->setEnabled(active);
    ScrollBar1->setEnabled(active);
    ScrollBar2->setEnabled(active);
    BtnBarAlign->setEnabled(active);
    BtnBmpSaveRgnWin->setEnabled(active);
    BtnBmpSaveRgnFrm->setEnabled(active);
    BtnGifSaveRgnWin->setEnabled(nav);
    if (active) {
        Fits = frame;
        // The frame is given this window's own view, base switch and triangle on taking over, so
        // what was set while another frame was active holds for it too.
        frame->SetSceneRect(ViewRect.x(), ViewRect.y(), ViewRect.width(), ViewRect.height());
        frame->SetGeomBase(BtnBaseEnable->isChecked());
        frame->SetBasePoints(BaseTriangle);
        const TKezZone* zone = frame->GetZone();
        // The index counts from 0 and the label from 1: index 2 of five frames reads "3/5".
        LabelNavigation->setText(
            Q(Format("%d/%d", {frame->GetIndex(fkAll) + 1, zone ? zone->FitsCount(fkAll) : 1})));
        return;
    }
    // Cleared only if it is still this frame, so the late leaving of an old frame does not drop a
    // newer one.
    if (Fits == frame) Fits = nullptr;
    // So the next frame, aligned through its base frame on this triangle, opens on the
    // same sky region.
    BaseTriangle = CarriedTriangle(frame);
    LabelNavigation->setText("...");
    Image1->Picture = QImage();
    Image1->update();
}

void TfmImageView::FitDrawHandler(const TKezSurveyEventArgs& args) {
    if (SkipDraw) {
        SkipDraw = false;
        return;
    }
    // Draws of frames other than the one taken up are ignored; they would replace the picture and
    // the view.
    if (!args.Fits || args.Fits != Fits || !args.View) return;
    const TKezFitsViewState& v = *args.View;
    TKezFitsChanges geometry = fcScene | fcScale | fcRotation | fcFlip;
    // The base and its points move the picture only while the frame uses them.
    if (Fits->GetGeomBase()) geometry |= fcBase | fcBasePoints;
    if (args.Changes & geometry) {
        ViewRect = QRect(v.SceneX, v.SceneY, v.SceneWidth, v.SceneHeight);
        const TKezRect r = Fits->GetSceneRegion();
        // The region gets a margin of 100 pixels on every side: 800x600 at 0,0 becomes 1000x800 at
        // -100,-100. Joining it with the view keeps ViewRect inside SceneRect, which the limits in
        // DragShift rely on.
        SceneRect = ViewRect.united(QRect(r.Left - 100, r.Top - 100, r.Right + 200, r.Bottom + 200));
        // A bar works only when there is more scene than the view shows.
        ScrollBar2->setEnabled(ViewRect.width() < SceneRect.width());
        if (ScrollBar2->isEnabled())
            SetBarParams(ScrollBar2, ViewRect.x(), ViewRect.width(), SceneRect.x(), SceneRect.width());
        ScrollBar1->setEnabled(ViewRect.height() < SceneRect.height());
        if (ScrollBar1->isEnabled())
            SetBarParams(ScrollBar1, ViewRect.y(), ViewRect.height(), SceneRect.y(), SceneRect.height());
    } else {
        // FitStateHandler switches both bars on with the frame; this brings them back to what the
        // sizes allow.
        UpdateBarsEnabled();
    }
    Image1->Picture = args.Bitmap ? *args.Bitmap : QImage();
    Image1->update();
    // The pointer may rest while the picture under it changes, so both tool windows are refreshed
    // from its last known place.
    if (mouseOver_) {
        if (fmImageMagnifier) fmImageMagnifier->DrawArea(&Image1->Picture, mouse_.x(), mouse_.y());
        if (fmImagePel) fmImagePel->ShowPel(Fits, mouse_.x(), mouse_.y());
    }
}

void TfmImageView::SetBarParams(QScrollBar* bar, int view, int viewSize, int scene, int sceneSize) {
    // With its signals let through, setting the range and value would pass for a scroll by the
    // user and start another redraw.
    const QSignalBlocker detached(bar);
    // For a scene from -100 of size 1000 and a view of 400 this is 499.
    const int largest = scene + sceneSize - 1 - viewSize;
    bar->setProperty(kBarTag, largest);
    // The lower limit keeps the range from turning inside out when the view fills the scene.
    bar->setRange(scene, std::max(scene, largest));
    // Qt sizes the slider by the page step against range plus page step: here 401 against 599 +
    // 401, which is the scene's 1000.
    bar->setPageStep(viewSize + 1);
    // A twentieth of the view, but at least one pixel: 400 gives 20, and 15 would otherwise give
    // 0.
    bar->setSingleStep(std::max(1, viewSize / 20));
    // Comes after the range, because Qt cuts a value to the range then in force.
    bar->setValue(view);
    // The large step is a quarter of the view; Qt pages by the page step, which
    // stands for the visible part here.
    bar->setProperty("kezLargeStep", viewSize / 4);
}

void TfmImageView::UpdateBarsEnabled() {
    ScrollBar2->setEnabled(Fits && ViewRect.width() < SceneRect.width());
    ScrollBar1->setEnabled(Fits && ViewRect.height() < SceneRect.height());
}

// ---- scrolling and dragging ----

void TfmImageView::ScrollBar1Scroll(bool end) { ScrollBarScroll(ScrollBar1, true, end); }

void TfmImageView::ScrollBar2Scroll(bool end) { ScrollBarScroll(ScrollBar2, false, end); }

void TfmImageView::ScrollBarScroll(QScrollBar* bar, bool vertical, bool end) {
    if (!Fits) return;
    if (Blinking()) {
        // The tag keeps the blink button's look while the scroll pauses the blinking.
        TimerBlinkTag = 100;
        // TimerBlinkTag has to be set before this call, since TimerBlinkStopTimer reads it and
        // then leaves the icon and tooltip alone.
        SetBlinking(false);
    }
    if (!end) return;
    const int largest = bar->property(kBarTag).toInt();
    const int position = std::min(bar->value(), largest);
    const int now = vertical ? ViewRect.y() : ViewRect.x();
    // A position that has not changed costs no redraw, but paused blinking still resumes below.
    if (position != now) {
        if (vertical)
            ViewRect.moveTop(position);
        else
            ViewRect.moveLeft(position);
        ShowViewRect();
    }
    if (TimerBlinkTag == 100) {
        // The tag is cleared only after the restart, so TimerBlinkStartTimer leaves the button
        // alone as well. It also outlives the time between press and release, which is how the
        // release knows that blinking was on.
        SetBlinking(true);
        TimerBlinkTag = 0;
    }
}

// The one way from a changed ViewRect to the frame. SceneRect and the bars are not touched here;
// FitDrawHandler renews them with the draw.
void TfmImageView::ShowViewRect() {
    if (!Fits) return;
    Fits->SetSceneRect(ViewRect.x(), ViewRect.y(), ViewRect.width(), ViewRect.height());
    Fits->Redraw();
}

// The view moves against the mouse, as if the picture were pulled along, and stops at the scene's
// edges. With a scene from -100 of width 1000 and a view at 0 of width 400, dx stays within -100
// to 500: a drag from 50 to 200 asks for -150 and gets -100.
QPoint TfmImageView::DragShift(int x, int y) const {
    const int dx = std::min(SceneRect.x() + SceneRect.width() - ViewRect.x() - ViewRect.width(),
                            std::max(DragStart.x() - x, SceneRect.x() - ViewRect.x()));
    const int dy = std::min(SceneRect.y() + SceneRect.height() - ViewRect.y() - ViewRect.height(),
                            std::max(DragStart.y() - y, SceneRect.y() - ViewRect.y()));
    return {dx, dy};
}

void TfmImageView::Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    const bool anyButton = button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
    // Shift with a button starts a drag, but only with a frame to move; this test comes before the
    // Ctrl one, so Shift wins when both are held.
    if (anyButton && (shift & Qt::ShiftModifier) && Fits) {
        dragging_ = true;
        // The grab keeps moves and the release coming when the pointer leaves the picture;
        // Image1MouseUp has to give it back.
        Image1->grabMouse(Qt::SizeAllCursor);
        ImageLabelX->setGeometry(x, -1, 1, Image1->height() + 2);
        ImageLabelY->setGeometry(-1, y, Image1->width() + 2, 1);
        ImageLabeldXdY->setText(QString());
        ImageLabeldXdY->adjustSize();
        ImageLabelX->show();
        ImageLabelY->show();
        ImageLabeldXdY->show();
        DragStart = QPoint(x, y);
        return;
    }
    if (shift & Qt::ControlModifier) {
        // Blinking is remembered and stopped for the click, so the timer does not change the frame
        // while a tool window works on it, and is then put back as it was.
        bool blinking = false;
        FormState(0, blinking);
        SetBlinking(false);
        TfmFormDock* target = TfmFormDock::TopForm(fmManagerMeasurers, fmPhotomTask);
        if (target && target == fmManagerMeasurers)
            fmManagerMeasurers->ImageMouseDown(button, Image1, x, y, Fits);
        else if (target && target == fmPhotomTask)
            fmPhotomTask->ImageMouseDown(button, Image1, x, y, Fits);
        FormState(1, blinking);
        return;
    }
    if (!(shift & Qt::ShiftModifier) && BtnNavigationUseMouse->isChecked()) {
        // Goes through the buttons, and click() on a disabled one does nothing, so a single frame
        // stays where it is.
        if (button == Qt::LeftButton) BtnPrevious->click();
        if (button == Qt::RightButton) BtnNext->click();
    }
}

void TfmImageView::Image1MouseMove(int x, int y) {
    if (!dragging_) {
        // Kept for FitDrawHandler, which refreshes the magnifier and pixel windows after a redraw
        // without a mouse move.
        mouseOver_ = true;
        mouse_ = QPoint(x, y);
        if (fmImageMagnifier) fmImageMagnifier->DrawArea(&Image1->Picture, x, y);
        if (fmImagePel) fmImagePel->ShowPel(Fits, x, y);
        return;
    }
    // Shows the shift that a release here would apply, edges included; the picture itself stays
    // still until then.
    const QPoint d = DragShift(x, y);
    // The sign is written apart from the digits, hence the absolute value: -7 reads "-007" and 7
    // reads "+007".
    auto signedText = [](int v) { return QString::fromStdString(Format(v < 0 ? "-%.3d" : "+%.3d", {std::abs(v)})); };
    ImageLabeldXdY->setText(QString(" dX = %1 \r\n dY = %2 ").arg(signedText(d.x()), signedText(d.y())));
    ImageLabeldXdY->adjustSize();
    // Follows the pointer at 8 pixels, but stays inside the picture at its right and bottom edges;
    // a label larger than the picture starts at 0.
    ImageLabeldXdY->move(std::min(x + 8, std::max(0, Image1->width() - ImageLabeldXdY->width())),
                         std::min(y + 8, std::max(0, Image1->height() - ImageLabeldXdY->height())));
}

void TfmImageView::Image1MouseUp(Qt::MouseButton, int x, int y) {
    // A release that ends no drag, such as that of a navigation click, is passed over.
    if (!dragging_) return;
    dragging_ = false;
    ImageLabelX->hide();
    ImageLabelY->hide();
    ImageLabeldXdY->hide();
    Image1->releaseMouse();
    const QPoint d = DragShift(x, y);
    // Shift and click without a move leaves the view alone and saves the redraw.
    if (d.x() == 0 && d.y() == 0) return;
    ViewRect.translate(d);
    ShowViewRect();
}

void TfmImageView::Image1MouseLeave() {
    // A drag may go outside the picture and is still running, so it must not be taken for a leave.
    if (dragging_) return;
    mouseOver_ = false;
    if (fmImageMagnifier) fmImageMagnifier->DrawArea(nullptr, 0, 0);
    if (fmImagePel) fmImagePel->ShowPel(nullptr, 0, 0);
}

void TfmImageView::Image1MouseWheelDown() { BtnSclClick(10); }

void TfmImageView::Image1MouseWheelUp() { BtnSclClick(11); }

void TfmImageView::Image1Resize() {
    UpdateSizeItem();
    if (Fits) {
        // The view grows and shrinks about its centre: kept at its top left, the frame's
        // edges came into a larger view and left the rest of it black. Halving the
        // difference rounds the same way both ways, so the view comes back where it was.
        const QSize size = Image1->size();
        // Uses the old size, so it has to come before setSize. From 400 to 500 wide the left edge
        // moves by -50, and back by 50; from 400 to 401 it moves by 0 both ways.
        ViewRect.translate((ViewRect.width() - size.width()) / 2, (ViewRect.height() - size.height()) / 2);
        ViewRect.setSize(size);
        ShowViewRect();
        return;
    }
    // With no frame there is no region to scroll over, so the scene is just the view.
    ViewRect.setSize(Image1->size());
    SceneRect = ViewRect;
    Image1->Picture = QImage();
    Image1->update();
}

// ---- navigation and blinking ----

void TfmImageView::BtnNavigationClick(int tag) {
    TKezZone* zone = KezSurvey ? KezSurvey->GetActiveZone() : nullptr;
    if (!zone || zone->FitsCount(fkAll) == 0) return;
    const int32_t count = zone->FitsCount(fkAll);
    int32_t p = 0;
    if (TKezFits* active = zone->GetActiveFits()) {
        if (count == 1) return;
        p = active->GetIndex(fkAll);
        if (tag == 10) p = p == 0 ? count - 1 : p - 1;
        if (tag == 20) p = p == count - 1 ? 0 : p + 1;
    }
    // Only the activation is done here; FitStateHandler takes up the frame when its event comes.
    zone->GetFits(p, fkAll)->SetActive(true);
}

void TfmImageView::BtnNavigationPropClick() {
    PopupMenuNavigation->popup(BtnPrevious->mapToGlobal(QPoint(0, BtnPrevious->height() + 4)));
}

void TfmImageView::BtnSclPopupClick() { PopupMenuScl->popup(EditScl->mapToGlobal(QPoint(0, EditScl->height() + 4))); }

// The timer is the only record of whether blinking is on.
bool TfmImageView::Blinking() const { return TimerBlink->isActive(); }

void TfmImageView::SetBlinking(bool on) {
    // Asking for the state already in force must not restart the running interval or touch the
    // button.
    if (on == TimerBlink->isActive()) return;
    if (on) {
        TimerBlink->start();
        TimerBlinkStartTimer();
    } else {
        TimerBlink->stop();
        TimerBlinkStopTimer();
    }
}

void TfmImageView::TimerBlinkStartTimer() {
    // A tag other than 0 marks a pause during scrolling, which must not show on the button.
    if (TimerBlinkTag != 0) return;
    blinkImage_ = 1;
    UpdateBlinkButton();
}

void TfmImageView::TimerBlinkStopTimer() {
    if (TimerBlinkTag != 0) return;
    blinkImage_ = 0;
    UpdateBlinkButton();
}

void TfmImageView::UpdateBlinkButton() {
    BtnBlink->setIcon(StdIcon(this, blinkImage_ ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    BtnBlink->setToolTip(Q(blinkImage_ ? rstextblinkingkstop : rstextblinkingstart));
}

// Goes through the button, so a tick does nothing while BtnNext is disabled.
void TfmImageView::TimerBlinkTimer() { BtnNext->click(); }

void TfmImageView::BtnBlinkClick() { SetBlinking(!Blinking()); }

void TfmImageView::BtnBlinkDelayClick() {
    std::string value = std::to_string(TimerBlink->interval());
    const std::string prompt = Format("%s: %d..%d %s", {rstextblinkdelayput, 100, 10000, rstextmillisec});
    if (!ShowInputQuery(rstextblinkdelay, prompt, value, nullptr)) return;
    int ms = TimerBlink->interval();
    // Text that is no number keeps the present delay; ms is set again, so it does not matter what
    // the failed conversion left in it.
    if (!TryStrToInt(TrimText(value), ms)) ms = TimerBlink->interval();
    // An entry of 50 becomes 100 and 20000 becomes 10000.
    TimerBlink->setInterval(std::clamp(ms, 100, 10000));
    UpdateBlinkDelayText();
}

void TfmImageView::UpdateBlinkDelayText() {
    BtnBlinkDelay->setText(Q(Format("%s: %d %s", {rstextblinkdelay, TimerBlink->interval(), rstextmillisec})));
}

// ---- scale ----

double TfmImageView::CurrentScale() const { return fmImageTuningGeom ? fmImageTuningGeom->Scl : 1; }

// The wheel, the two arrows and the menu item meet here. No limit is tested, because SetScale cuts
// the result itself: a step down from 0.1 stays at 0.1.
void TfmImageView::BtnSclClick(int tag) {
    if (!fmImageTuningGeom) return;
    switch (tag) {
        case 10: fmImageTuningGeom->SetScale(CurrentScale() - 0.1); break;
        case 11: fmImageTuningGeom->SetScale(CurrentScale() + 0.1); break;
        case 100: fmImageTuningGeom->SetScale(1); break;
        default: break;
    }
}

void TfmImageView::EditSclKeyPress() {
    if (!fmImageTuningGeom) return;
    int v = 0;
    // An empty or unreadable entry falls back to the scale in force, 1.25 giving 125, and still
    // goes through SetScale.
    if (!TryStrToInt(EditScl->text().toStdString(), v)) v = static_cast<int>(std::lround(CurrentScale() * 100));
    fmImageTuningGeom->SetScale(v / 100.0);
}

// Finds the scale at which the largest frame of the series fits the view and gives it to all of
// its frames. They are measured at scale 1 first, then scaled, and measured again for the view
// window.
void TfmImageView::BtnSclVarClick() {
    if (!Fits) return;
    TKezZone* zone = Fits->GetZone();
    if (!zone) return;
    std::vector<TKezFits*> frames;
    for (int32_t i = 0; i < zone->FitsCount(fkAll); ++i) frames.push_back(zone->GetFits(i, fkAll));
    const double rot = fmImageTuningGeom ? fmImageTuningGeom->Rot : 0;
    const bool mirX = fmImageTuningGeom && fmImageTuningGeom->MirX;
    const bool mirY = fmImageTuningGeom && fmImageTuningGeom->MirY;
    int largestW = 1, largestH = 1;
    for (TKezFits* f : frames) {
        // The base is switched off for measuring, so each region comes from the frame's own scale,
        // rotation and mirror.
        f->SetGeomBase(false);
        f->SetScale(1);
        f->SetRotation(rot);
        f->SetFlip(mirX, mirY);
        // Must come before GetSceneRegion, so that the region is read with the settings just made.
        f->UpdateMatrix();
        const TKezRect r = f->GetSceneRegion();
        largestW = std::max(largestW, r.Right);
        largestH = std::max(largestH, r.Bottom);
    }
    // The tighter side decides: a view of 800x600 and a largest region of 2000x1000 give 0.4 and
    // 0.6, so 0.4 is taken.
    const double s = std::min(double(ViewRect.width()) / largestW, double(ViewRect.height()) / largestH);
    // The union of the frames' scene regions: least corner (never above 0) and largest sizes.
    auto regionOf = [&frames](bool sizes) {
        int x = 0, y = 0, w = 0, h = 0, right = 0, bottom = 0;
        for (TKezFits* f : frames) {
            const TKezRect r = f->GetSceneRegion();
            x = std::min(x, r.Left);
            y = std::min(y, r.Top);
            w = std::max(w, r.Right);
            h = std::max(h, r.Bottom);
            right = std::max(right, r.Left + r.Right);
            bottom = std::max(bottom, r.Top + r.Bottom);
        }
        return sizes ? QRect(x, y, w, h) : QRect(x, y, right - x, bottom - y);
    };
    // Grows a region smaller than the view to the view's size about its centre: 300 wide at 0 in a
    // view of 400 becomes 400 wide at -50.
    auto widen = [this](QRect r) {
        if (r.width() < ViewRect.width()) {
            r.moveLeft(r.x() - (ViewRect.width() - r.width()) / 2);
            r.setWidth(ViewRect.width());
        }
        if (r.height() < ViewRect.height()) {
            r.moveTop(r.y() - (ViewRect.height() - r.height()) / 2);
            r.setHeight(ViewRect.height());
        }
        return r;
    };
    for (TKezFits* f : frames) {
        f->SetScale(s);
        f->UpdateMatrix();
    }
    QRect r = widen(regionOf(true));
    // With a base, all frames get the same triangle and are aligned on it. That moves their
    // regions, so the view window is measured once more, this time over their whole spread.
    if (BtnBaseEnable->isChecked() && zone->GetBase()) {
        const auto t = RectTriangle(r.x(), r.y(), r.width(), r.height());
        for (TKezFits* f : frames) {
            f->SetBasePoints(t);
            f->SetGeomBase(true);
            f->UpdateMatrix();
        }
        r = widen(regionOf(false));
    }
    ViewRect = QRect(r.x(), r.y(), r.width(), r.height());
    // Only the active frame is redrawn; the others keep the new settings for when their turn
    // comes.
    ShowViewRect();
}

void TfmImageView::BtnBarAlignClick() {
    if (!Fits) return;
    const TKezRect r = Fits->GetSceneRegion();
    // Right and Bottom are sizes here, so half of them is added to the corner: a left of -50 with
    // a width of 800 gives 350.
    Fits->SetSceneCenter(r.Left + r.Right * 0.5, r.Top + r.Bottom * 0.5);
    Fits->Redraw();
}

// Uses click() so that nothing happens when the button is disabled, as it is with no active frame.
void TfmImageView::BtnBarAlignClickAsync() { BtnBarAlign->click(); }

// ---- size of the picture ----

void TfmImageView::UpdateSizeItem() {
    // The item is missing until UpdateLanguage has found a dock frame.
    if (!SizeItem) return;
    SizeItem->setText(Q(Format("%s: %dx%d", {rsfmimagesize, Image1->width(), Image1->height()})));
}

void TfmImageView::SizeItemClick() {
    std::string value = Format("%dx%d", {Image1->width(), Image1->height()});
    if (!ShowInputQuery(rsfmimagesize, rsfmimagesizeput, value, nullptr)) return;
    // Lower case lets "800X600" pass as well as "800x600".
    const std::string text = LowerCaseAscii(TrimText(value));
    const std::size_t x = text.find('x');
    // Both sides of the x need some text, so "x600" and "800x" are dropped without a change.
    if (text.size() <= 2 || x == std::string::npos || x == 0 || x == text.size() - 1) return;
    int w = Image1->width(), h = Image1->height();
    // A side that is no number keeps its present size: "800xabc" changes the width only.
    if (!TryStrToInt(TrimText(text.substr(0, x)), w)) w = Image1->width();
    if (!TryStrToInt(TrimText(text.substr(x + 1)), h)) h = Image1->height();
    w = std::clamp(w, 100, 2500);
    h = std::clamp(h, 100, 2500);
    // The same size is set again only if the dock frame is not showing; without a dock frame there
    // is nothing to resize.
    if ((w == Image1->width() && h == Image1->height() && DockFrame && DockFrame->IsShowing()) || !DockFrame) return;
    // The tool rows and bars are added to the wanted size: a window 860 wide around a picture of
    // 800 becomes 1060 for a picture of 1000.
    DockFrame->SetContentSize(w + width() - Image1->width(), h + height() - Image1->height());
}

// ---- switches ----

void TfmImageView::BtnBaseEnableClick() {
    // With no frame the button just keeps its state, which FitStateHandler gives to the next
    // frame.
    if (!Fits) return;
    Fits->SetGeomBase(BtnBaseEnable->isChecked());
    Fits->Redraw();
}

void TfmImageView::BtnObjDrawClick() {
    // The hub redraws and tells the object manager, whose button follows.
    if (KezObjects) KezObjects->SetDrawEnable(BtnObjDraw->isChecked());
}

void TfmImageView::DrawEnableHandler(const TKezObjectsEventArgs& args) {
    // setChecked runs no click handler: the hub is not called back.
    BtnObjDraw->setChecked(args.DrawEnable);
}

// ---- settings and texts ----

void TfmImageView::SaveSettings() {
    TfmFormDock::SaveSettings();
    // The save folder goes with the window settings and the rest with the parameters; each group
    // has its own switch in the profile.
    if (KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows)
        KezProfile->Ini->WriteString(kSection, "DlgImageSave.InitialDir", ImageSaveDir);
    if (!SavesParameters()) return;
    TStorIni& ini = *KezProfile->Ini;
    ini.WriteBool(kSection, "BaseEnable", BtnBaseEnable->isChecked());
    ini.WriteBool(kSection, "NavigationUseMouse", BtnNavigationUseMouse->isChecked());
    ini.WriteInteger(kSection, "BlinkDelay", TimerBlink->interval());
    ini.WriteBool(kSection, "ImageSaveAddDateTime", BtnImageSaveAddDateTime->isChecked());
}

void TfmImageView::LoadSettings() {
    TfmFormDock::LoadSettings();
    if (KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows)
        ImageSaveDir = KezProfile->Ini->ReadString(kSection, "DlgImageSave.InitialDir", "");
    if (SavesParameters()) {
        const TStorIni& ini = *KezProfile->Ini;
        // setChecked does not emit clicked, so loading redraws nothing; the frames get the switch
        // when they become active.
        BtnBaseEnable->setChecked(ini.ReadBool(kSection, "BaseEnable", KezProfile->AppMode != amSat));
        BtnNavigationUseMouse->setChecked(ini.ReadBool(kSection, "NavigationUseMouse", false));
        // A hand-edited delay outside the range the delay input allows is brought into it.
        TimerBlink->setInterval(std::clamp(ini.ReadInteger(kSection, "BlinkDelay", 1000), 100, 10000));
        BtnImageSaveAddDateTime->setChecked(ini.ReadBool(kSection, "ImageSaveAddDateTime", true));
    }
    if (KezProfile && KezProfile->Ini) {
        // Read from the geometry window's section only to fill the edit, and no scale is set here.
        // A stored 1.5 shows as 150.
        const double scale = KeepScaleInRange(KezProfile->Ini->ReadFloat("fmImageTuningGeom", "Scl", 1));
        EditScl->setText(QString::number(std::lround(100 * scale)));
    }
    UpdateBlinkDelayText();
}

void TfmImageView::UpdateLanguage() {
    SetCaption(rsfmimageviewcaption);
    BtnImageTuningColor->setToolTip(Q(rsfmimagetuningcolorcaption));
    BtnImageTuningGeom->setToolTip(Q(rsfmimagetuninggeomcaption));
    BtnImageMagnifier->setToolTip(Q(rsfmimagemagnifiercaption));
    BtnImagePel->setToolTip(Q(rsfmimagepelcaption));
    BtnImageArea->setToolTip(Q(rsfmimageareacaption));
    BtnManagerMeasurers->setToolTip(Q(rsfmmanagermeasurerscaption));
    BtnPhotomTask->setToolTip(Q(rsfmphotomtaskcaption));
    BtnImageSave->setToolTip(Q(rsfmimagesaveas));
    BtnBmpSaveRgnWin->setText(Q(rstextimagebmprgnwin));
    BtnBmpSaveRgnFrm->setText(Q(rstextimagebmprgnfrm));
    BtnGifSaveRgnWin->setText(Q(rstextimagegifrgnwin));
    BtnImageSaveAddDateTime->setText(Q(rstextimageadddatetime));
    BtnBaseEnable->setToolTip(Q(rstextgeombaseenable));
    BtnObjDraw->setToolTip(Q(rstextobjdrawenable));
    BtnPrevious->setToolTip(Q(rstextnavigationlist + "\r\n" + rstextnavigationprevious));
    LabelNavigation->setToolTip(Q(rstextnavigationlist));
    BtnNext->setToolTip(Q(rstextnavigationlist + "\r\n" + rstextnavigationnext));
    // The tooltip depends on whether blinking is on, so it is renewed through the method that
    // knows the state.
    UpdateBlinkButton();
    BtnNavigationUseMouse->setText(Q(rstextnavigationusemouse));
    UpdateBlinkDelayText();
    BtnSclDec->setToolTip(Q(rstextscaledec));
    BtnSclInc->setToolTip(Q(rstextscaleinc));
    EditScl->setToolTip(Q(rstextscale + "\r\n" + rstextforcompletioneditingpressenter));
    BtnSclVar->setText(Q(rstextscalevar));
    BtnBarAlign->setToolTip(Q(rstextshowcenterfits));
    // This method may run again at each change of language, and the test on SizeItem keeps the
    // menu from gaining a second entry.
    if (!SizeItem && DockFrame) {
        // The dock frame exists from here on: the size item joins its menu once.
        DockFrame->PopupMenu1->addSeparator();
        SizeItem = DockFrame->PopupMenu1->addAction(QString());
        connect(SizeItem, &QAction::triggered, this, [this] { SizeItemClick(); });
    }
    // Has to follow the block above, which may only just have made the item without a text.
    UpdateSizeItem();
    TfmFormDock::UpdateLanguage();
}
