#pragma once
// Asks for one list item; typing is held to forms the expression accepts or could still
// accept.
#include <QDialog>
#include <QRegularExpression>
#include <QString>

class QLineEdit;
class QPushButton;

class DialogAddItem : public QDialog {
    Q_OBJECT
public:
    DialogAddItem(QRegularExpression const& expression, QWidget* parent = nullptr);

    QString getValue() const;

    // The typed text (also an empty one) after Ok; a null text after Cancel or closing.
    static QString create(QRegularExpression const& expression, QWidget* parent);

private:
    void _setup();
    void _init(QRegularExpression const& expression);
    void _connect();

    QLineEdit* valueEdit;
    QPushButton* okButton;
    QPushButton* cancelButton;
};
