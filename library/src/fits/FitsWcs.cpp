/*
 * Fills a frame head with plate constants and RA/DE taken from the WCS cards of an open FITS
 * image. A head that already has constants is left alone, and without a plate only the note can
 * change.
 */
#include "vastrel/fits/FitsWcs.h"

#include <string>

#include "vastrel/sky/WcsPlate.h"

namespace vastrelUtils {

void TakeWcsPlate(fitsfile* fp, TFitHead& head) {
    if (!head.CO1.empty()) return;
    char* cards = nullptr;
    int count = 0, status = 0;
    // The image's own keys also for a tile-compressed frame.
    if (fits_convert_hdr2str(fp, 1, nullptr, 0, &cards, &count, &status) != 0) {
        if (cards) fits_free_memory(cards, &status);
        head.PlateNote = "the header's records cannot be read for its WCS";
        return;
    }
    // The cards come as one run of 80 characters each, so 3 cards give 240; they are copied before
    // the buffer is freed.
    const std::string header(cards, static_cast<std::size_t>(count) * 80);
    int freed = 0;
    fits_free_memory(cards, &freed);
    const TWcsPlateSummary wcs = WcsPlateFromHeader(header, head.NAXIS1, head.NAXIS2);
    if (wcs.state == TWcsPlateSummary::State::NoWcs) return;
    head.PlateNote = wcs.message;
    if (!wcs.HasPlate()) return;
    head.CO1 = wcs.xConstants;
    head.CO2 = wcs.yConstants;
    head.CountCO = static_cast<int32_t>(head.CO1.size());
    head.RA = wcs.ra0;
    head.DE = wcs.de0;
}

}  // namespace vastrelUtils
