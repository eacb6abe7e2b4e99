/*
 * Lets the user set the histogram range, tone and palette of the active frame on three pages. A
 * control changes the frame and asks it to redraw; the page itself is then refreshed from the view
 * state that the survey's draw event brings to FitDrawHandler. HimShift, Ton, Pal and PalOrder
 * hold the last known values, so they can be carried to the next frame when their Fix switch is
 * on, and edited while no frame is active. The three Update methods do not fill their pages while
 * the window is hidden, so ShowDock runs them all.
 */
#include "ufmImageTuningColor.h"

#include <QAreaSeries>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "ufmImageTuningGeom.h"
#include "ufrFrameDock.h"

using namespace QtCharts;

TfmImageTuningColor* fmImageTuningColor = nullptr;

namespace {

const char* const kSection = "fmImageTuningColor";

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }
bool SavesParameters() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveParameters; }

// Halves go away from zero, so 12.5 becomes 13 and -12.5 becomes -13.
int RoundInt(double v) { return static_cast<int>(std::lround(v)); }

QString Fixed2(double v) { return Q(FormatDot("%.2f", {v})); }

// A chart without its frame, legend, margins or visible axes, axes ranged as set.
QChartView* BareChart(QWidget* parent, QAbstractSeries* series, QValueAxis*& x, QValueAxis*& y) {
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    // The order matters: a series can be attached only to an axis when both already belong to the
    // same chart. The chart takes ownership of the series and axes, and the view takes ownership
    // of the chart.
    chart->addSeries(series);
    x = new QValueAxis();
    y = new QValueAxis();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // A hidden axis still scales the series, so callers set the visible range through X and Y.
    x->hide();
    y->hide();
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing, false);
    return view;
}

QValueAxis* Axis(QChartView* view, Qt::Orientation o) {
    const auto axes = view->chart()->axes(o);
    // Gives null when the chart has no axis in that direction, which the callers test before
    // setting a range.
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
}

}  // namespace

// Maps a level from 0..255 to 0..1 before asking for the tone, so 51 is passed on as 0.2.
double TfmImageTuningColor::ToneCurve(double brightness, double contrast, double gamma, int i) {
    return ToneLevel(TFitsTone{brightness, contrast, gamma}, i / 255.0);
}

TfmImageTuningColor::TfmImageTuningColor() : Pal(DefaultFitsPalette()) {
    setObjectName(kSection);
    setMinimumSize(240, 160);
    auto tool = [this](int tag, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        SetControlTag(b, tag);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        return b;
    };

    auto* panel = new QVBoxLayout(this);
    panel->setContentsMargins(4, 4, 4, 4);
    auto* pageRow = new QHBoxLayout();
    // The group is exclusive, so one page button stays down; UpdateLanguage asks it which one.
    pages_ = new QButtonGroup(this);
    SpeedButton1 = tool(0, QStyle::SP_FileDialogDetailedView);
    SpeedButton2 = tool(1, QStyle::SP_BrowserReload);
    SpeedButton3 = tool(2, QStyle::SP_DesktopIcon);
    for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) {
        b->setCheckable(true);
        pages_->addButton(b);
        pageRow->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, b] { SpeedButtonPageClick(ControlTag(b)); });
    }
    SpeedButton1->setChecked(true);
    LabelPage = new QLabel(this);
    pageRow->addWidget(LabelPage, 1);
    panel->addLayout(pageRow);

    Notebook1 = new QStackedWidget(this);
    panel->addWidget(Notebook1, 1);

    // Histogram.
    auto* page1 = new QWidget(Notebook1);
    auto* p1 = new QVBoxLayout(page1);
    p1->setContentsMargins(0, 0, 0, 0);
    auto* upper = new QLineSeries();
    ChartHimBarSeries1 = new QAreaSeries(upper);
    // An area series does not own its line: it goes with the area.
    upper->setParent(ChartHimBarSeries1);
    ChartHimBarSeries1->setBrush(Qt::black);
    ChartHimBarSeries1->setPen(QPen(Qt::black, 0));
    QValueAxis *hx = nullptr, *hy = nullptr;
    ChartHim = BareChart(page1, ChartHimBarSeries1, hx, hy);
    ChartHim->setObjectName("ChartHim");
    // Mouse events of a chart view arrive at its viewport, so a filter on the view itself would
    // miss them.
    ChartHim->viewport()->installEventFilter(this);
    p1->addWidget(ChartHim, 1);
    ChartHimLabelI = new QLabel(ChartHim);
    ChartHimLabelI->setAutoFillBackground(true);
    {
        QPalette p = ChartHimLabelI->palette();
        p.setColor(QPalette::Window, Qt::red);
        ChartHimLabelI->setPalette(p);
    }
    ChartHimLabelI->hide();
    ChartHimLabeldI = new QLabel(ChartHim);
    ChartHimLabeldI->setAutoFillBackground(true);
    ChartHimLabeldI->setFixedSize(70, 16);
    {
        QPalette p = ChartHimLabeldI->palette();
        p.setColor(QPalette::Window, Qt::lightGray);
        ChartHimLabeldI->setPalette(p);
    }
    ChartHimLabeldI->hide();
    ToolBarHim = new QWidget(page1);
    auto* tb = new QHBoxLayout(ToolBarHim);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->setSpacing(0);
    BtnHimDecAll = tool(10, QStyle::SP_MediaSkipBackward);
    BtnHimDec1 = tool(20, QStyle::SP_ArrowLeft);
    EditHim1 = new QLineEdit("...", this);
    SetControlTag(EditHim1, 10);
    BtnHimInc1 = tool(30, QStyle::SP_ArrowRight);
    BtnHimDec2 = tool(40, QStyle::SP_ArrowLeft);
    EditHim2 = new QLineEdit("...", this);
    SetControlTag(EditHim2, 20);
    BtnHimInc2 = tool(50, QStyle::SP_ArrowRight);
    BtnHimIncAll = tool(60, QStyle::SP_MediaSkipForward);
    for (QToolButton* b : {BtnHimDecAll, BtnHimDec1, BtnHimInc1, BtnHimDec2, BtnHimInc2, BtnHimIncAll})
        connect(b, &QToolButton::clicked, this, [this, b] { BtnHimIndexClick(ControlTag(b)); });
    for (QLineEdit* e : {EditHim1, EditHim2}) {
        e->setAlignment(Qt::AlignCenter);
        e->setFixedWidth(56);
        // The filter sees each key before the edit does: it drops characters that cannot belong to
        // a number and turns Enter into a commit.
        e->installEventFilter(this);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{BtnHimDecAll, BtnHimDec1, EditHim1, BtnHimInc1, BtnHimDec2,
                                                      EditHim2, BtnHimInc2, BtnHimIncAll}) {
        tb->addWidget(w);
        // There is no range to edit until a frame becomes active; FitStateHandler switches these
        // controls on and off.
        w->setEnabled(false);
    }
    tb->addStretch(1);
    p1->addWidget(ToolBarHim);
    Notebook1->addWidget(page1);

    // Tone.
    page2_ = new QWidget(Notebook1);
    // The page has no layout, so its resize event is caught to place the chart and the panel by
    // hand.
    page2_->installEventFilter(this);
    ChartTonLineSeries1 = new QLineSeries();
    ChartTonLineSeries1->setPen(QPen(Qt::black, 2));
    QValueAxis *tx = nullptr, *ty = nullptr;
    ChartTon = BareChart(page2_, ChartTonLineSeries1, tx, ty);
    tx->setRange(0, 255);
    ty->setRange(0, 255);
    PanelTon = new QWidget(page2_);
    auto* tg = new QGridLayout(PanelTon);
    tg->setContentsMargins(0, 0, 0, 0);
    // A slider holds whole hundredths: -100..100 stands for a brightness of -1.00..1.00, and
    // 0..300 for a contrast or gamma of 0.00..3.00.
    auto track = [this](int tag, int low, int high, int position) {
        auto* s = new QSlider(Qt::Horizontal, this);
        SetControlTag(s, tag);
        s->setRange(low, high);
        s->setValue(position);
        // Connected after setValue, because the handler reads the slider members, which are
        // assigned only when this lambda has returned.
        connect(s, &QSlider::valueChanged, this, [this, s] {
            if (!trackHandlersDetached_) TrackBarTonChange(ControlTag(s));
        });
        return s;
    };
    LabelTonBrightness = new QLabel(PanelTon);
    LabelTonContrast = new QLabel(PanelTon);
    LabelTonGamma = new QLabel(PanelTon);
    TrackBarTonBrightness = track(10, -100, 100, 0);
    TrackBarTonContrast = track(20, 0, 300, 100);
    TrackBarTonGamma = track(30, 0, 300, 100);
    EditTonBrightness = new QLineEdit("0.00", this);
    EditTonContrast = new QLineEdit("1.00", this);
    EditTonGamma = new QLineEdit("1.00", this);
    int row = 0;
    for (auto [label, bar, edit] : {std::tuple{LabelTonBrightness, TrackBarTonBrightness, EditTonBrightness},
                                    std::tuple{LabelTonContrast, TrackBarTonContrast, EditTonContrast},
                                    std::tuple{LabelTonGamma, TrackBarTonGamma, EditTonGamma}}) {
        edit->setFixedWidth(48);
        edit->installEventFilter(this);
        tg->addWidget(label, row, 0, 1, 2);
        tg->addWidget(bar, row + 1, 0);
        tg->addWidget(edit, row + 1, 1);
        row += 2;
    }
    Notebook1->addWidget(page2_);

    // Palette.
    auto* page3 = new QWidget(Notebook1);
    auto* p3 = new QVBoxLayout(page3);
    ImagePal = new QLabel(page3);
    ImagePal->setScaledContents(true);
    ImagePal->setMinimumHeight(24);
    ComboBoxPal = new QComboBox(page3);
    for (const TFitsPalette* p : FitsPalettes())
        ComboBoxPal->addItem(p->Name, QVariant::fromValue(static_cast<int>(ComboBoxPal->count())));
    ComboBoxPal->setCurrentIndex(0);
    CheckBoxPal = new QCheckBox(page3);
    // The activated signal is emitted for a choice by the user only, so UpdatePal may set the
    // current item without starting a new palette change.
    connect(ComboBoxPal, QOverload<int>::of(&QComboBox::activated), this, [this] { ComboBoxPalSelect(); });
    connect(CheckBoxPal, &QCheckBox::clicked, this, [this] { CheckBoxPalChange(); });
    p3->addWidget(ImagePal, 1);
    p3->addWidget(ComboBoxPal);
    p3->addWidget(CheckBoxPal);
    Notebook1->addWidget(page3);

    // Fix and Default.
    auto* bottom = new QHBoxLayout();
    BtnFix = new QToolButton(this);
    PopupFix = new QMenu(this);
    FixHim = PopupFix->addAction(QString());
    FixTon = PopupFix->addAction(QString());
    FixPal = PopupFix->addAction(QString());
    for (QAction* a : {FixHim, FixTon, FixPal}) {
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this] { BtnFixItemClick(); });
    }
    // The palette is the one setting carried from frame to frame by default, in line with the
    // default that LoadSettings reads.
    FixPal->setChecked(true);
    BtnDefault = new QToolButton(this);
    PopupDefault = new QMenu(this);
    DefaultHim = PopupDefault->addAction(QString());
    DefaultTon = PopupDefault->addAction(QString());
    DefaultPal = PopupDefault->addAction(QString());
    PopupDefault->addSeparator();
    DefaultAll = PopupDefault->addAction(QString());
    // Tags 10 to 12 reset one group each and 20 resets all three, as BtnDefaultItemClick decodes
    // them.
    for (auto [a, tag] : {std::pair{DefaultHim, 10}, std::pair{DefaultTon, 11}, std::pair{DefaultPal, 12},
                          std::pair{DefaultAll, 20}}) {
        SetControlTag(a, tag);
        QAction* const action = a;  // clang 14 cannot capture a structured binding
        connect(a, &QAction::triggered, this, [this, action] { BtnDefaultItemClick(ControlTag(action)); });
    }
    connect(BtnFix, &QToolButton::clicked, this, [this] { BtnFixClick(); });
    connect(BtnDefault, &QToolButton::clicked, this, [this] { BtnDefaultClick(); });
    bottom->addWidget(BtnFix);
    bottom->addWidget(BtnDefault);
    bottom->addStretch(1);
    panel->addLayout(bottom);

    // Done last, when every widget that the handlers touch exists.
    if (KezSurvey) {
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageTuningColor::FitStateHandler, this), evnFitState);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageTuningColor::FitDrawHandler, this), evnFitDraw);
    }
}

void TfmImageTuningColor::ShowDock() {
    TfmFormDock::ShowDock();
    UpdateHim();
    UpdateTon();
    UpdatePal();
}

void TfmImageTuningColor::FreeDock() {
    // The frame pointer is only borrowed, so it is dropped and not deleted.
    Fits = nullptr;
    if (KezSurvey) {
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageTuningColor::FitStateHandler, this), evnFitState);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageTuningColor::FitDrawHandler, this), evnFitDraw);
    }
    TfmFormDock::FreeDock();
}

bool TfmImageTuningColor::IsShowing() const { return DockFrame && DockFrame->IsShowing(); }

// ---- pages ----

void TfmImageTuningColor::SpeedButtonPageClick(int tag) {
    // Also called by LoadSettings, so the button is checked here and not left to the click. The
    // caption is the button's tool tip, which UpdateLanguage fills.
    if (tag < 0 || tag > 2) return;
    QToolButton* buttons[] = {SpeedButton1, SpeedButton2, SpeedButton3};
    buttons[tag]->setChecked(true);
    Notebook1->setCurrentIndex(tag);
    LabelPage->setText(buttons[tag]->toolTip());
}

void TfmImageTuningColor::Page2Resize() {
    const int w = page2_->width(), h = page2_->height();
    // The chart is a square as high as the page and the panel takes the rest after a gap of 6: a
    // page of 330 by 150 puts the panel at 156 with a width of 174. On a page narrower than that
    // the width stops at zero.
    ChartTon->setGeometry(0, 0, h, h);
    PanelTon->setGeometry(h + 6, 0, std::max(0, w - h - 6), h);
}

// ---- histogram ----

void TfmImageTuningColor::UpdateHim() {
    // Without a frame the chart is emptied and the edits show dots; with one, the bars, both axes
    // and both edits are rebuilt from its range and histogram.
    auto* upper = ChartHimBarSeries1->upperSeries();
    HimBars.clear();
    if (!IsShowing()) {
        upper->clear();
        return;
    }
    if (!Fits) {
        upper->clear();
        EditHim1->setText("...");
        EditHim2->setText("...");
        return;
    }
    int32_t low = 0, high = 0;
    Fits->GetHistRange(low, high);
    Fits->BuildHistogram();
    const TFitsHistogram& h = Fits->Histogram();
    // Peak is the index of a bin, and its count sets the height of the chart. A histogram that is
    // not built gives zero, and all bars are then flat.
    const double peak = h.Built() ? h.Bins[static_cast<std::size_t>(h.Peak)] : 0;
    HimAxisMin = low;
    HimAxisMax = high;
    HimAxisTop = static_cast<int>(peak);
    QVector<QPointF> points;
    // Two points for each value, because each bar has a left and a right upper corner.
    points.reserve((high - low + 1) * 2);
    for (int i = low; i <= high; ++i) {
        // The range can reach past the bins, for example below zero after a step down, and such
        // values are drawn with a count of zero.
        const double count = i >= 0 && i < h.Count() ? h.Bins[static_cast<std::size_t>(i)] : 0;
        // A bin higher than the peak's count is cut at the top of the chart.
        const double bar = std::min(peak, count);
        HimBars.emplace_back(i, bar);
        // The corners lie half a value to each side, so value 7 spans 6.5 to 7.5 and neighbouring
        // bars join into one stepped outline.
        points.append(QPointF(i - 0.5, bar));
        points.append(QPointF(i + 0.5, bar));
    }
    upper->replace(points);
    if (QValueAxis* x = Axis(ChartHim, Qt::Horizontal)) x->setRange(low, high);
    // At least 1, so that the axis keeps a height when the peak is zero.
    if (QValueAxis* y = Axis(ChartHim, Qt::Vertical)) y->setRange(0, std::max(1.0, peak));
    EditHim1->setText(QString::number(low));
    EditHim2->setText(QString::number(high));
}

// Requires an active frame, which the callers check. The chart is not touched here: it follows
// when the draw event reports a changed range.
void TfmImageTuningColor::ApplyHim(int low, int high) {
    Fits->SetHistRange(low, high);
    Fits->Redraw();
}

void TfmImageTuningColor::BtnHimIndexClick(int tag) {
    if (!Fits) return;
    int32_t low = 0, high = 0;
    Fits->GetHistRange(low, high);
    switch (tag) {
        // Tags 10 and 60 move the whole range by one and keep its width; the others move a single
        // bound. A bound that would cross the other one pushes it along, so from 100..100 a step
        // up of the low bound gives 101..101.
        case 10: --low; --high; break;
        case 20: --low; break;
        case 30: ++low; if (low > high) high = low; break;
        case 40: --high; if (high < low) low = high; break;
        case 50: ++high; break;
        case 60: ++low; ++high; break;
        default: return;
    }
    ApplyHim(low, high);
}

void TfmImageTuningColor::EditHimKeyPress(int tag) {
    if (!Fits) return;
    QLineEdit* edit = tag == 10 ? EditHim1 : EditHim2;
    int32_t low = 0, high = 0;
    Fits->GetHistRange(low, high);
    int value = 0;
    if (!TryStrToInt(TrimText(edit->text().toStdString()), value)) {
        // Text that is no whole number is replaced by the bound in force, and the frame stays as
        // it is.
        edit->setText(QString::number(tag == 10 ? low : high));
        return;
    }
    if (tag == 10) {
        low = value;
        // A low bound typed above the high one moves both: 250 typed into the range 100..200 gives
        // 250..250. The high bound below works the same way downwards.
        if (low > high) high = low;
    } else {
        high = value;
        if (high < low) low = high;
    }
    EditHim1->setText(QString::number(low));
    EditHim2->setText(QString::number(high));
    ApplyHim(low, high);
}

int TfmImageTuningColor::HimDragShift(int x) const {
    const int width = std::max(1, ChartHim->width());
    // Scales the dragged pixels to values, positive when the mouse goes left. With the axis at
    // 0..199 and a chart 400 wide, a drag from 300 to 200 gives 100 * 200 / 400 = 50, so the range
    // becomes 50..249 and the bars seem to follow the mouse.
    return RoundInt(double(HimPressX - x) * (HimAxisMax - HimAxisMin + 1) / width);
}

void TfmImageTuningColor::ChartHimToolsUserAfterMouseDown(int x) {
    if (!Fits) return;
    dragging_ = true;
    ChartHim->viewport()->setCursor(Qt::SizeAllCursor);
    // A label one pixel wide serves as the line that marks where the drag began.
    ChartHimLabelI->setGeometry(x, 1, 1, std::max(1, ChartHim->height() - 2));
    ChartHimLabelI->show();
    ChartHimLabeldI->setText(QString());
    // The text stands 4 pixels right of the line but is held inside the chart: in a chart 300
    // wide, a press at 280 puts the 70 pixel label at 230 and not at 284.
    ChartHimLabeldI->move(std::min(x + 4, std::max(0, ChartHim->width() - ChartHimLabeldI->width())), 2);
    ChartHimLabeldI->show();
    HimPressX = x;
}

void TfmImageTuningColor::ChartHimToolsUserAfterMouseMove(int x) {
    // The visible line is the sign that a drag is going on.
    if (!ChartHimLabelI->isVisible()) return;
    char text[32];
    // The sign is always written and the number padded to three digits, so a shift of 5 reads "dI
    // = +005".
    std::snprintf(text, sizeof text, "dI = %+.3d", HimDragShift(x));
    ChartHimLabeldI->setText(text);
}

void TfmImageTuningColor::ChartHimToolsUserAfterMouseUp(int x) {
    if (!ChartHimLabelI->isVisible()) return;
    dragging_ = false;
    ChartHim->viewport()->unsetCursor();
    // The marks are taken away before the frame is tested, so they do not stay behind when the
    // frame was deactivated during the drag.
    ChartHimLabelI->hide();
    ChartHimLabeldI->hide();
    if (!Fits) return;
    const int shift = HimDragShift(x);
    int32_t low = 0, high = 0;
    Fits->GetHistRange(low, high);
    // Both bounds move by the same amount, which keeps the width of the range. The frame's present
    // range is read here, not the one seen at the press.
    ApplyHim(low + shift, high + shift);
}

// ---- tone ----

void TfmImageTuningColor::UpdateTon() {
    if (!IsShowing()) return;
    // setValue emits valueChanged, whose handler would write the slider's whole hundredths back
    // into Ton and redraw the frame. With the flag set, a tone of 0.123 puts the slider at 12 and
    // stays 0.123 in Ton.
    trackHandlersDetached_ = true;
    TrackBarTonBrightness->setValue(RoundInt(Ton[0] * 100));
    TrackBarTonContrast->setValue(RoundInt(Ton[1] * 100));
    TrackBarTonGamma->setValue(RoundInt(Ton[2] * 100));
    trackHandlersDetached_ = false;
    EditTonBrightness->setText(Fixed2(Ton[0]));
    EditTonContrast->setText(Fixed2(Ton[1]));
    EditTonGamma->setText(Fixed2(Ton[2]));
    TonCurve.clear();
    QVector<QPointF> points;
    // The curve has one point for each of the 256 levels and is computed from Ton, not from the
    // rounded sliders or edits.
    for (int i = 0; i <= 255; ++i) {
        TonCurve.push_back(ToneCurve(Ton[0], Ton[1], Ton[2], i));
        points.append(QPointF(i, TonCurve.back()));
    }
    ChartTonLineSeries1->replace(points);
}

void TfmImageTuningColor::TrackBarTonChange(int tag) {
    switch (tag) {
        // Only the component of the moved slider is read, so the other two keep digits finer than
        // a slider step.
        case 10: Ton[0] = TrackBarTonBrightness->value() / 100.0; break;
        case 20: Ton[1] = TrackBarTonContrast->value() / 100.0; break;
        case 30: Ton[2] = TrackBarTonGamma->value() / 100.0; break;
        default: return;
    }
    if (!Fits) {
        // With no frame there is no draw event to bring the new value back, so the edits and the
        // curve are refreshed directly.
        UpdateTon();
        return;
    }
    Fits->SetTone(Ton[0], Ton[1], Ton[2]);
    Fits->Redraw();
}

// Accepts a comma or a dot as the decimal sign. Text that cannot be read keeps the current value,
// and a number outside the limits is moved to the nearer one: for the contrast "1,5" gives 1.5 and
// "7" gives 3.
double TfmImageTuningColor::ReadTonEdit(const QLineEdit* edit, double current, double low, double high) {
    std::string text = TrimText(edit->text().toStdString());
    std::replace(text.begin(), text.end(), ',', '.');
    double v = current;
    try {
        v = StrToFloatDot(text);
    } catch (const std::exception&) {
        v = current;
    }
    // The clamp would let NaN through, so a value that is not finite is turned back into the
    // current one first.
    if (!std::isfinite(v)) v = current;
    return std::clamp(v, low, high);
}

// Needs an active frame. The small tolerance keeps rounding noise in the stored doubles from
// counting as a change.
bool TfmImageTuningColor::SameTone(double b, double c, double g) const {
    const TFitsTone t = Fits->GetTone();
    return std::fabs(t.Brightness - b) <= 1e-8 && std::fabs(t.Contrast - c) <= 1e-8 && std::fabs(t.Gamma - g) <= 1e-8;
}

void TfmImageTuningColor::EditTonKeyPress() {
    // Enter in one edit takes over all three, including text typed into the others and not yet
    // confirmed.
    Ton[0] = ReadTonEdit(EditTonBrightness, Ton[0], -1, 1);
    Ton[1] = ReadTonEdit(EditTonContrast, Ton[1], 0, 3);
    Ton[2] = ReadTonEdit(EditTonGamma, Ton[2], 0, 3);
    if (!Fits || SameTone(Ton[0], Ton[1], Ton[2])) {
        // An unchanged tone needs no redraw, but the edits may hold other text: with the contrast
        // at 3, a typed "7" is clamped to 3 and shown as 3.00 again.
        UpdateTon();
        return;
    }
    Fits->SetTone(Ton[0], Ton[1], Ton[2]);
    Fits->Redraw();
}

// ---- palette ----

void TfmImageTuningColor::UpdatePal() {
    if (!IsShowing()) return;
    CheckBoxPal->setChecked(PalOrder == 1);
    // An item carries its index in FitsPalettes(), and the item whose palette is the very same
    // object as Pal becomes the current one.
    for (int i = 0; i < ComboBoxPal->count(); ++i)
        if (FitsPalettes()[static_cast<std::size_t>(ComboBoxPal->itemData(i).toInt())] == Pal) ComboBoxPal->setCurrentIndex(i);
    // One row of 256 pixels is enough, because the label stretches it to its own size.
    QImage strip(256, 1, QImage::Format_RGB32);
    // In the inverse order colour 0 goes to pixel 255 and colour 255 to pixel 0. The alpha byte is
    // added because the pixel format expects it to be opaque.
    for (int i = 0; i < 256; ++i)
        strip.setPixel(PalOrder == 1 ? 255 - i : i, 0, 0xFF000000u | Pal->Colors[static_cast<std::size_t>(i)]);
    ImagePal->setPixmap(QPixmap::fromImage(strip));
}

void TfmImageTuningColor::ComboBoxPalSelect() {
    const int item = ComboBoxPal->currentIndex();
    // The index is -1 when nothing is selected.
    if (item < 0) return;
    Pal = FitsPalettes()[static_cast<std::size_t>(ComboBoxPal->itemData(item).toInt())];
    if (!Fits) {
        UpdatePal();
        return;
    }
    Fits->SetPalette(Pal, PalOrder);
    Fits->Redraw();
}

void TfmImageTuningColor::CheckBoxPalChange() {
    // PalOrder is 1 for the inverse order and 0 for the normal one; the frame and the settings use
    // the same numbers.
    PalOrder = CheckBoxPal->isChecked() ? 1 : 0;
    if (!Fits) {
        UpdatePal();
        return;
    }
    Fits->SetPalette(Pal, PalOrder);
    Fits->Redraw();
}

// ---- Fix and Default ----

void TfmImageTuningColor::BtnFixClick() { PopupFix->popup(BtnFix->mapToGlobal(QPoint(0, BtnFix->height()))); }

void TfmImageTuningColor::BtnFixItemClick() {
    // Open again, so several switches can be set in one go.
    PopupFix->popup(BtnFix->mapToGlobal(QPoint(0, BtnFix->height())));
}

void TfmImageTuningColor::BtnDefaultClick() {
    PopupDefault->popup(BtnDefault->mapToGlobal(QPoint(0, BtnDefault->height())));
}

void TfmImageTuningColor::BtnDefaultItemClick(int tag) {
    const bool him = tag == 10 || tag == 20, ton = tag == 11 || tag == 20, pal = tag == 12 || tag == 20;
    if (!him && !ton && !pal) return;
    // Without a frame only the values held by this window are reset, and the pages are refreshed
    // here because no draw event will follow.
    if (!Fits) {
        // A zero shift is what the next frame receives on activation if the histogram's Fix switch
        // is on.
        if (him) HimShift = {0, 0};
        if (ton) {
            Ton = {0, 1, 1};
            UpdateTon();
        }
        if (pal) {
            Pal = DefaultFitsPalette();
            PalOrder = 0;
            UpdatePal();
        }
        if (tag == 20) UpdateHim();
        return;
    }
    if (him) {
        int32_t low = 0, high = 0;
        // The default range is asked from the frame itself, unlike the tone and the palette, whose
        // defaults are fixed here.
        Fits->GetHistDefault(low, high);
        Fits->SetHistRange(low, high);
    }
    if (ton) {
        Ton = {0, 1, 1};
        Fits->SetTone(Ton[0], Ton[1], Ton[2]);
    }
    if (pal) {
        Pal = DefaultFitsPalette();
        PalOrder = 0;
        Fits->SetPalette(Pal, PalOrder);
    }
    // One redraw covers all the groups that were reset.
    Fits->Redraw();
}

// ---- survey events ----

void TfmImageTuningColor::FitStateHandler(const TKezSurveyEventArgs& args) {
    TKezFits* frame = args.Fits;
    if (!frame) return;
    // Makes the next draw of the active frame reload all three pages, whatever its change flags
    // say.
    Fresh = true;
    if (args.State) {
        Fits = frame;
        // A switch that is on gives the new frame the values held from before; one that is off
        // leaves the frame its own, which the first draw then brings back into this window.
        if (FixHim->isChecked()) frame->SetHistShift(HimShift[0], HimShift[1]);
        if (FixTon->isChecked()) frame->SetTone(Ton[0], Ton[1], Ton[2]);
        if (FixPal->isChecked()) frame->SetPalette(Pal, PalOrder);
    } else {
        // Cleared only if it is the frame that is leaving, so a frame activated in the meantime is
        // not lost.
        if (Fits == frame) Fits = nullptr;
        // The leaving frame's settings are read back here, so that the Fix switches can hand them
        // to the next frame. The histogram goes as a shift and not as absolute bounds.
        frame->GetHistShift(HimShift[0], HimShift[1]);
        const TFitsTone t = frame->GetTone();
        Ton = {t.Brightness, t.Contrast, t.Gamma};
        Pal = frame->GetPalette(PalOrder);
        // Empties the chart, because Fits is null by now if the leaving frame was the active one.
        UpdateHim();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{BtnHimDecAll, BtnHimDec1, EditHim1, BtnHimInc1, BtnHimDec2,
                                                      EditHim2, BtnHimInc2, BtnHimIncAll})
        w->setEnabled(args.State);
}

void TfmImageTuningColor::FitDrawHandler(const TKezSurveyEventArgs& args) {
    // Draws without a view state, and draws of a frame other than the active one, do not concern
    // this window.
    if (!args.View || !args.Fits || args.Fits != Fits) return;
    const TKezFitsViewState& v = *args.View;
    // The first draw after a change of state takes over everything, since the pages may still show
    // the previous frame; later draws update only the parts named in Changes.
    if (Fresh) {
        Fresh = false;
        Ton = {v.Tone.Brightness, v.Tone.Contrast, v.Tone.Gamma};
        // A view without a palette of its own is shown with the default one, so Pal is not set to
        // null here.
        Pal = v.Palette ? v.Palette : DefaultFitsPalette();
        PalOrder = v.PaletteOrder;
        UpdateHim();
        UpdateTon();
        UpdatePal();
        return;
    }
    if (args.Changes & fcHistRange) {
        // Kept up to date here as well, not only on deactivation.
        HimShift = {v.HistShiftLow, v.HistShiftHigh};
        UpdateHim();
    }
    if (args.Changes & fcTone) {
        Ton = {v.Tone.Brightness, v.Tone.Contrast, v.Tone.Gamma};
        UpdateTon();
    }
    if (args.Changes & fcPalette) {
        Pal = v.Palette ? v.Palette : DefaultFitsPalette();
        PalOrder = v.PaletteOrder;
        UpdatePal();
    }
}

// ---- keys, mouse and sizes ----

bool TfmImageTuningColor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page2_ && event->type() == QEvent::Resize) {
        Page2Resize();
        // False lets the page handle its resize as usual after the children are placed.
        return false;
    }
    if (ChartHim && watched == ChartHim->viewport()) {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        auto* m = static_cast<QMouseEvent*>(event);
        switch (type) {
            case QEvent::MouseButtonPress:
                // Shift with the left button starts a range drag; any other press is left to the
                // chart.
                if (m->button() == Qt::LeftButton && (m->modifiers() & Qt::ShiftModifier)) {
                    ChartHimToolsUserAfterMouseDown(m->x());
                    return true;
                }
                return false;
            case QEvent::MouseMove:
                if (!dragging_) return false;
                ChartHimToolsUserAfterMouseMove(m->x());
                return true;
            case QEvent::MouseButtonRelease:
                // Releasing another button during a drag does not end it.
                if (!dragging_ || m->button() != Qt::LeftButton) return false;
                ChartHimToolsUserAfterMouseUp(m->x());
                return true;
            default: return false;
        }
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const QString text = key->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint();
    if (watched == EditHim1 || watched == EditHim2) {
        // Without a frame there is no range to edit, so every key is swallowed.
        if (!Fits) return true;
        if (enter) {
            EditHimKeyPress(ControlTag(watched));
            return true;
        }
        // Backspace and keys without a printable character, such as the arrows, go on to the edit.
        if (key->key() == Qt::Key_Backspace || !typed) return false;
        // Digits and the minus sign are let through, wherever the sign stands; EditHimKeyPress
        // checks the whole text on Enter.
        for (QChar c : text)
            if (!(c.isDigit() || c == '-')) return true;
        return false;
    }
    if (watched == EditTonBrightness || watched == EditTonContrast || watched == EditTonGamma) {
        if (enter) {
            EditTonKeyPress();
            return true;
        }
        if (key->key() == Qt::Key_Backspace || !typed) return false;
        auto* edit = static_cast<QLineEdit*>(watched);
        // Either sign is entered as a dot, the form in which UpdateTon writes the numbers.
        if (text == "," || text == ".") {
            edit->insert(".");
            return true;
        }
        // Returning true swallows the key, so a minus reaches the brightness edit only; contrast
        // and gamma start at zero.
        if (text == "-") return watched != EditTonBrightness;
        for (QChar c : text)
            if (!c.isDigit()) return true;
        return false;
    }
    return false;
}

// ---- settings and texts ----

void TfmImageTuningColor::SaveSettings() {
    TfmFormDock::SaveSettings();
    TStorIni* ini = KezProfile ? KezProfile->Ini.get() : nullptr;
    if (!ini) return;
    // The page and the Fix switches go with the window settings, while the tone and the palette go
    // with the parameters; each group has its own profile switch.
    if (SavesWindows()) {
        ini->WriteInteger(kSection, "PageIndex", Notebook1->currentIndex());
        ini->WriteBool(kSection, "FixHim", FixHim->isChecked());
        ini->WriteBool(kSection, "FixTon", FixTon->isChecked());
        ini->WriteBool(kSection, "FixPal", FixPal->isChecked());
    }
    if (SavesParameters()) {
        ini->WriteFloat(kSection, "Ton.Brightness", Ton[0]);
        ini->WriteFloat(kSection, "Ton.Contrast", Ton[1]);
        ini->WriteFloat(kSection, "Ton.Gamma", Ton[2]);
        // Stored by name and not by place in the list, and looked up by that name in LoadSettings.
        ini->WriteString(kSection, "Pal.Value", Pal->Name);
        ini->WriteInteger(kSection, "Pal.Order", PalOrder);
    }
}

void TfmImageTuningColor::LoadSettings() {
    TfmFormDock::LoadSettings();
    TStorIni* ini = KezProfile ? KezProfile->Ini.get() : nullptr;
    // SavesWindows is true only when the Ini exists, so the order of the test keeps a null pointer
    // from being used.
    if (!SavesWindows() || !ini->SectionExists(kSection)) {
        if (DockFrame) DockFrame->SetContentSize(343, 250);
    } else {
        const int page = ini->ReadInteger(kSection, "PageIndex", 0);
        // A stored page outside 0..2 leaves the present page in view.
        if (page >= 0 && page <= 2) SpeedButtonPageClick(page);
        FixHim->setChecked(ini->ReadBool(kSection, "FixHim", false));
        FixTon->setChecked(ini->ReadBool(kSection, "FixTon", false));
        FixPal->setChecked(ini->ReadBool(kSection, "FixPal", true));
    }
    if (SavesParameters()) {
        // A hand-edited tone out of its range would be refused by the next frame's display
        // and stop its activation: it is brought into the range here.
        auto read = [ini](const char* key, double def, double low, double high) {
            // A value that is not finite gives the default, because the clamp cannot bring NaN
            // into the range.
            const double v = ini->ReadFloat(kSection, key, def);
            return std::isfinite(v) ? std::clamp(v, low, high) : def;
        };
        // These limits match those of the sliders and of EditTonKeyPress, and have to be changed
        // together with them.
        Ton = {read("Ton.Brightness", 0, -1, 1), read("Ton.Contrast", 1, 0, 3), read("Ton.Gamma", 1, 0, 3)};
        // A name none of the palettes has keeps the default.
        const TFitsPalette* p = FindFitsPalette(ini->ReadString(kSection, "Pal.Value", "GrayScale"));
        Pal = p ? p : DefaultFitsPalette();
        // Any stored number other than 1 counts as the normal order.
        PalOrder = ini->ReadInteger(kSection, "Pal.Order", 0) == 1 ? 1 : 0;
    }
    // Both calls return at once while the window is hidden; ShowDock then shows the loaded values.
    UpdateTon();
    UpdatePal();
}

void TfmImageTuningColor::UpdateLanguage() {
    SetCaption(rsfmimagetuningcolorcaption);
    SpeedButton1->setToolTip(Q(rstexthistogram));
    FixHim->setText(Q(rstexthistogram));
    DefaultHim->setText(Q(rstexthistogram));
    ToolBarHim->setToolTip(Q(rstexthistogramdynrange));
    for (QLineEdit* e : {EditHim1, EditHim2})
        e->setToolTip(Q(rstexthistogramdynrange + "\r\n" + rstextforcompletioneditingpressenter));
    SpeedButton2->setToolTip(Q(rstexttone));
    FixTon->setText(Q(rstexttone));
    DefaultTon->setText(Q(rstexttone));
    LabelTonBrightness->setText(Q(rstexttonebrightness));
    LabelTonContrast->setText(Q(rstexttonecontrast));
    LabelTonGamma->setText(Q(rstexttonegamma));
    // The limits in the hints are written out separately from those of the sliders and edits, so a
    // change of a range has to be made here too.
    const std::string hb = rstexttonebrightness + FormatDot(": %.2f .. %.2f", {-1.0, 1.0});
    const std::string hc = rstexttonecontrast + FormatDot(": %.2f .. %.2f", {0.0, 3.0});
    const std::string hg = rstexttonegamma + FormatDot(": %.2f .. %.2f", {0.0, 3.0});
    TrackBarTonBrightness->setToolTip(Q(hb));
    TrackBarTonContrast->setToolTip(Q(hc));
    TrackBarTonGamma->setToolTip(Q(hg));
    EditTonBrightness->setToolTip(Q(hb + "\r\n" + rstextforcompletioneditingpressenter));
    EditTonContrast->setToolTip(Q(hc + "\r\n" + rstextforcompletioneditingpressenter));
    EditTonGamma->setToolTip(Q(hg + "\r\n" + rstextforcompletioneditingpressenter));
    SpeedButton3->setToolTip(Q(rstextpalette));
    FixPal->setText(Q(rstextpalette));
    DefaultPal->setText(Q(rstextpalette));
    ComboBoxPal->setToolTip(Q(rstextpaletteselecting));
    CheckBoxPal->setText(Q(rstextinverse));
    BtnFix->setText(Q(rstextfix));
    BtnDefault->setText(Q(rstextdefault));
    DefaultAll->setText(Q(rstextall));
    // The list and the check box share one width, the larger of what the two need and 100.
    const int boxWidth = std::max({100, ComboBoxPal->sizeHint().width(),
                                   CheckBoxPal->fontMetrics().horizontalAdvance(CheckBoxPal->text())});
    ComboBoxPal->setFixedWidth(boxWidth);
    CheckBoxPal->setFixedWidth(boxWidth);
    int m = std::max(BtnFix->fontMetrics().horizontalAdvance(BtnFix->text()),
                     BtnDefault->fontMetrics().horizontalAdvance(BtnDefault->text()));
    // Captions up to 75 pixels wide give both buttons a width of 75 + 24 = 99; a longer one widens
    // both, so they stay equal.
    if (m < 76) m = 75;
    BtnFix->setFixedWidth(m + 24);
    BtnDefault->setFixedWidth(m + 24);
    QAbstractButton* down = pages_->checkedButton();
    // Has to follow the tool tips set above, because the page caption is a copy of the checked
    // button's tool tip.
    LabelPage->setText(down ? down->toolTip() : QString());
    TfmFormDock::UpdateLanguage();
}
