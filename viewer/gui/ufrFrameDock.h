#pragma once
// Dock frames. Every tool window lives in a TfrFrameDock that floats in the client area of
// the main window: a caption bar (window menu button, the form's caption, close button)
// over the hosted form. The caption bar moves the frame, its 8-pixel border resizes it,
// and the window menu fills the main window, aligns the frame to a side or sets its
// anchors. While the frame is being resized, or squeezed to its minimum size without the
// form giving limits of its own, the form is hidden.
//
// TKezDockLinker, one for the run, knows every frame, the docking area (the main window's
// client area, parent of the frames), the active frame, and keeps the docking area's size
// and the frames' stacking order in section "TKezDockLinker" of the ini file.
#include <QFrame>
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

#include "uKezAnchors.h"
#include "uKezDockBounds.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TfmFormDock;

class TfrFrameDock : public QFrame {
    Q_OBJECT
public:
    // Makes the frame hidden in the docking area with the form docked in it, and adds it to
    // the linker. The frame owns the form from now on.
    explicit TfrFrameDock(TfmFormDock* form);
    ~TfrFrameDock() override;

    // Shows the frame in front (active: as the active frame). A frame that shows already is
    // brought inside the docking area, to the front, and flashed.
    void ShowDock(bool active);
    // Hides the frame when it shows and its form agrees to close.
    void HideDock();
    // Hides without asking, frees the form and the frame.
    void FreeDock();
    void UpdateLanguage();
    // Scales the bounds by the linker's ratios (scale) and keeps them inside the docking area.
    void FitBounds(bool scale);
    // Sizes the frame so that its form gets w by h, not below the frame's minimum size.
    void SetContentSize(int w, int h);
    // The hosted form's name, empty without a form.
    std::string GetFormName() const;
    // Disable requests count down, enable requests up; the frame is enabled at 0 or above.
    void EnableStep(bool enable);
    // Docks the form and takes over its size limits (plus the frame's chrome).
    void ApplyFormConstraints();
    // Five times raised and lowered border, 50 ms each, with GUI events in between.
    void Flash();
    void ToggleAnchor(TAnchors side, bool on);
    int HitZone(int x, int y) const { return DockHitZone(x, y, width(), height()); }
    static Qt::CursorShape ZoneCursor(int zone);

    // Bounds in the docking area; setting them keeps the anchors' distances up to date.
    TDockRect Bounds() const;
    void SetBounds(const TDockRect& bounds);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchorSet(TAnchors anchors);

    bool IsShowing() const { return !isHidden(); }
    TfmFormDock* Form() const { return form_; }
    bool IsActive() const { return active_; }
    bool IsMismatch() const { return mismatch_; }
    bool HasFormConstraints() const { return constraintsFromForm_; }
    bool IsResizing() const { return resizing_; }
    int Zone() const { return zone_; }
    int EnableCount() const { return enableCount_; }

    QFrame* Bevel1;
    QLabel* Panel1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton1;
    QLabel* Panel2;
    QMenu* PopupMenu1;
    // Full screen, align top/left/right/bottom, anchor top/left/right/bottom; tag in data().
    std::vector<QAction*> MenuItems;

    void SpeedButton1Click();
    void SpeedButton2Click();
    void PopupMenu1Popup();
    void MenuItemClick(QAction* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FrameResize();
    void ShowForm();

    bool moving_ = false;
    QPoint start_;
    bool resizing_ = false;
    int zone_ = 7;
    TfmFormDock* form_ = nullptr;
    bool constraintsFromForm_ = false;
    bool active_ = false;
    bool mismatch_ = false;
    int enableCount_ = 0;
    TAnchors anchors_ = akLeft | akTop;
    bool menuOpen_ = false;
    QPoint menuPos_;
};

class TKezDockLinker {
public:
    // The main window's reaction to a frame becoming active or inactive.
    using THandler = std::function<void(TfrFrameDock* frame, bool active)>;

    TKezDockLinker() = default;
    TKezDockLinker(const TKezDockLinker&) = delete;
    TKezDockLinker& operator=(const TKezDockLinker&) = delete;

    // The docking area, parent of every frame: set by the main window.
    QWidget* MainForm = nullptr;
    TfrFrameDock* ActiveFrame = nullptr;
    // Every frame, not owned.
    std::vector<TfrFrameDock*> Frames;
    double RatioHorizontal = 1;
    double RatioVertical = 1;

    void SetHandler(THandler handler) { handler_ = std::move(handler); }
    void SetActive(TfrFrameDock* frame, bool active);
    void EnableAll(bool enable);
    bool IsActiveShowing() const;
    // "ClientWidth" and "ClientHeight"; "Order". Only while the profile saves windows.
    void SaveClientSize();
    void LoadClientSize();
    void SaveOrder();
    void LoadOrder();

    void Add(TfrFrameDock* frame);
    void Remove(TfrFrameDock* frame);

private:
    THandler handler_;
};

// The one dock linker of the run.
extern TKezDockLinker* KezDockLinker;
