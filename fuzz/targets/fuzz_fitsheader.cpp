// FITS headers: the frame-header reader with the default and with configured keys.
#include "FuzzInput.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/fits/Series.h"

using orvexfuzz::Guarded;
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("frame.fits", data, size);
    Guarded([&] { (void)vu::lHeadInf(path); });
    Guarded([&] {
        const TPorogs settings;
        (void)vu::lHeadInf(path, settings);
    });
    Guarded([&] {
        std::string text;
        (void)vu::GetObjDateTime(path, text);
    });
    return 0;
}
