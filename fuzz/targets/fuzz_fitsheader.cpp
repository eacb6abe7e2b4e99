// FITS headers: the frame-header reader with the default and with configured keys, and
// the observation time. Every reader opens the file afresh (CFITSIO sets up its buffers
// on each open), so libFuzzer gives an input to one of them (see RunsReader).
#include "FuzzInput.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/fits/Series.h"

using orvexfuzz::Guarded;
using orvexfuzz::RunsReader;
namespace vu = vastrelUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("frame.fits", data, size);
    if (RunsReader(size, 0, 3)) Guarded([&] { (void)vu::lHeadInf(path); });
    if (RunsReader(size, 1, 3))
        Guarded([&] {
            const TPorogs settings;
            (void)vu::lHeadInf(path, settings);
        });
    if (RunsReader(size, 2, 3))
        Guarded([&] {
            std::string text;
            (void)vu::GetObjDateTime(path, text);
        });
    return 0;
}
