/*
 * Puts messages, file choices and task file edits before the user in modal Qt dialogs and hands
 * the outcome back as plain strings and button numbers. A message may be asked for from any
 * thread: it is carried over to the application's thread, and the caller waits for the answer. The
 * file choosers first turn a bar-separated filter into Qt's form and touch the caller's result
 * only after the user has accepted something. Editing a task file goes through reading, editing,
 * confirming and saving in that order, and a failed read or save leaves as EWulTaskFile.
 */
#include "uWulGuiServices.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QThread>

#include <cstdio>

#include "projectmanager/files/uWulTaskFile.h"
#include "ufmTaskFileEditor.h"

namespace wul {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QMessageBox::Icon IconOf(TWulDialogKind kind) {
    switch (kind) {
        case TWulDialogKind::Information:
            return QMessageBox::Information;
        case TWulDialogKind::Warning:
            return QMessageBox::Warning;
        case TWulDialogKind::Error:
            return QMessageBox::Critical;
        case TWulDialogKind::Confirmation:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

int ShowBox(TWulDialogKind kind, const std::string& caption, const std::string& text,
            const std::vector<std::string>& buttons) {
    // Started from a terminal, the message is seen there too.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    QMessageBox box(IconOf(kind), Q(caption), Q(text), QMessageBox::NoButton, QApplication::activeWindow());
    std::vector<QPushButton*> added;
    QPushButton* escape = nullptr;
    for (const std::string& b : buttons) {
        // The captions are compared exactly, so a caller's "Cancel" and "No" have to be spelled
        // this way to be treated as refusals.
        const bool cancels = b == "Cancel" || b == "No";
        QPushButton* button = box.addButton(Q(b), cancels ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        // Cancel takes the Escape key whenever it is present, No only while nothing else holds it.
        // With {"Yes", "No", "Cancel"} No is noted first and Cancel then replaces it, so Escape
        // answers 2.
        if (b == "Cancel" || (b == "No" && escape == nullptr)) escape = button;
        added.push_back(button);
    }
    if (added.empty()) added.push_back(box.addButton(QMessageBox::Ok));
    box.setEscapeButton(escape != nullptr ? escape : added.size() == 1 ? added.front() : nullptr);
    box.setDefaultButton(added.front());
    box.exec();
    // The answer is the button's position in the caller's list. The OK button added for an empty
    // list has no position there, so pressing it gives -1.
    for (size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i]) return buttons.empty() ? -1 : static_cast<int>(i);
    return -1;
}

}  // namespace

int TWulQtDialogs::Show(TWulDialogKind kind, const std::string& caption, const std::string& text,
                        const std::vector<std::string>& buttons) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return -1;
    // A blocking queued call from a thread to itself would wait forever, so the application's
    // thread shows the box directly.
    if (QThread::currentThread() == app->thread()) return ShowBox(kind, caption, text, buttons);
    int answer = -1;
    // The lambda can hold the arguments and the answer by reference because this call returns only
    // after it has run.
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowBox(kind, caption, text, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

QStringList QtFileFilters(const std::string& filter) {
    QStringList parts = Q(filter).split('|');
    QStringList filters;
    // Parts are taken in pairs of name and patterns; a last part without a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // The patterns written in the name are cut off, as the real ones are appended below: "Text
        // (*.txt)|*.txt;*.log" becomes "Text (*.txt *.log)".
        if (int open = name.indexOf(" ("); open >= 0) name = name.left(open);
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            if (pattern == "*.*") pattern = "*";
        filters << name + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

bool TWulQtFilesUi::OpenFile(const std::string& title, const std::string& filter, const std::string& folder,
                             std::string& fileName) {
    QFileDialog dialog(QApplication::activeWindow(), Q(title), Q(folder));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtFileFilters(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().front().toStdString();
    return true;
}

bool TWulQtFilesUi::OpenFiles(const std::string& title, const std::string& filter, const std::string& folder,
                              std::vector<std::string>& fileNames) {
    QFileDialog dialog(QApplication::activeWindow(), Q(title), Q(folder));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(QtFileFilters(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // The names are appended, so entries already in the caller's list stay.
    for (const QString& f : dialog.selectedFiles()) fileNames.push_back(f.toStdString());
    return true;
}

void TWulQtFilesUi::EditTaskFile(const std::string& fileName, const std::string& shortName) {
    QFile in(Q(fileName));
    if (!in.open(QIODevice::ReadOnly)) throw EWulTaskFile("Cannot read \"" + fileName + "\": " + in.errorString().toStdString());
    const QString text = QString::fromUtf8(in.readAll());
    in.close();

    TfmTaskFileEditor editor(Q("Task file editor: " + shortName), text, QApplication::activeWindow());
    editor.exec();
    if (!editor.Modified()) return;
    const std::string caption = editor.windowTitle().toStdString();
    // Only Yes, answer 0, goes on to save; No and the -1 of a box without an answer leave the file
    // as it was.
    if (WulDialogs().Show(TWulDialogKind::Confirmation, caption,
                          "The task file has been changed. Do you want to save your changes?", {"Yes", "No"}) != 0)
        return;
    // Written beside the file and renamed over it, so a failed save keeps the old text.
    QSaveFile out(Q(fileName));
    if (!out.open(QIODevice::WriteOnly) || out.write(editor.Text().toUtf8()) < 0 || !out.commit())
        throw EWulTaskFile("Cannot save \"" + fileName + "\": " + out.errorString().toStdString());
}

}  // namespace wul
