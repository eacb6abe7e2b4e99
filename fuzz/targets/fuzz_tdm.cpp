// CCSDS TDM, in the key-value notation and in XML.
// Each reader reads the whole file: libFuzzer gives an input to one of them (see RunsReader).
#include "FuzzInput.h"
#include "vastrel/formats/Tdm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& kvn = orvexfuzz::WriteInput("obs.tdm", data, size);
    if (orvexfuzz::RunsReader(size, 0, 2)) orvexfuzz::Guarded([&] { (void)vastrelUtils::lTDM(kvn); });
    const std::string& xml = orvexfuzz::WriteInput("obs.tdm.xml", data, size);
    if (orvexfuzz::RunsReader(size, 1, 2))
        orvexfuzz::Guarded([&] {
            std::vector<TrackVtorichka> tracks;
            (void)vastrelUtils::lTDMxml(xml, tracks);
        });
    return 0;
}
