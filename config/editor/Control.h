#pragma once
// The row of New, Open, Save and Save As buttons under the parameter panel; each button
// does what the matching menu command does.
#include <QWidget>

class QAction;
class QPushButton;

class Control : public QWidget {
    Q_OBJECT
public:
    explicit Control(QWidget* parent = nullptr);

    void connectAct(QAction* newAct, QAction* openAct, QAction* saveAct, QAction* saveAsAct);

public slots:
    void sl_configOpened(bool isOpened);

private:
    void _setup();
    void _init();

    QPushButton* newButton;
    QPushButton* openButton;
    QPushButton* saveButton;
    QPushButton* saveAsButton;
};
