// Residual distributions over magnitude, SNR and frame position, and along a satellite
// pass. Not drawn yet; each keeps its place in the order of the pages.
#include "Report.h"

void report::addPages_distributionsAstrometry() {}

void report::addPages_distributionsSatellite() {}
