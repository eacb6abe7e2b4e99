// Satellite telegrams.
#include "FuzzInput.h"
#include "vastrel/formats/Telegram.h"

// Reads one telegram through both forms of lTelegramma; the one taking a TFuncRes runs outside
// Guarded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("rpt-satellite-telegram.txt", data, size);
    TFuncRes res;
    (void)vastrelUtils::lTelegramma(path, res);
    orvexfuzz::Guarded([&] { (void)vastrelUtils::lTelegramma(path); });
    return 0;
}
