/*
 * Pins down the text helpers on small tables: trimming, deleting and replacing characters,
 * padding, splitting, and reading areas, bools and integers. Some helpers edit the string they are
 * given, so those tests work on a fresh copy of the table's input. The others take the table's
 * text as it is and return a result or fill a list. The tests share no state and can run in
 * whatever order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ios>
#include <string>
#include <vector>

#include "vastrel/text/Text.h"

using namespace vastrelUtils;
using Pieces = std::vector<std::string>;

// The trimmers change their argument and also return the result, so both are compared with the
// same expected text.
TEST(Trim, BlankSpaceIsTheSixCharacters) {
    struct Case {
        std::string in, left, right, both;
    };
    // The literal "\x01" "a " is split in two because a hex escape takes in as many hex digits as
    // follow; written together, the a would become part of the escape.
    const Case cases[] = {
        {"  ab c \t", "ab c \t", "  ab c", "ab c"},
        {"\n\v\f\rx\r\n", "x\r\n", "\n\v\f\rx", "x"},
        {" \t\n\v\f\r", "", "", ""},
        {"", "", "", ""},
        {"abc", "abc", "abc", "abc"},
        {"\x01" "a ", "\x01" "a ", "\x01" "a", "\x01" "a"},  // other control bytes are not blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        EXPECT_EQ(myltrim(s), c.left);
        EXPECT_EQ(s, c.left);
        // The call above has already cut the left side of s; without a fresh copy the right trim
        // would be judged on "ab c \t" and not on the full input.
        s = c.in;
        EXPECT_EQ(myrtrim(s), c.right);
        EXPECT_EQ(s, c.right);
        s = c.in;
        EXPECT_EQ(mytrim(s), c.both);
        EXPECT_EQ(s, c.both) << "the caller's text is trimmed too";
    }
}

// mytrim_r takes tabs, carriage returns and line feeds off the end and stops at the first blank:
// "abc\n \n" loses its last line feed, then the blank protects the earlier one.
TEST(Trim, LineEndsOnlyKeepTrailingBlanks) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc \r\n", "abc "}, {"abc\t\t", "abc"}, {"abc\n \n", "abc\n "}, {"\r\n", ""}, {"", ""}, {" x ", " x "},
    };
    for (const auto& [in, want] : cases) {
        std::string s = in;
        EXPECT_EQ(mytrim_r(s), want);
        EXPECT_EQ(s, want);
    }
}

// The second argument is a set of characters, not a substring: ".," removes both the point and the
// comma although they never stand side by side in "a.b,c.d".
TEST(DeleteSymbols, AllOrLastOfASet) {
    std::string s = "'frame'";
    DeleteSymbol(s, "'");
    EXPECT_EQ(s, "frame");

    s = "'frame'";
    // One character goes per call, so the opening quote survives.
    DeleteLastSymbol(s, "'");
    EXPECT_EQ(s, "'frame");

    s = "a.b,c.d";
    DeleteSymbol(s, ".,");
    EXPECT_EQ(s, "abcd");

    s = "a.b,c";
    DeleteLastSymbol(s, ".,");  // the last member of the set, wherever it stands
    EXPECT_EQ(s, "a.bc");

    // An empty set, or one with no member in the text, has to leave the text alone.
    s = "abc";
    DeleteSymbol(s, "");
    EXPECT_EQ(s, "abc");
    DeleteLastSymbol(s, "");
    EXPECT_EQ(s, "abc");
    DeleteLastSymbol(s, "xyz");
    EXPECT_EQ(s, "abc");

    s = "";
    DeleteSymbol(s, "a");
    DeleteLastSymbol(s, "a");
    EXPECT_EQ(s, "");
}

// The search goes on behind the inserted text and does not look at it again. That is why "a" to
// "aa" ends, and why "aaa" with "aa" to "a" gives "aa": the first two letters become one, the
// third has no partner left. An empty pattern changes nothing.
TEST(Replace, EveryOccurrenceOnce) {
    struct Case {
        std::string text, pattern, replacement, want;
    };
    const Case cases[] = {
        {"a.b.c", ".", "", "abc"},
        {"a", "a", "aa", "aa"},
        {"aaa", "aa", "a", "aa"},
        {"abc", "", "x", "abc"},
        {"abc", "b", "b", "abc"},
        {"a/b/c", "/", "\\", "a\\b\\c"},
        {"/data/series/vastrel/f.fit", "/data/series/", "", "vastrel/f.fit"},
        {"xyx", "x", "xx", "xxyxx"},
        {"", "a", "b", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replace(c.text, c.pattern, c.replacement), c.want) << c.text << " " << c.pattern;
    }
}

// The width is a minimum, so longer values are written whole. Internal adjustment puts the blanks
// between sign and digits, -42 in 6 places being "-   42"; text has no sign and is padded on the
// left instead.
TEST(FormatField, PaddingFollowsOnlyTheAdjustment) {
    EXPECT_EQ(Format(std::string("abc"), std::ios_base::right, 5), "  abc");
    EXPECT_EQ(Format(std::string("abc"), std::ios_base::right, 2), "abc");
    EXPECT_EQ(Format(std::string("abc"), std::ios_base::left, 5), "abc  ");
    EXPECT_EQ(Format(std::string("abc"), std::ios_base::internal, 5), "  abc");
    EXPECT_EQ(Format("K10", std::ios_base::left, 7), "K10    ");
    EXPECT_EQ(Format(int32_t(-42), std::ios_base::internal, 6), "-   42");
    EXPECT_EQ(Format(int32_t(-42), std::ios_base::right, 6), "   -42");
    EXPECT_EQ(Format(int32_t(-42), std::ios_base::left, 6), "-42   ");
    // Other flags are ignored: no plus sign, no hex, no uppercase.
    EXPECT_EQ(Format(int32_t(255), std::ios_base::right | std::ios_base::hex | std::ios_base::showpos, 5), "  255");
    // The largest 64-bit value shows that unsigned numbers do not pass through a signed type,
    // where it would come out negative.
    EXPECT_EQ(Format(uint64_t(18446744073709551615ULL), std::ios_base::right, 3), "18446744073709551615");
    // Doubles are written in fixed form with six decimals: 3.500000 takes 8 places, which leaves 4
    // blanks of 12.
    EXPECT_EQ(Format(3.5, std::ios_base::right, 12), "    3.500000");
    EXPECT_EQ(Format(-3.5, std::ios_base::internal, 12), "-   3.500000");
    EXPECT_EQ(Format(1e7, std::ios_base::left, 5), "10000000.000000");
}

// Each character of the separator ends a piece by itself: "xab" at "ab" gives "x", closed by a,
// and "", closed by b. Text after the last separator counts only if there is some, so "a;b;" has
// two pieces and ";" has one.
TEST(Pars9, PiecesEndAtEachSeparator) {
    struct Case {
        std::string text, sep;
        Pieces want;
    };
    const Case cases[] = {
        {"a;;b", ";", {"a", "", "b"}},
        {"a;b;", ";", {"a", "b"}},
        {";", ";", {""}},
        {";a", ";", {"", "a"}},
        {"x", "ab", {"x"}},
        {"xab", "ab", {"x", ""}},
        {"a", "aa", {""}},
        {"12:30:45.5", ":", {"12", "30", "45.5"}},
        {"a b", ";", {"a b"}},
    };
    for (const auto& c : cases) {
        // The stale entry proves that the old contents are replaced and not added to.
        Pieces out = {"stale"};
        Pars9(c.text, out, c.sep);
        EXPECT_EQ(out, c.want) << '"' << c.text << "\" at \"" << c.sep << '"';
    }
}

// With empty text the list is not even cleared, so a caller that reuses one list still finds the
// pieces of the call before.
TEST(Pars9, EmptyTextKeepsTheCallersList) {
    Pieces out = {"earlier", "pieces"};
    Pars9("", out, ";");
    EXPECT_EQ(out, (Pieces{"earlier", "pieces"}));
}

TEST(Pars9, EmptySeparatorGivesTheWholeText) {
    Pieces out;
    Pars9("abc", out, "");
    EXPECT_EQ(out, (Pieces{"abc"}));
}

// Unlike Pars9, the separator is matched as a whole, and a trailing one opens a last empty piece:
// "a::::b::" at "::" gives "a", "", "b", "". An empty separator cuts between characters and at
// both ends.
TEST(Split, KeepEmptyOrNot) {
    struct Case {
        std::string sep, text;
        Pieces dropEmpty, keepEmpty;
    };
    const Case cases[] = {
        {" ", "a  b", {"a", "b"}, {"a", "", "b"}},
        {" ", "", {}, {""}},
        {" ", " a ", {"a"}, {"", "a", ""}},
        {";", "a;b;c", {"a", "b", "c"}, {"a", "b", "c"}},
        {"::", "a::::b::", {"a", "b"}, {"a", "", "b", ""}},
        {"-", "abc", {"abc"}, {"abc"}},
        {"", "abc", {"a", "b", "c"}, {"", "a", "b", "c", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE('"' + c.text + "\" at \"" + c.sep + '"');
        EXPECT_EQ(split(c.sep, c.text, false), c.dropEmpty);
        EXPECT_EQ(split(c.sep, c.text, true), c.keepEmpty);
    }
}

// The tab has to win outright. "a b\tc\td" has 2 pieces at blanks and 3 at tabs, so the tab is
// chosen; "a b\tc" has 2 of each and the tie goes to the blank.
TEST(GetRazd, TabOnlyWhenItGivesMorePieces) {
    EXPECT_EQ(GetRazd("a b\tc\td"), "\t");
    EXPECT_EQ(GetRazd("a b\tc"), " ");
    EXPECT_EQ(GetRazd(""), " ");
    EXPECT_EQ(GetRazd("a\tb"), "\t");
    EXPECT_EQ(GetRazd("abc"), " ");
}

// An empty path stays empty, since a slash alone would turn it into the root directory.
TEST(AddSlash, AppendsWhereMissing) {
    struct Case {
        std::string path, sep, want;
    };
    const Case cases[] = {
        {"dir", "/", "dir/"}, {"dir/", "/", "dir/"}, {"", "/", ""}, {"dir::", "::", "dir::::"}, {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        std::string p = c.path;
        AddSlash(p, c.sep);
        EXPECT_EQ(p, c.want) << c.path;
    }
}

// An area is two corners in the order written. Fractions are cut, so 10.7 becomes 10 and "7,2"
// becomes 7. Text ahead of an opening bracket is skipped, and the last closing bracket may be
// absent.
TEST(ParsBadAreaFrame, Accepted) {
    struct Case {
        std::string text;
        std::vector<TStrobe> want;
    };
    const Case cases[] = {
        {"(10;10-100;100)(300;300-400;400)", {{10, 10, 100, 100}, {300, 300, 400, 400}}},
        {"(10;10-100;100", {{10, 10, 100, 100}}},
        {" (10;10-100;100), (300;300-400;400)", {{10, 10, 100, 100}, {300, 300, 400, 400}}},
        {"", {}},
        {"(+5;10.7-7,2;8)", {{5, 10, 7, 8}}},
        {"(400;400-300;300)", {{400, 400, 300, 300}}},  // order is not checked
        {"zone(1;2-3;4)", {{1, 2, 3, 4}}},
    };
    for (const auto& c : cases) {
        // The flag starts at the opposite of the expected value, so a parser that forgot to set it
        // would fail here. Empty text also gives an empty list, which leaves the flag as the only
        // sign of failure.
        bool ok = false;
        EXPECT_EQ(ParsBadAreaFrame(c.text, ok), c.want) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
}

// One bad area discards the whole list, including good areas ahead of it, as the row ending in
// "400;x)" shows.
TEST(ParsBadAreaFrame, Rejected) {
    const char* cases[] = {
        "(10;10-100;100)x",           // text after the last bracket
        "(10;10;5-100;100)",          // three numbers in the first corner
        "(-10;10-100;100)",           // minus sign before a number
        "(10;10-100;100;7)",          // three numbers in the second corner
        "(10;10)",                    // no second corner
        "(1 0;10-100;100)",           // blank inside a number
        "((10;10-100;100)",           // two opening brackets
        "(a;10-100;100)",             // not a number
        "(10;10-100;100)(300;300-400;x)",
        "(.;10-100;100)",             // passes the character test but holds no digit
        "(99999999999;1-2;3)",        // too large for the field
    };
    for (const char* text : cases) {
        bool ok = true;
        EXPECT_TRUE(ParsBadAreaFrame(text, ok).empty()) << text;
        EXPECT_FALSE(ok) << text;
    }
}

TEST(ValueText, Bools) {
    EXPECT_EQ(BoolToStr(true), "true");
    EXPECT_EQ(BoolToStr(false), "false");
    EXPECT_TRUE(StrToBool("true"));
    // Only the exact lower-case word is accepted. Anything else in this list reads as false
    // without an error, so "yes" and "false" look alike to the caller.
    for (const char* s : {"True", "TRUE", "1", " true", "true ", "", "false", "yes"}) {
        EXPECT_FALSE(StrToBool(s)) << '"' << s << '"';
    }
}

TEST(ValueText, Integers) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(42), "42");
    EXPECT_EQ(IntToStr(-7), "-7");
    EXPECT_EQ(IntToStr(1234567), "1234567");
    // INT_MIN has no positive counterpart in an int; a writer that negated the value first would
    // overflow.
    EXPECT_EQ(IntToStr(INT_MIN), "-2147483648");
    EXPECT_EQ(IntToStr(INT_MAX), "2147483647");
}

TEST(ValueText, Utf8PassesUnconverted) {
    // One c in this word is a Cyrillic look-alike that takes two bytes in UTF-8. Retyped in plain
    // ASCII, the word would pass even if the bytes were converted.
    const char* s = "Sucсess";
    EXPECT_EQ(Utf8toAnsi(s), s);
}

// The first argument takes the place of each forbidden character, and an empty one just drops
// them. The backslash is not among them and stays.
TEST(ValueText, DelForbiddenSymbols) {
    EXPECT_EQ(DelForbiddenSymbols("", "a*b|c'd/e\"f:g>h<i?j"), "abcdefghij");
    EXPECT_EQ(DelForbiddenSymbols("", "Clear/Lum"), "ClearLum");
    EXPECT_EQ(DelForbiddenSymbols("", "a\\b"), "a\\b");
    EXPECT_EQ(DelForbiddenSymbols("_", "R:G/B"), "R_G_B");
    EXPECT_EQ(DelForbiddenSymbols("", ""), "");
}
