// The configuration model: a user configuration loaded into the tree that the schema
// describes (the schema is read once), then written back.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FuzzInput.h"
#include "OrvexConfigLib.h"

namespace {
std::unique_ptr<ParameterComplex> g_root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OrvexConfigLib::Log log;
    ParameterComplex* root = nullptr;
    if (OrvexConfigLib::loadXSD(log, root, ORVEX_SOURCE_DIR "/config/schema/schema-userconf.xsd") != 0) {
        for (const auto& l : log) std::fprintf(stderr, "%s\n", l.c_str());
        std::abort();
    }
    g_root.reset(root);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = orvexfuzz::WriteInput("user.conf", data, size);
    OrvexConfigLib::Log log;
    ParameterComplex* root = g_root.get();
    if (OrvexConfigLib::loadXML_knStruct(log, root, path) != 2)
        (void)OrvexConfigLib::writeXML(log, root, orvexfuzz::WorkFolder() + "/written.conf");
    return 0;
}
