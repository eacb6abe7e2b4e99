/*
 * Gives an action one text as caption and tooltip, ignoring null actions.
 */
#include "uKezLanguageGui.h"

#include <QAction>

void SetActionText(QAction* action, const std::string& text) {
    if (!action) return;
    const QString t = QString::fromStdString(text);
    action->setText(t);
    action->setToolTip(t);
}
