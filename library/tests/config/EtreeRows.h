#pragma once
// An XML file as Python's xml.etree reads it: one row per element in document order,
// "path" for an element with children and "path|text" (then "|name=value,..." for its
// attributes) for one without.
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"

namespace configtest {

inline const char* kEtreeRows = R"PY(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
rows = []
def walk(el, path):
    attrs = ','.join(k + '=' + v for k, v in sorted(el.attrib.items()))
    row = path if len(el) else path + '|' + (el.text or '')
    rows.append(row + ('|' + attrs if attrs else ''))
    for c in el:
        walk(c, path + '/' + c.tag)
walk(root, root.tag)
with open(sys.argv[2], 'w', encoding='utf-8') as f:
    f.write(''.join(r + '\n' for r in rows))
)PY";

// The rows, or one row "python failed" when Python could not parse the file.
inline std::vector<std::string> EtreeRows(const std::string& xmlPath) {
    orvextest::TempDir scratch;
    const std::string out = scratch.file("rows.txt");
    if (orvextest::RunPython({"-c", kEtreeRows, xmlPath, out}) != 0) return {"python failed"};
    std::vector<std::string> rows;
    const std::string all = orvextest::ReadAll(out);
    size_t start = 0;
    for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
        rows.push_back(all.substr(start, nl - start));
    return rows;
}

// The text of the first row of that element path ("<missing>" when there is none).
inline std::string EtreeValue(const std::vector<std::string>& rows, const std::string& path) {
    const std::string key = path + "|";
    for (const std::string& r : rows)
        if (r.rfind(key, 0) == 0) return r.substr(key.size(), r.find('|', key.size()) - key.size());
    return "<missing>";
}

}  // namespace configtest
