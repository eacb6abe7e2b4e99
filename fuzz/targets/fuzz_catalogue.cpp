// Catalogue text: photometric star lists, online catalogue extracts and band lists.
#include "FuzzInput.h"
#include "vastrel/formats/Catalogue.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

// Parses one written file as a star list, an online extract and a band list, each with fresh
// results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("catalogue.txt", data, size);
    Guarded([&] {
        TAdvanceCat cat;
        vu::lPhStar(path, cat);
    });
    Guarded([&] { (void)vu::liNetCat(path); });
    Guarded([&] { (void)vu::lBand(path); });
    // The one path fills all six file arguments, so whichever of them is opened holds the same
    // input.
    Guarded([&] {
        TAdvanceCat cat;
        vu::liNetPhStar(path, path, path, path, path, path, cat);
    });
    return 0;
}
