/*
 * Holds the main form in one guarded pointer, which the screen and placing functions read. It
 * turns null by itself when the form is destroyed; ScreenWorkArea then falls back to the primary
 * screen, and PlaceOver to the owner or the work area. The application object turns exceptions
 * from event handlers into calls of a stored handler, and documents and addresses both go to
 * xdg-open.
 */
#include "uKezApplication.h"

#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QPointer<QWidget> mainForm;

// Keeps [pos, pos + extent) 10 pixels inside [lo, hi); the upper limit wins.
int Inside(int pos, int extent, int lo, int hi) {
    // With lo 0, hi 100 and an extent of 95, pos is first raised to 10 and then lowered to -5.
    pos = std::max(pos, lo + 10);
    return std::min(pos, hi - extent - 10);
}

}  // namespace

QWidget* GetMainForm() { return mainForm.data(); }

void SetMainForm(QWidget* form) { mainForm = form; }

QRect ScreenWorkArea() {
    QScreen* screen = mainForm ? mainForm->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void RestoreApplication() {
    if (mainForm && mainForm->isMinimized()) {
        // Clears the minimised flag alone, so a maximised form comes back maximised.
        mainForm->setWindowState(mainForm->windowState() & ~Qt::WindowMinimized);
        mainForm->show();
    }
}

QPoint PlaceOver(QWidget* owner, QSize size) {
    const QRect work = ScreenWorkArea();
    // Rectangles of the client areas on the screen; window frames are the window manager's.
    QRect main;
    if (mainForm) main = mainForm->geometry();
    QRect ownerRect;
    if (owner) {
        ownerRect = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    } else if (mainForm) {
        ownerRect = main;
    } else {
        ownerRect = work;
    }
    // Division truncates toward zero, as the forms' own arithmetic does.
    int x = ownerRect.left() + (ownerRect.width() - size.width()) / 2;
    int y = ownerRect.top() + (ownerRect.height() - size.height()) / 2;
    if (mainForm) {
        x = Inside(x, size.width(), main.left(), main.left() + main.width());
        y = Inside(y, size.height(), main.top(), main.top() + main.height());
    }
    // Must follow the main form's limits, so that the work area can override them.
    x = Inside(x, size.width(), work.left(), work.left() + work.width());
    y = Inside(y, size.height(), work.top(), work.top() + work.height());
    return QPoint(x, y);
}

TKezApplication::TKezApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKezApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // Without a handler the exception goes on to the caller; with one, the event is reported
        // as not handled.
        if (!handler_) throw;
        handler_(e);
    }
    return false;
}

bool OpenDocument(const std::string& path) {
    return QProcess::startDetached("xdg-open", {QString::fromStdString(path)});
}

bool OpenURL(const std::string& url) { return OpenDocument(url); }
