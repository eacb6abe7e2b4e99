#pragma once
// The plate of a frame that carries no plate constants, from its header's celestial WCS
// (vastrel/sky/WcsPlate.h).
#include <fitsio.h>

#include "vastrel/records/FitHead.h"

namespace vastrelUtils {

// For a header read into head without plate constants (CO1 empty): the WCS's plate
// becomes CO1, CO2 and CountCO, its centre CRVAL becomes RA and DE, and PlateNote says
// what was taken; a WCS that gives no plate leaves them and says why in PlateNote. Uses
// the frame size NAXIS1, NAXIS2 as read. A header with plate constants is left alone.
void TakeWcsPlate(fitsfile* fp, TFitHead& head);

}  // namespace vastrelUtils
