// FITS images: the whole-frame and window readers, the packed-frame test and the copy
// behind packing and unpacking.
#include "FuzzInput.h"
#include "vastrel/fits/FitsCompress.h"
#include "vastrel/fits/FitsImage.h"

using orvexfuzz::Guarded;

// CFITSIO itself loses a buffer when a damaged tile fails to decompress; nothing of ours
// is held there.
extern "C" const char* __lsan_default_suppressions() { return "leak:imcomp_decompress_tile\n"; }
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("frame.fits", data, size);
    Guarded([&] {
        int w = 0, h = 0;
        (void)vu::lFITSArray(path, w, h);
    });
    Guarded([&] {
        int x1 = -5, y1 = 3, x2 = 40, y2 = 30;
        (void)vu::lFITSCropArray2(path, x1, y1, x2, y2);
    });
    Guarded([&] {
        int w = 0, h = 0, x0 = 0, y0 = 0;
        (void)vu::lFITSCropArray(path, 10, 10, 16, 16, w, h, x0, y0);
    });
    bool packed = false;
    (void)vu::isCompressFit_v2(path, packed);
    const std::string out = orvexfuzz::WorkFolder() + "/copy.fits";
    for (const bool packing : {false, true}) {
        orvexfuzz::RemoveBelowWork(out);
        int status = 0;
        if (packing)
            vu::ToCompressFit_v2(path, out, status);
        else
            vu::UncompressFit_v2(path, out, status);
    }
    orvexfuzz::RemoveBelowWork(out);
    return 0;
}
