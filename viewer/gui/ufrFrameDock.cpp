/*
 * A docked form lives inside a frame that supplies the border, the caption and the window menu.
 * Dragging the caption moves the frame, dragging the border resizes it, and the menu aligns it to
 * the main window or switches its anchors. Moves, alignments and border drags go through
 * SetBounds, which ends in FrameResize, where it is decided whether the form fits or a message
 * takes its place. The linker holds the list of frames and the active one, and stores the main
 * window's size and the stacking order in the profile when windows are saved.
 */
#include "ufrFrameDock.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "ufmFormDock.h"
#include "ufrProgress.h"

TKezDockLinker* KezDockLinker = nullptr;

// MenuItemClick takes the bits that DockAlign returns as an anchor set without converting them, so
// both sets must number the sides alike.
static_assert(unsigned(akTop) == dsTop && unsigned(akLeft) == dsLeft && unsigned(akRight) == dsRight &&
                  unsigned(akBottom) == dsBottom,
              "anchor sets are stored as the ini file writes them");

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

const char* const kSection = "TKezDockLinker";

// Guards the linker's load and save methods; the tests run from left to right, so Ini is known to
// be there once this is true.
bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }

// The window menu: tag and side word (the side words are not translated).
struct MenuEntry {
    int tag;
    const char* side;
};
// UpdateLanguage pairs this table with MenuItems by position, so the order here is the order of
// the menu. Tag 0 without a side is a separator, 100 the full screen, 2xx an alignment and 3xx an
// anchor with a check mark.
constexpr MenuEntry kMenu[] = {{100, nullptr}, {0, nullptr},      {210, "Top"},   {220, "Left"},
                               {230, "Right"}, {240, "Bottom"},   {0, nullptr},   {310, "Top"},
                               {320, "Left"},  {330, "Right"},    {340, "Bottom"}};

// The window menu button's look when the form has no icon: three bars.
QIcon MenuGlyph(const QColor& colour) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    for (int y : {3, 7, 11}) painter.fillRect(2, y, 12, 2, colour);
    return QIcon(p);
}

// 0 means that the tag is no anchor entry, which the callers use as their test.
TAnchors AnchorOfTag(int tag) {
    switch (tag) {
        case 310: return akTop;
        case 320: return akLeft;
        case 330: return akRight;
        case 340: return akBottom;
        default: return 0;
    }
}

}  // namespace

TfrFrameDock::TfrFrameDock(TfmFormDock* form)
    : QFrame(KezDockLinker ? KezDockLinker->MainForm : nullptr), form_(form) {
    setObjectName("frFrameDock");
    hide();
    resize(393, 274);
    setMinimumSize(200, 200);
    setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is down, and the cursor would not follow
    // the border zones.
    setMouseTracking(true);

    // First made, so it lies under the panels: only its margin shows, as the border.
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(4, 4, 385, 266);
    // Lets presses on the border line through to the frame, whose mouse handlers do the resizing.
    Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetAnchors(Bevel1, akAll);

    Panel1 = new QLabel(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(5, 5, 383, 22);
    Panel1->setAlignment(Qt::AlignCenter);
    // The caption is a widget of its own, so its drags are caught in eventFilter and not in the
    // frame's mouse handlers.
    Panel1->installEventFilter(this);
    SetAnchors(Panel1, akLeft | akTop | akRight);

    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setGeometry(1, 1, 20, 20);
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setIcon(MenuGlyph(palette().color(QPalette::WindowText)));
    SetAnchors(SpeedButton2, akLeft | akTop);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });

    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setGeometry(362, 1, 20, 20);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    SetAnchors(SpeedButton1, akTop | akRight);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

    Panel2 = new QLabel(this);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(5, 28, 383, 241);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setWordWrap(true);
    // Presses inside the content are the form's, never the start of a border drag.
    Panel2->setAttribute(Qt::WA_NoMousePropagation);
    SetAnchors(Panel2, akAll);

    PopupMenu1 = new QMenu(this);
    for (const auto& e : kMenu) {
        QAction* item = PopupMenu1->addAction(QString());
        if (!e.side && e.tag == 0) item->setSeparator(true);
        item->setData(e.tag);
        item->setCheckable(e.tag >= 310);
        MenuItems.push_back(item);
    }
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    connect(PopupMenu1, &QMenu::triggered, this, [this](QAction* a) { MenuItemClick(a); });

    // Comes after the panels are made, because the room around the content is measured from their
    // sizes.
    ApplyFormConstraints();
    SetAnchors(this, anchors_);
    if (KezDockLinker) KezDockLinker->Add(this);
}

TfrFrameDock::~TfrFrameDock() {
    if (KezDockLinker) KezDockLinker->Remove(this);
    // A frame destroyed in the middle of a border drag never sees the release that would take back
    // the application-wide cursor.
    if (QApplication::overrideCursor() && resizing_) QApplication::restoreOverrideCursor();
}

// Zones pair up by the direction of the drag: 1 and 6 up and down, 3 and 4 sideways, 2 and 5 along
// the rising diagonal, the rest along the falling one.
Qt::CursorShape TfrFrameDock::ZoneCursor(int zone) {
    switch (zone) {
        case 1:
        case 6: return Qt::SizeVerCursor;
        case 2:
        case 5: return Qt::SizeBDiagCursor;
        case 3:
        case 4: return Qt::SizeHorCursor;
        default: return Qt::SizeFDiagCursor;
    }
}

TDockRect TfrFrameDock::Bounds() const { return TDockRect::Bounds(x(), y(), width(), height()); }

void TfrFrameDock::SetBounds(const TDockRect& b) {
    setGeometry(b.Left, b.Top, b.Width(), b.Height());
    SetAnchors(this, anchors_);
    // Called directly because a pure move sends no resize event, and a hidden frame gets its event
    // only when it is shown; ShowDock needs mismatch_ before that.
    FrameResize();
}

void TfrFrameDock::SetAnchorSet(TAnchors anchors) {
    anchors_ = anchors & akAll;
    SetAnchors(this, anchors_);
}

std::string TfrFrameDock::GetFormName() const { return form_ ? form_->Name() : std::string(); }

void TfrFrameDock::ApplyFormConstraints() {
    constraintsFromForm_ = false;
    if (!form_) return;
    // Reparenting hides the form, so it stays unseen until ShowForm. As a child of Panel2 it is
    // also destroyed with the frame.
    form_->setParent(Panel2);
    form_->setGeometry(0, 0, Panel2->width(), Panel2->height());
    if (form_->testAttribute(Qt::WA_SetWindowIcon)) SpeedButton2->setIcon(form_->windowIcon());
    // The frame's limits are the form's plus the border and caption. At the constructor's sizes
    // that is 393 - 383 = 10 across and 274 - 241 = 33 down, so a form at least 150 high needs a
    // frame of 183.
    const int chromeHeight = height() - Panel2->height();
    const int chromeWidth = width() - Panel2->width();
    if (form_->minimumHeight() > 0) setMinimumHeight(form_->minimumHeight() + chromeHeight);
    if (form_->maximumHeight() < QWIDGETSIZE_MAX) setMaximumHeight(form_->maximumHeight() + chromeHeight);
    if (form_->minimumWidth() > 0) setMinimumWidth(form_->minimumWidth() + chromeWidth);
    if (form_->maximumWidth() < QWIDGETSIZE_MAX) setMaximumWidth(form_->maximumWidth() + chromeWidth);
    // Only a minimum counts here, not a maximum; FrameResize then accepts a frame at its smallest
    // size as fitting.
    constraintsFromForm_ = form_->minimumHeight() > 0 || form_->minimumWidth() > 0;
}

void TfrFrameDock::ShowForm() {
    if (!form_) return;
    // The panel may have changed its size while the form was hidden during a border drag, so the
    // form is fitted again each time.
    form_->setGeometry(0, 0, Panel2->width(), Panel2->height());
    form_->show();
}

void TfrFrameDock::FrameResize() {
    ApplyAnchors(this);
    // Without a minimum from the form, the frame's own 200 by 200 limit marks the point where the
    // content no longer fits: at a width of 200 the message replaces the form.
    mismatch_ = (width() == minimumWidth() || height() == minimumHeight()) && !constraintsFromForm_;
    Panel2->setText(mismatch_ ? Q(rswinsizemismatch) : QString());
    // During a border drag the form stays hidden, and mouseReleaseEvent brings it back.
    if (resizing_ || !form_) return;
    if (mismatch_)
        form_->hide();
    else
        ShowForm();
}

void TfrFrameDock::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    FrameResize();
}

void TfrFrameDock::FitBounds(bool scale) {
    TDockRect b = Bounds();
    if (scale && KezDockLinker) b = DockScale(b, KezDockLinker->RatioHorizontal, KezDockLinker->RatioVertical);
    // Comes after the scaling, which can push the frame over the parent's edge.
    if (QWidget* p = parentWidget()) b = DockKeepInside(b, p->width(), p->height());
    SetBounds(b);
}

void TfrFrameDock::SetContentSize(int w, int h) {
    // Adds the border and caption to the wanted content: with 10 and 33 around it, 400 by 300
    // gives a frame of 410 by 333, while 100 by 100 ends at the 200 by 200 minimum.
    const int width = std::max(w + this->width() - Panel2->width(), minimumWidth());
    const int height = std::max(h + this->height() - Panel2->height(), minimumHeight());
    SetBounds(TDockRect::Bounds(x(), y(), width, height));
}

// Ends on the sunken look that the constructor set.
void TfrFrameDock::Flash() {
    for (int i = 0; i < 5; ++i) {
        Bevel1->setFrameShadow(QFrame::Raised);
        SleepProcess(50);
        Bevel1->setFrameShadow(QFrame::Sunken);
        SleepProcess(50);
    }
}

// A frame already showing is only brought into view and flashed; the active argument is then
// ignored and active_ keeps its value.
void TfrFrameDock::ShowDock(bool active) {
    if (IsShowing()) {
        FitBounds(false);
        raise();
        Flash();
        return;
    }
    active_ = active;
    FitBounds(false);
    show();
    raise();
    if (form_ && !mismatch_) ShowForm();
    if (active_ && KezDockLinker) KezDockLinker->SetActive(this, true);
}

void TfrFrameDock::HideDock() {
    if (!IsShowing()) return;
    // The form may refuse to close; the frame then stays open, still active and unchanged.
    if (form_ && !form_->CloseQuery()) return;
    if (active_ && KezDockLinker) KezDockLinker->SetActive(this, false);
    if (form_) form_->hide();
    hide();
}

// Closes without asking CloseQuery, destroys the form and then the frame itself, so the caller's
// pointer is dead afterwards.
void TfrFrameDock::FreeDock() {
    if (IsShowing()) {
        if (active_ && KezDockLinker) KezDockLinker->SetActive(this, false);
        if (form_) form_->hide();
        hide();
    }
    TfmFormDock* form = form_;
    // Cleared before the delete, so that frame methods running while the form is destroyed find no
    // form rather than a half-destroyed one.
    form_ = nullptr;
    delete form;
    if (KezDockLinker) KezDockLinker->Remove(this);
    delete this;
}

void TfrFrameDock::UpdateLanguage() {
    Panel1->setText(form_ ? form_->windowTitle() : QString());
    Panel2->setText(mismatch_ ? Q(rswinsizemismatch) : QString());
    SpeedButton2->setToolTip(Q(rswinbounds));
    SpeedButton1->setToolTip(Q(rswinclose));
    for (std::size_t i = 0; i < MenuItems.size(); ++i) {
        const MenuEntry& e = kMenu[i];
        if (e.tag == 100)
            MenuItems[i]->setText(Q(rswinfullscreen));
        else if (e.tag >= 300)
            MenuItems[i]->setText(Q(Format(rswinanchor, {e.side})));
        else if (e.tag >= 200)
            MenuItems[i]->setText(Q(Format(rswinalign, {e.side})));
    }
}

// Disabling nests: after two disabling steps the count is -2, the first enabling step leaves -1
// and the frame still off, the second turns it on. Surplus enabling steps are cut to 0, so a later
// single disabling step still works.
void TfrFrameDock::EnableStep(bool enable) {
    enableCount_ += enable ? 1 : -1;
    if (enableCount_ < 0) {
        setEnabled(false);
    } else {
        enableCount_ = 0;
        setEnabled(true);
    }
}

void TfrFrameDock::ToggleAnchor(TAnchors side, bool on) { SetAnchorSet(on ? (anchors_ | side) : (anchors_ & ~side)); }

void TfrFrameDock::SpeedButton1Click() { HideDock(); }

void TfrFrameDock::SpeedButton2Click() {
    raise();
    // Tells MenuItemClick that the choice came from the popup, and menuPos_ where to open it
    // again.
    menuOpen_ = true;
    menuPos_ = SpeedButton2->mapToGlobal(QPoint(0, SpeedButton2->height()));
    PopupMenu1->popup(menuPos_);
}

void TfrFrameDock::PopupMenu1Popup() {
    // The marks are set anew at each opening, because an alignment changes the anchors without
    // touching the menu.
    for (QAction* item : MenuItems) {
        const TAnchors side = AnchorOfTag(item->data().toInt());
        if (side) item->setChecked((anchors_ & side) != 0);
    }
}

void TfrFrameDock::MenuItemClick(QAction* item) {
    const int tag = item->data().toInt();
    const bool fromMenu = menuOpen_;
    menuOpen_ = false;
    if (tag < 100) return;
    if (const TAnchors side = AnchorOfTag(tag)) {
        // Qt has already flipped a checkable item when it reports the click, so isChecked is the
        // wanted new state.
        ToggleAnchor(side, item->isChecked());
        // Open again at the same place, so several anchors can be changed in a row.
        if (fromMenu) {
            menuOpen_ = true;
            // The delay of 0 lets the present menu finish closing first; with this as context the
            // call is dropped if the frame is gone by then.
            QTimer::singleShot(0, this, [this] { PopupMenu1->popup(menuPos_); });
        }
        return;
    }
    QWidget* p = parentWidget();
    TDockRect b;
    unsigned anchors = 0;
    if (!p || !DockAlign(tag, Bounds(), p->width(), p->height(), b, anchors)) return;
    // Stored directly, not through SetAnchorSet, because SetBounds applies the anchors once the
    // new geometry is in place.
    anchors_ = anchors;
    SetBounds(b);
}

bool TfrFrameDock::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Panel1) return QFrame::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QFrame::eventFilter(watched, event);
    auto* m = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
        raise();
        moving_ = true;
        start_ = m->pos();
        return true;
    }
    if (type == QEvent::MouseMove && moving_) {
        // The position is relative to the caption, which moves along. Grabbed at 50 and dragged to
        // 57, a frame at x = 100 goes to 107, and the pointer is back at 50 in the caption.
        // Nothing holds the frame inside the parent here; ShowDock draws it back through
        // FitBounds.
        SetBounds(TDockRect::Bounds(m->pos().x() + x() - start_.x(), m->pos().y() + y() - start_.y(), width(),
                                    height()));
        return true;
    }
    if (type == QEvent::MouseButtonRelease && moving_) {
        moving_ = false;
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TfrFrameDock::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // From here until the release FrameResize leaves the form alone. The zone is fixed at the
    // press, so the same edge or corner is dragged even when the pointer strays.
    resizing_ = true;
    zone_ = HitZone(event->pos().x(), event->pos().y());
    raise();
    // Keeps the moves and the release coming to the frame while the pointer is over other widgets.
    grabMouse();
    QApplication::setOverrideCursor(QCursor(ZoneCursor(zone_)));
    if (form_) form_->hide();
}

void TfrFrameDock::mouseMoveEvent(QMouseEvent* event) {
    if (!resizing_) {
        setCursor(ZoneCursor(HitZone(event->pos().x(), event->pos().y())));
        return;
    }
    // Uses the parent's coordinates, because the frame's own origin shifts when its left or top
    // edge is dragged.
    const QPoint p = mapToParent(event->pos());
    SetBounds(DockResize(Bounds(), zone_, p.x(), p.y(), minimumWidth(), minimumHeight()));
}

void TfrFrameDock::mouseReleaseEvent(QMouseEvent* event) {
    if (!resizing_) {
        event->ignore();
        return;
    }
    // Undoes what mousePressEvent set up: flag, mouse grab and override cursor. The form is shown
    // directly, since the release itself changes no size and so causes no FrameResize.
    resizing_ = false;
    releaseMouse();
    QApplication::restoreOverrideCursor();
    unsetCursor();
    if (!mismatch_) ShowForm();
}

void TfrFrameDock::enterEvent(QEvent* event) {
    if (!resizing_) {
        // The plain event carries no position, so the pointer is asked for it.
        const QPoint p = mapFromGlobal(QCursor::pos());
        setCursor(ZoneCursor(HitZone(p.x(), p.y())));
    }
    QFrame::enterEvent(event);
}

void TfrFrameDock::leaveEvent(QEvent* event) {
    // During a drag the pointer may leave the frame; the cursor is then left to mouseReleaseEvent.
    if (!resizing_) unsetCursor();
    QFrame::leaveEvent(event);
}

void TKezDockLinker::Add(TfrFrameDock* frame) {
    // A frame is listed once, however often it is added.
    if (std::find(Frames.begin(), Frames.end(), frame) == Frames.end()) Frames.push_back(frame);
}

// Harmless for a frame no longer listed, as when FreeDock and then the destructor both call it.
// Clearing ActiveFrame keeps it from pointing at a destroyed frame.
void TKezDockLinker::Remove(TfrFrameDock* frame) {
    Frames.erase(std::remove(Frames.begin(), Frames.end(), frame), Frames.end());
    if (ActiveFrame == frame) ActiveFrame = nullptr;
}

void TKezDockLinker::SetActive(TfrFrameDock* frame, bool active) {
    // Set for a deactivation too, so the handler finds the frame concerned in ActiveFrame; it is
    // cleared only afterwards.
    ActiveFrame = frame;
    if (handler_) handler_(frame, active);
    if (!active) ActiveFrame = nullptr;
}

// Each call is one step in every frame's count, so a disabling call needs its own enabling call.
void TKezDockLinker::EnableAll(bool enable) {
    // A copy: enabling may not change the list, but a handler further on might.
    const std::vector<TfrFrameDock*> frames = Frames;
    for (TfrFrameDock* f : frames) f->EnableStep(enable);
}

bool TKezDockLinker::IsActiveShowing() const { return ActiveFrame && ActiveFrame->IsShowing(); }

void TKezDockLinker::SaveClientSize() {
    if (!SavesWindows() || !MainForm) return;
    KezProfile->Ini->WriteInteger(kSection, "ClientWidth", MainForm->width());
    KezProfile->Ini->WriteInteger(kSection, "ClientHeight", MainForm->height());
}

// Has to run before FitBounds scales a frame, which uses both ratios. A missing entry falls back
// to the present size, so the size is compared with itself.
void TKezDockLinker::LoadClientSize() {
    if (!SavesWindows() || !MainForm) return;
    const int w = MainForm->width();
    const int h = MainForm->height();
    RatioHorizontal = DockRatio(w, KezProfile->Ini->ReadInteger(kSection, "ClientWidth", w));
    RatioVertical = DockRatio(h, KezProfile->Ini->ReadInteger(kSection, "ClientHeight", h));
}

void TKezDockLinker::SaveOrder() {
    if (!SavesWindows() || !MainForm) return;
    std::vector<std::string> names;
    // Qt keeps child widgets in stacking order and moves a raised one to the end, so the names run
    // from the bottom frame to the top one.
    for (QObject* child : MainForm->children()) {
        auto* frame = qobject_cast<TfrFrameDock*>(child);
        if (frame && std::find(Frames.begin(), Frames.end(), frame) != Frames.end())
            names.push_back(frame->GetFormName());
    }
    KezProfile->Ini->WriteString(kSection, "Order", DockOrderText(names));
}

void TKezDockLinker::LoadOrder() {
    if (!SavesWindows()) return;
    // Frames are raised in the order of the names, so the last one found ends on top. Names
    // without a frame are passed over, and frames that aren't named stay below the raised ones.
    for (const std::string& name : DockOrderNames(KezProfile->Ini->ReadString(kSection, "Order", ""))) {
        for (TfrFrameDock* f : Frames) {
            if (f->GetFormName() == name) {
                f->raise();
                break;
            }
        }
    }
}
