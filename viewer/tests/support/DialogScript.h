#pragma once
// Answers the modal dialogs of a test one after the other, in the order they come: each
// step either answers a message dialog with a button (keeping its text and type) or acts
// on the dialog itself (a file dialog, an input query). A dialog that comes when no step
// is left is recorded as unexpected and cancelled, so a test fails instead of hanging.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QTextEdit>

#include "ufmMessageDlg.h"

namespace viewertest {

class DialogScript {
public:
    struct Seen {
        std::string text;
        std::string title;
        int result = 0;
    };

    DialogScript() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(10);
    }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // The next message dialog is answered with this modal result.
    DialogScript& Answer(int result) {
        steps_.push_back([this, result](QWidget* w) {
            auto* dlg = qobject_cast<TfmMessageDlg*>(w);
            if (!dlg) {
                unexpected.push_back("not a message dialog: " + w->windowTitle().toStdString());
                if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
                return;
            }
            seen.push_back({dlg->Memo1->toPlainText().toStdString(), dlg->windowTitle().toStdString(), result});
            dlg->done(result);
        });
        return *this;
    }
    // The next modal dialog of any kind is handed to act, which closes it.
    DialogScript& Do(std::function<void(QWidget*)> act) {
        steps_.push_back(std::move(act));
        return *this;
    }
    bool Done() const { return steps_.empty(); }
    // The texts of the message dialogs answered, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const Seen& s : seen) out.push_back(s.text);
        return out;
    }

    std::vector<Seen> seen;
    std::vector<std::string> unexpected;

private:
    void Tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (steps_.empty()) {
            std::string text = w->windowTitle().toStdString();
            if (auto* dlg = qobject_cast<TfmMessageDlg*>(w)) text = dlg->Memo1->toPlainText().toStdString();
            unexpected.push_back(text);
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            return;
        }
        auto step = std::move(steps_.front());
        steps_.pop_front();
        step(w);
    }

    QTimer timer_;
    std::deque<std::function<void(QWidget*)>> steps_;
};

}  // namespace viewertest
