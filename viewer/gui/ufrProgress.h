#pragma once
// The progress panel. Long jobs run in the GUI thread behind one panel that lies over the
// main window: a caption bar, a bar that shows a percentage or runs as a marquee, a text
// line and an optional cancel button. Every panel operation lets pending GUI events run,
// so paint, mouse and the cancel button keep working between the steps of a job, which
// polls Canceled where it can stop.
//
//   ShowProgress(caption, text, -1, true, owner);
//   try { ... GetProgress()->SetText(...); if (GetProgress()->Canceled()) break; ... }
//   catch (...) { GetProgress()->Finish(); throw; }
//   GetProgress()->Finish();
#include <QFrame>
#include <QPoint>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

class TfrProgress : public QFrame {
    Q_OBJECT
public:
    TfrProgress();

    // "Progress", or "Progress: " and the text.
    void SetCaption(const std::string& text);
    // The text line; a text wider than the line makes the panel one line higher, a text
    // that fits brings it back.
    void SetText(const std::string& text);
    // 0 to 100: a normal bar; negative: a marquee.
    void SetPosition(int position);
    // Lets pending events run, then tells whether the user cancelled.
    bool Canceled();
    // The cancel button's action: true freezes the panel's texts; false enables it again.
    void SetCanceled(bool canceled);
    // Tells the main window, hides and frees the panel; the next GetProgress makes a new one.
    void Finish();

    bool IsMarquee() const;
    bool IsGrown() const { return grown_; }
    // Centres the panel in its parent (the main window's client area).
    void CenterInParent();
    // Flashes the border five times, in 50 ms steps.
    void Flash();

    QFrame* Bevel1;
    QLabel* Panel1;
    QToolButton* SpeedButton1;
    QFrame* Panel2;
    QProgressBar* ProgressBar1;
    QPushButton* Button1;
    QLabel* Label1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool InGrip(const QPoint& pos) const;
    void Touch();

    bool dragging_ = false;
    QPoint dragOrigin_;
    bool resizing_ = false;
    bool grown_ = false;
};

// The link between the progress panel and the main window.
class TKezProgressLinker {
public:
    // The main window's reaction to a panel being shown (state 0) or finished (state 1).
    using THandler = std::function<void(TfrProgress* panel, int state)>;

    TKezProgressLinker() = default;
    TKezProgressLinker(const TKezProgressLinker&) = delete;
    TKezProgressLinker& operator=(const TKezProgressLinker&) = delete;

    // The parent of the panel: the main window's client area, set by the main window.
    QWidget* Owner = nullptr;

    void SetHandler(THandler handler) { handler_ = std::move(handler); }
    void Notify(TfrProgress* panel, int state);
    // True when no panel shows; otherwise brings the panel back to the middle of the main
    // window, flashes it and answers false (the viewer does not close then).
    bool Idle();

private:
    THandler handler_;
};

// The one progress linker of the run.
extern TKezProgressLinker* KezProgressLinker;

// The panel, made (hidden, in the middle of the main window) when there is none.
TfrProgress* GetProgress();
// Shows the panel with its caption, text and position, with or without the cancel button,
// centred over the owner (none: the main form).
TfrProgress* ShowProgress(const std::string& caption, const std::string& text, int position, bool cancel,
                          QWidget* owner);

// Lets pending GUI events run, then sleeps.
void SleepProcess(int milliseconds);
// Waits in steps of SleepProcess(100), so the GUI stays responsive.
void Delay(int milliseconds);
// Lets pending GUI events run once, then pauses.
inline void DelayWithEvents(int milliseconds) { SleepProcess(milliseconds); }
