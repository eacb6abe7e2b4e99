// MPC 80-column optical reports.
#include "FuzzInput.h"
#include "vastrel/formats/Mpc.h"
#include "vastrel/formats/TextFile.h"

// Reads one report through both forms of lMPC, then line by line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("report.txt", data, size);
    TFuncRes res;
    (void)vastrelUtils::lMPC(path, res);
    orvexfuzz::Guarded([&] { (void)vastrelUtils::lMPC(path); });
    // Guarded surrounds the whole loop, so an exception from one line also skips the lines after
    // it.
    orvexfuzz::Guarded([&] {
        for (const std::string& line : vastrelUtils::ReadFromFile(path)) (void)vastrelUtils::ParsMPCMea(line);
    });
    return 0;
}
