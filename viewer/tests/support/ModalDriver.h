#pragma once
// Drives a modal dialog from inside its own event loop: once the dialog shows, the action
// runs on it (and is expected to close it).
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace viewertest {

// Calls `act` with the active modal widget as soon as there is one; gives up after
// `limitMs` so a test that never sees its dialog fails instead of hanging.
inline void WhenModal(std::function<void(QWidget*)> act, int limitMs = 10000) {
    auto* timer = new QTimer();
    auto* waited = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act, limitMs] {
        *waited += 10;
        QWidget* w = QApplication::activeModalWidget();
        if (!w && *waited < limitMs) return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (w) act(w);
    });
    timer->start();
}

}  // namespace viewertest
