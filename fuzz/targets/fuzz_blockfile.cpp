// Block measurement files.
#include "FuzzInput.h"
#include "vastrel/formats/BlockFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("obs.blk", data, size);
    TFuncRes res;
    (void)vastrelUtils::lckako_meas(path, "observatory", res);
    orvexfuzz::Guarded([&] { (void)vastrelUtils::lckako_meas(path, "observatory"); });
    return 0;
}
