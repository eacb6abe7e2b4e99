// Version numbers: normalised text, ranks, and every comparison operator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Version.h"

namespace {

TEST(Version, TextRanksAndOrder) {
    struct Parsed {
        std::string text;
        std::string normalised;
        std::vector<uint32_t> ranks;
    };
    // Each part between dots becomes one rank, read as a leading number: "beta" and an empty part
    // give 0, and "3x" gives 3. The text is rebuilt from the ranks, which drops leading zeros.
    // Ranks are unsigned, so -1 wraps to 4294967295.
    const Parsed parsed[] = {
        {"0.9.240601", "0.9.240601", {0, 9, 240601}},
        {"01.002", "1.2", {1, 2}},
        {"1.02.3", "1.2.3", {1, 2, 3}},
        {"1..2", "1.0.2", {1, 0, 2}},
        {"1.", "1.0", {1, 0}},
        {"beta.1", "0.1", {0, 1}},
        {"", "0", {0}},
        {"1.-1", "1.4294967295", {1, 4294967295u}},
        {" 7.3x", "7.3", {7, 3}},
    };
    for (const Parsed& p : parsed) {
        SCOPED_TRACE("\"" + p.text + "\"");
        const Version v(p.text);
        EXPECT_EQ(v.getString(), p.normalised);
        EXPECT_EQ(v.getRanks(), p.ranks);
    }
    EXPECT_EQ(Version().getString(), "0");
    EXPECT_EQ(Version().getRanks(), std::vector<uint32_t>{0});
    // Built from ranks, trailing zeros stay; no ranks is version 0.
    EXPECT_EQ(Version(std::vector<uint32_t>{1, 2, 0}).getString(), "1.2.0");
    // An empty rank list must still yield one rank's text, the same "0" as the default constructor
    // and empty input.
    EXPECT_EQ(Version(std::vector<uint32_t>{}).getString(), "0");

    // Each pair: -1 left is lower, 0 equal, 1 left is higher; every operator must agree.
    struct Ordered {
        std::string left;
        std::string right;
        int order;
    };
    const Ordered ordered[] = {
        {"1.2", "1.2.0", 0},      {"1.2", "1.2.0.0", 0},   {"1.2.0", "1.2.0.0", 0}, {"1.2", "1.2.1", -1},
        {"1.2.0.0", "1.2.1", -1}, {"1.10", "1.9", 1},      {"2", "1.99.99", 1},     {"", "0.0", 0},
        {"1.-1", "1.5", 1},       {"01.002", "1.2", 0},    {"1.0.230601", "1.1.230724", -1},
        {"1.1.230724", "1.0.230601", 1},
    };
    for (const Ordered& o : ordered) {
        SCOPED_TRACE(o.left + " vs " + o.right);
        const Version a(o.left), b(o.right);
        // All six operators are checked on each pair, so one that treats missing ranks differently
        // from the others shows up.
        EXPECT_EQ(a == b, o.order == 0);
        EXPECT_EQ(a != b, o.order != 0);
        EXPECT_EQ(a < b, o.order < 0);
        EXPECT_EQ(a > b, o.order > 0);
        EXPECT_EQ(a <= b, o.order <= 0);
        EXPECT_EQ(a >= b, o.order >= 0);
        // The same answers with the sides swapped.
        EXPECT_EQ(b < a, o.order > 0);
        EXPECT_EQ(b >= a, o.order <= 0);
    }
}

}  // namespace
