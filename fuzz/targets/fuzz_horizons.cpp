// JPL Horizons ephemerides.
#include "FuzzInput.h"
#include "vastrel/formats/Horizons.h"

// Feeds the input, as a file, to the ephemeris reader, which fills a track made for this call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("horizons.txt", data, size);
    orvexfuzz::Guarded([&] {
        TrackVtorichka track;
        (void)vastrelUtils::lHorizons(path, track);
    });
    return 0;
}
