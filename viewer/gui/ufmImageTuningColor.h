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

    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QLabel* LabelPage;
    QStackedWidget* Notebook1;
    QtCharts::QChartView* ChartHim;
    QtCharts::QAreaSeries* ChartHimBarSeries1;
    QLabel* ChartHimLabelI;
    QLabel* ChartHimLabeldI;
    QWidget* ToolBarHim;
    QToolButton* BtnHimDecAll;
    QToolButton* BtnHimDec1;
    QLineEdit* EditHim1;
    QToolButton* BtnHimInc1;
    QToolButton* BtnHimDec2;
    QLineEdit* EditHim2;
    QToolButton* BtnHimInc2;
    QToolButton* BtnHimIncAll;
    QtCharts::QChartView* ChartTon;
    QtCharts::QLineSeries* ChartTonLineSeries1;
    QWidget* PanelTon;
    QLabel* LabelTonBrightness;
    QLabel* LabelTonContrast;
    QLabel* LabelTonGamma;
    QSlider* TrackBarTonBrightness;
    QSlider* TrackBarTonContrast;
    QSlider* TrackBarTonGamma;
    QLineEdit* EditTonBrightness;
    QLineEdit* EditTonContrast;
    QLineEdit* EditTonGamma;
    QLabel* ImagePal;
    QComboBox* ComboBoxPal;
    QCheckBox* CheckBoxPal;
    QToolButton* BtnFix;
    QMenu* PopupFix;
    QAction* FixHim;
    QAction* FixTon;
    QAction* FixPal;
    QToolButton* BtnDefault;
    QMenu* PopupDefault;
    QAction* DefaultHim;
    QAction* DefaultTon;
    QAction* DefaultPal;
    QAction* DefaultAll;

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

    QButtonGroup* pages_;
    QWidget* page2_;
    bool dragging_ = false;
    bool trackHandlersDetached_ = false;
};

// The one window of the run.
extern TfmImageTuningColor* fmImageTuningColor;
