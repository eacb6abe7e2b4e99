#pragma once
// The search box above the parameter tree: searches on every keystroke, asks for a reset
// when the user empties it, and can be emptied without a reset when a tree item is chosen.
#include <QLineEdit>
#include <QString>

class Filter : public QLineEdit {
    Q_OBJECT
public:
    explicit Filter(QWidget* parent = nullptr);

signals:
    void sig_searchQuery(const QString& filter);
    void sig_reset(bool);

public slots:
    void sl_textChenged(const QString& filter);
    void sl_textForcedCleared();

private:
    void _setup();
    void _init();
    void _connect();

    bool forcedClear;
};
