#pragma once
// The files of one run of the measurement core: what its stages read and write beside the
// images they are handed, and where they log. A stage's options hold its numbers alone, so
// that one set of options serves every frame and every run.
#include <string>

namespace vastrelMath {

struct TRunFiles {
    std::string frame;         // the frame file (FITS): read by the whole-frame stages, named in overlays
    std::string frameId;       // the frame's identifier, in the names of diagnostic files
    std::string log;           // the stages' log ("" for none)
    std::string planFolder;    // home of the stored FFT plans ("" keeps none on disk)
    std::string results;       // binary result file of the automatic processing
    std::string pixelObjects;  // segment pixel file of the automatic processing
    std::string hotPixels;     // hot-pixel list of the bad-pixel detection
    std::string coldPixels;    // cold-pixel list of the bad-pixel detection
    std::string settings;      // the user configuration the options came from, named in the hand fit's log
    std::string handOverlay;   // the hand fit's overlay of its fitted segments
    // Diagnostic files (overlays, correlation frames, fit data) are written only when
    // `diagnostics` is on, each to the folder text followed directly by the prefix (where
    // the stage takes one) and its name.
    bool diagnostics = false;
    std::string debugFolder;
    std::string debugPrefix;
};

}  // namespace vastrelMath
