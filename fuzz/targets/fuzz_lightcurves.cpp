// Light-curve files: instrumental magnitudes per frame and the variable-star curves.
#include "FuzzInput.h"
#include "vastrel/formats/LightCurves.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
