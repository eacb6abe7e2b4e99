#pragma once
// Swallows mouse-wheel and pointer-enter events, so that scrolling a page over a spin box
// never changes its value.
#include <QObject>

class QEvent;

class IgnoreEventFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
