#pragma once
// The one QApplication of a widget test program, made with HOME in a test folder, and a
// way to answer the modal dialogs that a call under test opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

#include "TempDir.h"

namespace foxtest {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<orvextest::TempDir>();
        ::setenv("HOME", home_->str().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_->file(".config").c_str(), 1);
        static int argc = 1;
        static char name[] = "orvexfox";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        QApplication::setApplicationName("orvexfox");
        // Closing a tested window must not end the application the later tests use.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
        home_.reset();
    }

private:
    QApplication* app_ = nullptr;
    std::unique_ptr<orvextest::TempDir> home_;
};

inline ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs `act` on the next modal widget once it is up (from inside its exec() loop).
inline void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// Answers the next message box with the button and keeps its title and text.
struct MessageSeen {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

inline std::shared_ptr<MessageSeen> AnswerNextMessage(QMessageBox::StandardButton answer) {
    auto seen = std::make_shared<MessageSeen>();
    OnNextModal([seen, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        box->button(answer)->click();
    });
    return seen;
}

}  // namespace foxtest
