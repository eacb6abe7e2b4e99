/*
 * Sets up the shared mark frame for the SatelliteCat list without any optional button, and takes
 * the view's target from the object's position instead of stored corners.
 */
#include "ufrObjSatelliteCat.h"

#include "uKezLanguage.h"
#include "uKezProfile.h"

// KezObjects is followed at once, so it must exist first.
TfrObjSatelliteCat::TfrObjSatelliteCat(QWidget* owner)
    : TfrObjMarkFrame(owner, KezObjects->SatelliteCat,
                      {"frObjSatelliteCat", TKezObjects::SatelliteCatFile, &rsfrobjsatellitecatcaption, false, false,
                       false, false, false, {{"Draw", 50}, {"N", 50}, {"noradid", 100}, {"interid", 80}}}) {}

bool TfrObjSatelliteCat::IsAvailable() {
    return KezProfile && (KezProfile->AppMode == amFull || KezProfile->AppMode == amSat);
}

void TfrObjSatelliteCat::ObjectBox(const std::string& table, int32_t number, std::vector<TKezPointD>& box) {
    SatelliteBox(table, number, box);
}
