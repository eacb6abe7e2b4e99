// Text dumps of frames, masks and arrays.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/formats/Dumps.h"
#include "vastrel/text/Text.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

// Fills the cells row by row with first + i * step. The outer cast is needed for short, whose
// arithmetic is done in int.
template <typename T>
Matrix2D<T> Counting(uint64_t rows, uint64_t cols, T first, T step) {
    Matrix2D<T> m(rows, cols);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = static_cast<T>(first + static_cast<T>(i) * step);
    return m;
}

}  // namespace

TEST(Dumps, LayoutsOfEveryForm) {
    const std::vector<double> flat = {1, 2.5, 3, 4, -5e-7, 1234567};
    // Steps of 0.125 are exact in binary, so the expected text depends on the rounding of exact
    // halves alone: with two decimals -0.875 gives -0.88 and -0.625 gives -0.62, both to the even
    // digit.
    const auto dbl = Counting<double>(2, 3, -1.0, 0.125);
    const auto ints = Counting<int>(2, 4, 0, 1);
    const auto shorts = Counting<short>(2, 2, -2, 3);
    // The fourth value of a point is not written.
    const std::vector<pixelD> points = {{10.25, 3, 1234567, 0}, {-0.5, 0, 1e-9, 1}};

    struct Case {
        const char* what;
        // Takes the folder and the file name, in that order.
        std::function<void(const std::string&, const std::string&)> write;
        std::string want;
    };
    // Flat arrays take the width before the height. Windows take the first column and row, then
    // the end column and row, which are not included: 1, 1, 3, 2 is row 1 with columns 1 and 2.
    // Bounds outside the matrix are cut to it. Without rows the file is empty, but rows without
    // columns still give their line ends.
    const std::vector<Case> cases = {
        {"flat 2 x 2", [&](auto& f, auto& n) { arrayToTxt(f, n, flat.data(), 2, 2); }, "1\t2.5\t\n3\t4\t\n"},
        {"flat 3 x 2 in %g", [&](auto& f, auto& n) { arrayToTxt(f, n, flat.data(), 3, 2); },
         "1\t2.5\t3\t\n4\t-5e-07\t1.23457e+06\t\n"},
        {"flat, no rows", [&](auto& f, auto& n) { arrayToTxt(f, n, flat.data(), 2, 0); }, ""},
        {"flat, negative height", [&](auto& f, auto& n) { arrayToTxt(f, n, flat.data(), 2, -1); }, ""},
        {"flat, no columns", [&](auto& f, auto& n) { arrayToTxt(f, n, flat.data(), 0, 2); }, "\n\n"},
        {"points", [&](auto& f, auto& n) { arrayToTxt(f, n, points); }, "10.25\t3\t1.23457e+06\n-0.5\t0\t1e-09\n"},
        {"no points", [&](auto& f, auto& n) { arrayToTxt(f, n, std::vector<pixelD>{}); }, ""},
        {"double matrix, 2 decimals", [&](auto& f, auto& n) { arrayToTxt(f, n, 2, dbl); },
         "-1.00\t-0.88\t-0.75\t\n-0.62\t-0.50\t-0.38\t\n"},
        {"double matrix, 0 decimals", [&](auto& f, auto& n) { arrayToTxt(f, n, 0, Counting<double>(1, 2, 7, 1)); },
         "7\t8\t\n"},
        {"double window", [&](auto& f, auto& n) { arrayToTxt(f, n, 3, 1, 1, 3, 2, dbl); }, "-0.500\t-0.375\t\n"},
        {"double window, rows reversed", [&](auto& f, auto& n) { arrayToTxt(f, n, 3, 0, 2, 3, 1, dbl); }, ""},
        {"double window, columns reversed", [&](auto& f, auto& n) { arrayToTxt(f, n, 3, 2, 0, 2, 2, dbl); },
         "\n\n"},
        {"double window cut to the matrix", [&](auto& f, auto& n) { arrayToTxt(f, n, 1, -5, 1, 99, 99, dbl); },
         "-0.6\t-0.5\t-0.4\t\n"},
        {"int window", [&](auto& f, auto& n) { arrayToTxt(f, n, 1, 0, 3, 1, ints); }, "1\t2\t\n"},
        {"int window cut to the matrix", [&](auto& f, auto& n) { arrayToTxt(f, n, 3, -1, 9, 1, ints); }, "3\t\n"},
        {"whole int matrix", [&](auto& f, auto& n) { arrayToTxt(f, n, ints); }, "0\t1\t2\t3\t\n4\t5\t6\t7\t\n"},
        {"whole short matrix", [&](auto& f, auto& n) { arrayToTxt(f, n, shorts); }, "-2\t1\t\n4\t7\t\n"},
        {"int matrix without rows", [&](auto& f, auto& n) { arrayToTxt(f, n, Matrix2D<int>(0, 5)); }, ""},
        {"short matrix without columns", [&](auto& f, auto& n) { arrayToTxt(f, n, Matrix2D<short>(2, 0)); }, ""},
    };
    TempDir dir;
    // The slash is needed because folder and name are joined without a separator.
    const std::string folder = dir.str() + "/";
    for (const auto& c : cases) {
        // Old text in the file shows that a dump replaces it, even when the dump itself is empty.
        WriteAll(dir.file("dump.txt"), "old content that must go\n");
        c.write(folder, "dump.txt");
        EXPECT_EQ(ReadAll(dir.file("dump.txt")), c.want) << c.what;
    }
}

TEST(Dumps, FolderAndNameAreJoinedAsGiven) {
    TempDir dir;
    // The folder ends in "a" and the name starts with "b", so the file is ab.txt beside the other
    // files.
    arrayToTxt(dir.file("a"), "b.txt", Counting<int>(1, 1, 5, 0));
    EXPECT_EQ(ReadAll(dir.file("ab.txt")), "5\t\n");
    // An unwritable place is skipped without a report.
    EXPECT_NO_THROW(arrayToTxt(dir.file("no/"), "c.txt", Counting<int>(1, 1, 5, 0)));
    // An empty name leaves the path of the folder itself, which cannot be opened for writing.
    EXPECT_NO_THROW(arrayToTxt(dir.str(), "", Counting<int>(1, 1, 5, 0)));
}

TEST(Dumps, ALargeFrameIsWrittenWhole) {
    TempDir dir;
    // 120000 cells make a text far longer than the small cases, so a lost end or a piece dropped
    // on the way would show in the counts.
    const auto frame = Counting<double>(300, 400, 0.0, 1.0);
    arrayToTxt(dir.str() + "/", "frame.txt", 1, frame);
    const std::string text = ReadAll(dir.file("frame.txt"));
    // Every row has 400 cells each closed by a TAB; the last cell is the last value.
    size_t lines = 0, tabs = 0;
    // The comparisons add 1 or 0, and the comma joins both counts into one statement.
    for (char ch : text) lines += ch == '\n', tabs += ch == '\t';
    EXPECT_EQ(lines, 300u);
    EXPECT_EQ(tabs, 300u * 400u);
    // The last cell is 300 * 400 - 1 = 119999; with its one decimal, the TABs around it and the
    // line end that makes 11 characters.
    EXPECT_EQ(text.substr(text.size() - 11), "\t119999.0\t\n");
}
