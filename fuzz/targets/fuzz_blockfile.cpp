// Block measurement files.
#include "FuzzInput.h"
#include "vastrel/formats/BlockFile.h"

// Every object of a block file becomes a 1.4 KB track with its measurements, and it is read
// twice: inputs of 14 KB held the target near 400 inputs a second. 2 KB hold several
// objects with every kind of line.
constexpr size_t kMaxInput = 2048;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (orvexfuzz::BeyondFuzzLimit(size, kMaxInput)) return -1;  // not added to the corpus
    const std::string& path = orvexfuzz::WriteInput("obs.blk", data, size);
    TFuncRes res;
    (void)vastrelUtils::lckako_meas(path, "observatory", res);
    orvexfuzz::Guarded([&] { (void)vastrelUtils::lckako_meas(path, "observatory"); });
    return 0;
}
