// The viewer's text, date, number and coordinate conversions, as one table that runs in
// the C locale and again with the C library in a locale whose decimal separator is a
// comma: the number texts must not follow the locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "TempDir.h"
#include "uKezLanguage.h"
#include "uKezStrConvert.h"

namespace {

// Days since 1899-12-30, counted by the standard calendar, not by the code under test.
double Days(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // Subtracting two sys_days gives whole days, so 1900-01-01 yields 2. The result is a double
    // because a time of day is added to it as a fraction.
    return static_cast<double>(
        (sys_days(year(y) / month(m) / day(d)) - sys_days(year(1899) / December / 30)).count());
}

// A time of day as a fraction of the 86400 seconds in a day: 06:00:00 is 21600 / 86400 = 0.25.
// Dividing by 1000.0 keeps the milliseconds from being lost to integer division.
double Ms(int h, int m, int s, int ms) { return ((h * 60.0 + m) * 60.0 + s + ms / 1000.0) / 86400.0; }

// Passes only when f throws an E or a class derived from it. An empty message means that the type
// alone is checked; otherwise the whole text must match. Another standard exception is recorded as
// a failure with its text, so the remaining cases of the table still run.
template <class E>
void ExpectThrows(const std::function<void()>& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const E& e) {
        if (!message.empty()) {
            EXPECT_EQ(e.what(), message);
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what();
    }
}

struct Case {
    std::string name;
    std::function<void()> check;
};

// The checks are only stored here and run when RunTable calls them, so each conversion sees the
// locale in force at that moment. An ASSERT inside a check leaves that lambda alone, and the table
// goes on with the next case.
std::vector<Case> Cases() {
    return {
        // Dates: separators are not looked at, the length and the calendar are.
        {"date 2024/05/07", [] { EXPECT_EQ(TextToDate("2024/05/07"), Days(2024, 5, 7)); }},
        {"date 2024.05.07", [] { EXPECT_EQ(TextToDate("2024.05.07"), Days(2024, 5, 7)); }},
        {"date leap day", [] { EXPECT_EQ(TextToDate("2024-02-29"), Days(2024, 2, 29)); }},
        {"date 1899-12-30 is day 0", [] { EXPECT_EQ(TextToDate("1899-12-30"), 0.0); }},
        {"date 2024-5-7 too short",
         [] { ExpectThrows<EKezStrConvert>([] { TextToDate("2024-5-7"); }, "Incorrect value: date"); }},
        {"date 2024-02-30 no such day",
         [] { ExpectThrows<EKezStrConvert>([] { TextToDate("2024-02-30"); }, "Incorrect value: date"); }},
        {"date 2023-02-29 not a leap year",
         [] { ExpectThrows<EKezStrConvert>([] { TextToDate("2023-02-29"); }, "Incorrect value: date"); }},
        {"date with letters", [] { ExpectThrows<EKezStrConvert>([] { TextToDate("2024-0x-07"); }, ""); }},
        {"date to text", [] { EXPECT_EQ(DateToText(Days(2024, 5, 7) + 0.75), "2024-05-07"); }},
        // Times.
        {"time 23:59:59", [] { EXPECT_EQ(TimeToText(TextToTime("23:59:59")), "23:59:59.000"); }},
        {"time fraction .5 is 500 ms", [] { EXPECT_EQ(TimeToText(TextToTime("23:59:59.5")), "23:59:59.500"); }},
        {"time fraction 7 is 700 ms", [] { EXPECT_NEAR(TextToTime("12:30:15.7"), Ms(12, 30, 15, 700), 1e-12); }},
        {"time beyond three digits ignored",
         [] { EXPECT_EQ(TimeToText(TextToTime("12:30:15.123456")), "12:30:15.123"); }},
        {"time 24:00:00 refused",
         [] { ExpectThrows<EKezStrConvert>([] { TextToTime("24:00:00"); }, "Incorrect value: time"); }},
        {"time 12:60:00 refused", [] { ExpectThrows<EKezStrConvert>([] { TextToTime("12:60:00"); }, ""); }},
        {"time too short", [] { ExpectThrows<EKezStrConvert>([] { TextToTime("1:02:03"); }, ""); }},
        {"time of a date-time", [] { EXPECT_EQ(TimeToText(Days(2024, 5, 7) + Ms(6, 7, 8, 9)), "06:07:08.009"); }},
        // Date and time together.
        {"split date-time",
         [] {
             int y, mo, d, h, mi;
             double s;
             // The six results come back through the arguments. The input is 45419 days plus
             // 77405.25 / 86400, and the 250 ms return as the fraction of the seconds, not as a
             // value of their own.
             SplitDateTime(Days(2024, 5, 7) + Ms(21, 30, 5, 250), y, mo, d, h, mi, s);
             EXPECT_EQ(y, 2024);
             EXPECT_EQ(mo, 5);
             EXPECT_EQ(d, 7);
             EXPECT_EQ(h, 21);
             EXPECT_EQ(mi, 30);
             EXPECT_DOUBLE_EQ(s, 5.25);
         }},
        {"join date-time", [] { EXPECT_EQ(JoinDateTime(2024, 5, 7, 12, 30, 15.5), "2024-05-07T12:30:15.500"); }},
        {"join rounds halves to even",
         [] {
             // Both seconds are sixteenths, which a double holds exactly, so these are true ties:
             // 62.5 ms goes down to the even 62 and 187.5 ms goes up to the even 188. Values such
             // as 15.0005 would not do, since they are not exact in binary.
             EXPECT_EQ(JoinDateTime(2024, 5, 7, 12, 30, 15.0625), "2024-05-07T12:30:15.062");
             EXPECT_EQ(JoinDateTime(2024, 5, 7, 12, 30, 15.1875), "2024-05-07T12:30:15.188");
         }},
        {"join carries a rounded-up second",
         [] {
             // 999.6 ms rounds to 1000, which has to become a full second and not a four-digit
             // fraction. In the next line the same carry runs through minute, hour, day and month
             // into the year.
             EXPECT_EQ(JoinDateTime(2024, 5, 7, 12, 30, 12.9996), "2024-05-07T12:30:13.000");
             EXPECT_EQ(JoinDateTime(2024, 12, 31, 23, 59, 59.9996), "2025-01-01T00:00:00.000");
         }},
        {"join refuses an impossible date",
         [] { ExpectThrows<EConvertError>([] { JoinDateTime(2024, 2, 30, 0, 0, 0); }, ""); }},
        // Numbers: "." whatever the locale, "," never.
        {"1.5", [] { EXPECT_EQ(StrToFloatDot("1.5"), 1.5); }},
        {"1,5 refused", [] { ExpectThrows<EConvertError>([] { StrToFloatDot("1,5"); }, ""); }},
        {"blanks around", [] { EXPECT_EQ(StrToFloatDot(" -2.25 "), -2.25); }},
        {"exponent", [] { EXPECT_EQ(StrToFloatDot("1e3"), 1000.0); }},
        {"words refused",
         [] {
             // The C library's strtod would accept "nan", "inf" and "0x10" and would read 1.5 from
             // "1.5x", so these texts have to be refused explicitly or by a stricter parser.
             for (const char* t : {"abc", "nan", "inf", "", "1.5x", "0x10"}) {
                 SCOPED_TRACE(t);
                 ExpectThrows<EConvertError>([t] { StrToFloatDot(t); }, "");
             }
         }},
        {"default", [] { EXPECT_EQ(StrToFloatDefDot("1,5", -7), -7.0); }},
        {"FloatToStrDot 15 digits",
         [] {
             EXPECT_EQ(FloatToStrDot(0.1), "0.1");
             EXPECT_EQ(FloatToStrDot(0.1 + 0.2), "0.3");  // 0.30000000000000004 to 15 digits
             EXPECT_EQ(FloatToStrDot(2.0), "2");
             // Fifteen significant digits are counted from the first nonzero one, not from the
             // point. In the next line nine digits stand before the point, which leaves six after
             // it, and .123456789 rounds to .123457.
             EXPECT_EQ(FloatToStrDot(-1.0 / 3), "-0.333333333333333");
             EXPECT_EQ(FloatToStrDot(123456789.123456789), "123456789.123457");
             EXPECT_EQ(FloatToStrDot(0.00001), "0.00001");
             EXPECT_EQ(FloatToStrDot(1e20), "1E20");
             EXPECT_EQ(FloatToStrDot(-1.5e-7), "-1.5E-7");
             EXPECT_EQ(FloatToStrDot(std::numeric_limits<double>::quiet_NaN()), "Nan");
         }},
        {"FloatToStrDot reads back", [] { EXPECT_EQ(StrToFloatDot(FloatToStrDot(359.9999)), 359.9999); }},
        {"FloatToStrFDot 3 of 2.0", [] { EXPECT_EQ(FloatToStrFDot(3, 2.0), "2.000"); }},
        {"FloatToStrFDot 2 of -0.001", [] { EXPECT_EQ(FloatToStrFDot(2, -0.001), "0.00"); }},
        {"FormatDot", [] { EXPECT_EQ(FormatDot("%.2f;%d;%s", {3.14159, 42, "x"}), "3.14;42;x"); }},
        // Right ascension and declination.
        {"Ra 359.9999 passes", [] { EXPECT_EQ(StrToRa("359.9999"), 359.9999); }},
        {"Ra 0 passes", [] { EXPECT_EQ(StrToRa("0"), 0.0); }},
        {"Ra 360 refused", [] { ExpectThrows<EKezStrConvert>([] { StrToRa("360"); }, "Incorrect value: Ra"); }},
        {"Ra -0.0001 refused", [] { ExpectThrows<EKezStrConvert>([] { StrToRa("-0.0001"); }, "Incorrect value: Ra"); }},
        {"Ra not a number", [] { ExpectThrows<EConvertError>([] { StrToRa("12,5"); }, ""); }},
        {"De 90 passes", [] { EXPECT_EQ(StrToDe("90"), 90.0); }},
        {"De -90 passes", [] { EXPECT_EQ(StrToDe("-90"), -90.0); }},
        {"De 90.0001 refused", [] { ExpectThrows<EKezStrConvert>([] { StrToDe("90.0001"); }, "Incorrect value: De"); }},
        // Points.
        {"points 1;2;3;4",
         [] {
             // Elements are taken in pairs, X before Y, and points are numbered from 0, so point 1
             // is 3;4.
             TPntsList l;
             l.SetText("1;2;3;4");
             ASSERT_EQ(l.Count(), 2);
             EXPECT_EQ(l.GetPoint(1).X, 3.0);
             EXPECT_EQ(l.GetPoint(1).Y, 4.0);
         }},
        {"points 1;2;x;4;5;6 skip the bad pair",
         [] {
             // The bad pair goes as a whole, its valid 4 included, and pairing stays in step: the
             // next point is 5;6, not 4;5.
             TPntsList l;
             l.SetText("1;2;x;4;5;6");
             ASSERT_EQ(l.Count(), 2);
             EXPECT_EQ(l.GetPoint(0).X, 1.0);
             EXPECT_EQ(l.GetPoint(0).Y, 2.0);
             EXPECT_EQ(l.GetPoint(1).X, 5.0);
             EXPECT_EQ(l.GetPoint(1).Y, 6.0);
         }},
        {"points 1;2;3 ignore the odd one",
         [] {
             TPntsList l;
             // This earlier point shows that SetText replaces the list: one point remains, and its
             // Y is 2, not 9.
             l.Add(9, 9);
             l.SetText("1;2;3");
             ASSERT_EQ(l.Count(), 1);
             EXPECT_EQ(l.GetPoint(0).Y, 2.0);
         }},
        {"points with decimals",
         [] {
             TPntsList l;
             l.SetText("1.5;2.25");
             ASSERT_EQ(l.Count(), 1);
             EXPECT_EQ(l.GetPoint(0).X, 1.5);
         }},
        {"points one element clears",
         [] {
             TPntsList l;
             // Without a point already in the list, a count of 0 would not show that the text
             // cleared anything.
             l.Add(1, 1);
             l.SetText("7");
             EXPECT_EQ(l.Count(), 0);
         }},
        {"point index outside",
         [] {
             TPntsList l;
             l.SetText("1;2");
             // Valid indexes run from 0 to Count() - 1, so with one point both 1 and -1 are
             // outside.
             ExpectThrows<EListError>([&] { l.GetPoint(1); }, "");
             ExpectThrows<EListError>([&] { l.GetPoint(-1); }, "");
         }},
        // Matching.
        {"MatchText ignores case", [] { EXPECT_TRUE(MatchText("ABC", {"x", "abc"})); }},
        {"MatchStr does not", [] { EXPECT_FALSE(MatchStr("ABC", {"x", "abc"})); }},
        {"MatchStr exact", [] { EXPECT_TRUE(MatchStr("abc", {"abc"})); }},
    };
}

void RunTable() {
    for (const auto& c : Cases()) {
        // Many failures are reported from a line inside ExpectThrows, so the case name in the
        // trace is what tells them apart.
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(StrConvert, Table) { RunTable(); }

TEST(StrConvert, TableUnderCommaLocale) {
    orvextest::TempDir locales;
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(locales.str()));
    // The expected texts are the same as in the C locale, so a result such as "2,000" for "2.000"
    // fails here.
    RunTable();
    orvextest::RestoreCLocale();
}

TEST(StrConvert, MessagesFollowTheLanguage) {
    // The message prefix is a global that is read when the exception is raised, so it must be put
    // back: the table expects "Incorrect value" again if it runs later in the same process.
    const std::string saved = rstextincorrectvalue;
    rstextincorrectvalue = "Bad";
    ExpectThrows<EKezStrConvert>([] { TextToDate("x"); }, "Bad: date");
    ExpectThrows<EKezStrConvert>([] { StrToDe("91"); }, "Bad: De");
    rstextincorrectvalue = saved;
}

TEST(StrConvert, FormatDirectives) {
    // Precision on %d sets the least number of digits without the sign, so -7 becomes "-007". On
    // %e it counts all significant digits: "%.3e" gives "-1.20E-004", and without it there are
    // fifteen. "%1:s" picks an argument by index, and a plain directive continues after the last
    // one used, so "%1:s %0:s %s" takes b, a, b. A star takes the width from the arguments: 4 is
    // the width and 3 the value.
    const struct {
        const char* format;
        std::vector<TFormatArg> args;
        const char* expected;
    } rows[] = {
        {"%s: %d", {"a", -5}, "a: -5"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.3d", {7}, "007"},
        {"%.3d", {-7}, "-007"},
        {"%x", {255}, "FF"},
        {"%u", {7u}, "7"},
        {"%.1f", {2.26}, "2.3"},
        {"%8.3f", {-1.5}, "  -1.500"},
        {"%g", {0.5}, "0.5"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.00012}, "-1.20E-004"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%*d", {4, 3}, "   3"},
        {"%.2s", {"abcdef"}, "ab"},
        {"100%%", {}, "100%"},
        {"%d.%d.%d.%d", {1, 2, 3, 4}, "1.2.3.4"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(Format(r.format, r.args), r.expected);
    }
    // With no arguments, %d and %s have nothing to print, and a lone % has no directive letter.
    for (const char* bad : {"%d", "%s", "%"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Format(bad, std::vector<TFormatArg>{}), EConvertError);
    }
    // Arguments are not converted to suit the directive: 1.5 is not cut to an integer and 3 is not
    // turned into text. An unknown letter is refused even when an argument is there.
    EXPECT_THROW(Format("%d", {1.5}), EConvertError);
    EXPECT_THROW(Format("%s", {3}), EConvertError);
    EXPECT_THROW(Format("%q", {3}), EConvertError);
}

TEST(StrConvert, ScrambledTextsComeBack) {
    const std::string plain = "s3cret Pass!~ \"quoted\" \\ and кириллица";
    const std::string stored = EncodeText(plain);
    EXPECT_NE(stored, plain);
    // size() counts bytes, so the Cyrillic letters, two bytes each in UTF-8, may not grow or
    // shrink either.
    EXPECT_EQ(stored.size(), plain.size());
    EXPECT_EQ(DecodeText(stored), plain);
    // One character for one: every printable character has its own substitute.
    std::string all;
    // Codes 33 to 126 are printable ASCII without the blank: 126 - 33 + 1 = 94 characters, already
    // in ascending order.
    for (int c = 33; c <= 126; ++c) all += static_cast<char>(c);
    const std::string scrambled = EncodeText(all);
    EXPECT_EQ(std::string(scrambled).size(), 94u);
    std::string sorted = scrambled;
    std::sort(sorted.begin(), sorted.end());
    // Sorting the scrambled text gives back the same 94 characters, so no two share a substitute
    // and none leaves the range; otherwise decoding would be ambiguous.
    EXPECT_EQ(sorted, all);
    EXPECT_EQ(DecodeText(scrambled), all);
    // Blanks and other characters stay as they are.
    EXPECT_EQ(DecodeText(" \t"), " \t");
}

TEST(StrConvert, LoadTextFromFileEndsEveryLine) {
    orvextest::TempDir dir;
    // CR LF, LF and a lone CR each end a line and become one LF, and a last line without an end
    // gets one. "a\rb\r\n\r\nc" is therefore a, b, an empty line and c. An empty file stays empty,
    // and bytes outside ASCII pass through unchanged.
    const struct {
        const char* content;
        const char* expected;
    } rows[] = {
        {"a\r\nb", "a\nb\n"},
        {"a\nb\n", "a\nb\n"},
        {"a\rb\r\n\r\nc", "a\nb\n\nc\n"},
        {"", ""},
        {"\xd0\xbc\n", "\xd0\xbc\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.content);
        orvextest::WriteAll(dir.file("t.txt"), r.content);
        EXPECT_EQ(LoadTextFromFile(dir.file("t.txt")), r.expected);
    }
    EXPECT_THROW(LoadTextFromFile(dir.file("missing.txt")), EFOpenError);
    // On Linux a folder can be opened for reading and only the read itself fails, yet the caller
    // must get the same exception as for a missing file.
    EXPECT_THROW(LoadTextFromFile(dir.str()), EFOpenError);
}

}  // namespace
