/*
 * Routes each message through one stored function, which starts as a real QMessageBox and can be
 * swapped at run time.
 */
#include "EditorMessageBox.h"

#include <utility>

namespace {

QMessageBox::StandardButton DefaultMessageBox(QWidget* parent, const EditorMessage& message) {
    QMessageBox box(message.icon, message.title, message.text, message.buttons, parent);
    box.setDefaultButton(message.defaultButton);
    if (box.exec() == -1) return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

// A function-local static is built on first use, so it is ready even for a call made during static
// initialisation.
EditorMessageBox& Current() {
    static EditorMessageBox current = DefaultMessageBox;
    return current;
}

}  // namespace

QMessageBox::StandardButton showEditorMessage(QWidget* parent, const EditorMessage& message) {
    return Current()(parent, message);
}

EditorMessageBox setEditorMessageBox(EditorMessageBox box) {
    EditorMessageBox previous = std::move(Current());
    // An empty std::function would throw when called, so the default takes its place.
    Current() = box ? std::move(box) : EditorMessageBox(DefaultMessageBox);
    return previous;
}
