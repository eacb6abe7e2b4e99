// Window maxima, contour sums, plate blanking and bare file names of the matched-filter
// family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "measure/correlation/MatchedFilter.h"

namespace {

// The value goes in through the flat data array, so the fill does not depend on row or column
// order; the constructor takes rows first, then columns.
Matrix2D<int> Image(uint64_t rows, uint64_t cols, int fill) {
    Matrix2D<int> m(rows, cols);
    for (uint64_t k = 0; k < m.size(); ++k) m.data[k] = fill;
    return m;
}

// The pixel list comes in by value and is moved into the contour, so a caller that passes a named
// vector keeps its own copy.
TObjKontur Contour(double xw, double yw, std::vector<pixel> pixels = {}) {
    TObjKontur k;
    k.Xw = xw;
    k.Yw = yw;
    k.Pixels = std::move(pixels);
    return k;
}

}  // namespace

TEST(SearchMaxPixArray, TakesXAsTheColumnAndTheFirstOfEqualMaxima) {
    // Unequal sides make a swap of x and y visible: (4, 1) is index 4 + 7 * 1 = 11, while (1, 4)
    // would be 1 + 7 * 4 = 29.
    const int width = 7, height = 5;
    std::vector<double> a(width * height, 0.0);
    auto at = [&](int x, int y) -> double& { return a[x + width * y]; };
    at(4, 1) = 9;  // met first: x is the outer loop
    at(5, 1) = 9;
    at(4, 3) = 9;
    at(2, 2) = 8;
    const pixel p = MatchedFiltr::SearchMaxPix(width, height, a.data(), 4, 2, 2);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 1);
    EXPECT_EQ(p.A, 9);
    EXPECT_EQ(p.bad, 0);
    EXPECT_EQ(p.mark2, 0);
}

TEST(SearchMaxPixArray, SkipsRowAndColumnZeroAndValuesNotAboveZero) {
    const int width = 5, height = 5;
    // The fill is negative, so a peak of 0 shows that the search starts from zero and takes only
    // values above it, not merely the largest value in the window.
    std::vector<double> a(width * height, -3.0);
    a[0] = 100;              // (0, 0)
    a[3 + width * 0] = 100;  // row 0
    a[0 + width * 2] = 100;  // column 0
    // Half-width 2 around (1, 1) spans -1 to 3 both ways, so all three values of 100 lie inside
    // the window and would win if row or column zero were read.
    pixel p = MatchedFiltr::SearchMaxPix(width, height, a.data(), 1, 1, 2);
    EXPECT_EQ(p.A, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    a[1 + width * 1] = 0.5;
    p = MatchedFiltr::SearchMaxPix(width, height, a.data(), 1, 1, 2);
    EXPECT_EQ(p.A, 0.5);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 1);
    // Past the far edges nothing is read either.
    p = MatchedFiltr::SearchMaxPix(width, height, a.data(), 4, 4, 3);
    // Half-width 3 around (4, 4) reaches back to 4 - 3 = 1, so the 0.5 at (1, 1) is still found
    // while indices 5 to 7 fall outside the array.
    EXPECT_EQ(p.A, 0.5);
}

TEST(SearchMaxPixImage, TakesRowThenColumn) {
    Matrix2D<int> img = Image(6, 8, 0);
    img(2, 5) = 7;
    // Both sevens lie in the window. A scan with columns outermost would meet column 3 before
    // column 5 and return this one instead.
    img(4, 3) = 7;  // later in the scan (row outer)
    img(0, 4) = 50;  // row 0 is skipped
    img(3, 0) = 50;  // column 0 is skipped
    const pixel p = MatchedFiltr::SearchMaxPix(img, 2, 3, 3);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 5);
    EXPECT_EQ(p.A, 7);
    EXPECT_EQ(MatchedFiltr::SearchMaxPix(Image(6, 8, -1), 3, 3, 2).A, 0);
}

TEST(SearchMaxPixImage, ContourPeaksTakeXweightAsTheRow) {
    // Column 15 does not exist as a row in a 10-row image, so swapped weights could not find this
    // peak.
    Matrix2D<int> img = Image(10, 20, 1);
    img(7, 15) = 30;
    img(2, 3) = 12;
    std::vector<TObjKontur> contours = {Contour(7.9, 14.2), Contour(2.5, 3.99), Contour(5, 9)};
    Matrix2D<int> flat = Image(10, 20, 0);
    MatchedFiltr::pSearchMaxPix(img, contours, 1);
    EXPECT_EQ(contours[0].Peak.X, 7);
    EXPECT_EQ(contours[0].Peak.Y, 15);
    EXPECT_EQ(contours[0].Peak.Brightness, 30);
    EXPECT_EQ(contours[1].Peak.X, 2);
    EXPECT_EQ(contours[1].Peak.Y, 3);
    EXPECT_EQ(contours[1].Peak.Brightness, 12);
    // A window of ones: the first one met, at the window's top left.
    EXPECT_EQ(contours[2].Peak.X, 4);
    EXPECT_EQ(contours[2].Peak.Y, 8);
    EXPECT_EQ(contours[2].Peak.Brightness, 1);
    // The same contours are searched again on an all-zero image: the brightnesses 30, 12 and 1
    // must be overwritten with 0, not left over from the first call.
    MatchedFiltr::pSearchMaxPix(flat, contours, 2);
    for (const auto& k : contours) EXPECT_EQ(k.Peak.Brightness, 0);
}

TEST(ContourSums, TakeXAsTheRowAndSkipRowAndColumnZero) {
    Matrix2D<int> img = Image(4, 6, 0);
    img(1, 5) = 10;
    img(3, 2) = 4;
    img(0, 1) = 1000;  // row 0
    img(2, 0) = 1000;  // column 0
    std::vector<pixel> px(5);
    px[0].x = 1, px[0].y = 5;
    px[1].x = 3, px[1].y = 2;
    px[2].x = 0, px[2].y = 1;
    px[3].x = 2, px[3].y = 0;
    px[4].x = 5, px[4].y = 1;  // beyond the rows
    const TObjKontur k = Contour(0, 0, px);
    // The background comes off once per counted pixel: 8.5 + 2.5 = 11. The three skipped pixels
    // contribute neither a value nor a subtraction.
    EXPECT_DOUBLE_EQ(MatchedFiltr::cSumA(img, k, 1.5), (10 - 1.5) + (4 - 1.5));
    EXPECT_EQ(MatchedFiltr::cSumA(img, Contour(0, 0), 1.5), 0);

    // Starts at a value the sums cannot give here, so the check below proves that the mean is
    // written to the reference as well as returned.
    double mean = -1;
    EXPECT_DOUBLE_EQ(MatchedFiltr::pcSumA(img, {k}, 1.5, mean), 11);
    EXPECT_DOUBLE_EQ(mean, 11);
    std::vector<pixel> one(1);
    one[0].x = 1, one[0].y = 5;
    // The division is by the number of contours, not pixels: sums 14 and 10 over two contours give
    // 12.
    EXPECT_DOUBLE_EQ(MatchedFiltr::pcSumA(img, {k, Contour(0, 0, one)}, 0, mean), (14 + 10) / 2.0);
    EXPECT_TRUE(std::isnan(MatchedFiltr::pcSumA(img, {}, 0, mean)));
    EXPECT_TRUE(std::isnan(mean));
}

TEST(Compare, SortsAscendingWithQsort) {
    std::vector<double> v = {3, -1, 2.5, 2.5, -7, 10};
    std::qsort(v.data(), v.size(), sizeof(double), &MatchedFiltr::compare);
    EXPECT_EQ(v, (std::vector<double>{-7, -1, 2.5, 2.5, 3, 10}));
    const double a = 1, b = 2, n = std::nan("");
    EXPECT_EQ(MatchedFiltr::compare(&a, &b), -1);
    EXPECT_EQ(MatchedFiltr::compare(&b, &a), 1);
    EXPECT_EQ(MatchedFiltr::compare(&a, &a), 0);
    // NaN is neither less nor greater, so it compares equal to any number. That is no consistent
    // ordering for qsort, so arrays to be sorted must be free of NaN.
    EXPECT_EQ(MatchedFiltr::compare(&a, &n), 0);
}

namespace {

// Six rows of 400 cells in one flat block, viewed through rows() as the row-pointer type BlankPix
// takes. The pointer is valid only while the Plate lives. The block is larger than the plates
// tested, so writes outside them show up as changed ones.
struct Plate {
    std::vector<double> cells = std::vector<double>(400 * 6, 1.0);
    double (*rows())[400] { return reinterpret_cast<double (*)[400]>(cells.data()); }
    double at(int j, int k) const { return cells[j * 400 + k]; }
};

}  // namespace

TEST(BlankPix, ClearsMaskedCellsAndTheFlaggedNeighboursInsideThePlate) {
    const int frameW = 12, frameH = 10;
    Matrix2D<bool> mask(frameH, frameW);
    // Flags are stored as char because std::vector<bool> packs its bits and cannot hand out a bool
    // pointer for each row.
    std::vector<std::vector<char>> flagRows(frameH, std::vector<char>(frameW, 0));
    std::vector<bool*> flags(frameH);
    for (int i = 0; i < frameH; ++i) flags[i] = reinterpret_cast<bool*>(flagRows[i].data());
    // Plate of 4 rows x 5 columns at frame (x0 3, y0 2).
    const int x0 = 3, y0 = 2, pw = 5, ph = 4;
    // Frame row 4 - 2 and column 6 - 3 give the plate cell. A masked cell clears only itself, so
    // (2, 2) must keep its 1.
    mask(4, 6) = true;             // plate (2, 3)
    flagRows[2][3] = 1;            // plate (0, 0): first row and column
    // A flag clears its 3 x 3 neighbourhood clipped to the plate: rows 2 to 4 become 2 to 3, and
    // columns 3 to 5 become 3 to 4.
    flagRows[5][7] = 1;            // plate (3, 4): last row and column
    Plate plate;
    MatchedFiltr::BlankPix(x0, y0, pw, ph, plate.rows(), frameW, frameH, mask, flags.data(), 0);
    std::vector<std::pair<int, int>> cleared = {{2, 3}, {0, 0}, {0, 1}, {1, 0}, {1, 1},
                                                {2, 3}, {2, 4}, {3, 3}, {3, 4}};
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 400; ++k) {
            bool c = false;
            for (auto [a, b] : cleared) c = c || (a == j && b == k);
            ASSERT_EQ(plate.at(j, k), c ? 0.0 : 1.0) << j << "," << k;
        }

    // Without flags only the mask counts; a plate at the frame's row 0 and column 0 leaves them
    // alone, as it does cells beyond the frame.
    Plate second;
    Matrix2D<bool> all(frameH, frameW);
    for (uint64_t k = 0; k < all.size(); ++k) all.data[k] = true;
    // The mask is 12 columns wide and true everywhere, so only the frame width of 2 passed here
    // protects plate column 2.
    MatchedFiltr::BlankPix(0, 0, 3, 2, second.rows(), 2, frameH, all, nullptr, 0);
    EXPECT_EQ(second.at(0, 0), 1);
    EXPECT_EQ(second.at(0, 1), 1);
    EXPECT_EQ(second.at(1, 0), 1);
    EXPECT_EQ(second.at(1, 1), 0);
    EXPECT_EQ(second.at(1, 2), 1);  // column 2 is beyond a frame 2 wide

    Plate third;
    // A zero width or negative height must clear nothing, even with every mask cell true.
    MatchedFiltr::BlankPix(1, 1, 0, 3, third.rows(), frameW, frameH, all, nullptr, 0);
    MatchedFiltr::BlankPix(1, 1, 3, -1, third.rows(), frameW, frameH, all, nullptr, 0);
    for (double v : third.cells) ASSERT_EQ(v, 1.0);
}

// Both slash styles end a folder, and only a dot after the last separator starts an extension, so
// dots in folder names do not cut the result. A name that is all extension becomes empty.
TEST(ExtractOnlyFileName, StripsFolderAndLastExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/data/night/frame.001.fits", "frame.001"},
        {"C:\\data\\night\\frame.001.fits", "frame.001"},
        {"d/e\\mixed.fit", "mixed"},
        {"plainname", "plainname"},
        {"/folder.with.dots/plainname", "plainname"},
        {".fits", ""},
        {"/x/.fits", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(MatchedFiltr::ExtractOnlyFileName(in), out);
    }
}
