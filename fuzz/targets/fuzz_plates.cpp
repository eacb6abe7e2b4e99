// Plate files: the plate constants in both layouts, the plate solver's answer and the
// result files of the plate modules.
#include "FuzzInput.h"
#include "vastrel/formats/PlateFiles.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("plate.txt", data, size);
    Guarded([&] { (void)vu::lAstroPlate(path); });
    Guarded([&] { (void)vu::LoadArrAstroPlate(path); });
    Guarded([&] {
        TFitHead head;
        (void)vu::lIniASTAP(path, head);
    });
    Guarded([&] {
        std::vector<double> values;
        vu::LoadResult61(path, values);
    });
    Guarded([&] {
        std::vector<double> first, second;
        vu::lResult_ALM(path, first, second);
    });
    return 0;
}
