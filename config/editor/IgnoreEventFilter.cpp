/*
 * Returning true ends an event here, before the watched object gets it.
 */
#include "IgnoreEventFilter.h"

#include <QEvent>

bool IgnoreEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel || event->type() == QEvent::Enter) return true;
    return QObject::eventFilter(watched, event);
}
