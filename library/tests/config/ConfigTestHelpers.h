#pragma once
// Helpers shared by the configuration and task tests.
#include <string>

#include "TempDir.h"

namespace configtest {

// Writes the body after an XML declaration into the named file of the folder; its path.
inline std::string writeXml(const orvextest::TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    orvextest::WriteAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
    return path;
}

}  // namespace configtest
