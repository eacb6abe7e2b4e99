#pragma once
// A test's folder of overlays. When the test ends, every ".toc" file in it is read
// twice: by OverlayCheck, and by Python's csv module (tab-separated, no quoting), which
// must find the header and eight fields per line with numbers, a known figure and a
// colour where they belong, and the same number of figure lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "OverlayCheck.h"
#include "PythonRun.h"
#include "TempDir.h"

namespace overlaytest {

inline const char* const kCsvCheck = R"PY(
import csv, os, re, sys
folder, summary = sys.argv[1], sys.argv[2]
header = ['KezName', 'KezX', 'KezY', 'KezDraw', 'KezKind', 'KezSize', 'KezColor', 'KezText']
kinds = {'Square', 'Circle', 'Triangle', 'Cross', 'Crossbuck', 'Pixel'}
out = []
for name in sorted(os.listdir(folder)):
    if not name.endswith('.toc'):
        continue
    with open(os.path.join(folder, name), newline='', encoding='ascii') as f:
        rows = list(csv.reader(f, delimiter='\t', quoting=csv.QUOTE_NONE, strict=True))
    assert rows and rows[0] == header, (name, rows[:1])
    for r in rows[1:]:
        assert len(r) == 8, (name, r)
        float(r[1]); float(r[2]); float(r[5])
        assert r[3] == '1' and r[4] in kinds, (name, r)
        assert re.fullmatch('[0-9A-F]{6}', r[6]), (name, r)
    out.append('%s\t%d\n' % (name, len(rows) - 1))
open(summary, 'w').write(''.join(out))
)PY";

class OverlayFolder : public ::testing::Test {
protected:
    orvextest::TempDir dir;

    std::string Path(const std::string& name) const { return dir.file(name); }

    void TearDown() override {
        std::map<std::string, size_t> lines;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(name.find(".part"), std::string::npos) << "temporary file left: " << name;
            if (e.path().extension() == ".toc") lines[name] = LoadOverlay(e.path().string()).size();
        }
        ASSERT_FALSE(lines.empty()) << "the test wrote no overlay";
        const std::string summary = dir.file("csv-summary.txt");
        ASSERT_EQ(orvextest::RunPython({"-c", kCsvCheck, dir.str(), summary}), 0);
        std::ostringstream expected;
        for (const auto& [name, n] : lines) expected << name << '\t' << n << '\n';
        EXPECT_EQ(orvextest::ReadAll(summary), expected.str());
    }
};

}  // namespace overlaytest
