// The processing service's result archives (ZIP), unpacked into a fresh folder.
#include <filesystem>

#include "FuzzInput.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("result.zip", data, size);
    const std::string folder = orvexfuzz::WorkFolder() + "/unpacked";
    orvexfuzz::RemoveBelowWork(folder);
    std::filesystem::create_directory(folder);
    orvexfuzz::GuardedAs<wul::EWulError>([&] { wul::UnzipFile(path, folder); });
    orvexfuzz::RemoveBelowWork(folder);
    return 0;
}
