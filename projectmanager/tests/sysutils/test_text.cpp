/*
 * Checks the text and path helpers: parsing product dates, laying out message details, making
 * GUIDs, naming exception classes and comparing folders and file names. Most tests walk a table of
 * inputs and expected results, with SCOPED_TRACE naming the row that fails. The folder test also
 * builds a real tree with a directory link, since resolving links needs folders that exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../support/Shapes.h"
#include "TempDir.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

using namespace wul;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Takes the parts as local time without converting any zone, so an expected value carries the same
// clock reading as the text it is compared with.
TWulDateTime At(int y, unsigned m, unsigned d, int hh, int mm, int ss, int ms = 0) {
    return TWulDateTime{local_days{year{y} / month{m} / day{d}}} + hours{hh} + minutes{mm} + seconds{ss} +
           milliseconds{ms};
}

}  // namespace

TEST(SysUtilsText, ParseProductDate) {
    const TWulDateTime fallback = At(2009, 1, 1, 0, 0, 0);
    struct Case {
        const char* text;
        TWulDateTime expected;
    };
    // A time with Z, with UTC or with no suffix gives the same reading, and a date alone means
    // midnight. Anything else falls back as a whole: 2025-02-30 is not rolled over into March, and
    // a T separator, slashes, a lower-case z or trailing text are refused.
    const Case cases[] = {
        {"2025-02-03 21:00:00Z", At(2025, 2, 3, 21, 0, 0)},
        {"2025-02-03 21:00:00", At(2025, 2, 3, 21, 0, 0)},
        {"2025-02-03 21:00:00UTC", At(2025, 2, 3, 21, 0, 0)},
        {"2024-02-29 23:59:59.5Z", At(2024, 2, 29, 23, 59, 59, 500)},
        {"2025-02-03", At(2025, 2, 3, 0, 0, 0)},
        {"2025-2-3 7:05", At(2025, 2, 3, 7, 5, 0)},
        {"", fallback},
        {"Z", fallback},
        {"garbage", fallback},
        {"2025-02-30 21:00:00Z", fallback},
        {"2025-13-03 21:00:00Z", fallback},
        {"2025-02-03 24:00:00Z", fallback},
        {"2025-02-03 21:60:00Z", fallback},
        {"2025-02-03T21:00:00Z", fallback},
        {"2025-02-0321:00:00", fallback},
        {"2025/02/03 21:00:00", fallback},
        {"2025-02-03 21:00:00z", fallback},
        {"2025-02-03 21:00:00 junk", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseProductDate(c.text, fallback), c.expected);
    }
}

TEST(SysUtilsText, DetailsAndPrefixedText) {
    struct Case {
        const char* details;
        const char* expected;
    };
    // Outer white space is trimmed before the split, so "  a\nb \n" gives two quoted lines and not
    // three. CR LF and a lone CR both end a line, an empty inner line keeps its "> ", and blank
    // details drop the heading too.
    const Case cases[] = {
        {"a\nb", "\n \nDetails:\n> a\n> b"},
        {"  a\nb \n", "\n \nDetails:\n> a\n> b"},
        {"a\r\nb\rc", "\n \nDetails:\n> a\n> b\n> c"},
        {"a\n\nb", "\n \nDetails:\n> a\n> \n> b"},
        {"   ", ""},
        {" \t\n ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        EXPECT_EQ(DetailsText(c.details), c.expected);
    }
    EXPECT_EQ(PrefixedText("  reason ", ", "), ", reason");
    EXPECT_EQ(PrefixedText(" \n ", ", "), "");
}

TEST(SysUtilsText, GuidTexts) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string g = NewGuidText();
        ASSERT_TRUE(pmtest::HasShape(g, "HHHHHHHH-HHHH-4HHH-HHHH-HHHHHHHHHHHH")) << g;
        // Index 19 is the first digit of the fourth group (8 + 1 + 4 + 1 + 4 + 1), whose top bits
        // hold the variant; a random GUID has 8, 9, A or B there.
        ASSERT_NE(std::string("89AB").find(g[19]), std::string::npos) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(SysUtilsText, ExceptionClassNames) {
    EXPECT_EQ(ExceptionClassName(EWulSysUtils("x")), "EWulSysUtils");
    EXPECT_EQ(ExceptionClassName(std::out_of_range("x")), "std::out_of_range");
}

TEST(SysUtilsFolders, FolderTests) {
    orvextest::TempDir tmp;
    const fs::path root = tmp.path();
    fs::create_directories(root / "data/a/b");
    fs::create_directories(root / "data/ab");
    fs::create_directory_symlink(root / "data/a", root / "link");
    const std::string r = root.string();

    struct Case {
        std::string a, b;
        bool shareRoot, aInB;
    };
    // Sharing a root works both ways: one folder equals or contains the other. The last column has
    // a direction, a equal to or below b. Whole path parts count, so /data/ab is not inside
    // /data/a, and ".." is folded first: /data/a/b/../../ab becomes /data/ab.
    const Case cases[] = {
        {"/data/a", "/data/a/b", true, false},
        {"/data/a/b", "/data/a", true, true},
        {"/data/a", "/data/ab", false, false},
        {"/data/ab", "/data/a", false, false},
        {"/data/a/", "/data/a", true, true},
        {"/data/a", "/data/a//", true, true},
        {"/data/a/b/../../ab", "/data/a", false, false},
        {"/data/x/../a/b", "/data/a", true, true},
        {"/", "/data/a", true, false},
        {"/data/a/b", "/", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " ~ " + c.b);
        EXPECT_EQ(DirsShareRoot(c.a, c.b), c.shareRoot);
        EXPECT_EQ(DirInDir(c.a, c.b), c.aInB);
    }
    // Same folder through a link: equal names once resolved.
    EXPECT_TRUE(DirsShareRoot(r + "/link", r + "/data/a"));
    EXPECT_TRUE(DirInDir(r + "/link/", r + "/data/a"));

    EXPECT_EQ(CompareFileNames(r + "/link/b", r + "/data/a/b"), 0);
    EXPECT_EQ(CompareFileNames(r + "/data/a/../ab", r + "/data/ab"), 0);
    // Names that cannot be resolved are compared as written, byte for byte.
    EXPECT_LT(CompareFileNames(r + "/missing/A", r + "/missing/a"), 0);
    // The bytes must compare as unsigned: 0xC3 is 195 and sorts after z (122), but as a signed
    // char it would be negative and sort before it.
    EXPECT_GT(CompareFileNames(r + "/missing/\xC3\xA9", r + "/missing/z"), 0);
    // The parent folders are the same once resolved, yet the full names do not exist, so the
    // spelling decides and they differ.
    EXPECT_NE(CompareFileNames(r + "/link/missing", r + "/data/a/missing"), 0);
}
