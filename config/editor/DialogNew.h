#pragma once
// Asks which service a new configuration is for.
#include <QDialog>
#include <QList>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;

class DialogNew : public QDialog {
    Q_OBJECT
public:
    DialogNew(QList<QString> const& services, QWidget* parent = nullptr);

    // Position of the checked service, -1 when none is checked.
    int getServiceIndex() const;

private:
    void _setup();
    void _init(QList<QString> const& services);
    void _connect();

    std::vector<QRadioButton*> serviceButtons;
    QLabel* promptLabel;
    QPushButton* okButton;
    QPushButton* cancelButton;
};
