#pragma once
// The frame of the asteroids the processing found: the richest object frame, with tracks
// and measurements, adding objects, the optical observations report and the photometry
// task.
#include "ufrObjMarkFrame.h"

class TfrObjAsteroidQvt : public TfrObjMarkFrame {
    Q_OBJECT
public:
    explicit TfrObjAsteroidQvt(QWidget* owner);
    static bool IsAvailable();

protected:
    void BtnReportClick(QToolButton* button) override;
    void BtnPhotomTaskClick() override;
    void BtnAddClick() override;
};
