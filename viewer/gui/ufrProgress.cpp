/*
 * Keeps one progress panel alive for jobs that run in the GUI thread. GetProgress makes the panel
 * on demand, ShowProgress fills, places and shows it, and Finish takes it down and deletes it. In
 * between, the setters end in Touch, which runs pending GUI events, so a click on the cancel
 * button is handled inside the job's own calls. The enabled state of Button1 is the cancel flag:
 * SetCanceled turns it off, Canceled reads it, and the setters leave the texts and the bar alone
 * while it is off. The main window hears of a panel through KezProgressLinker.
 */
#include "ufrProgress.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <thread>

#include "uKezAnchors.h"
#include "uKezApplication.h"
#include "uKezLanguage.h"

TKezProgressLinker* KezProgressLinker = nullptr;

namespace {

// The one panel, none when there is no panel.
QPointer<TfrProgress> panel;

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr int kGrip = 9;

}  // namespace

// Handlers of queued events run inside this call, so the state they touch may differ when it
// returns. Events that arrive during the sleep wait for the next call.
void SleepProcess(int milliseconds) {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Rounded down to whole steps: 250 gives two steps, and less than 100 returns at once without
// running events.
void Delay(int milliseconds) {
    for (int i = 0; i < milliseconds / 100; ++i) SleepProcess(100);
}

TfrProgress::TfrProgress() : QFrame(nullptr) {
    setObjectName("frProgress");
    resize(360, 118);
    setMinimumSize(312, 118);
    setAutoFillBackground(true);
    setMouseTracking(true);

    // First made, so it lies under the other controls.
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(4, 4, 352, 110);
    // The border covers the panel's lower right corner, so mouse events must pass through it to
    // reach the resize grip.
    Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetAnchors(Bevel1, akAll);

    Panel1 = new QLabel(this);
    Panel1->setGeometry(5, 5, 350, 22);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->installEventFilter(this);
    SetAnchors(Panel1, akLeft | akTop | akRight);

    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setGeometry(329, 1, 20, 20);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    SetAnchors(SpeedButton1, akTop | akRight);
    connect(SpeedButton1, &QToolButton::clicked, this, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->showMinimized();
    });

    Panel2 = new QFrame(this);
    Panel2->setGeometry(5, 28, 350, 85);
    Panel2->setMouseTracking(true);
    Panel2->installEventFilter(this);
    SetAnchors(Panel2, akAll);

    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setGeometry(8, 8, 248, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    SetAnchors(ProgressBar1, akLeft | akTop | akRight);

    Button1 = new QPushButton(Panel2);
    Button1->setGeometry(267, 5, 75, 25);
    SetAnchors(Button1, akTop | akRight);
    connect(Button1, &QPushButton::clicked, this, [this] { SetCanceled(true); });

    Label1 = new QLabel(Panel2);
    Label1->setGeometry(8, 42, 334, 28);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    SetAnchors(Label1, akAll);
}

// Qt draws a busy bar when minimum and maximum are both 0, so the range itself is the marquee
// flag.
bool TfrProgress::IsMarquee() const { return ProgressBar1->maximum() == 0; }

// Every update also repaints and keeps the GUI alive.
void TfrProgress::Touch() {
    raise();
    SleepProcess(1);
}

void TfrProgress::SetCaption(const std::string& text) {
    if (Button1->isEnabled()) Panel1->setText(Q(text.empty() ? rsfrprogresscaption : rsfrprogresscaption + ": " + text));
    Touch();
}

void TfrProgress::SetText(const std::string& text) {
    if (Button1->isEnabled()) {
        const QFontMetrics fm(Label1->font());
        const int textWidth = fm.horizontalAdvance(Q(text));
        // With a font 16 pixels high the panel goes from 118 to 138 and back; grown_ keeps a
        // second long text from adding the 20 again.
        const int grow = fm.height() + 4;
        // At most one extra line: a long text grows the panel once, a short one undoes it.
        if (textWidth > Label1->width() && !grown_) {
            grown_ = true;
            resize(width(), height() + grow);
        } else if (textWidth <= Label1->width() && grown_) {
            grown_ = false;
            resize(width(), height() - grow);
        }
        ApplyAnchors(this);
        ApplyAnchors(Panel2);
        Label1->setText(Q(text));
    }
    Touch();
}

void TfrProgress::SetPosition(int position) {
    if (Button1->isEnabled()) {
        if (position < 0) {
            ProgressBar1->setRange(0, 0);
            ProgressBar1->setValue(0);
        } else {
            ProgressBar1->setRange(0, 100);
            // QProgressBar ignores a value outside its range, so without the cap 130 would leave
            // the bar where it was.
            ProgressBar1->setValue(std::min(position, 100));
        }
    }
    Touch();
}

bool TfrProgress::Canceled() {
    // Run first, so that a click still waiting in the queue counts in this poll.
    SleepProcess(1);
    return !Button1->isEnabled();
}

void TfrProgress::SetCanceled(bool canceled) {
    ProgressBar1->setEnabled(!canceled);
    Button1->setEnabled(!canceled);
    Label1->setEnabled(!canceled);
    if (canceled) {
        // A marquee would go on moving after the cancel, so it becomes a still bar at 10 percent.
        if (IsMarquee()) {
            ProgressBar1->setRange(0, 100);
            ProgressBar1->setValue(10);
        }
        // Set directly, since SetText drops its text while the button is disabled.
        Label1->setText(Q(rsfrprogresslabelcancel));
    }
    Touch();
}

void TfrProgress::Finish() {
    // The handler gets a panel that still exists. After this method the caller's pointer is dead,
    // so a job must fetch the panel again with GetProgress.
    if (KezProgressLinker) KezProgressLinker->Notify(this, 1);
    hide();
    if (panel == this) panel = nullptr;
    delete this;
}

void TfrProgress::CenterInParent() {
    if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

void TfrProgress::Flash() {
    for (int i = 0; i < 5; ++i) {
        Bevel1->setFrameShadow(QFrame::Raised);
        SleepProcess(50);
        Bevel1->setFrameShadow(QFrame::Sunken);
        SleepProcess(50);
    }
}

// At 360 by 118 the grip begins at (351, 109).
bool TfrProgress::InGrip(const QPoint& pos) const { return pos.x() >= width() - kGrip && pos.y() >= height() - kGrip; }

bool TfrProgress::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QFrame::eventFilter(watched, event);
    auto* m = static_cast<QMouseEvent*>(event);
    if (watched == Panel1) {
        // The caption bar moves the panel.
        if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            raise();
            dragging_ = true;
            dragOrigin_ = m->pos();
            return true;
        }
        if (type == QEvent::MouseMove && dragging_) {
            // Positions are relative to the caption, which moves along: pressed at (50, 10) and
            // now at (60, 12), the panel shifts by (10, 2) and the mouse is over (50, 10) again.
            move(pos() + (m->pos() - dragOrigin_));
            return true;
        }
        if (type == QEvent::MouseButtonRelease && dragging_) {
            dragging_ = false;
            return true;
        }
    } else if (watched == Panel2) {
        // The body covers part of the resize grip; its mouse events there are the panel's.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove) {
            const QPoint p = Panel2->mapTo(this, m->pos());
            if (InGrip(p) || resizing_) {
                QMouseEvent mapped(type, p, m->windowPos(), m->screenPos(), m->button(), m->buttons(),
                                   m->modifiers());
                if (type == QEvent::MouseButtonPress)
                    mousePressEvent(&mapped);
                else
                    mouseMoveEvent(&mapped);
                // Only a press that started a resize is swallowed; moves go on to Panel2 as well.
                return mapped.isAccepted() && type == QEvent::MouseButtonPress;
            }
            if (!resizing_) unsetCursor();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TfrProgress::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && InGrip(event->pos())) {
        resizing_ = true;
        // The body is hidden while the size changes, and the grab sends the moves and the release
        // to the panel itself until mouseReleaseEvent undoes both.
        Panel2->hide();
        grabMouse();
        setCursor(Qt::SizeFDiagCursor);
        event->accept();
        return;
    }
    event->ignore();
}

void TfrProgress::mouseMoveEvent(QMouseEvent* event) {
    if (resizing_) {
        // The lower right corner follows the mouse, within the minimum size.
        const QPoint p = mapToParent(event->pos());
        resize(std::max(minimumWidth(), p.x() - x()), std::max(minimumHeight(), p.y() - y()));
        ApplyAnchors(this);
        return;
    }
    if (InGrip(event->pos()))
        setCursor(Qt::SizeFDiagCursor);
    else
        unsetCursor();
}

void TfrProgress::mouseReleaseEvent(QMouseEvent* event) {
    if (!resizing_) {
        event->ignore();
        return;
    }
    resizing_ = false;
    Panel2->show();
    ApplyAnchors(Panel2);
    releaseMouse();
    unsetCursor();
}

void TfrProgress::leaveEvent(QEvent* event) {
    if (!resizing_) unsetCursor();
    QFrame::leaveEvent(event);
}

void TKezProgressLinker::Notify(TfrProgress* p, int state) {
    if (!handler_) return;
    handler_(p, state);
    SleepProcess(1);
}

bool TKezProgressLinker::Idle() {
    if (!panel || panel->isHidden()) return true;
    panel->CenterInParent();
    panel->Flash();
    return false;
}

TfrProgress* GetProgress() {
    // The QPointer turns null if Qt deletes the panel along with its parent, and a new one is made
    // then.
    if (panel) return panel;
    auto* p = new TfrProgress();
    if (KezProgressLinker && KezProgressLinker->Owner) p->setParent(KezProgressLinker->Owner);
    // An explicit hide keeps Qt from showing the panel together with its parent, and Idle goes by
    // it.
    p->hide();
    p->CenterInParent();
    p->Panel1->setText(Q(rsfrprogresscaption));
    p->SpeedButton1->setToolTip(Q(rswinminimize));
    p->Button1->setText(Q(rstextcancel));
    p->Button1->setToolTip(Q(rsfrprogressbtncancelhint));
    panel = p;
    return p;
}

TfrProgress* ShowProgress(const std::string& caption, const std::string& text, int position, bool cancel,
                          QWidget* owner) {
    TfrProgress* p = GetProgress();
    p->SetCaption(caption);
    // Before the placing, since a long text makes the panel higher and PlaceOver works from its
    // size.
    p->SetText(text);
    p->SetPosition(position);
    if (!cancel) {
        // Without the button the bar reaches to where the button's right edge was.
        p->Button1->hide();
        const QRect bar = p->ProgressBar1->geometry();
        // In the designed layout the button ends at 267 + 75 = 342, so the bar grows from 248 to
        // 334.
        const int right = p->Button1->x() + p->Button1->width();
        p->ProgressBar1->setGeometry(bar.x(), bar.y(), right - bar.x(), bar.height());
        SetAnchors(p->ProgressBar1, akLeft | akTop | akRight);
    }
    const QPoint screen = PlaceOver(owner, p->size());
    p->move(p->parentWidget() ? p->parentWidget()->mapFromGlobal(screen) : screen);
    p->show();
    p->raise();
    if (KezProgressLinker) KezProgressLinker->Notify(p, 0);
    return p;
}
