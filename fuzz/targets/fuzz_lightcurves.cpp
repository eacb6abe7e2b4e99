// Light-curve files: instrumental magnitudes per frame and the variable-star curves.
#include "FuzzInput.h"
#include "vastrel/formats/LightCurves.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

// Every line of a variable-star curve becomes a 2 KB record: 14 KB of line ends asked
// for 30 MB twice, whose clearing held the target near 280 inputs a second. 2 KB hold
// every path of the three readers (titles, fields, numbers, dates) many times over.
constexpr size_t kMaxInput = 2048;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (orvexfuzz::BeyondFuzzLimit(size, kMaxInput)) return -1;  // not added to the corpus
    const std::string& path = orvexfuzz::WriteInput("lightcurve.txt", data, size);
    Guarded([&] {
        double value = 0;
        std::vector<TFrameBrightnes> frames;
        vu::lInstrMag(path, value, frames);
    });
    for (const bool withTitle : {false, true}) {
        Guarded([&] {
            std::vector<TLocPhotoBlob> entries;
            vu::lVarSLightCurvesVO(path, withTitle, entries);
        });
    }
    return 0;
}
