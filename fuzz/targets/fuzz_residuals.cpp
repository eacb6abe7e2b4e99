// Residual files of measured tracks and of reference tracks.
#include "FuzzInput.h"
#include "vastrel/formats/Residuals.h"

// Runs both residual readers over the same file. Each fills its own track, so the second does not
// start from what the first stored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("resid.txt", data, size);
    orvexfuzz::Guarded([&] {
        TrackVtorichka track;
        vastrelUtils::loadAMU(path, track);
    });
    orvexfuzz::Guarded([&] {
        TrackVtorichka track;
        vastrelUtils::loadEtalonAMU(path, track);
    });
    return 0;
}
