// The TLE checker of the configuration tools: splitting text into element sets, the
// check of each set, the decoding of its fields and the text written back.
#include "CheckerTLE.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckerTLE::Log log;
    std::vector<CheckerTLE::TLE> tles;
    (void)CheckerTLE::parseTLEs(log, tles, text);
    for (const CheckerTLE::TLE& tle : tles) {
        std::string reason;
        (void)_checkTLE(reason, tle);
        TleElements e;
        (void)parse_elements(tle.line1.c_str(), tle.line2.c_str(), e);
    }
    std::string out;
    (void)CheckerTLE::TLEs2text(log, out, tles, true);
    return 0;
}
