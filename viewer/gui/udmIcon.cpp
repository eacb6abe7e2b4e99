#include "udmIcon.h"

TdmIcon* dmIcon = nullptr;

TdmIcon::TdmIcon(QObject* parent) : QObject(parent) { setObjectName("dmIcon"); }
