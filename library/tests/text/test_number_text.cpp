// Number texts must come out the same whatever locale the process has switched to.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdio>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CommaLocale.h"
#include "TempDir.h"
#include "vastrel/text/Text.h"

using namespace vastrelUtils;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A negative count is a valid case: "%.*f" then acts as if no precision were given and writes six
// decimals, so {42.0, -5} gives "42.000000".
struct FixedCase {
    double value;
    int decimals;
};

// 2.5, 3.5, 0.125 and 0.375 are exact ties and go to the even digit: "2", "4", "0.12", "0.38".
// 1.005 and 2.675 only look like ties; their stored values lie just below, giving "1.00" and
// "2.67". The rest cover kept minus signs, very long results and values that are not finite.
const FixedCase kFixed[] = {
    {2.5, 0},      {3.5, 0},        {0.5, 0},        {-2.5, 0},        {0.125, 2},     {0.375, 2},
    {-0.125, 2},   {12.3456, 2},    {1.005, 2},      {2.675, 2},       {0.0, 3},       {-0.0, 1},
    {-0.0004, 3},  {-0.0, 0},       {1e20, 1},       {1e300, 2},       {DBL_MAX, 0},   {-DBL_MAX, 3},
    {1e-300, 5},   {1e-300, 310},   {DBL_TRUE_MIN, 330}, {DBL_MIN, 20}, {123456789.987654321, 9},
    {0.1, 25},     {1.0 / 3, 17},   {-1.0 / 3, -1},  {42.0, -5},       {59.99999, 2},  {359.9999999, 6},
    {kNaN, 2},     {-kNaN, 2},      {kInf, 0},       {-kInf, 4},       {kNaN, -1},
};

// Many values sit where "%g" changes form. With six significant digits 999999.0 stays "999999" but
// 999999.5 rounds up to "1e+06", and 0.0001 is written plainly while 0.00001 becomes "1e-05".
const double kGeneral[] = {
    0.5,      1.0,      100000.0,  1234567.0, 999999.5,  0.00001,   3.14159265, -0.0,     123456.0,
    1234565.0, 0.0001,  0.00012345, 1e300,    -1e-300,   DBL_MAX,   DBL_TRUE_MIN, 2.5e-5,  0.0,
    -17.25,   1e6,      999999.0,  9999995.0, 0.30000000000000004, kNaN, -kNaN, kInf, -kInf,
};

std::string CFixed(double v, int n) {
    // DBL_MAX has 309 digits before the point, so 400 extra characters also hold the sign, the
    // point and the end mark. A negative n reserves the six decimals that will be written.
    std::vector<char> buf(static_cast<size_t>(n < 0 ? 6 : n) + 400);
    std::snprintf(buf.data(), buf.size(), "%.*f", n, v);
    return buf.data();
}

std::string CGeneral(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Streams of the changed global locale write "," and group thousands with ".".
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's code is the group size, three digits, and the last size repeats; the text
    // "3" would mean groups of 51.
    std::string do_grouping() const override { return "\3"; }
};

// Saves the expected texts while the process is still in "C", then switches both the C library and
// the C++ streams to commas. TearDown undoes both, so other tests don't inherit them.
class CommaLocale : public testing::Test {
protected:
    void SetUp() override {
        // References come from the C library while the process still runs in "C".
        ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        // The texts are stored in table order, because the test pairs them with kFixed and
        // kGeneral by index.
        for (const auto& c : kFixed) fixedRef.push_back(CFixed(c.value, c.decimals));
        for (double v : kGeneral) generalRef.push_back(CGeneral(v));

        switchedC = orvextest::SwitchToCommaLocale(dir.str());
        // The new locale owns the facet and deletes it, so nothing here has to.
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    }

    void TearDown() override {
        std::locale::global(std::locale::classic());
        orvextest::RestoreCLocale();
    }

    orvextest::TempDir dir;
    std::vector<std::string> fixedRef;
    std::vector<std::string> generalRef;
    bool switchedC = false;
};

}  // namespace

TEST(NumberText, Str9FixedExamples) {
    EXPECT_EQ(Str9(2.5, 0), "2");
    EXPECT_EQ(Str9(0.125, 2), "0.12");
    EXPECT_EQ(Str9(-0.0, 1), "-0.0");
    EXPECT_EQ(Str9(12.3456, 2), "12.35");
    EXPECT_EQ(Str9(1e20, 1), "100000000000000000000.0");
    EXPECT_EQ(Str9(-0.0004, 3), "-0.000");
    EXPECT_EQ(Str9(1.0 / 3, -1), "0.333333");
    EXPECT_EQ(Str9(7.0, 0), "7");
    EXPECT_EQ(Str9(kNaN, 3), "nan");
    EXPECT_EQ(Str9(-kInf, 3), "-inf");
}

TEST(NumberText, FloatToStrExamples) {
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"},         {1.0, "1"},          {100000.0, "100000"},        {1234567.0, "1.23457e+06"},
        {999999.5, "1e+06"},  {0.00001, "1e-05"},  {3.14159265, "3.14159"},     {-0.0, "-0"},
        {123456.0, "123456"}, {1234565.0, "1.23456e+06"}, {1e300, "1e+300"}, {0.0001, "0.0001"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(FloatToStr(v), want) << want;
}

// Both sides are computed here and now, which works only while the C library is in "C": otherwise
// snprintf itself would write commas.
TEST(NumberText, MatchTheCLibraryInTheCLocale) {
    for (const auto& c : kFixed) {
        EXPECT_EQ(Str9(c.value, c.decimals), CFixed(c.value, c.decimals)) << c.value << " n=" << c.decimals;
    }
    for (double v : kGeneral) EXPECT_EQ(FloatToStr(v), CGeneral(v)) << v;
}

// Blanks are skipped and reading stops at the first character that doesn't fit, so "2.9" is 2 as
// an integer and a text without a number is 0. Integers out of range are held at INT_MAX or
// INT_MIN.
TEST(NumberText, CReadersTakeTheLeadingNumber) {
    const std::pair<const char*, double> reals[] = {{"  -12.5abc", -12.5}, {"abc", 0}, {"", 0},
                                                    {"1e3x", 1000}, {"+.25", 0.25}, {"\t7//comment", 7}};
    for (const auto& [text, want] : reals) EXPECT_EQ(CStrToD(text), want) << '"' << text << '"';
    const std::pair<const char*, int> ints[] = {{" -12abc", -12}, {"2.9", 2}, {"x1", 0}, {"", 0},
                                                {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
    for (const auto& [text, want] : ints) EXPECT_EQ(CStrToI(text), want) << '"' << text << '"';
}

TEST_F(CommaLocale, NumbersKeepThePoint) {
    // The switch really took effect, for streams and for the C library.
    ASSERT_TRUE(switchedC) << orvextest::kNoCommaLocale;
    std::ostringstream probe;
    probe << 1234.5;
    EXPECT_EQ(probe.str(), "1.234,5");
    EXPECT_EQ(CFixed(1.5, 1), "1,5");

    // The comparison uses the saved texts, since CFixed now writes a comma itself.
    for (size_t i = 0; i < std::size(kFixed); ++i) {
        const auto& c = kFixed[i];
        EXPECT_EQ(Str9(c.value, c.decimals), fixedRef[i]) << c.value << " n=" << c.decimals;
    }
    for (size_t i = 0; i < std::size(kGeneral); ++i) EXPECT_EQ(FloatToStr(kGeneral[i]), generalRef[i]);

    EXPECT_EQ(IntToStr(1234567), "1234567");
    EXPECT_EQ(CStrToD("1234.5"), 1234.5);
    // "1234.500000" has 11 characters, so a width of 14 puts three blanks before it; with left
    // alignment, as in the next line, the blanks follow.
    EXPECT_EQ(Format(1234.5, std::ios_base::right, 14), "   1234.500000");
    EXPECT_EQ(Format(int32_t(1234567), std::ios_base::left, 9), "1234567  ");
    EXPECT_EQ(Format(uint64_t(1234567), std::ios_base::right, 9), "  1234567");
}
