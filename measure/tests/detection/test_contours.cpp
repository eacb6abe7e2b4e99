/*
 * Checks the building of contours around brightness peaks by growing segments on synthetic
 * Gaussian frames and comparing the outcome with values worked out separately. Helpers make a
 * frame and its peaks, hand them to the builder and turn the contours into sets of (row, column)
 * cells. Peak order is the thread through the tests: an earlier contour owns its pixels, so a
 * later peak either grows around them or, when it lies on one, gets no contour. The last tests run
 * the step that consumes a peak list, measures on a second frame and writes two stamped log lines,
 * which are then parsed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "measure/detection/Contours.h"
#include "measure/detection/SegmentGrowing.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelMath;

namespace {

// With the level factor 1.0 used in most calls the growth threshold is 100 + 1.0 x 10 = 110. A
// blob of amplitude 500 and sigma 2 stands above it out to sqrt(8 ln 50), about 5.6 pixels, and
// the distances in the tests follow from that.
constexpr double kBg = 100, kNoise = 10;

// Gaussian blobs of amplitude 500 and sigma 2 over the background.
Matrix2D<double> Blobs(const std::vector<std::pair<int, int>>& centres, uint64_t n = 60) {
    Matrix2D<double> f(n, n);
    for (uint64_t r = 0; r < n; ++r)
        for (uint64_t c = 0; c < n; ++c) {
            double v = kBg;
            for (const auto& [y, x] : centres)
                v += 500 * std::exp(-((double(r) - y) * (double(r) - y) + (double(c) - x) * (double(c) - x)) / 8.0);
            f(r, c) = v;
        }
    return f;
}

// X is the column and Y the row, the reverse of the matrix's (row, column) order; swapping them
// goes unnoticed on a blob with equal coordinates. The position must lie inside the frame, because
// the brightness is read from it.
TRecPeak PeakAt(const Matrix2D<double>& f, int row, int col) {
    TRecPeak p;
    p.X = col;
    p.Y = row;
    p.Brightness = f(row, col);
    return p;
}

// The strobe side is the 5 just before the mask, which gives the 5 x 5 window that Strobe() sums.
// ManyPeaksGiveTheContoursOfOneAfterTheOther passes the same constants to the growth directly, so
// a change here has to be made there too.
std::vector<TObjKontur> Contours(const std::vector<TRecPeak>& peaks, const Matrix2D<double>& f,
                                 Matrix2D<bool>& mask, double background = kBg) {
    return pContourNew(peaks, f, background, kNoise, 0.1, 4, 1.0, 100000, 5, 40, 5, mask);
}

using Cells = std::set<std::pair<int, int>>;
// Cells are stored row first. The set drops the growth order and would merge a repeated pixel, so
// it serves questions of membership, while sums are taken over k.Pixels itself.
Cells Positions(const TObjKontur& k) {
    Cells s;
    for (const pixel& p : k.Pixels) s.insert({p.y, p.x});
    return s;
}

// Sum of max(value - level, 0) over rows y-2 .. y+2 and columns x-2 .. x+2 inside the frame.
double Strobe(const Matrix2D<double>& f, int y, int x, double level) {
    double s = 0;
    for (int r = y - 2; r <= y + 2; ++r)
        for (int c = x - 2; c <= x + 2; ++c)
            if (r >= 0 && c >= 0 && r < int(f.rows) && c < int(f.cols)) s += std::max(f(r, c) - level, 0.0);
    return s;
}

// The text after a log stamp "YYYY-MM-DD hh:mm:ss.ffffff "; "?" when the stamp is malformed.
std::string AfterStamp(const std::string& line) {
    const std::string shape = "dddd-dd-dd dd:dd:dd.dddddd ";
    if (line.size() < shape.size()) return "?";
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return "?";
    return line.substr(shape.size());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(ContourBuilder, OneContourPerPeakWithItsMeasures) {
    const Matrix2D<double> f = Blobs({{30, 20}});
    const TRecPeak peak = PeakAt(f, 30, 20);
    Matrix2D<bool> mask(60, 60);
    mask(5, 5) = true;  // not a segment pixel: kept
    const std::vector<TObjKontur> ks = Contours({peak}, f, mask);
    ASSERT_EQ(ks.size(), 1u);
    const TObjKontur& k = ks[0];
    EXPECT_EQ(k.Peak, peak);  // the peak block is a copy, Id included
    EXPECT_EQ(k.KonturIndex, 0);
    // Segment: the pixels above background + 1 x noise, and at most one pixel beyond.
    const Cells seg = Positions(k);
    // The box reaches 10 pixels each way from the peak, well past the radius of about 5.6 where
    // the blob falls to 110, so no pixel above the threshold is left out of the check.
    for (int r = 20; r <= 40; ++r)
        for (int c = 10; c <= 30; ++c)
            if (f(r, c) > kBg + kNoise) {
                EXPECT_TRUE(seg.count({r, c})) << r << "," << c;
            }
    // 5.7 is the threshold radius rounded up, and 1.5 leaves room for one diagonal step of about
    // 1.41 pixels.
    for (const auto& [r, c] : seg) EXPECT_LE(std::hypot(r - 30.0, c - 20.0), 5.7 + 1.5);
    double sum = 0;
    for (const pixel& p : k.Pixels) sum += p.A - kBg;
    EXPECT_DOUBLE_EQ(k.Asegm, sum);
    EXPECT_GT(k.Radius, 3);
    EXPECT_DOUBLE_EQ(k.Astrob, Strobe(f, 30, 20, 0));
    EXPECT_DOUBLE_EQ(k.Apre, Strobe(f, 30, 20, kBg));
    // The mask holds the segment and what it held before, nothing else.
    Cells set;
    // The whole mask is scanned and compared as a set, so a segment pixel left unset fails the
    // test just as a stray one does.
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 60; ++c)
            if (mask(r, c)) set.insert({r, c});
    Cells want = seg;
    want.insert({5, 5});
    EXPECT_EQ(set, want);
}

TEST(ContourBuilder, PeaksInsideEarlierContoursAndSharedPixels) {
    const Matrix2D<double> f = Blobs({{30, 25}, {30, 33}});
    // The third peak lies one row below the first blob's centre, on a pixel that the first contour
    // has already taken when its turn comes.
    const TRecPeak a = PeakAt(f, 30, 25), b = PeakAt(f, 30, 33), inside = PeakAt(f, 31, 25);
    const std::pair<int, int> saddle = {30, 29};
    ASSERT_GT(f(30, 29), kBg + kNoise);

    Matrix2D<bool> mask(60, 60);
    const std::vector<TObjKontur> ab = Contours({a, inside, b}, f, mask);
    ASSERT_EQ(ab.size(), 2u);
    EXPECT_EQ(ab[0].KonturIndex, 0);
    // The index counts positions in the peak list, skipped peaks included: the middle peak gives
    // no contour, yet b keeps index 2 although its contour is second in the result.
    EXPECT_EQ(ab[1].KonturIndex, 2);  // the contour index names its peak
    EXPECT_EQ(ab[1].Peak, b);

    Matrix2D<bool> mask2(60, 60);
    // Both blobs are equally bright at their centres, so only the order of the list can decide who
    // gets the saddle. Running it both ways shows that the pixel changes hands with the order.
    const std::vector<TObjKontur> ba = Contours({b, a}, f, mask2);
    ASSERT_EQ(ba.size(), 2u);
    for (const auto* list : {&ab, &ba}) {
        const Cells first = Positions((*list)[0]), second = Positions((*list)[1]);
        for (const auto& cell : first) EXPECT_FALSE(second.count(cell)) << cell.first << "," << cell.second;
        EXPECT_TRUE(first.count(saddle));  // the earlier peak keeps the pixel
        EXPECT_FALSE(second.empty());
    }
}

// Calls on frames of one size share the thread's label map: each must start from an empty
// one, whatever the calls before it grew.
TEST(ContourBuilder, EveryCallStartsFromAnEmptyLabelMap) {
    const Matrix2D<double> f = Blobs({{30, 25}, {30, 33}, {12, 45}});
    const TRecPeak a = PeakAt(f, 30, 25), b = PeakAt(f, 30, 33), c = PeakAt(f, 12, 45);
    Matrix2D<bool> mask(60, 60);
    const std::vector<TObjKontur> first = Contours({a, b, c}, f, mask);
    ASSERT_EQ(first.size(), 3u);
    const Matrix2D<double> small = Blobs({{10, 10}}, 20);
    // The lists in between leave different owners on the same pixels: reversed order, one peak,
    // none, and the same order. Labels left over from them would drop a peak as already covered or
    // shrink its contour, and the comparison with first would fail.
    for (const std::vector<TRecPeak>& between : std::vector<std::vector<TRecPeak>>{{c, b, a}, {b}, {}, {a, b, c}}) {
        Matrix2D<bool> other(60, 60);
        Contours(between, f, other);
        Matrix2D<bool> again(60, 60);
        EXPECT_EQ(Contours({a, b, c}, f, again), first) << between.size() << " peaks between";
    }
    // A smaller frame in between forces a change of size and back, so the last call also covers a
    // label map that has been resized.
    Matrix2D<bool> smallMask(20, 20), last(60, 60);
    EXPECT_EQ(Contours({PeakAt(small, 10, 10)}, small, smallMask).size(), 1u);
    EXPECT_EQ(Contours({a, b, c}, f, last), first);
}

// Many peaks: each contour is grown against the pixels its predecessors hold. Close pairs
// and a wide blob put earlier contours inside later ones' windows; lone blobs do not.
TEST(ContourBuilder, ManyPeaksGiveTheContoursOfOneAfterTheOther) {
    constexpr uint64_t n = 760;
    std::vector<std::pair<int, int>> centres;
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j) {
            const int y = 20 + 30 * i, x = 20 + 30 * j;
            centres.push_back({y, x});
            // The neighbour is sqrt(37), about 6.1 pixels away. Two segments of radius 5.6 overlap
            // at that distance, so the later one has to give way.
            if ((i + j) % 3 == 0) centres.push_back({y + 1, x + 6});  // a neighbour within reach
        }
    Matrix2D<double> f(n, n);
    std::fill(f.data, f.data + f.size(), kBg);
    // Adding a blob only within its reach avoids evaluating several hundred of them over the full
    // frame. At 14 pixels, 7 sigma, a narrow blob has dropped to about 1e-8, far too little to
    // move a pixel across the threshold. The bounds are clamped because the indices become
    // unsigned.
    const auto add = [&](double y, double x, double amplitude, double sigma, int reach) {
        for (int r = std::max(int(y) - reach, 0); r <= std::min(int(y) + reach, int(n) - 1); ++r)
            for (int c = std::max(int(x) - reach, 0); c <= std::min(int(x) + reach, int(n) - 1); ++c)
                f(uint64_t(r), uint64_t(c)) +=
                    amplitude * std::exp(-((r - y) * (r - y) + (c - x) * (c - x)) / (2 * sigma * sigma));
    };
    for (const auto& [y, x] : centres) add(y, x, 500, 2.0, 14);
    add(200, 201, 400, 9.0, 60);  // a wide blob whose segment reaches past the first window
    std::vector<TRecPeak> peaks;
    for (const auto& [y, x] : centres) peaks.push_back(PeakAt(f, y, x));
    // Faint peaks go first and so claim their pixels before brighter neighbours do. The stable
    // sort keeps peaks of equal brightness in their order of creation, which makes the ownership
    // of shared pixels repeatable.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const TRecPeak& a, const TRecPeak& b) { return a.Brightness < b.Brightness; });
    peaks.push_back(PeakAt(f, 21, 20));  // inside an earlier contour: no contour of its own

    // The reference result is built one peak at a time. -1 marks a free pixel and other values are
    // the index of the owning peak; the matrix must be filled before use because peak 0 is a valid
    // owner.
    Matrix2D<int32_t> labels(n, n);
    std::fill(labels.data, labels.data + labels.size(), -1);
    std::vector<TMUK> queue(30001);
    std::vector<TObjKontur> want;
    int regrown = 0;
    const double level = kBg + 1.0 * kNoise;
    for (size_t i = 0; i < peaks.size(); ++i) {
        const TRecPeak& peak = peaks[i];
        if (labels(peak.Y, peak.X) != -1) continue;
        TObjKontur k;
        k.KonturIndex = int32_t(i);
        bool edge = true;
        int32_t passes = 0, unused = 0;
        calcSegmentIteration(level, kBg, peak, 5, 40, 4, 0.1, f, labels, edge, k, 1, 100000, passes, unused, queue,
                             false);
        // The same peak is grown once more with an empty label matrix, hence without neighbours.
        // When the two pixel lists differ, earlier contours took something away, and regrown
        // counts those cases to show that the frame really exercises the conflict.
        TObjKontur alone;
        Matrix2D<int32_t> none;
        calcSegmentIteration(level, kBg, peak, 5, 40, 4, 0.1, f, none, edge, alone, 1, 100000, passes, unused, queue,
                             false);
        regrown += alone.Pixels != k.Pixels;
        k.Astrob = CalcSumBrStrob(0.0, 5, peak.X, peak.Y, f);
        k.Apre = CalcSumBrStrob(kBg, 5, peak.X, peak.Y, f);
        // A strobe sum of zero is replaced by 1, as the builder does, or the comparison of whole
        // contours would fail for such a peak.
        if (k.Apre == 0) k.Apre = 1;
        // Labels are written after both growths, so a peak meets only the pixels of its
        // predecessors.
        for (const pixel& p : k.Pixels) labels(p.y, p.x) = int32_t(i);
        want.push_back(k);
    }
    ASSERT_GT(regrown, 10);  // neighbours really took pixels from later contours
    // Just the peak appended last, one pixel from a centre, may be missing.
    ASSERT_EQ(want.size(), peaks.size() - 1);

    // On several threads, batches of peaks are grown at once against what the batches before
    // them hold; the close pairs, of nearly one brightness, fall into one batch, so that the
    // later of a pair is grown again: the contours are the same on any number of threads.
    for (int threads : {0, 3, 8}) {
        SCOPED_TRACE(threads == 0 ? std::string("threads of the machine") : std::to_string(threads) + " threads");
        Matrix2D<bool> mask(n, n);
        // 0 stands for the call without a thread count, which leaves the number to the builder's
        // default.
        const std::vector<TObjKontur> got =
            threads == 0 ? Contours(peaks, f, mask)
                         : pContourNew(peaks, f, kBg, kNoise, 0.1, 4, 1.0, 100000, 5, 40, 5, mask, threads);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "contour " << i;
        // Mismatches are counted and asserted once, since a wrong mask could otherwise print a
        // message for up to 760 x 760 cells.
        uint64_t wrong = 0;
        for (uint64_t r = 0; r < n; ++r)
            for (uint64_t c = 0; c < n; ++c) wrong += mask(r, c) != (labels(r, c) != -1);
        EXPECT_EQ(wrong, 0u) << "mask cells unlike the contours'";
    }
}

TEST(ContourBuilder, StrobeSumsAtTheBackgroundAndTheFrameEdges) {
    struct Case {
        const char* name;
        double background;
        double frameValue;
        int row, col;
        double raw, strobe;  // < 0: computed by Strobe()
    };
    // The window of side 5 reaches 2 pixels each way. Starting above row 0 or left of column 0
    // makes the whole sum 0, while running past the far edges only cuts it: at row 59 rows 57 to
    // 59 remain, 3 x 5 = 15 pixels, and at (58, 59) 4 x 3 = 12. The background-subtracted sum
    // turns 0 into 1; the raw sum stays 0.
    const Case cases[] = {
        {"background 0: strobe sum = raw sum", 0, 7, 30, 30, 25 * 7, 25 * 7},
        {"background 0, nothing positive: strobe sum 1", 0, -3, 30, 30, 0, 1},
        {"nothing above the background: strobe sum 1", 7, 7, 30, 30, 25 * 7, 1},
        {"window above row 0", 7, 9, 1, 30, 0, 1},
        {"window left of column 0", 7, 9, 30, 1, 0, 1},
        {"window at row 2 and column 2 fits", 7, 9, 2, 2, 25 * 9, 25 * 2},
        {"window past the last row", 7, 9, 59, 30, 15 * 9, 15 * 2},
        {"window past the last column and row", 7, 9, 58, 59, 12 * 9, 12 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix2D<double> f(60, 60);
        for (uint64_t i = 0; i < f.size(); ++i) f.data[i] = c.frameValue;
        TObjKontur k;
        k.Peak.X = c.col;
        k.Peak.Y = c.row;
        // The two pixel values differ from the frame on purpose of telling the sources apart:
        // Asegm comes from the list, the strobes from the frame. With background 7 it is 90 - 14 =
        // 76, and SN2 is 76 / 4 = 19.
        k.Pixels = {{c.col, c.row, 50, 0, 0}, {c.col, c.row, 40, 0, 0}};
        calcAsegment(f, 5, c.background, 4, k);
        EXPECT_DOUBLE_EQ(k.Astrob, c.raw);
        EXPECT_DOUBLE_EQ(k.Apre, c.strobe);
        EXPECT_DOUBLE_EQ(k.Asegm, 90 - 2 * c.background);
        EXPECT_DOUBLE_EQ(k.SN2, (90 - 2 * c.background) / 4);
        EXPECT_DOUBLE_EQ(CalcSumBrStrob(0, 5, c.col, c.row, f), c.raw);
    }
    // The same rules in the builder: background 0 on a positive frame.
    const Matrix2D<double> f = Blobs({{30, 30}});
    Matrix2D<bool> mask(60, 60);
    // Factor 11 over background 0 gives 0 + 11 x 10 = 110, the same threshold as elsewhere, so the
    // segment stays compact although no background is subtracted.
    const std::vector<TObjKontur> ks = pContourNew({PeakAt(f, 30, 30)}, f, 0, kNoise, 0.1, 4, 11.0, 100000, 5, 40,
                                                   5, mask);
    ASSERT_EQ(ks.size(), 1u);
    EXPECT_DOUBLE_EQ(ks[0].Apre, ks[0].Astrob);
    // Side 6 has half side 2 too; side 7 half side 3.
    EXPECT_DOUBLE_EQ(CalcSumBrStrob(0, 6, 30, 30, f), Strobe(f, 30, 30, 0));
    EXPECT_GT(CalcSumBrStrob(0, 7, 30, 30, f), Strobe(f, 30, 30, 0));
}

TEST(ContourBuilder, RefusesPeaksOutsideAndMasksOfAnotherSize) {
    const Matrix2D<double> f = Blobs({{30, 30}});
    Matrix2D<bool> mask(60, 60), wrong(60, 59);
    EXPECT_THROW(Contours({PeakAt(f, 30, 30)}, f, wrong), VastrelException);
    TRecPeak outside = PeakAt(f, 30, 30);
    // The brightness was read at a valid position before X is moved. 60 is the first column
    // outside and -1 the last one before the frame, so both ends of the range check are met.
    outside.X = 60;
    EXPECT_THROW(Contours({outside}, f, mask), VastrelException);
    outside.X = -1;
    EXPECT_THROW(Contours({outside}, f, mask), VastrelException);
}

TEST(SelectedPeakContours, ConsumesThePeaksAndMeasuresOnTheValueFrame) {
    orvextest::TempDir dir;
    vastrelMath::TRunFiles input;
    input.log = dir.file("hand.log");
    vastrelMath::TSegmentOptions fitt;
    const Matrix2D<double> growth = Blobs({{30, 20}, {30, 40}});
    Matrix2D<double> values(60, 60);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 60; ++c) values(r, c) = r + 0.01 * c;

    std::vector<TRecPeak> peaks = {PeakAt(growth, 30, 20), PeakAt(growth, 30, 40)};
    // The Id has to be saved now, because the call empties the peak list.
    const int32_t firstId = peaks[0].Id;
    std::vector<TObjKontur> contours(3);  // replaced
    double noise = kNoise, background = kBg;
    BuildContourOnSelectedPeaks(fitt, input, growth, values, contours, peaks, noise, background, 1.0);
    EXPECT_TRUE(peaks.empty());
    // Clearing a vector keeps its storage; capacity 0 shows that the memory was given back too.
    EXPECT_EQ(peaks.capacity(), 0u);
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(noise, kNoise);
    EXPECT_EQ(background, kBg);
    EXPECT_EQ(contours[0].Peak.Id, firstId);
    for (const TObjKontur& k : contours) {
        EXPECT_DOUBLE_EQ(k.Peak.SN, (growth(30, k.Peak.X) - kBg) / kNoise);
        ASSERT_FALSE(k.Pixels.empty());
        double sum = 0;
        for (const pixel& p : k.Pixels) {
            // Growth decides which pixels belong to the segment, but their stored values come from
            // the value frame.
            EXPECT_EQ(p.A, values(p.y, p.x));
            sum += p.A - kBg;
        }
        for (const pixel& p : k.Border) EXPECT_EQ(p.A, growth(p.y, p.x));  // the outline keeps growth values
        EXPECT_DOUBLE_EQ(k.Asegm, sum);
        EXPECT_DOUBLE_EQ(k.SN2, sum / kNoise);
        EXPECT_DOUBLE_EQ(k.Astrob, Strobe(values, k.Peak.Y, k.Peak.X, 0));
        EXPECT_EQ(k.Apre, 1);  // no value frame pixel lies above 100
    }

    const std::vector<std::string> lines = Lines(orvextest::ReadAll(input.log));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(AfterStamp(lines[0]), "Total peaks: 2");
    const std::string last = AfterStamp(lines[1]), head = "Total: 2. Build contour time: ", tail = " seconds";
    ASSERT_TRUE(last.starts_with(head) && last.ends_with(tail)) << lines[1];
    const std::string seconds = last.substr(head.size(), last.size() - head.size() - tail.size());
    // all_of is true for an empty string, so emptiness is tested separately. Only digits may
    // remain, which means whole seconds without sign or fraction.
    EXPECT_FALSE(seconds.empty());
    EXPECT_TRUE(std::all_of(seconds.begin(), seconds.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        << lines[1];

    Matrix2D<double> other(60, 59);
    std::vector<TRecPeak> more = {PeakAt(growth, 30, 20)};
    // The exception is caught by hand because EXPECT_THROW would check its type but not its code.
    try {
        BuildContourOnSelectedPeaks(fitt, input, growth, other, contours, more, noise, background, 1.0);
        ADD_FAILURE() << "frames of different sizes were accepted";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 1401);
    }
}

TEST(SelectedPeakContours, NoPeaksStillLogsBothLines) {
    orvextest::TempDir dir;
    vastrelMath::TRunFiles input;
    input.log = dir.file("empty.log");
    const Matrix2D<double> f = Blobs({});
    // Two stale contours go in, and an empty peak list must still clear them.
    std::vector<TObjKontur> contours(2);
    std::vector<TRecPeak> peaks;
    double noise = kNoise, background = kBg;
    BuildContourOnSelectedPeaks(vastrelMath::TSegmentOptions{}, input, f, f, contours, peaks, noise, background, 1.0);
    EXPECT_TRUE(contours.empty());
    const std::vector<std::string> lines = Lines(orvextest::ReadAll(input.log));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(AfterStamp(lines[0]), "Total peaks: 0");
    EXPECT_EQ(AfterStamp(lines[1]), "Total: 0. Build contour time: 0 seconds");
}
