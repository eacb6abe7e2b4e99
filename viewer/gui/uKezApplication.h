#pragma once
// What the viewer's windows need of the application: its main form, the screen's work
// area, and the placing of a dialog or panel over an owner control so that it stays
// inside the main form and the work area.
#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <exception>
#include <functional>
#include <string>

#include "uKezStrConvert.h"  // ExceptionClassName

class QWidget;

// The viewer's application object: an exception that leaves an event handler reaches the
// exception handler (the main window shows it) instead of ending the program.
class TKezApplication : public QApplication {
    Q_OBJECT
public:
    using TExceptionHandler = std::function<void(const std::exception&)>;
    TKezApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    void SetExceptionHandler(TExceptionHandler handler) { handler_ = std::move(handler); }

private:
    TExceptionHandler handler_;
};

// Opens a file with the desktop's default application, and an address with its browser
// ("xdg-open", started with the path as its one argument, not waited for). False when it
// could not be started.
bool OpenDocument(const std::string& path);
bool OpenURL(const std::string& url);

// The main form (none before the main window exists).
QWidget* GetMainForm();
void SetMainForm(QWidget* form);

// The work area of the screen that shows the main form (the primary screen without one).
QRect ScreenWorkArea();

// Brings the application back when the main form is minimised.
void RestoreApplication();

// The screen position of a box of the given size centred over the owner's client area (or
// over the main form without an owner), then kept 10 pixels inside the main form and 10
// pixels inside the work area; the work area wins, and the right and bottom limits win
// over the left and top ones. Windows are measured by their client areas.
QPoint PlaceOver(QWidget* owner, QSize size);
