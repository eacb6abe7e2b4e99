/*
 * Pins down the exact bytes that the text file functions write and the exact values they read.
 * Tests on regular files work in their own TempDir and go through WriteAll and ReadAll, so the
 * functions under test do not vouch for each other. Writing either replaces the whole file by way
 * of a new one or appends to its end. Failures surface as an exception, a false result, an empty
 * result or silence, depending on the function and overload, and the tests fix which applies
 * where.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/TextFile.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;
namespace fs = std::filesystem;

namespace {

// Names in the folder: a replaced file must leave no temporary file behind.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> out;
    // Directory order is unspecified, so the callers compare the result with a single name only.
    for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    return out;
}

}  // namespace

// An empty list of lines gives an empty file, while an empty text still gets its line end. Write
// prints doubles with five decimals, and in a table puts a tab after each number, the last
// included, so an empty row is a bare line end. rewrite prints a double with six significant
// digits instead, turning 1234567 into 1.23457e+06. WriteBytes adds nothing.
TEST(TextFileWrite, EachOverloadWritesItsBytes) {
    TempDir dir;
    const std::string p = dir.file("out.txt");
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*write)(const std::string&);
        std::string bytes;
    };
    const Case cases[] = {
        {"empty list of lines", [](const std::string& f) { vu::Write(f, std::vector<std::string>{}); }, ""},
        {"lines", [](const std::string& f) { vu::Write(f, std::vector<std::string>{"a b", "", "c\t"}); },
         "a b\n\nc\t\n"},
        {"empty text", [](const std::string& f) { vu::Write(f, std::string()); }, "\n"},
        {"text", [](const std::string& f) { vu::Write(f, std::string("x")); }, "x\n"},
        {"doubles", [](const std::string& f) { vu::Write(f, std::vector<double>{3.1415927, -0.5}); },
         "3.14159\n-0.50000\n"},
        {"table", [](const std::string& f) { vu::Write(f, std::vector<std::vector<double>>{{1.5, -2}, {}}); },
         "1.50000\t-2.00000\t\n\n"},
        {"rewrite lines", [](const std::string& f) { vu::rewrite(f, std::vector<std::string>{"p", "q"}); },
         "p\nq\n"},
        {"rewrite text", [](const std::string& f) { vu::rewrite(f, std::string("t")); }, "t\n"},
        {"rewrite double", [](const std::string& f) { vu::rewrite(f, 1234567.0); }, "1.23457e+06\n"},
        {"bytes", [](const std::string& f) { EXPECT_TRUE(vu::WriteBytes(f, "no line end")); }, "no line end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Over an existing longer file, and into a missing one.
        WriteAll(p, "old content that must disappear\nsecond line\n");
        c.write(p);
        EXPECT_EQ(ReadAll(p), c.bytes);
        // Removing the file makes the second call take the path that creates it, where there is no
        // old file to replace.
        fs::remove(p);
        c.write(p);
        EXPECT_TRUE(fs::exists(p));
        EXPECT_EQ(ReadAll(p), c.bytes);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});
    }
}

// Appended doubles have six significant digits, one to a line, unlike the five fixed decimals of
// Write: 1e7 becomes 1e+07 and 0.1 stays 0.1. An empty string in a list adds an empty line.
TEST(TextFileWrite, AppendersAddToTheEndAndCreateMissingFiles) {
    TempDir dir;
    const std::string p = dir.file("log.txt");
    vu::append(p, 1234567.0);
    vu::append(p, 0.5);
    vu::append(p, std::vector<double>{1e7, 0.1, -2});
    vu::append(p, std::vector<std::string>{"a", ""});
    vu::append(p, std::string("end"));
    EXPECT_EQ(ReadAll(p), "1.23457e+06\n0.5\n1e+07\n0.1\n-2\na\n\nend\n");
}

TEST(TextFileWrite, ReplacingKeepsModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string p = dir.file("list.txt");
    WriteAll(p, "old\n");
    // chmod sets the mode regardless of the umask, so 0640 is certain to be the mode before the
    // write.
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    vu::Write(p, std::vector<std::string>{"new"});
    struct stat after {};
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    EXPECT_EQ(ReadAll(p), "new\n");
    // The mask drops the file type bits and keeps the permission bits. A newly created file would
    // otherwise get its mode from the umask, so the writer has to carry the old mode over.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // A new file took the old one's place rather than the old one being truncated.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"list.txt"});
}

TEST(TextFileWrite, ReplacingThroughALinkReplacesTheTargetAndKeepsTheLink) {
    TempDir dir;
    const std::string target = dir.file("real.txt");
    const std::string link = dir.file("link.txt");
    WriteAll(target, "old\n");
    // Renaming a new file onto the link's own path would replace the link and leave the target
    // old, so the writer has to work on the path the link leads to.
    fs::create_symlink(target, link);
    vu::rewrite(link, std::string("new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(target), "new\n");
}

// Among the writers tried here only those taking a list of lines throw; the comment of the
// exception is the bare path. The other calls to Write, append and rewrite fail without a sign,
// and WriteBytes returns false. None of them creates the missing folder.
TEST(TextFileWrite, ListOfLinesThrowsOnAFileThatCannotBeWrittenOthersStayQuiet) {
    TempDir dir;
    const std::string p = dir.file("missing-folder/out.txt");
    try {
        vu::Write(p, std::vector<std::string>{"a"});
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_EQ(e.getComment(), p);
        EXPECT_STREQ(e.what(), "Error opening file");
    }
    EXPECT_NO_THROW(vu::Write(p, std::string("a")));
    EXPECT_NO_THROW(vu::Write(p, std::vector<double>{1}));
    EXPECT_NO_THROW(vu::append(p, std::string("a")));
    EXPECT_NO_THROW(vu::rewrite(p, 1.0));
    EXPECT_FALSE(vu::WriteBytes(p, "a"));
    EXPECT_FALSE(fs::exists(dir.file("missing-folder")));
    // A folder in the place of the file is never replaced.
    fs::create_directory(dir.file("adir"));
    EXPECT_THROW(vu::Write(dir.file("adir"), std::vector<std::string>{"a"}), VastrelException);
    EXPECT_TRUE(fs::is_directory(dir.file("adir")));
}

// The whole run of CR and tab characters at the end of a line is dropped, so "\tlead\t\r\t"
// becomes "\tlead", while leading tabs and trailing blanks stay. A final line end does not start
// another line, and a last line without one is still returned. A missing file gives the same empty
// result as an empty one.
TEST(TextFileRead, LinesLoseTrailingLineEndsAndTabsOnly) {
    TempDir dir;
    const std::string p = dir.file("in.txt");
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\n\nb \t", {"a", "", "b "}},
        {"", {}},
        {"x\n", {"x"}},
        {"x\n\n", {"x", ""}},
        {"\tlead\t\r\t\n  ", {"\tlead", "  "}},
        {"one\r\ntwo\r\n", {"one", "two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteAll(p, c.bytes);
        EXPECT_EQ(vu::ReadFromFile(p), c.lines);
    }
    EXPECT_TRUE(vu::ReadFromFile(dir.file("none.txt")).empty());
}

// Both lines are longer than 64 KiB and the second has no line end, so a reader working in chunks
// has to join the pieces and also deliver the unfinished rest.
TEST(TextFileRead, LongLinesAcrossReadBuffersStayWhole) {
    TempDir dir;
    const std::string p = dir.file("long.txt");
    const std::string a(200000, 'a');
    const std::string b(70000, 'b');
    WriteAll(p, a + "\n" + b);
    EXPECT_EQ(vu::ReadFromFile(p), (std::vector<std::string>{a, b}));
}

// Each line gives one number, so positions match line numbers. Parsing stops at the first
// character that does not fit: "12abc" gives 12, while an empty line and "x9" give 0, which cannot
// be told from a written zero.
TEST(TextFileRead, IntegersFollowStrtol) {
    TempDir dir;
    const std::string p = dir.file("ints.txt");
    WriteAll(p, "12abc\n-3\n\n 7\r\n+5\t\nx9\n");
    EXPECT_EQ(vu::ReadFromFileInt(p), (std::vector<int>{12, -3, 0, 7, 5, 0}));
    EXPECT_TRUE(vu::ReadFromFileInt(dir.file("none.txt")).empty());
}

TEST(TextFileRead, BinaryArrayOfDoubles) {
    TempDir dir;
    const std::string p = dir.file("arr.bin");
    const double values[] = {1.5, -2.25, 1e300};
    std::string bytes(sizeof values, '\0');
    // The file holds the doubles in the machine's own byte order, 24 bytes for three values, with
    // no count in front; the caller has to say how many to read.
    std::memcpy(bytes.data(), values, sizeof values);
    WriteAll(p, bytes);

    auto all = vu::ReadArrayFromFileDbl(p, 3);
    EXPECT_EQ(all[0], 1.5);
    EXPECT_EQ(all[1], -2.25);
    EXPECT_EQ(all[2], 1e300);
    // Past the end of a short file the array holds zeros.
    auto more = vu::ReadArrayFromFileDbl(p, 5);
    EXPECT_EQ(more[2], 1e300);
    EXPECT_EQ(more[3], 0.0);
    EXPECT_EQ(more[4], 0.0);
    EXPECT_NO_THROW(vu::ReadArrayFromFileDbl(p, 0));

    // Only a short file is padded with zeros. One that cannot be opened throws code 5, unlike the
    // line readers, which return an empty list.
    try {
        vu::ReadArrayFromFileDbl(dir.file("none.bin"), 2);
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
        EXPECT_EQ(e.getComment(), dir.file("none.bin"));
    }
}

// pad_right only adds blanks: a text already as long as the width, or a negative width, comes back
// unchanged. GetDataID gives the first matching position counted from 0, so the doubled "RA"
// yields 1. It tells an empty list (-1) from a missing name (-2), respects case and treats an
// empty name like other names.
TEST(TextFileHelpers, PadRightAndColumnLookup) {
    EXPECT_EQ(vu::pad_right("ab", 5), "ab   ");
    EXPECT_EQ(vu::pad_right("abcdef", 3), "abcdef");
    EXPECT_EQ(vu::pad_right("abc", 3), "abc");
    EXPECT_EQ(vu::pad_right("", 0), "");
    EXPECT_EQ(vu::pad_right("a", -4), "a");

    EXPECT_EQ(vu::GetDataID({"N", "RA", "RA"}, "RA"), 1);
    EXPECT_EQ(vu::GetDataID({}, "RA"), -1);
    EXPECT_EQ(vu::GetDataID({"N"}, "ra"), -2);
    EXPECT_EQ(vu::GetDataID({"N", ""}, ""), 1);
}

// Replacing by way of a new file would put a regular file where the device was, so the path must
// still be a character device afterwards.
TEST(TextFileWrite, DevicesAreWrittenInPlace) {
    EXPECT_NO_THROW(vu::Write("/dev/null", std::vector<std::string>{"discarded"}));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}
