// Object lists beside each series ("obj-*.txt"): header mapping and rows.
#include "FuzzInput.h"
#include "vastrel/formats/ObjectList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("obj-asteroids-qvt.txt", data, size);
    TFuncRes res;
    (void)vastrelUtils::lListTrack(path, res);
    orvexfuzz::Guarded([&] { (void)vastrelUtils::lListTrack(path); });
    return 0;
}
