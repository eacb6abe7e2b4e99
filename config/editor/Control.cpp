/*
 * Lays out four buttons and ties them to actions handed in from outside. It holds no file logic: a
 * click is passed on to the matching action, and a slot switches the two save buttons.
 */
#include "Control.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>

#include <utility>

Control::Control(QWidget* parent) : QWidget(parent) {
    _setup();
    _init();
}

void Control::_setup() {
    newButton = nullptr;
    openButton = nullptr;
    saveButton = nullptr;
    saveAsButton = nullptr;
}

void Control::_init() {
    newButton = new QPushButton(tr("&New"), this);
    openButton = new QPushButton(tr("&Open"), this);
    saveButton = new QPushButton(tr("&Save"), this);
    saveAsButton = new QPushButton(tr("S&ave As.."), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(100);
    layout->addStretch();
    for (QPushButton* b : {newButton, openButton, saveButton, saveAsButton}) layout->addWidget(b, 0, Qt::AlignRight);
}

void Control::connectAct(QAction* newAct, QAction* openAct, QAction* saveAct, QAction* saveAsAct) {
    const std::pair<QPushButton*, QAction*> pairs[] = {
        {newButton, newAct}, {openButton, openAct}, {saveButton, saveAct}, {saveAsButton, saveAsAct}};
    // A click re-emits the action's triggered signal, so the action's own enabled state is not
    // consulted; the buttons have to be enabled and disabled separately. A null action leaves its
    // button without effect.
    for (const auto& [button, action] : pairs)
        if (action) connect(button, &QPushButton::clicked, action, &QAction::triggered);
}

void Control::sl_configOpened(bool isOpened) {
    // New and Open stay usable, since neither needs an open configuration.
    saveButton->setEnabled(isOpened);
    saveAsButton->setEnabled(isOpened);
}
