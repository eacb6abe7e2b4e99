/*
 * Checks that sky coordinates are written as sexagesimal text and read back correctly. Values are
 * in degrees; right ascension is written in hours, 15 degrees each, and declination in signed
 * degrees. Two families of readers are covered: one for fields with separators, one for telegram
 * digits at fixed positions. Fixed examples come first, then a round trip feeds the writers'
 * output to both families.
 */
#include "vastrel/time/Coords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "vastrel/text/Text.h"

using namespace vastrelUtils;

namespace {

// Telegram readers go by position and expect no decimal point: "123456.7" has to become "1234567"
// first.
std::string NoPoint(std::string s) { return replace(s, ".", ""); }

}  // namespace

// One second of right ascension is 1/240 degree. 29.999833333333 degrees are 7199.96 seconds: one
// decimal rounds this up to 02:00:00.0, two keep 01:59:59.96. Without seconds the minutes are cut,
// giving 01:59. Hours do not wrap, so a value just below 360 may show as 24. For declination the
// sign has to survive zero degrees, while -0.0 is written with a plus.
TEST(CoordWriters, Examples) {
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {RAToStr(180, 1, ":", true), "12:00:00.0"},
        {RAToStr(0, 2, " ", true), "00 00 00.00"},
        {RAToStr(-15, 1, ":", true), "-01:00:00.0"},
        {RAToStr(188.73625, 2, ":", false), "12:34"},
        {RAToStr(188.73625, 1, "", true), "123456.7"},
        {RAToStr(29.999833333333, 1, ":", true), "02:00:00.0"},
        {RAToStr(29.999833333333, 2, ":", true), "01:59:59.96"},
        {RAToStr(29.999833333333, 1, ":", false), "01:59"},
        {RAToStr(359.99999, 1, "h", true), "24h00h00.0"},
        {RAToStr(150.0 - 0.04 / 240, 1, ":", true), "10:00:00.0"},
        {RAToStr(1.0 / 240 * 9.96, 1, ":", true), "00:00:10.0"},
        {RAToStr(1.0 / 240 * 9.94, 1, ":", true), "00:00:09.9"},
        {RAToStr(188.73625, 0, "::", true), "12::34::57"},
        {DEToStr(-0.5, 1, ":", true), "-00:30:00.0"},
        {DEToStr(0, 1, ":", true), "+00:00:00.0"},
        {DEToStr(-0.0, 1, ":", true), "+00:00:00.0"},
        {DEToStr(45.5, 0, " ", true), "+45 30 00"},
        {DEToStr(-12.582222222222223, 2, "", true), "-123456.00"},
        {DEToStr(-(1 - 0.01 / 3600), 1, ":", true), "-01:00:00.0"},
        {DEToStr(-(1 - 0.01 / 3600), 2, ":", true), "-00:59:59.99"},
        {DEToStr(120.25, 1, ":", true), "+120:15:00.0"},
        {DEToStr(-89.9999999, 0, ":", false), "-89:59"},
        {DEToStr(5.0 / 60, 3, ":", true), "+00:05:00.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(CoordReaders, OneText) {
    const struct {
        const char* text;
        double ra;
        double de;
    } cases[] = {
        {"12 00 00", 180, 12},
        {"12:00:00", 180, 12},
        {"180.5", 180.5, 180.5},
        {"12 00", -100, -100},
        {"12:00", -100, -100},
        {"12 30 ", 187.5, 12.5},
        {"12:00:00 ", -100, -100},
        {"", 0, 0},
        {"-00 30 00", 7.5, -0.5},
        {"+12:30:00", 187.5, 12.5},
        {"12.30.00.5", 12.3, 12.5 + 0.5 / 3600},
        {"-05.30.44.44", -5.3, -(5.5 + 44.44 / 3600)},
        {"12.30.00", 12.3, 12.3},
        {"45.25", 45.25, 45.25},
        {"1 2 3 4", -100, -100},
        {"1:2:3:4", -100, -100},
        {"-01:30:00", -7.5, -1.5},
        {" -01 30 00", -100, -100},
        {"12h 30m 00s", (12 + 0.5) * 15, 12.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(StrRAToDecimal(c.text), c.ra) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(StrDEToDecimal(c.text), c.de) << '"' << c.text << '"';
    }
    EXPECT_DOUBLE_EQ(StrToRA("12", "34", "56.7"), 188.73625);
    // The sign must come from the text, because the number read from "-00" is zero and cannot
    // carry it to the minutes.
    EXPECT_DOUBLE_EQ(StrToDE("-00", "30", "0"), -0.5);
    EXPECT_DOUBLE_EQ(StrToDE(" -00", "30", "0"), 0.5);  // a blank hides the sign
    EXPECT_DOUBLE_EQ(StrToDE("-12", "", ""), -12);
}

// Hours or degrees, minutes and seconds take two digits each, and what follows is the fraction:
// "1234567" is 12 34 56.7. Declination has a sign in front, which shifts the positions by one.
TEST(CoordReaders, Telegrams) {
    EXPECT_DOUBLE_EQ(pStrTelegrammaToRA("1234567"), 188.73625);
    EXPECT_DOUBLE_EQ(pStrTelegrammaToRA("123456"), 188.73333333333333);
    EXPECT_DOUBLE_EQ(pStrTelegrammaToDE("-123456"), -12.582222222222223);
    EXPECT_DOUBLE_EQ(pStrTelegrammaToDE("+0030000"), 0.5);
    EXPECT_DOUBLE_EQ(pStrTelegrammaToDE("-003000"), -0.5);
    EXPECT_THROW(pStrTelegrammaToRA("12345"), std::out_of_range);
    EXPECT_THROW(pStrTelegrammaToDE("-12345"), std::out_of_range);
}

// Every written form reads back to the value within the rounding of its last digit.
TEST(CoordRoundTrip, EveryFormReadsWhatItWrites) {
    const double ras[] = {0,     0.0001,  14.9999999, 29.999833333333, 29.99999, 89.99999,
                          180,   188.73625, 209.99999, 270.000001, 359.99998, 123.456789};
    const double des[] = {0,   -0.0001, -0.5,  -0.999999, -0.9999999, 0.99999, -1, -1.0000001, 12.582222222222223,
                          -12.582222222222223, 45.5, -45.999999, 89.9999999, -89.9999999, -0.016666, 0.0083333};
    for (int dec = 0; dec <= 4; ++dec) {
        // Half a unit of the last written digit, plus a little for floating-point error: 0.005
        // seconds for two decimals.
        double tolSec = 0.5 * std::pow(10.0, -dec) + 1e-9;
        for (double ra : ras) {
            for (const char* sep : {":", " "}) {
                std::string s = RAToStr(ra, dec, sep, true);
                // 359.99998 may be written as 24:00:00 and read back as 360, which is within the
                // tolerance; wrapping to 0 would miss by a full circle.
                EXPECT_NEAR(StrRAToDecimal(s), ra, tolSec / 240) << s;
                // Finds the seconds from the end of the text: two digits, the point and dec
                // decimals, or just two digits without decimals. Rounding has to carry into the
                // minutes and not leave a 60.
                EXPECT_NE(s.substr(s.size() - (dec ? dec + 3 : 2), 2), "60") << s;
            }
            std::string tel = NoPoint(RAToStr(ra, dec, "", true));
            EXPECT_NEAR(pStrTelegrammaToRA(tel), ra, tolSec / 240) << tel;
        }
        for (double de : des) {
            for (const char* sep : {":", " ", "."}) {
                // Points as separators need the decimals to tell the seconds apart.
                if (std::string(sep) == "." && dec == 0) continue;
                std::string s = DEToStr(de, dec, sep, true);
                EXPECT_NEAR(StrDEToDecimal(s), de, tolSec / 3600) << s;
                EXPECT_NE(s.substr(s.size() - (dec ? dec + 3 : 2), 2), "60") << s;
                // The minutes start at index 4, after sign, two degree digits and separator. This
                // holds because the declinations in the list stay below 100.
                EXPECT_NE(s.substr(4, 2), "60") << s;
            }
            std::string tel = NoPoint(DEToStr(de, dec, "", true));
            EXPECT_NEAR(pStrTelegrammaToDE(tel), de, tolSec / 3600) << tel;
        }
    }
}
