/*
 * Checks the table of result codes, the record built from a code and the exception thrown for one.
 * CodesOfTheRanges spells out the expected codes apart from the library's own list, and both the
 * completeness test and the unknown-code test take it as their reference. A code added to or
 * dropped from the table therefore needs the same change there, and a new one may also have to
 * leave the hand-written list of unknown codes. The later tests follow a code through GetErrCode
 * into a record and through ThrowErrCode into an exception, where an empty detail is replaced by
 * the text.
 */
#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vastrel/core/FuncRes.h"

using namespace vastrelUtils;

namespace {

// The table as its ranges describe it: every code of each range, less the gaps.
std::set<int> CodesOfTheRanges() {
    // Both ends of a pair belong to the range: {807, 808} stands for two codes and {200, 200} for
    // one.
    const std::pair<int, int> ranges[] = {
        {-1000, -1000}, {-3, -1},    {0, 0},       {1, 13},      {100, 149},   {200, 200},
        {401, 413},     {600, 608},  {807, 808},   {901, 980},   {1000, 1006}, {1200, 1205},
        {1300, 1312},   {1400, 1401}, {1800, 1801}, {1900, 1901},
    };
    const std::pair<int, int> gaps[] = {{108, 115}, {140, 140}, {910, 910}, {916, 919},
                                        {921, 929}, {938, 949}, {960, 967}, {976, 979}};
    std::set<int> codes;
    for (const auto& [first, last] : ranges)
        for (int c = first; c <= last; ++c) codes.insert(c);
    // The gaps must be cut after the ranges are filled in. 910 lies inside 901 to 980, so erasing
    // it first would be undone by the insertion.
    for (const auto& [first, last] : gaps)
        for (int c = first; c <= last; ++c) codes.erase(c);
    return codes;
}

}  // namespace

TEST(ResultCodes, CodesAreUniqueSortedAndFillTheirRanges) {
    const std::vector<int> all = AllResultCodes();
    // Strictly less covers order and uniqueness together, since a repeated code fails as well.
    // Starting at 1 keeps all[i - 1] in bounds, and an empty list skips the loop.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1], all[i]) << "at " << all[i];
    // The set swallows duplicates, so this line proves completeness alone; an empty list fails
    // here.
    EXPECT_EQ(std::set<int>(all.begin(), all.end()), CodesOfTheRanges());
}

TEST(ResultCodes, EveryCodeHasATextOfItsOwn) {
    std::map<std::string, std::vector<int>> byText;
    for (int code : AllResultCodes()) {
        SCOPED_TRACE(code);
        const std::string text = GetTextCode(code);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, "UnknownErr");
        EXPECT_EQ(text.find_first_of("\t\r\n"), std::string::npos);
        byText[text].push_back(code);
    }
    // Only 901 and 907 share one text.
    for (const auto& [text, codes] : byText) {
        // The codes of a text are gathered in the order of AllResultCodes, so this comparison
        // relies on that list being ascending.
        if (codes.size() > 1) {
            EXPECT_EQ(codes, (std::vector<int>{901, 907})) << text;
        }
    }
    EXPECT_EQ(GetTextCode(901), GetTextCode(907));
    EXPECT_EQ(GetTextCode(901), "WRONG_INPUT_FILE");
}

TEST(ResultCodes, CodesWithoutARowAreUnknownErr) {
    // Mostly the neighbours just outside a range, where an off-by-one in the table would show: 14
    // follows 1 to 13, and 99 and 150 enclose 100 to 149.
    std::vector<int> unknown = {-1001, -999, -4, 14, 99, 150, 199, 201, 400, 414, 599, 609, 806, 809, 900,
                                981, 999, 1007, 1199, 1206, 1313, 1402, 1802, 1899, 1902, 2000, 12345};
    const std::set<int> known = CodesOfTheRanges();
    // This also picks up the stretches between ranges, such as 150 to 199. Some codes are then
    // tested twice, which does no harm.
    for (int c = 100; c <= 980; ++c)
        if (!known.count(c)) unknown.push_back(c);  // the gaps inside the ranges
    for (int c : unknown) {
        SCOPED_TRACE(c);
        EXPECT_EQ(GetTextCode(c), "UnknownErr");
    }
}

TEST(ResultCodes, TextsPeersCompare) {
    const std::pair<int, const char*> texts[] = {
        {0, "OK"},
        {-1000, "Unknown"},
        {5, "Failed to read parameter"},
        {7, "Error opening file"},
        {123, "Error downloading configuration file."},
        {401, "Fit-frame not found"},
        {406, "The measurement coordinates are beyond the frame size"},
        {408, "In a series of frames there are frames with the same time"},
        {950, "ERROR_OPEN_FIT"},
        {1201, "error while packing the file"},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(GetTextCode(code), text) << code;

    // "Success" with a Cyrillic es as its fourth letter: 8 letters, 9 bytes.
    const std::string success = GetTextCode(100);
    // The literal is split because a hex escape takes in as many hex digits as follow: the "e" of
    // "ess" would otherwise become part of \x81.
    EXPECT_EQ(success, "Suc\xD1\x81" "ess.");
    EXPECT_EQ(success.size(), 9u);
    EXPECT_NE(success, "Success.");

    for (int c : {138, 142, 1901}) {
        const std::string t = GetTextCode(c);
        // For a text shorter than two bytes, size() - 2 would wrap round and substr would throw,
        // so the test stops here first.
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t.substr(t.size() - 2), ": ") << c;
    }
    EXPECT_EQ(GetTextCode(149).back(), '$');

    // 604 differs from 607 only in the name of the plate-solving service.
    std::string t607 = GetTextCode(607);
    const auto at = t607.find("Zolvix");
    ASSERT_NE(at, std::string::npos);
    // 6 is the length of "Zolvix"; the rest of the text must match byte for byte.
    t607.replace(at, 6, "Astrometry.net");
    EXPECT_EQ(GetTextCode(604), t607);

    // The additions have rows of their own.
    EXPECT_NE(GetTextCode(CodeUnsolvedPosition), "UnknownErr");
    EXPECT_NE(GetTextCode(CodeSingularMatrix), "UnknownErr");
    EXPECT_NE(GetTextCode(CodeNoObservationTime), "UnknownErr");
    EXPECT_NE(GetTextCode(CodeObjectLeavesWindow), "UnknownErr");
}

TEST(ResultRecord, GetErrCodeKeepsTextAndCommentApart) {
    struct Case {
        int code;
        std::string comment;
        std::string text;
        // An empty comment is expected to come back as the text, a given one unchanged, also for
        // an unknown code.
        std::string wantComment;
    };
    const Case cases[] = {
        {5, "", "Failed to read parameter", "Failed to read parameter"},
        {406, "x", "The measurement coordinates are beyond the frame size", "x"},
        {12345, "detail", "UnknownErr", "detail"},
        {12345, "", "UnknownErr", "UnknownErr"},
        {0, "", "OK", "OK"},
        {138, "/tmp/a.conf", "Error loading configuration parameters, file missing: ", "/tmp/a.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const TFuncRes r = GetErrCode(c.code, c.comment);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.comment, c.wantComment);
        EXPECT_TRUE(r.items.empty());
    }
}

TEST(ResultRecord, DefaultEqualsSuccessRecord) {
    const TFuncRes def;
    const TFuncRes ok = GetErrCode(0, "");
    // Comparing field by field first lets a failure name the field that differs, which the
    // whole-record comparison at the end can't.
    EXPECT_EQ(def.code, ok.code);
    EXPECT_EQ(def.text, ok.text);
    EXPECT_EQ(def.comment, ok.comment);
    EXPECT_EQ(def.items, ok.items);
    EXPECT_EQ(def, ok);
}

TEST(LibraryException, CarriesTextCommentAndCode) {
    try {
        ThrowErrCode(7, "/data/frame.fit");
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Error opening file");
        // The cast on a pointer gives null for another exception type, so a wrong type becomes a
        // test failure and not a std::bad_cast.
        const auto* v = dynamic_cast<const VastrelException*>(&e);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->getCode(), 7);
        EXPECT_EQ(v->getComment(), "/data/frame.fit");
    }

    // Without detail the comment repeats the text; what() never gives the comment.
    try {
        ThrowErrCode(2, "");
    } catch (const VastrelException& e) {
        EXPECT_STREQ(e.what(), "File_Is_Emty");
        EXPECT_EQ(e.getComment(), "File_Is_Emty");
        EXPECT_EQ(e.getCode(), 2);
    }

    const VastrelException a("message", "comment", -3);
    VastrelException b = a;  // copies own their strings
    EXPECT_STREQ(b.what(), "message");
    EXPECT_EQ(b.getComment(), "comment");
    EXPECT_EQ(b.getCode(), -3);
    // Both objects are alive here, so different addresses mean separate buffers. The casts make it
    // a comparison of addresses, not of characters.
    EXPECT_NE(static_cast<const void*>(a.what()), static_cast<const void*>(b.what()));
}
