// FITS images: the whole-frame and window readers, the packed-frame test and the copy
// behind packing and unpacking. Every reader opens the file afresh (CFITSIO sets up its
// buffers on each open), so libFuzzer gives an input to one of them (see RunsReader).
#include <iterator>

#include "FuzzInput.h"
#include "vastrel/fits/FitsCompress.h"
#include "vastrel/fits/FitsImage.h"

using orvexfuzz::Guarded;

// CFITSIO itself loses a buffer when a damaged tile fails to decompress; nothing of ours
// is held there.
extern "C" const char* __lsan_default_suppressions() { return "leak:imcomp_decompress_tile\n"; }
namespace vu = vastrelUtils;

namespace {

using Reader = void (*)(const std::string&);

void Copy(const std::string& path, bool packing) {
    const std::string out = orvexfuzz::WorkFolder() + "/copy.fits";
    orvexfuzz::RemoveBelowWork(out);
    int status = 0;
    if (packing)
        vu::ToCompressFit_v2(path, out, status);
    else
        vu::UncompressFit_v2(path, out, status);
    orvexfuzz::RemoveBelowWork(out);
}

const Reader kReaders[] = {
    [](const std::string& path) {
        Guarded([&] {
            int w = 0, h = 0;
            (void)vu::lFITSArray(path, w, h);
        });
    },
    [](const std::string& path) {
        Guarded([&] {
            int x1 = -5, y1 = 3, x2 = 40, y2 = 30;
            (void)vu::lFITSCropArray2(path, x1, y1, x2, y2);
        });
    },
    [](const std::string& path) {
        Guarded([&] {
            int w = 0, h = 0, x0 = 0, y0 = 0;
            (void)vu::lFITSCropArray(path, 10, 10, 16, 16, w, h, x0, y0);
        });
    },
    [](const std::string& path) {
        bool packed = false;
        (void)vu::isCompressFit_v2(path, packed);
    },
    [](const std::string& path) { Copy(path, true); },
    [](const std::string& path) { Copy(path, false); },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("frame.fits", data, size);
    constexpr int count = static_cast<int>(std::size(kReaders));
    for (int i = 0; i < count; ++i)
        if (orvexfuzz::RunsReader(size, i, count)) kReaders[i](path);
    return 0;
}
