// MEA measurement files and the headers of VOVED reports.
#include "FuzzInput.h"
#include "vastrel/formats/Mea.h"
#include "vastrel/formats/Voved.h"

// Reads one file with both forms of plMEATrack, then as VOVED headers. The form taking a TFuncRes
// runs outside Guarded, so an exception leaving it would stop the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("obs.mea", data, size);
    TFuncRes res;
    (void)vastrelUtils::plMEATrack(path, "observatory", res);
    orvexfuzz::Guarded([&] { (void)vastrelUtils::plMEATrack(path, "observatory"); });
    orvexfuzz::Guarded([&] {
        std::vector<TSSMASHAED> headers;
        vastrelUtils::lHeadersVOVED(path, headers);
    });
    return 0;
}
