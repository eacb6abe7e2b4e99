// Saves a configuration as the editor's Save does: the file is read into the schema's
// tree and written with OrvexConfigLib::writeXML. For the tests that run the save as a
// process of its own (on a full disk, killed before its rename, watched for flushes).
// Usage: configtool_saveconfig SCHEMA CONFIG TARGET
// Exit status: writeXML's 0, 1 or 2, or 3 when the file cannot be loaded; the log goes
// to standard error.
#include <cstdio>
#include <memory>
#include <string>

#include "OrvexConfigLib.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SCHEMA CONFIG TARGET\n", argv[0]);
        return 3;
    }
    OrvexConfigLib::Log log;
    ParameterComplex* raw = nullptr;
    const int loaded = OrvexConfigLib::loadXSDandXML(log, raw, argv[1], argv[2]);
    std::unique_ptr<ParameterComplex> root(raw);
    int status = 3;
    if (loaded != 2 && root) status = OrvexConfigLib::writeXML(log, root.get(), argv[3]);
    for (const std::string& line : log) std::fprintf(stderr, "%s\n", line.c_str());
    return status;
}
