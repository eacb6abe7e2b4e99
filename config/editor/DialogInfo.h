#pragma once
// Shows a parameter's documentation, with a link to the online documentation when there
// is one.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

class DialogInfo : public QDialog {
    Q_OBJECT
public:
    DialogInfo(QString const& title, QString const& text, QString const& link, QWidget* parent = nullptr);

    static int create(QString const& title, QString const& text, QString const& link, QWidget* parent);

private:
    void _setup();
    void _init(QString const& title, QString const& text, QString const& link);
    void _connect();

    QTextEdit* textView;
    QLabel* linkLabel;
    QPushButton* okButton;
};
