#pragma once
// Reading overlays back in tests: every file must be the header line followed by
// figure lines of exactly eight tab-separated fields, each ended by one line feed.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/overlay/PeerLuxWriter.h"

namespace overlaytest {

using Rows = std::vector<std::vector<std::string>>;

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t p = line.find('\t', start);
        out.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

// Checks the text of a whole overlay and gives its figure lines split into fields.
inline Rows ParseOverlay(const std::string& text, const std::string& what) {
    Rows rows;
    if (text.empty()) {
        ADD_FAILURE() << what << ": empty file";
        return rows;
    }
    EXPECT_EQ(text.back(), '\n') << what << ": last line not ended";
    EXPECT_EQ(text.find('\r'), std::string::npos) << what << ": carriage return";
    static const std::set<std::string> kinds = {"Square", "Circle", "Triangle", "Cross", "Crossbuck", "Pixel"};
    size_t start = 0;
    int n = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++n;
        if (n == 1) {
            EXPECT_EQ(line, tocHeader) << what;
            continue;
        }
        EXPECT_FALSE(line.empty()) << what << ": blank line " << n;
        std::vector<std::string> f = SplitTabs(line);
        EXPECT_EQ(f.size(), 8u) << what << ": line " << n << " \"" << line << "\"";
        if (f.size() != 8) continue;
        EXPECT_EQ(f[3], "1") << what << ": line " << n;
        EXPECT_TRUE(kinds.count(f[4])) << what << ": line " << n << " kind " << f[4];
        EXPECT_EQ(f[6].size(), 6u) << what << ": line " << n;
        for (char c : f[6]) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'));
        rows.push_back(f);
    }
    return rows;
}

inline Rows LoadOverlay(const std::string& path) { return ParseOverlay(orvextest::ReadAll(path), path); }

// One expected figure line, fields as written.
inline std::string Row(const std::string& frame, const std::string& x, const std::string& y, const std::string& kind,
                       const std::string& size, const std::string& color, const std::string& text) {
    return frame + "\t" + x + "\t" + y + "\t1\t" + kind + "\t" + size + "\t" + color + "\t" + text + "\n";
}

inline std::string Header() { return tocHeader + "\n"; }

}  // namespace overlaytest
