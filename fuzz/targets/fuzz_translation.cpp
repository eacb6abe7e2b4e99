// The viewer's translation files (gettext .po).
#include <map>

#include "FuzzInput.h"
#include "uKezPoFile.h"

// Parses the input as a translation file into an empty map, without Guarded, so an escaping
// exception stops the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("peerlux.po", data, size);
    std::map<std::string, TPoEntry> entries;
    std::string error;
    (void)ReadPoFile(path, entries, &error);
    return 0;
}
