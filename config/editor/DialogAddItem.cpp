#include "DialogAddItem.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <memory>

DialogAddItem::DialogAddItem(QRegularExpression const& expression, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint) {
    _setup();
    _init(expression);
    _connect();
}

void DialogAddItem::_setup() {
    valueEdit = nullptr;
    okButton = nullptr;
    cancelButton = nullptr;
}

void DialogAddItem::_init(QRegularExpression const& expression) {
    setWindowTitle("Item select");
    valueEdit = new QLineEdit(this);
    valueEdit->setMinimumWidth(200);
    valueEdit->setValidator(new QRegularExpressionValidator(expression, valueEdit));
    okButton = new QPushButton("&Ok", this);
    cancelButton = new QPushButton("&Cancel", this);

    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(valueEdit, 0, 0, 1, 2);
    layout->addWidget(okButton, 1, 0);
    layout->addWidget(cancelButton, 1, 1);
}

void DialogAddItem::_connect() {
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString DialogAddItem::getValue() const { return valueEdit->text(); }

QString DialogAddItem::create(QRegularExpression const& expression, QWidget* parent) {
    // Freed once answered: kept as a hidden child it would pile up with every use, and
    // without a parent it would never be freed.
    std::unique_ptr<DialogAddItem> dialog(new DialogAddItem(expression, parent));
    if (dialog->exec() != QDialog::Accepted) return QString();
    const QString value = dialog->getValue();
    // An empty answer is still an answer, told apart from Cancel's null text.
    return value.isNull() ? QString("") : value;
}
