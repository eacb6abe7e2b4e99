// Variable-star lists: VSX lists, comparison-star sequences and VSP answers.
#include "FuzzInput.h"
#include "vastrel/formats/VarStarLists.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("obj-varstars-vsx.txt", data, size);
    Guarded([&] { (void)vu::LoadVSX(path); });
    Guarded([&] {
        std::vector<TVSX> stars;
        vu::lListVSX(path, stars);
    });
    Guarded([&] {
        std::vector<TSeqcharts> stars;
        vu::lListSeqcharts(path, stars);
    });
    Guarded([&] { (void)vu::lVSP(path); });
    return 0;
}
