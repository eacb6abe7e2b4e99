#pragma once
// The tool window that shows the active frame of the active series. The frame renders
// its view window (a rectangle of its scene) itself and announces it with evnFitDraw; the
// view owns the view window's place and size, moves it by scroll bars and dragging, zooms
// through the geometry window, steps through the series by buttons, mouse buttons or the
// blink timer, and carries the shown sky region from frame to frame: the region's three
// corners go over in base-frame pixels (BaseTriangle), on which the next frame aligns.
#include <QRect>
#include <QWidget>

#include <array>
#include <string>

#include "uKezObjects.h"
#include "uKezSurvey.h"
#include "ufmFormDock.h"

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTimer;
class QToolButton;
class TfmImageView;

// The picture of the view: it paints the frame's display bitmap at its top left and
// passes its mouse, wheel and size events to the view.
class TImageBox : public QWidget {
    Q_OBJECT
public:
    explicit TImageBox(TfmImageView* view);
    QImage Picture;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TfmImageView* view_;
};

class TfmImageView : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageView();

    void FreeDock() override;
    void RefreshForm() override;
    // Index 0 reports whether the blink timer runs; index 1 starts or stops it.
    void FormState(int index, bool& state) override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    void BtnBaseEnableClick();
    void BtnObjDrawClick();
    void BtnNavigationClick(int tag);
    void BtnNavigationPropClick();
    void BtnBlinkDelayClick();
    void TimerBlinkStartTimer();
    void TimerBlinkStopTimer();
    void TimerBlinkTimer();
    void BtnBlinkClick();
    void EditSclKeyPress();
    void BtnSclClick(int tag);
    void BtnSclVarClick();
    void BtnSclPopupClick();
    void Image1MouseWheelDown();
    void Image1MouseWheelUp();
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image1MouseMove(int x, int y);
    void Image1MouseLeave();
    void Image1MouseUp(Qt::MouseButton button, int x, int y);
    void Image1Resize();
    // end: the end of a scroll (a step, a page, or the slider let go).
    void ScrollBar1Scroll(bool end);
    void ScrollBar2Scroll(bool end);
    void BtnBarAlignClick();
    void BtnBarAlignClickAsync();
    void SizeItemClick();

    // Picture saving: the view window or the whole frame as a BMP picture, every frame of
    // the series as an animated GIF or a numbered BMP series.
    void BtnImageSaveClick(int tag);
    void SaveViewBmp(const std::string& fileName);
    // Asks before a frame of 20 MB or more; false when the user declines.
    bool SaveFrameBmp(const std::string& fileName);
    // bmpSeries: numbered BMP files beside the name, else an animated GIF.
    void SaveSeries(const std::string& fileName, bool bmpSeries);
    // The time under the picture: the picture grows by the text's height and 2 rows.
    static void DrawTimeStamp(QImage& bitmap, TKezDateTime time);
    // The font of the time stamp.
    static QFont StampFont();
    // The file of picture i (from 0) of a BMP series saved under fileName.
    static std::string SeriesFileName(const std::string& fileName, int index);
    QFileDialog* DlgImageSave = nullptr;
    // The folder the save dialog opens in.
    std::string ImageSaveDir;

    // Starts or stops the blink timer, with its start and stop reactions.
    void SetBlinking(bool on);
    bool Blinking() const;
    // Whether a drag of the view runs.
    bool Dragging() const { return dragging_; }

    TKezFits* Fits = nullptr;
    QPoint DragStart;
    QAction* SizeItem = nullptr;
    std::array<TKezPointD, 3> BaseTriangle{};
    QRect ViewRect;
    QRect SceneRect;
    bool SkipDraw = false;
    // 100 while a scroll has paused the blinking.
    int TimerBlinkTag = 0;

    TImageBox* Image1;
    QScrollBar* ScrollBar1;
    QScrollBar* ScrollBar2;
    QFrame* ImageLabelX;
    QFrame* ImageLabelY;
    QLabel* ImageLabeldXdY;
    QTimer* TimerBlink;
    QToolButton* BtnImageSave;
    QMenu* PmImageSave;
    QAction* BtnBmpSaveRgnWin;
    QAction* BtnBmpSaveRgnFrm;
    QAction* BtnGifSaveRgnWin;
    QAction* BtnImageSaveAddDateTime;
    QToolButton* BtnImageTuningColor;
    QToolButton* BtnImageTuningGeom;
    QToolButton* BtnImageMagnifier;
    QToolButton* BtnImagePel;
    QToolButton* BtnImageArea;
    QToolButton* BtnManagerMeasurers;
    QToolButton* BtnPhotomTask;
    QToolButton* BtnBaseEnable;
    QToolButton* BtnObjDraw;
    QToolButton* BtnPrevious;
    QLabel* LabelNavigation;
    QToolButton* BtnNext;
    QToolButton* BtnBlink;
    QToolButton* BtnNavigationProp;
    QToolButton* BtnSclDec;
    QLineEdit* EditScl;
    QToolButton* BtnSclPopup;
    QToolButton* BtnSclInc;
    QToolButton* BtnBarAlign;
    QMenu* PopupMenuScl;
    QAction* BtnSclOne;
    QAction* BtnSclVar;
    QMenu* PopupMenuNavigation;
    QAction* BtnBlinkDelay;
    QAction* BtnNavigationUseMouse;

private:
    void ZoneStateHandler(const TKezSurveyEventArgs& args);
    void FitCreateHandler(const TKezSurveyEventArgs& args);
    void FitFreeHandler(const TKezSurveyEventArgs& args);
    void FitStateHandler(const TKezSurveyEventArgs& args);
    void FitDrawHandler(const TKezSurveyEventArgs& args);
    void DrawEnableHandler(const TKezObjectsEventArgs& args);
    void SetBarParams(QScrollBar* bar, int view, int viewSize, int scene, int sceneSize);
    void UpdateBarsEnabled();
    void ScrollBarScroll(QScrollBar* bar, bool vertical, bool end);
    // The view's shift for a drag from DragStart to (x, y), kept inside the scene.
    QPoint DragShift(int x, int y) const;
    void ShowViewRect();
    // A copy of the display bitmap at 24 bits a pixel, with the time stamp when due.
    QImage PictureOf(TKezFits* fits, const QImage& bitmap) const;
    static void WriteBmp(const QImage& picture, const std::string& fileName);
    void UpdateSizeItem();
    void UpdateBlinkDelayText();
    void UpdateBlinkButton();
    double CurrentScale() const;

    bool dragging_ = false;
    int blinkImage_ = 0;
    // Where the mouse is over the picture, for the magnifier and the probe after a redraw.
    bool mouseOver_ = false;
    QPoint mouse_;
};

// The one window of the run.
extern TfmImageView* fmImageView;
