/*
 * Marks a header record as holding no data yet, and picks the observing site to use from two
 * candidates. Numbers get -1 or -100 and texts get one fixed word.
 */
#include "vastrel/records/FitHead.h"

namespace vastrelUtils {

void SetHeadNil(TFitHead& head) {
    static const char* const kNone = "HeadNone";

    head.NAXIS1 = -1;
    head.NAXIS2 = -1;
    head.XBIN = -1;
    head.YBIN = -1;
    head.BITPIX = -1;
    head.SNAPSHOT = -1;

    // A latitude or declination of -1 degree is a real position, while -100 lies outside -90 to
    // 90. RA and DE below get the same -100, and CosDec in FrameScale.cpp compares with exactly
    // that value.
    head.ObsSite.latitude = -100;
    head.ObsSite.longitude = -100;
    head.ObsSite.altitude = -1;

    head.Aperture = -1;
    head.Temperature = -1;
    head.BZERO = -1;
    head.BSCALE = -1;
    head.ExposureTime = -1;
    head.RA = -100;
    head.DE = -100;
    head.FocalLength = -1;
    head.PixelWidth = -1;
    head.PixelHeight = -1;
    head.FOVRA = -1;
    head.FOVDE = -1;

    head.CRPIX1 = -1;
    head.CRPIX2 = -1;
    head.CROTA = -1;
    head.CD1_1 = -1;
    head.CD1_2 = -1;
    head.CD2_1 = -1;
    head.CD2_2 = -1;
    head.LIMIT_M = -1;
    head.DirCPl = -1;
    head.CountCO = -1;

    head.ASTROCAT = kNone;
    head.PHOTOCAT = kNone;
    head.QVTID = kNone;
    head.ORG_F_EX = kNone;
    head.FilterClean = kNone;
    head.Filter = kNone;
    head.FilterCat = kNone;
    head.CREATOR = kNone;
    head.ORIGIN = kNone;
    head.Observer = kNone;
    head.Telescope = kNone;
    head.Instrument = kNone;
    head.OBJECT = kNone;
    head.ImageType = kNone;
    head.TYPPLATE = kNone;
    head.Ametry = kNone;

    // The readers fill PPM1_1 and PPM1_2 by index, so there must be exactly two slots.
    head.PPM.assign(2, -1.0);
}

// A known preferred site wins whatever its coordinates are. Otherwise a fallback of 0, 0, 0 counts
// as no site and gives a default TObsSite.
TObsSite SelectObsSite(const TObsSite& preferred, const TObsSite& fallback) {
    if (preferred.known) return preferred;
    // NaN compares unequal, so a NaN anywhere keeps the fallback as it is.
    if (fallback.latitude == 0 && fallback.longitude == 0 && fallback.altitude == 0) {
        return TObsSite{};
    }
    return fallback;
}

}  // namespace vastrelUtils
