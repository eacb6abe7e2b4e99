#pragma once
// The tool window "Image tuning: color": how the active frame's pixel values become
// display colours. The histogram index range (dragged on the histogram, stepped by
// buttons or typed), the tone (brightness, contrast, gamma) with its curve, and the
// palette with its order. Every change goes to the active frame and redraws it; the
// window follows the frame back through the survey events.
//
// Each frame keeps its own range, tone and palette; the Fix switches carry the leaving
// frame's setting to the next active frame (the range as its offset from each frame's
// own default range, in fractions of its number of bins).
#include <array>
#include <vector>

#include "ufmFormDock.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QStackedWidget;
class QToolButton;
class TKezFits;
struct TFitsPalette;
struct TKezSurveyEventArgs;
namespace QtCharts {
class QChartView;
class QLineSeries;
class QAreaSeries;
}  // namespace QtCharts

class TfmImageTuningColor : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageTuningColor();

    void ShowDock() override;
    void FreeDock() override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    void SpeedButtonPageClick(int tag);
    void BtnFixClick();
    void BtnFixItemClick();
    void BtnDefaultClick();
    void BtnDefaultItemClick(int tag);
    // The histogram drag (Shift and the left button), at chart X.
    void ChartHimToolsUserAfterMouseDown(int x);
    void ChartHimToolsUserAfterMouseMove(int x);
    void ChartHimToolsUserAfterMouseUp(int x);
    void BtnHimIndexClick(int tag);
    // Enter in a range edit (Tag 10 low, 20 high).
    void EditHimKeyPress(int tag);
    void Page2Resize();
    void TrackBarTonChange(int tag);
    // Enter in a tone edit.
    void EditTonKeyPress();
    void ComboBoxPalSelect();
    void CheckBoxPalChange();

    // The tone curve's level for i = 0 .. 255.
    static double ToneCurve(double brightness, double contrast, double gamma, int i);
    // The drag's shift in bins for a pointer at chart X.
    int HimDragShift(int x) const;

    TKezFits* Fits = nullptr;
    bool Fresh = false;
    std::array<double, 2> HimShift{0, 0};
    std::array<double, 3> Ton{0, 1, 1};
    const TFitsPalette* Pal;
    int PalOrder = 0;
    int HimPressX = 0;
    // The bottom axis range of the histogram chart and the bars shown (x, height).
    int HimAxisMin = 0, HimAxisMax = 0, HimAxisTop = 0;
    std::vector<std::pair<int, double>> HimBars;
    // The tone curve shown.
    std::vector<double> TonCurve;

    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QLabel* LabelPage = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QtCharts::QChartView* ChartHim = nullptr;
    QtCharts::QAreaSeries* ChartHimBarSeries1 = nullptr;
    QLabel* ChartHimLabelI = nullptr;
    QLabel* ChartHimLabeldI = nullptr;
    QWidget* ToolBarHim = nullptr;
    QToolButton* BtnHimDecAll = nullptr;
    QToolButton* BtnHimDec1 = nullptr;
    QLineEdit* EditHim1 = nullptr;
    QToolButton* BtnHimInc1 = nullptr;
    QToolButton* BtnHimDec2 = nullptr;
    QLineEdit* EditHim2 = nullptr;
    QToolButton* BtnHimInc2 = nullptr;
    QToolButton* BtnHimIncAll = nullptr;
    QtCharts::QChartView* ChartTon = nullptr;
    QtCharts::QLineSeries* ChartTonLineSeries1 = nullptr;
    QWidget* PanelTon = nullptr;
    QLabel* LabelTonBrightness = nullptr;
    QLabel* LabelTonContrast = nullptr;
    QLabel* LabelTonGamma = nullptr;
    QSlider* TrackBarTonBrightness = nullptr;
    QSlider* TrackBarTonContrast = nullptr;
    QSlider* TrackBarTonGamma = nullptr;
    QLineEdit* EditTonBrightness = nullptr;
    QLineEdit* EditTonContrast = nullptr;
    QLineEdit* EditTonGamma = nullptr;
    QLabel* ImagePal = nullptr;
    QComboBox* ComboBoxPal = nullptr;
    QCheckBox* CheckBoxPal = nullptr;
    QToolButton* BtnFix = nullptr;
    QMenu* PopupFix = nullptr;
    QAction* FixHim = nullptr;
    QAction* FixTon = nullptr;
    QAction* FixPal = nullptr;
    QToolButton* BtnDefault = nullptr;
    QMenu* PopupDefault = nullptr;
    QAction* DefaultHim = nullptr;
    QAction* DefaultTon = nullptr;
    QAction* DefaultPal = nullptr;
    QAction* DefaultAll = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitStateHandler(const TKezSurveyEventArgs& args);
    void FitDrawHandler(const TKezSurveyEventArgs& args);
    void UpdateHim();
    void UpdateTon();
    void UpdatePal();
    // A tone edit's number with "," read as ".", the current value when unreadable, cut to
    // the range.
    static double ReadTonEdit(const QLineEdit* edit, double current, double low, double high);
    bool SameTone(double b, double c, double g) const;
    bool IsShowing() const;
    void ApplyHim(int low, int high);

    QButtonGroup* pages_ = nullptr;
    QWidget* page2_ = nullptr;  // watched before the constructor reaches it
    bool dragging_ = false;
    bool trackHandlersDetached_ = false;
};

// The one window of the run.
extern TfmImageTuningColor* fmImageTuningColor;
