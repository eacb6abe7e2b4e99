/*
 * Offers one radio button per service name and reports the choice as a position in the list passed
 * in. The button vector keeps the order of that list, which is what makes the position meaningful
 * to the caller. The answer is read after the dialog has run, while the object still exists.
 */
#include "DialogNew.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

DialogNew::DialogNew(QList<QString> const& services, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    _setup();
    _init(services);
    _connect();
}

void DialogNew::_setup() {
    serviceButtons.clear();
    promptLabel = nullptr;
    okButton = nullptr;
    cancelButton = nullptr;
}

void DialogNew::_init(QList<QString> const& services) {
    setWindowTitle("Service select");
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    promptLabel = new QLabel("Please select a service type:", this);
    layout->addWidget(promptLabel);
    layout->addSpacing(10);
    // Siblings under the dialog, so the buttons exclude each other.
    for (const QString& service : services) {
        auto* button = new QRadioButton(service, this);
        serviceButtons.push_back(button);
        layout->addWidget(button);
    }
    layout->addSpacing(10);

    // Created without a parent; addLayout below hands it to the main layout, which then owns it.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    okButton = new QPushButton("&Ok", this);
    cancelButton = new QPushButton("&Cancel", this);
    buttons->addWidget(okButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    // Starting with the first service checked means Ok gives a usable answer at once. With an
    // empty list nothing can be checked.
    if (!serviceButtons.empty()) serviceButtons.front()->setChecked(true);
}

void DialogNew::_connect() {
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Reports the checked button whether the dialog was accepted or cancelled, so the caller has to
// look at the result of exec() first.
int DialogNew::getServiceIndex() const {
    for (std::size_t i = 0; i < serviceButtons.size(); ++i)
        if (serviceButtons[i]->isChecked()) return static_cast<int>(i);
    return -1;
}
