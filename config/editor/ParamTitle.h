#pragma once
// The title line above the parameter pages: the name of the page on show.
#include <QLabel>

class ParamTitle : public QLabel {
    Q_OBJECT
public:
    explicit ParamTitle(QWidget* parent = nullptr);

    void setEmptyText();
};
