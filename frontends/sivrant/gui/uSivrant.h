#pragma once
// The window of sivrant: choose a survey folder, pick a series and an object, read its
// magnitudes, right ascension and declination against time in three charts, remove bad
// points with a rectangle, and save an object, a series or the survey through quessel.
#include <QString>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "ChartModel.h"
#include "SivrantSettings.h"
#include "frontends/types/TypesUnit.h"

class QAbstractButton;
class QCheckBox;
class QCloseEvent;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QResizeEvent;
class QShowEvent;
class QTabWidget;
class QTableWidget;
class QTimer;
class TSivChart;

// A line edit with its label beside it.
class TLabeledEdit : public QWidget {
    Q_OBJECT
public:
    TLabeledEdit(const QString& label, const QString& text, QWidget* parent);
    QString Text() const;
    void SetText(const QString& text);

    QLabel* EditLabel;
    QLineEdit* Edit;
};

// A box with its caption on a label above the frame. The captions of the plot boxes
// carry the statistics and run long; a group box title would be cut short by some styles.
class TCaptionBox : public QWidget {
    Q_OBJECT
public:
    TCaptionBox(const QString& title, QWidget* parent);
    QString title() const;
    void setTitle(const QString& title);

    QLabel* Caption;
    QFrame* Body;  // holds the box's controls
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // quessel is looked for in programFolder; the settings file is named after
    // programName. Empty texts take the running program's folder and file name.
    explicit TForm1(const QString& programFolder = QString(), const QString& programName = QString(),
                    QWidget* parent = nullptr);

    QString SettingsFile() const { return QString::fromStdString(settingsPath_); }
    const TSurveyTrackOrvex& Survey() const { return survey_; }
    // The selected rows of the grids as a string grid counts them: the header is row 0,
    // series (object) i is row i + 1; 0 when nothing is selected.
    int SeriesRow() const;
    int ObjectRow() const;
    // What the charts show now.
    const TObjectPlot& Plot() const { return plot_; }
    TPlotOptions Options() const;

    TCaptionBox* GroupBox1;
    TCaptionBox* GroupBox4;
    TSivChart* Chart1;
    QGroupBox* MagOptionsBox;
    QCheckBox* CheckBox11;
    QCheckBox* CheckBox10;
    QCheckBox* CheckBox15;
    QCheckBox* CheckBox13;
    QCheckBox* CheckBox14;
    QCheckBox* CheckBox1;
    TCaptionBox* GroupBox5;
    TSivChart* Chart2;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QCheckBox* CheckBox4;
    TCaptionBox* GroupBox6;
    TSivChart* Chart3;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QCheckBox* CheckBox5;
    TCaptionBox* GroupBox8;
    QPushButton* ToggleBox1;
    QGroupBox* AxisBox;
    QRadioButton* RadioButton13;
    QRadioButton* RadioButton15;

    QGroupBox* GroupBox2;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QCheckBox* CheckBox12;
    QGroupBox* GroupBox3;
    QTableWidget* StringGrid1;
    QGroupBox* GroupBox7;
    QTableWidget* StringGrid2;
    QGroupBox* GroupBox9;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QPlainTextEdit* Memo1;
    TLabeledEdit* LabeledEdit1;
    QPushButton* Button6;
    QGroupBox* SaveBox;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QGroupBox* SplitBox;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    QRadioButton* RadioButton7;
    QRadioButton* RadioButton8;
    TLabeledEdit* LabeledEdit4;
    QGroupBox* FormatBox;
    QRadioButton* RadioButton9;
    QRadioButton* RadioButton11;
    QRadioButton* RadioButton10;
    QRadioButton* RadioButton14;
    QRadioButton* RadioButton12;
    QGroupBox* MiscBox;
    QCheckBox* CheckBox2;
    TLabeledEdit* LabeledEdit5;
    QCheckBox* CheckBox3;
    QTimer* Timer1;
    QFileDialog* SelectDirectoryDialog1;

public slots:
    void FormCreate();
    void FormClose();
    void FormResize();
    void Button1Click();
    void Button6Click();
    void StringGrid1Selection(int row);
    void StringGrid2Selection(int row);
    void Timer1Timer();
    void CheckBox1Change();
    void RadioButton1Change();
    void RadioButton2Change();
    void RadioButton3Change();
    void RadioButton4Change();
    void RadioButton13Change();
    void RadioButton15Change();
    void CheckBox4Change();
    void CheckBox5Change();
    void CheckBox10Change();
    void Chart1MouseDown(QPointF pos);
    void Chart2MouseDown(QPointF pos);
    void Chart3MouseDown(QPointF pos);
    void ToggleBox1Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void RadioButton8Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Keeps the window with its frame inside the screen's free area; runs again once the
    // window manager has given the window its frame.
    void FitScreen();
    QMargins fittedFrame_{-1, -1, -1, -1};
    // The free area of the window's screen less the window's frame.
    QSize ScreenRoom() const;
    QSize LeastSize() const;
    TSivChart* ChartOf(TChartNo no) const;
    // The controls whose states the settings file keeps, in the file's order.
    std::vector<std::pair<const char*, QAbstractButton*>> FlagControls() const;
    std::vector<std::pair<const char*, QLineEdit*>> TextControls() const;
    TSivrantSettings CurrentSettings() const;
    void ApplySettings(const TSivrantSettings& settings);
    // Loads the survey of the folder into the window; false (after the error dialog) when
    // a list could not be read: the survey is then as it was.
    bool LoadSurveyFolder(const std::string& folder);
    void FillSeriesGrid(bool selectFirst);
    void FillObjectGrid(int seriesRow);
    void SelectRow(QTableWidget* grid, int row);
    TrackOrvex* SelectedTrack();
    void PlotSelectedObject();
    void ClearCharts();
    void ShowKept();
    void MakeStatistics();
    void ShowRemovedCount();
    void ChartMouseDown(TChartNo chart, QPointF pos);
    void RectStarted(TChartNo chart, double x, double y);
    void RectGrown(TChartNo chart, double x, double y);
    void EdgeDragged(TChartNo chart, TEdge edge, double x, double y);
    void Save(const std::string& whatSave);
    std::string SplitText() const;
    std::string FormatText() const;
    void ShowError(const std::string& message);

    std::string programFolder_;
    std::string settingsPath_;
    TSurveyTrackOrvex survey_;
    // The folder the survey was read from: the grid names its series below it.
    std::string surveyFolder_;
    TObjectPlot plot_;
    bool plotted_ = false;
    // A load or rescan is running (it lets the window process events).
    bool busy_ = false;
};
