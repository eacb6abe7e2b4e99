#pragma once
// What the window tests share: the application object, the window over the test survey
// (its program folder and settings), row look-ups, and mouse gestures on a chart.
#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPoint>
#include <QTableWidget>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "SivrantSurvey.h"
#include "uSivChart.h"
#include "uSivrant.h"

namespace sivranttest {

using viewertest::WhenModal;

inline QApplication* EnsureQtApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    static int argc = 1;
    static char name[] = "sivrant-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// The demo's sample survey written by the built samplesurvey, with a home folder (set as
// HOME) whose settings make the window load it; `folder` is the demo's folder.
struct DemoSurvey {
    orvextest::TempDir dir;
    std::string folder = std::filesystem::canonical(dir.path()).string() + "/demo";
    bool written = false;
    DemoSurvey() {
        written = orvextest::RunTool(orvextest::ShellQuote(ORVEX_BINARY_DIR "/bin/samplesurvey") + " " +
                                     orvextest::ShellQuote(folder) + " >/dev/null") == 0;
        const std::string home = folder + "/home";
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        orvextest::WriteAll(home + "/.sivrant", "[LoginInfo]\nEdit1=" + folder + "/survey\n");
    }
    std::string AsteroidList() const { return folder + "/survey/series1/vastrel/data/obj-asteroids-qvt.txt"; }
};

// Settings that make the window load the survey when it opens.
inline void RememberSurvey(const Survey& s, const std::string& extra = std::string()) {
    orvextest::WriteAll(s.home + "/.sivrant", "[LoginInfo]\nEdit1=" + s.survey + "\n" + extra);
}

inline std::unique_ptr<TForm1> OpenWindow(const Survey& s) {
    return std::make_unique<TForm1>(QString::fromStdString(s.program), "sivrant");
}

inline std::string Cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

// The string-grid row (from 1) of the series of a list; 0 when it is not shown.
inline int SeriesRowOf(const TForm1& form, const std::string& listPath) {
    const auto& survey = form.Survey();
    for (size_t i = 0; i < survey.size(); ++i)
        if (survey[i].Path == listPath) return static_cast<int>(i) + 1;
    return 0;
}

// Selects a row as a click would (string-grid rows, from 1).
inline void SelectRow(QTableWidget* grid, int row) { grid->setCurrentCell(row - 1, 0); }

template <class Box>
std::string Title(const Box* box) {
    return box->title().toStdString();
}

// The viewport pixel of a value point of a chart.
inline QPoint PixelOf(const TSivChart* chart, double x, double y) {
    double px = 0, py = 0;
    chart->ToPixel(x, y, px, py);
    return QPoint(qRound(px), qRound(py));
}

// A mouse drag on the chart from one pixel to another in a few steps. QTest moves the
// cursor for a move, which the offscreen platform does not turn into events: the moves
// are sent as the window system would send them, with the button held.
inline void Drag(TSivChart* chart, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint from, QPoint to) {
    QWidget* port = chart->viewport();
    QTest::mousePress(port, button, keys, from);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, button, keys);
        QApplication::sendEvent(port, &move);
    }
    QTest::mouseRelease(port, button, keys, to);
}

// Runs `act`, answering the message box it shows; returns the box's text.
template <class Act>
std::string AnswerMessage(Act act) {
    std::string text = "(no message)";
    WhenModal([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) text = box->text().toStdString();
        static_cast<QDialog*>(w)->accept();
    });
    act();
    return text;
}

}  // namespace sivranttest
