// The desktop utility unit: the texts other programs compare, the small statistics, the
// file search, text helpers and the process-wide formats. Every text case runs twice:
// under the C locale and under a comma-decimal locale, with the same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <functional>
#include <locale>
#include <set>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "TempDir.h"
#include "frontends/types/TypesUnit.h"

namespace fs = std::filesystem;
using orvextest::TempDir;

namespace {

// The call is held as a function so that it runs inside the test, under the locale the fixture has
// set, and not while the table is built.
struct TextCase {
    const char* name;
    std::function<std::string()> run;
    const char* expected;
};

// RA is given in degrees and 15 degrees make an hour: 123.456789 / 15 = 8.23045 h, which is 8 h 13
// min 49.629 s and prints as 49.63. Carrying differs between the two: 29.99996666 leaves 59.992 s,
// which would print as 59.99, yet moves on to 02 00 00.00, while a declination with 59.94 s stays
// at 59.9. The sign comes from the value before rounding, and the pad width counts whole digits
// without the sign.
const std::vector<TextCase> kTextCases = {
    {"RA 0", [] { return RaToHmsStr(0); }, "00 00 00.00"},
    {"RA 15", [] { return RaToHmsStr(15); }, "01 00 00.00"},
    {"RA 123.456789", [] { return RaToHmsStr(123.456789); }, "08 13 49.63"},
    {"RA seconds and minutes carry", [] { return RaToHmsStr(44.99999); }, "03 00 00.00"},
    {"RA 59.99 seconds carry", [] { return RaToHmsStr(29.99996666); }, "02 00 00.00"},
    {"RA hours not reduced", [] { return RaToHmsStr(359.9999999); }, "24 00 00.00"},
    {"DE 0", [] { return DeToDmsStr(0); }, "+00 00 00.0"},
    {"DE -0.5", [] { return DeToDmsStr(-0.5); }, "-00 30 00.0"},
    {"DE 45.123456", [] { return DeToDmsStr(45.123456); }, "+45 07 24.4"},
    {"DE -12.9999999", [] { return DeToDmsStr(-12.9999999); }, "-13 00 00.0"},
    {"DE 89.99999", [] { return DeToDmsStr(89.99999); }, "+90 00 00.0"},
    {"DE sign before rounding", [] { return DeToDmsStr(-0.0001); }, "-00 00 00.4"},
    {"DE 59.9 seconds kept", [] { return DeToDmsStr(10.99998333); }, "+10 59 59.9"},
    {"pad 5.3", [] { return FloatToStrZeroPad(5.3, 2, 2); }, "05.30"},
    {"pad -5.3", [] { return FloatToStrZeroPad(-5.3, 2, 2); }, "-05.30"},
    {"pad never cuts", [] { return FloatToStrZeroPad(123.456, 2, 2); }, "123.46"},
    {"pad 7", [] { return FloatToStrZeroPad(7, 3, 0); }, "007"},
    {"pad -7", [] { return FloatToStrZeroPad(-7, 3, 0); }, "-007"},
    {"width", [] { return FloatToStrWidth(-3.14159, 9, 3); }, "   -3.142"},
    {"width shorter than text", [] { return FloatToStrWidth(1234.5, 2, 1); }, "1234.5"},
    {"FormatPoint", [] { return FormatPoint("%.2d|%.3f|%s", 7, 2.5, "x"); }, "07|2.500|x"},
    {"FormatFloatPoint", [] { return FormatFloatPoint("%.1f", 0.25); }, "0.2"},
};

// Puts the count first and each piece in brackets, so that no pieces ("0:") and one empty piece
// ("1:[]") look different.
std::string Joined(const Tmy1ArrayStr& pieces) {
    std::string s = std::to_string(pieces.size()) + ":";
    for (const auto& p : pieces) s += "[" + p + "]";
    return s;
}

// The list starts with a stale entry, so a case passes when SplitBySeparator replaces the contents
// and fails when it appends to them.
std::string Split(const std::string& text, const std::string& separator) {
    Tmy1ArrayStr pieces{"stale"};
    SplitBySeparator(text, separator, pieces);
    return Joined(pieces);
}

// Everything but the texts: numbers, codes, splitting, folders, files.
struct ValueCase {
    const char* name;
    std::function<std::string()> run;
    // A std::string and not a literal, because one expected value is computed. That text is made
    // during static initialization, before a locale is switched, and still has to equal the one
    // made later under the comma locale.
    std::string expected;
};

// Twelve significant digits hide differences in the last bits between a result and the expected
// square root.
std::string Num(double v) { return FormatPoint("%.12g", v); }

// Many results start at 9 so that a function which leaves its output untouched on empty input is
// noticed. The start index counts from 0 and is included: from index 1 of {100, 1, 2, 6} the mean
// is 9 / 3 = 3. Separators may overlap: in "xaaay", "aa" is found at 1 and again at 2, giving "x",
// an empty piece and "y". The numeric check looks at characters and not at their order, so "+-,"
// passes.
const std::vector<ValueCase> kValueCases = {
    {"TrMade STROB", [] { return std::to_string(StrToTrMade("STROB")); }, "0"},
    {"TrMade HFAST", [] { return std::to_string(StrToTrMade("HFAST")); }, "5"},
    {"TrMade HO3VK", [] { return std::to_string(StrToTrMade("HO3VK")); }, "6"},
    {"TrMade MANUA", [] { return std::to_string(StrToTrMade("MANUA")); }, "7"},
    {"TrMade UNKNO", [] { return std::to_string(StrToTrMade("UNKNO")); }, "8"},
    {"TrMade lower case", [] { return std::to_string(StrToTrMade("strob")); }, "8"},
    {"TrMade empty", [] { return std::to_string(StrToTrMade("")); }, "8"},
    {"numeric empty", [] { return std::to_string(IsNumericText("")); }, "0"},
    {"numeric exponent", [] { return std::to_string(IsNumericText("1.5e-3")); }, "1"},
    {"numeric comma", [] { return std::to_string(IsNumericText("1,5")); }, "1"},
    {"numeric signs only", [] { return std::to_string(IsNumericText("+-,")); }, "1"},
    {"numeric letter", [] { return std::to_string(IsNumericText("12a")); }, "0"},
    {"numeric blank", [] { return std::to_string(IsNumericText("1 2")); }, "0"},
    {"split empty pieces kept", [] { return Split("a;;b;", ";"); }, "4:[a][][b][]"},
    {"split no separator", [] { return Split("abc", ";"); }, "1:[abc]"},
    {"split empty text", [] { return Split("", ";"); }, "0:"},
    {"split long separator", [] { return Split("1<>2<>3", "<>"); }, "3:[1][2][3]"},
    {"split overlapping", [] { return Split("xaaay", "aa"); }, "3:[x][][y]"},
    {"parent of a file", [] { return ParentFolderOf("/s/t/data/obj.txt"); }, "/s/t/"},
    {"parent of a folder", [] { return ParentFolderOf("/s/t/"); }, "/s/"},
    {"parent without slash", [] { return ParentFolderOf("obj.txt"); }, "obj.txt"},
    {"parent with one slash", [] { return ParentFolderOf("/obj.txt"); }, "/obj.txt"},
    {"mean empty", [] { double m = 9; ArrayMean({}, 0, m); return Num(m); }, "0"},
    {"rms empty", [] { double r = 9; ArrayRms({}, 0, 0, r); return Num(r); }, "0"},
    {"mean single", [] { double m = 0; ArrayMean({2}, 0, m); return Num(m); }, "2"},
    {"rms single", [] { double r = 9; ArrayRms({2}, 0, 2, r); return Num(r); }, "0"},
    {"mean from index", [] { double m = 0; ArrayMean({100, 1, 2, 6}, 1, m); return Num(m); }, "3"},
    // Divisor n: deviations -2, -1, 3 from 3 give sqrt(14 / 3).
    {"rms from index", [] { double r = 0; ArrayRms({100, 1, 2, 6}, 1, 3, r); return Num(r); }, Num(std::sqrt(14.0 / 3.0))},
    {"mean first past the end", [] { double m = 9; ArrayMean({1, 2}, 2, m); return Num(m); }, "0"},
    {"integer", [] { return std::to_string(StrToInt(" -42")); }, "-42"},
};

// Folder tree of the file search:
//   a.txt, a.txt.bak, b.fits, c.fit, upper.TXT, mixed.TxT (no: "*.txt" is case-sensitive)
//   sub/d.txt, sub/deep/e.txt
//   .hidden/f.txt (a dot folder not matching the mask)
//   .dot.txt/g.txt (a dot folder whose name matches "*.txt")
//   sub.txt/h.txt (a folder matching the mask: searched twice)
struct SearchTree {
    TempDir dir;
    std::string root;
    // Creates each parent folder before its file, as WriteAll is handed a path inside it. The
    // contents do not matter to the search.
    SearchTree() {
        root = dir.str();
        for (const char* f : {"a.txt", "a.txt.bak", "b.fits", "c.fit", "upper.TXT", "sub/d.txt", "sub/deep/e.txt",
                              ".hidden/f.txt", ".dot.txt/g.txt", "sub.txt/h.txt", "sub/k.fts"}) {
            const fs::path p = fs::path(root) / f;
            fs::create_directories(p.parent_path());
            orvextest::WriteAll(p.string(), "x");
        }
    }
    // Searches the root when no folder is given. The list starts with "kept" to show that results
    // are appended, and the root is cut from each path so that the expected texts do not depend on
    // where the temporary folder lies.
    std::vector<std::string> Find(const std::string& part, const std::string& ext, std::string folder = "") const {
        Tmy1ArrayStr list{"kept"};
        FindFilesRecursive(folder.empty() ? root : folder, list, part, ext);
        for (auto& f : list)
            if (f.rfind(root, 0) == 0) f = f.substr(root.size());
        return list;
    }
};

// Returns the list's size for a missing item, so a missing left side fails EXPECT_LT. A missing
// right side would pass, which is why the set comparison comes before the order checks.
size_t IndexOf(const std::vector<std::string>& list, const std::string& item) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == item) return i;
    return list.size();
}

// Runs the test body once under "C" and once under a comma-decimal locale for the C
// library and for C++ streams.
class TypesUnitTest : public ::testing::TestWithParam<bool> {
protected:
    // The parameter is true for the comma locale. A failed ASSERT here makes gtest skip the test
    // body, but TearDown still runs.
    void SetUp() override {
        if (GetParam()) {
            ASSERT_TRUE(orvextest::SwitchToCommaLocale(localeDir_.str())) << orvextest::kNoCommaLocale;
            // setlocale with a null pointer changes nothing and returns the name of the locale
            // just set; making it the global C++ locale gives new streams the same decimal comma.
            std::locale::global(std::locale(std::setlocale(LC_ALL, nullptr)));
            // Proves that the switch took effect; otherwise the second run could pass without
            // testing anything new.
            char b[16];
            std::snprintf(b, sizeof b, "%.1f", 1.5);
            ASSERT_STREQ(b, "1,5") << "the comma locale is in force";
        }
    }
    void TearDown() override {
        // Both sides are reset after every case, since locales belong to the process and would
        // leak into the tests that follow.
        std::locale::global(std::locale::classic());
        orvextest::RestoreCLocale();
    }
    // Handed to SwitchToCommaLocale as its folder. As a member it lives past TearDown, so it is
    // still there when the locale is switched back.
    TempDir localeDir_;
};

TEST_P(TypesUnitTest, TextsOtherProgramsCompare) {
    for (const auto& c : kTextCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
}

TEST_P(TypesUnitTest, NumbersCodesAndTexts) {
    for (const auto& c : kValueCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
    // Conversion has to take the whole text or throw: "12a" and "1.5" start with digits and are
    // refused all the same. A leading blank is accepted in " -42", but a blank alone is not a
    // number. 2147483648 is one more than a 32-bit int can hold.
    for (const char* bad : {"", "abc", "12a", "1.5", "2147483648", "-", " "}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StrToInt(bad), EConvertError);
    }
    // Written as a subtraction because the literal 2147483648 does not fit an int, so a plain
    // minus before it would give a wider type.
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
}

TEST_P(TypesUnitTest, FindFilesRecursive) {
    const SearchTree t;
    const auto txt = t.Find("", ".txt");
    // The set drops duplicates: seven entries come back but six differ, as h.txt is listed twice.
    // f.txt is absent because .hidden is a dot folder that does not match the mask.
    const std::set<std::string> txtSet(txt.begin(), txt.end());
    // h.txt twice: sub.txt is a sub-folder and matches the mask as well.
    EXPECT_EQ(txt.size(), 7u) << ::testing::PrintToString(txt);
    EXPECT_EQ(txtSet, (std::set<std::string>{"kept", "/a.txt", "/sub/d.txt", "/sub/deep/e.txt", "/.dot.txt/g.txt",
                                             "/sub.txt/h.txt"}));
    EXPECT_EQ(std::count(txt.begin(), txt.end(), "/sub.txt/h.txt"), 2);
    // Sub-folders first, depth first; the folder's own files after them.
    EXPECT_LT(IndexOf(txt, "/sub/deep/e.txt"), IndexOf(txt, "/sub/d.txt"));
    EXPECT_LT(IndexOf(txt, "/sub/d.txt"), IndexOf(txt, "/a.txt"));
    EXPECT_EQ(txt.front(), "kept") << "the list is appended to";

    const auto fit = t.Find("", ".fit");
    EXPECT_EQ(fit, (std::vector<std::string>{"kept", "/c.fit"})) << "b.fits is no .fit";
    // The folder's path contains "su" but its file names do not, so an empty result shows that the
    // name part is held against the file name alone. A trailing slash on the folder is accepted,
    // as is none in the next call.
    EXPECT_EQ(t.Find("su", ".txt", t.root + "/sub/"), (std::vector<std::string>{"kept"}))
        << "the name part: d.txt and e.txt do not contain \"su\"";
    EXPECT_EQ(t.Find("d", ".txt", t.root + "/sub"), (std::vector<std::string>{"kept", "/sub/d.txt"}));
    // The extension ".*" stands for any extension, so files that the ".txt" mask leaves out are
    // found.
    const auto any = t.Find("", ".*");
    EXPECT_NE(IndexOf(any, "/a.txt.bak"), any.size());
    EXPECT_NE(IndexOf(any, "/upper.TXT"), any.size());
    // A missing folder adds nothing and raises no error.
    EXPECT_EQ(t.Find("", ".txt", t.root + "/missing"), (std::vector<std::string>{"kept"}));

    // Unlike FindFilesRecursive, ListFitsFiles must replace what the list held. Results are
    // grouped by extension in the order .fit, .fts, .fits, and Folder is the folder the search
    // began in, even for the file found in sub.
    TArrFindFit fits{{"stale", "stale"}};
    ListFitsFiles(t.root, "", fits);
    ASSERT_EQ(fits.size(), 3u);
    EXPECT_EQ(fits[0].FileName, t.root + "/c.fit");
    EXPECT_EQ(fits[1].FileName, t.root + "/sub/k.fts");
    EXPECT_EQ(fits[2].FileName, t.root + "/b.fits");
    for (const auto& f : fits) EXPECT_EQ(f.Folder, t.root);
}

// Names the runs by locale, so a failure reads .../CommaLocale and not .../1.
INSTANTIATE_TEST_SUITE_P(Locales, TypesUnitTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CommaLocale" : "CLocale"; });

TEST(TypesUnitLinks, LoopingFolderLinkEndsTheSearch) {
    TempDir dir;
    fs::create_directories(dir.path() / "a");
    orvextest::WriteAll(dir.file("a/x.txt"), "x");
    // The link leads from inside "a" back to the root, so following it would go round for ever.
    // Its name ends in .txt on purpose: it matches the mask, yet neither the link nor x.txt seen
    // through it may be listed.
    fs::create_directory_symlink(dir.path(), dir.path() / "a" / "up.txt");
    Tmy1ArrayStr list;
    FindFilesRecursive(dir.str(), list, "", ".txt");
    EXPECT_EQ(list, (Tmy1ArrayStr{dir.str() + "/a/x.txt"}));
}

TEST(TypesUnitFormats, PointFormatCopiesTheDefaultsWithAPoint) {
    // The defaults belong to the whole process, so they are saved here and put back at the end for
    // the other tests.
    const TFormatSettings saved = DefaultFormatSettings();
    TFormatSettings comma = saved;
    comma.DecimalSeparator = ',';
    // A date separator other than the usual one shows that PointFormat copies the current defaults
    // and changes the decimal separator.
    comma.DateSeparator = '.';
    SetDefaultFormatSettings(comma);
    const TFormatSettings p = PointFormat();
    EXPECT_EQ(p.DecimalSeparator, '.');
    EXPECT_EQ(p.DateSeparator, '.');
    EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, ',') << "the defaults stay as they are";

    SetPointDateTimeFormats();
    const TFormatSettings s = DefaultFormatSettings();
    EXPECT_EQ(s.DecimalSeparator, '.');
    EXPECT_EQ(s.DateSeparator, '-');
    EXPECT_EQ(s.TimeSeparator, ':');
    EXPECT_EQ(s.ShortDateFormat, "YYYY-MM-DD");
    EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss.zzz");
    SetDefaultFormatSettings(saved);
}

TEST(TypesUnitFormats, DateAndTimeTexts) {
    // 2021-03-04 05:06:07.089 UTC (the tests run with TZ=UTC).
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1614834367089LL));
    TFormatSettings s;
    s.DateSeparator = '-';
    s.TimeSeparator = ':';
    s.ShortDateFormat = "YYYY-MM-DD";
    s.LongTimeFormat = "hh:mm:ss.zzz";
    EXPECT_EQ(DateToStr(when, s), "2021-03-04");
    EXPECT_EQ(TimeToStr(when, s), "05:06:07.089");
    TFormatSettings t;
    t.DateSeparator = '.';
    t.TimeSeparator = '-';
    // Single letters print without leading zeros, so 089 milliseconds become 89. The slash and the
    // colon stand for the separators in the settings, here a point and a minus, and quoted text is
    // copied as it is.
    EXPECT_EQ(FormatDateTimeText("d/m/yy h:n:s \"at\" z", when, t), "4.3.21 5-6-7 at 89");
    EXPECT_EQ(FormatDateTimeText("dd/mm/yyyy hh:nn", when, t), "04.03.2021 05-06");
}

}  // namespace
