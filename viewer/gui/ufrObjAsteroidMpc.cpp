/*
 * Sets up the shared object-list frame for the MPC asteroid list with its four default columns,
 * and offers it only in the full and asteroid modes.
 */
#include "ufrObjAsteroidMpc.h"

#include "uKezLanguage.h"
#include "uKezProfile.h"

TfrObjAsteroidMpc::TfrObjAsteroidMpc(QWidget* owner)
    : TfrObjMarkFrame(owner, KezObjects->AsteroidMpc,
                      {"frObjAsteroidMpc", TKezObjects::AsteroidMpcFile, &rsfrobjasteroidmpccaption, false, false,
                       false, false, true, {{"Draw", 50}, {"N", 50}, {"Name", 100}, {"m", 80}}}) {}

bool TfrObjAsteroidMpc::IsAvailable() {
    return KezProfile && (KezProfile->AppMode == amFull || KezProfile->AppMode == amAster);
}
