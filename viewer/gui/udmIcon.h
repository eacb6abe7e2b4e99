#pragma once
// The data module of the viewer's shared image lists, made right after the main window.
// The lists are still empty.
#include <QObject>

class TdmIcon : public QObject {
    Q_OBJECT
public:
    explicit TdmIcon(QObject* parent = nullptr);
};

// The one data module of the run.
extern TdmIcon* dmIcon;
