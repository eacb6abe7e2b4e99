// Satellite name lists and TLE sets.
#include "FuzzInput.h"
#include "vastrel/formats/SatLists.h"

// Passes one file to the name list reader and to both TLE readers, in separate Guarded calls that
// share nothing but the path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("satellites.txt", data, size);
    orvexfuzz::Guarded([&] { (void)vastrelUtils::lNameSat(path); });
    orvexfuzz::Guarded([&] { (void)vastrelUtils::l3LEstr(path); });
    orvexfuzz::Guarded([&] {
        std::vector<std::vector<std::string>> groups;
        vastrelUtils::lDunmere_tle(path, groups);
    });
    return 0;
}
