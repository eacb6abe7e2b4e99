#pragma once
// The editor's modal message boxes go through one replaceable function, so that a test
// can read every box and answer it without a user.
#include <QMessageBox>
#include <QString>

#include <functional>

struct EditorMessage {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers with the button pressed; closing a box counts as its escape button.
using EditorMessageBox = std::function<QMessageBox::StandardButton(QWidget* parent, const EditorMessage& message)>;

// Shows the box through the current function: by default a modal QMessageBox.
QMessageBox::StandardButton showEditorMessage(QWidget* parent, const EditorMessage& message);
// Returns the function it replaces; an empty function brings back the default.
EditorMessageBox setEditorMessageBox(EditorMessageBox box);
