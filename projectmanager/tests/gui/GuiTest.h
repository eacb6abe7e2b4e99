#pragma once
// What the project manager's window tests share: one QApplication (offscreen), a
// recorder that answers the message boxes, a driver for modal windows, and waiting
// while the event loop runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "projectmanager/sysutils/uWulDialogs.h"

namespace guitest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "projectmanager-gui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until done() holds or the time is up; answers done().
inline bool Spin(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void SpinFor(std::chrono::milliseconds time) {
    Spin([] { return false; }, time);
}

struct Message {
    wul::TWulDialogKind Kind;
    std::string Caption;
    std::string Text;
    std::vector<std::string> Buttons;
};

// Records every message box, from any thread, and answers with the queued button
// texts; without one in the queue, "OK" when there is such a button, else -1.
class Dialogs : public wul::TWulDialogs {
public:
    Dialogs() { wul::SetWulDialogs(this); }
    ~Dialogs() override { wul::SetWulDialogs(nullptr); }
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    int Show(wul::TWulDialogKind kind, const std::string& caption, const std::string& text,
             const std::vector<std::string>& buttons) override {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({kind, caption, text, buttons});
        std::string answer = "OK";
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == answer) return static_cast<int>(i);
        return -1;
    }

    void Answer(const std::string& button) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(button);
    }
    std::vector<Message> Seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Message> seen_;
    std::deque<std::string> answers_;
};

// Calls act with the active modal window as soon as there is one (it is expected to
// close it); gives up after limitMs so that a missing window fails the test.
inline void WhenModal(std::function<void(QWidget*)> act, int limitMs = 10000) {
    auto* timer = new QTimer();
    auto* waited = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act, limitMs] {
        *waited += 10;
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr && *waited < limitMs) return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (w != nullptr)
            act(w);
        else
            ADD_FAILURE() << "no modal window showed";
    });
    timer->start();
}

// A modal window that stays up for 10 seconds (or the seconds given, for windows whose
// work runs longer) has nobody to close it (a fault of the code under test, or a box it
// should not have shown): it is reported and closed, so the test fails instead of hanging.
class ModalWatchdog {
public:
    explicit ModalWatchdog(int seconds = 10) : ticks_limit_(seconds * 4) {
        timer_.setInterval(250);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal != last_) {
                last_ = modal;
                ticks_ = 0;
                return;
            }
            if (++ticks_ < ticks_limit_) return;
            std::string what = modal->windowTitle().toStdString();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) what += ": " + box->text().toStdString();
            ADD_FAILURE() << "a window nobody closed: " << what;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            last_ = nullptr;
            ticks_ = 0;
        });
        timer_.start();
    }

private:
    QTimer timer_;
    QPointer<QWidget> last_;
    int ticks_limit_;
    int ticks_ = 0;
};

}  // namespace guitest
