#pragma once
// The frame of the satellites identified with a satellite catalogue.
#include "ufrObjMarkFrame.h"

class TfrObjSatelliteCat : public TfrObjMarkFrame {
    Q_OBJECT
public:
    explicit TfrObjSatelliteCat(QWidget* owner);
    static bool IsAvailable();

protected:
    void ObjectBox(const std::string& table, int32_t number, std::vector<TKezPointD>& box) override;
};
