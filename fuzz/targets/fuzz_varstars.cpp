// Variable-star lists: VSX lists, comparison-star sequences and VSP answers.
// Each reader reads the whole file: libFuzzer gives an input to one of them (see RunsReader).
#include "FuzzInput.h"
#include "vastrel/formats/VarStarLists.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("obj-varstars-vsx.txt", data, size);
    if (orvexfuzz::RunsReader(size, 0, 4)) Guarded([&] { (void)vu::LoadVSX(path); });
    if (orvexfuzz::RunsReader(size, 1, 4))
        Guarded([&] {
            std::vector<TVSX> stars;
            vu::lListVSX(path, stars);
        });
    if (orvexfuzz::RunsReader(size, 2, 4))
        Guarded([&] {
            std::vector<TSeqcharts> stars;
            vu::lListSeqcharts(path, stars);
        });
    if (orvexfuzz::RunsReader(size, 3, 4)) Guarded([&] { (void)vu::lVSP(path); });
    return 0;
}
