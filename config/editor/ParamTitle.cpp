/*
 * Gives the title label a fixed 18-pixel font and lets callers blank it.
 */
#include "ParamTitle.h"

#include <QFont>

ParamTitle::ParamTitle(QWidget* parent) : QLabel(parent) {
    QFont f = font();
    f.setWeight(75);
    f.setPixelSize(18);
    setFont(f);
}

void ParamTitle::setEmptyText() { setText(QString()); }
