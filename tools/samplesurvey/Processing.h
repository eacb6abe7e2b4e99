#pragma once
// The processing that the sample's frames get before they are handed over, as the outside
// processing leaves a series: the catalogue stars measured on each frame by the project's
// point fits, the frame's plate of order 3 fitted to them, the photometric plate, the
// header keys of both, the frame's star table, and the lists of the objects found.
#include <string>
#include <vector>

namespace samplesurvey {

// A star of the field's catalogue and the pixel where it is looked for.
struct CatalogueStar {
    double ra = 0, de = 0, mag = 0;  // degrees, degrees, V
    double x = 0, y = 0;
};

// Where a moving object was looked for on one frame (a pixel near it).
struct MoverMark {
    int frame = 0;  // from 1
    std::string kind;  // "asteroid" or "satellite"
    std::string id;
    double x = 0, y = 0;
};

// What the processing found on one frame.
struct FrameReduction {
    std::string qvtId;
    int starsMeasured = 0;
    int starsInPlate = 0;
    double rmsRa = 0, rmsDe = 0;  // arcseconds, of the plate's reference stars
};

// Processes the frames `frames` (paths of a series' STEP frames, in order) against the
// catalogue: writes the plate keys, "QVTID" and the photometric plate into each frame,
// the star table at SERIES/vastrel/dataPO/QVTID/QVTID.tableblob and the lists
// SERIES/vastrel/data/obj-asteroids-qvt.txt and obj-satellites-qvt.txt of the movers
// measured at their marks. The tangent point of every plate is (ra0, de0). False with
// the reason in `error`.
bool ProcessSeries(const std::string& series, const std::vector<std::string>& frames,
                   const std::vector<CatalogueStar>& catalogue, double ra0, double de0,
                   const std::vector<MoverMark>& movers, std::vector<FrameReduction>& reductions,
                   std::string& error);

}  // namespace samplesurvey
