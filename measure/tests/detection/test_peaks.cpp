#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "measure/detection/PeakDetector.h"
#include "vastrel/core/FuncRes.h"

namespace {

constexpr double kBg = 100, kNoise = 10;
constexpr int R = 10, C = 10;  // the blob's centre

// Image at background with a compact blob, correlation frame with a strict maximum of 10
// (correlation SNR 10) whose 8 neighbours are 5 (above the bright-neighbour level 2), a
// third frame with 0.9 at the centre, and a decoy of 60000 in the corner (outside the
// scan) that keeps the plateau threshold far above the blob.
struct Scene {
    Matrix2D<double> image, corr, third;
    Scene(uint64_t rows = 21, uint64_t cols = 21) : image(rows, cols), corr(rows, cols), third(rows, cols) {
        for (uint64_t i = 0; i < image.size(); ++i) image.data[i] = kBg;
        image(0, 0) = 60000;
    }
    void Blob(int r, int c) {
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) {
                image(r + i, c + j) = kBg + 50;
                corr(r + i, c + j) = 5;
            }
        image(r, c) = kBg + 100;
        corr(r, c) = 10;
        third(r, c) = 0.9;
    }
};

struct Args {
    double minSnr = 3, minCorrSnr = 3, minThird = 0, neighbourTest = 20;
    bool flat = true;
    int border = 5;
    double imageNoise = kNoise;
    int equalLimit = 3;
    double plateau = 0.7;
    bool localMax = true;
    int firstRow = 0, firstColumn = 0, rowEnd = -1, columnEnd = -1;
};

std::vector<TRecPeak> Detect(const Scene& s, const Args& a, Matrix2D<bool>* maskIn = nullptr) {
    Matrix2D<bool> own(s.image.rows, s.image.cols);
    Matrix2D<bool>& mask = maskIn ? *maskIn : own;
    PeakDetector d;
    return d.GetPeakSN3CorrNotNormCorr(s.image, s.corr, s.third, a.minSnr, a.minCorrSnr, a.minThird,
                                       a.neighbourTest, a.flat, a.border, kBg, a.imageNoise, 0.0, 1.0,
                                       a.equalLimit, 2.0, mask, a.firstRow, a.firstColumn,
                                       a.rowEnd < 0 ? int(s.image.rows) : a.rowEnd,
                                       a.columnEnd < 0 ? int(s.image.cols) : a.columnEnd, a.plateau, a.localMax);
}

using Positions = std::vector<std::pair<int, int>>;  // (row, column) in order
Positions Where(const std::vector<TRecPeak>& peaks) {
    Positions p;
    for (const TRecPeak& k : peaks) p.push_back({k.Y, k.X});
    return p;
}

Positions CandidatePositions(const std::vector<CorrPeakCandidate>& candidates) {
    Positions p;
    for (const CorrPeakCandidate& k : candidates) p.push_back({int(k.r), int(k.c)});
    return p;
}

// A fixed sequence of pseudo-random numbers, the same on every platform.
struct Draws {
    uint64_t state;
    uint64_t operator()() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    }
};

// Of the 8 neighbours of (r, c): how many are greater, and how many neither greater nor
// smaller (NaN among them).
std::pair<int, int> Neighbours(const Matrix2D<double>& corr, int r, int c) {
    const double v = corr(r, c);
    int greater = 0, equal = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            if (i == 0 && j == 0) continue;
            const double n = corr(r + i, c + j);
            if (n > v)
                ++greater;
            else if (!(n < v))
                ++equal;
        }
    return {greater, equal};
}

}  // namespace

TEST(PeakDetection, CompactBlobGivesOnePeakWithItsMeasures) {
    Scene s;
    s.Blob(R, C);
    // Summed SNR window: rows R-3 .. R+2, columns C-3 .. C+2.
    s.image(R - 3, C - 3) += 10;   // inside
    s.image(R + 2, C + 2) += 20;   // inside
    s.image(R + 3, C) += 1000;     // the row after the window
    s.image(R, C + 3) += 1000;     // the column after the window
    s.image(R - 4, C) += 1000;     // the row before the window
    const int32_t before = TRecPeak::idCounter;
    Matrix2D<bool> mask(21, 21);
    const std::vector<TRecPeak> peaks = Detect(s, Args{}, &mask);
    ASSERT_EQ(peaks.size(), 1u);
    const TRecPeak& p = peaks[0];
    EXPECT_EQ(p.Type, ptPeak0);
    EXPECT_EQ(p.X, C);
    EXPECT_EQ(p.Y, R);
    EXPECT_EQ(p.Brightness, kBg + 100);
    EXPECT_DOUBLE_EQ(p.SNNotNorm, 10);
    EXPECT_DOUBLE_EQ(p.SN, 10);
    EXPECT_DOUBLE_EQ(p.Corr, 0.9);
    EXPECT_DOUBLE_EQ(p.AuxValue, (100 + 8 * 50 + 10 + 20) / kNoise);
    EXPECT_EQ(p.Radius, 0);
    EXPECT_EQ(p.AuxIndex, -1);
    EXPECT_EQ(p.Id, before);
    EXPECT_EQ(TRecPeak::idCounter, before + 1);
    // Only the peak's own element is set.
    int set = 0;
    for (uint64_t i = 0; i < mask.size(); ++i) set += mask.data[i];
    EXPECT_EQ(set, 1);
    EXPECT_TRUE(mask(R, C));
}

TEST(PeakDetection, GateTable) {
    struct Case {
        const char* name;
        std::function<void(Scene&, Args&)> setup;
        Positions want;
    };
    const Case cases[] = {
        {"a greater correlation neighbour moves the peak", [](Scene& s, Args&) {
             s.Blob(R, C);
             s.corr(R, C + 1) = 11;
         },
         {{R, C + 1}}},
        {"lone bright pixel below the neighbour-test SNR",
         [](Scene& s, Args&) {
             s.image(R, C) = kBg + 100;
             s.corr(R, C) = 10;
         },
         {}},
        {"lone bright pixel at the neighbour-test SNR",
         [](Scene& s, Args& a) {
             s.image(R, C) = kBg + 100;
             s.corr(R, C) = 10;
             a.neighbourTest = 10;
         },
         {{R, C}}},
        {"two bright neighbours are too few",
         [](Scene& s, Args& a) {
             s.image(R, C) = kBg + 100;
             s.corr(R, C) = 10;
             s.corr(R - 1, C) = s.corr(R + 1, C) = 5;
             a.neighbourTest = 99999;
         },
         {}},
        {"three bright neighbours are enough",
         [](Scene& s, Args& a) {
             s.image(R, C) = kBg + 100;
             s.corr(R, C) = 10;
             s.corr(R - 1, C) = s.corr(R + 1, C) = s.corr(R, C - 1) = 5;
             a.neighbourTest = 99999;
         },
         {{R, C}}},
        {"two equal maxima without flat tops",
         [](Scene& s, Args& a) {
             s.Blob(R, C);
             s.corr(R, C + 1) = 10;
             a.flat = false;
         },
         {}},
        {"two equal maxima with a limit below 2",
         [](Scene& s, Args& a) {
             s.Blob(R, C);
             s.corr(R, C + 1) = 10;
             a.equalLimit = 1;
         },
         {}},
        {"two equal maxima with limit 3: the first in scan order",
         [](Scene& s, Args&) {
             s.Blob(R, C);
             s.corr(R, C + 1) = 10;
         },
         {{R, C}}},
        {"correlation SNR below its minimum",
         [](Scene& s, Args& a) {
             s.Blob(R, C);
             a.minCorrSnr = 10.5;
         },
         {}},
        {"third-frame maximum below its minimum",
         [](Scene& s, Args& a) {
             s.Blob(R, C);
             a.minThird = 0.95;
         },
         {}},
        {"brightness SNR below its minimum",
         [](Scene& s, Args& a) {
             s.Blob(R, C);
             a.minSnr = 10.5;
         },
         {}},
        {"image value equal to the background fails the SNR branch",
         [](Scene& s, Args&) {
             s.Blob(R, C);
             s.image(R, C) = kBg;
         },
         {}},
        {"image value just off the background passes",
         [](Scene& s, Args&) {
             s.Blob(R, C);
             s.image(R, C) = kBg + 0.5;
         },
         {{R, C}}},
        {"a correlation value that is not a number is skipped",
         [](Scene& s, Args&) {
             s.Blob(R, C);
             s.corr(R, C) = std::numeric_limits<double>::quiet_NaN();
         },
         {}},
        {"without the local-maximum test the first qualifying pixel is taken",
         [](Scene& s, Args& a) {
             s.Blob(R, C);
             a.localMax = false;
         },
         {{R - 1, C - 1}, {R - 1, C + 1}, {R + 1, C - 1}, {R + 1, C + 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        Args a;
        c.setup(s, a);
        EXPECT_EQ(Where(Detect(s, a)), c.want);
    }
}

TEST(PeakDetection, FlatTopRejectedAtTheEqualNeighbourLimit) {
    // The centre comes first in scan order; its equal neighbours lie below it.
    for (int equal : {2, 3}) {
        SCOPED_TRACE(std::to_string(equal) + " equal neighbours, limit 3");
        Scene s;
        s.Blob(R, C);
        const int cols[] = {C, C + 1, C - 1};
        for (int i = 0; i < equal; ++i) s.corr(R + 1, cols[i]) = 10;
        bool atCentre = false;
        for (const TRecPeak& p : Detect(s, Args{})) atCentre |= p.Y == R && p.X == C;
        EXPECT_EQ(atCentre, equal == 2);
    }
}

TEST(PeakDetection, PlateauThresholdOverridesTheSnrGate) {
    struct Case {
        const char* name;
        double decoy;   // corner value, outside the scan
        double centre;  // image value at the peak
        double coefficient;
        bool brightNeighbours;
        bool want;
    };
    // Threshold = 100 + coefficient x (min(trunc(max), 60000) - 100).
    const Case cases[] = {
        {"at the threshold (the maximum itself)", 0, 500, 1.0, true, true},
        {"below the threshold", 60000, 500, 0.7, true, false},
        {"a maximum above 60000 counts as 60000", 70000, 60000, 1.0, true, true},
        {"just below the limited threshold", 70000, 59999, 1.0, true, false},
        {"still needs the bright neighbours", 0, 500, 1.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.image(0, 0) = c.decoy;
        s.image(R, C) = c.centre;
        s.corr(R, C) = 3;  // correlation SNR 3, far below the minimum
        if (c.brightNeighbours) s.corr(R - 1, C) = s.corr(R + 1, C) = s.corr(R, C + 1) = 2.5;
        Args a;
        a.minSnr = a.minCorrSnr = 1e9;
        a.neighbourTest = 1e12;
        a.plateau = c.coefficient;
        EXPECT_EQ(Where(Detect(s, a)), (c.want ? Positions{{R, C}} : Positions{}));
    }
}

TEST(PeakDetection, NoiseZeroLeavesOnlyThePlateauOverride) {
    Scene s;
    s.Blob(R, C);
    Args a;
    a.imageNoise = 0;
    EXPECT_TRUE(Detect(s, a).empty());  // the decoy keeps the threshold above the blob

    s.image(0, 0) = kBg;  // the blob's centre is now the maximum: threshold 170
    const std::vector<TRecPeak> peaks = Detect(s, a);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].SN, 0);
    EXPECT_DOUBLE_EQ(peaks[0].AuxValue, 100 + 8 * 50);  // plain sum of value - background
}

TEST(PeakDetection, FramesOfTenRowsOrFewerHaveNoPeaks) {
    for (uint64_t rows : {9u, 10u, 11u}) {
        SCOPED_TRACE(rows);
        Scene s(rows, 21);
        s.Blob(5, C);
        EXPECT_EQ(Detect(s, Args{}).size(), rows == 11 ? 1u : 0u);
    }
    // A border below 5 is taken as 5; a wider one narrows the scan.
    Scene s;
    s.Blob(5, C);
    Args a;
    a.border = 2;
    EXPECT_EQ(Detect(s, a).size(), 1u);
    a.border = 6;
    EXPECT_EQ(Detect(s, a).size(), 0u);
}

TEST(PeakDetection, MaskBlocksPeaksThatTouchIt) {
    for (int dr : {-2, -1, 0, 1, 2}) {
        SCOPED_TRACE(dr);
        Scene s;
        s.Blob(R, C);
        Matrix2D<bool> mask(21, 21);
        mask(R + dr, C + 1) = true;
        EXPECT_EQ(Detect(s, Args{}, &mask).size(), std::abs(dr) <= 1 ? 0u : 1u);
    }
}

TEST(PeakDetection, ScanRectangleIsClippedAndSizesMustAgree) {
    Scene s;
    s.Blob(R, C);
    Args a;
    a.firstRow = -40;
    a.firstColumn = -3;
    a.rowEnd = 500;
    a.columnEnd = 1000;
    EXPECT_EQ(Where(Detect(s, a)), (Positions{{R, C}}));
    // A rectangle that leaves the blob out.
    a = Args{};
    a.firstColumn = C - 4;
    EXPECT_TRUE(Detect(s, a).empty());
    a = Args{};
    a.rowEnd = R + 5;
    EXPECT_TRUE(Detect(s, a).empty());

    PeakDetector d;
    Matrix2D<bool> mask(21, 21), wrongMask(21, 20);
    const Matrix2D<double> narrow(21, 20);
    try {
        d.GetPeakSN3CorrNotNormCorr(s.image, narrow, s.third, 3, 3, 0, 20, true, 5, kBg, kNoise, 0, 1, 3, 2, mask,
                                    0, 0, 21, 21, 0.7, true);
        ADD_FAILURE() << "a correlation frame of another size was accepted";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 1401);
    }
    EXPECT_THROW(d.GetPeakSN3CorrNotNormCorr(s.image, s.corr, narrow, 3, 3, 0, 20, true, 5, kBg, kNoise, 0, 1, 3,
                                             2, mask, 0, 0, 21, 21, 0.7, true),
                 VastrelException);
    EXPECT_THROW(d.GetPeakSN3CorrNotNormCorr(s.image, s.corr, s.third, 3, 3, 0, 20, true, 5, kBg, kNoise, 0, 1, 3,
                                             2, wrongMask, 0, 0, 21, 21, 0.7, true),
                 VastrelException);
    EXPECT_THROW(d.GetPeakSN3(s.image, 3, true, 5, 5, kBg, kNoise, 3, 2, wrongMask, 0, 0, 21, 21, true),
                 VastrelException);
}

// With every gate open, the candidates are the scan rectangle's finite pixels that are local
// maxima by their definition (no greater neighbour; at most equalLimit - 1 equal ones, NaN
// counting as equal, on a flat top), in scan order: over frames of continuous values, of
// small integers full of ties and flat tops, with NaN and infinities among them, scan rows
// of 1 to 7 pixels, odd widths, a rectangle inside the frame, and a frame tall enough to be
// scanned in bands.
TEST(PeakDetection, CandidatesAreTheFiniteLocalMaximaInScanOrder) {
    enum class Values { Continuous, Ties, TiesNanInf };
    struct Case {
        const char* name;
        uint64_t rows, cols;
        Values values;
        int firstRow, firstColumn, rowEnd, columnEnd;  // -1: the frame's end
    };
    const Case cases[] = {
        {"continuous", 37, 53, Values::Continuous, 0, 0, -1, -1},
        {"ties", 41, 47, Values::Ties, 0, 0, -1, -1},
        {"NaN and infinities", 33, 71, Values::TiesNanInf, 0, 0, -1, -1},
        {"rows of 1", 30, 11, Values::Ties, 0, 0, -1, -1},
        {"rows of 3", 30, 13, Values::TiesNanInf, 0, 0, -1, -1},
        {"rows of 7", 30, 17, Values::Ties, 0, 0, -1, -1},
        {"rectangle inside", 50, 60, Values::Ties, 7, 9, 41, 52},
        {"bands", 700, 23, Values::Ties, 0, 0, -1, -1},
    };
    int strict = 0, flatTops = 0;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    Draws next{88};
    for (const Case& k : cases) {
        Matrix2D<double> image(k.rows, k.cols), corr(k.rows, k.cols), third(k.rows, k.cols);
        for (uint64_t i = 0; i < corr.size(); ++i) {
            image.data[i] = 1.0 + double(next() % 1000) / 1000.0;
            const uint64_t x = next();
            switch (k.values) {
                case Values::Continuous:
                    corr.data[i] = double(x % 1000003) / 7.0;
                    break;
                case Values::Ties:
                    corr.data[i] = double(x % 3);
                    break;
                case Values::TiesNanInf:
                    corr.data[i] = x % 17 == 0 ? nan : x % 23 == 0 ? inf : x % 29 == 0 ? -inf : double(x % 3);
                    break;
            }
        }
        const int rowEnd = k.rowEnd < 0 ? int(k.rows) : k.rowEnd;
        const int columnEnd = k.columnEnd < 0 ? int(k.cols) : k.columnEnd;
        for (const bool localMax : {true, false})
            for (const bool flat : {true, false})
                for (const int equalLimit : {1, 3, 9}) {
                    SCOPED_TRACE(std::string(k.name) + (localMax ? ", maxima" : ", any pixel") +
                                 (flat ? ", flat tops" : "") + ", equal limit " + std::to_string(equalLimit));
                    const double open = -inf;
                    const std::vector<CorrPeakCandidate> got = PeakDetector().ScanCorrCandidates(
                        image, corr, third, open, open, open, open, flat, 5, 0.0, 1.0, 0.0, 1.0, equalLimit, 2.0,
                        k.firstRow, k.firstColumn, rowEnd, columnEnd, 0.7, localMax);
                    Positions want, have;
                    for (int r = k.firstRow + 5; r < rowEnd - 5; ++r)
                        for (int c = k.firstColumn + 5; c < columnEnd - 5; ++c) {
                            const double v = corr(r, c);
                            if (!std::isfinite(v)) continue;
                            const auto [greater, equal] = Neighbours(corr, r, c);
                            const bool maximum =
                                greater == 0 && (equal == 0 || (flat && equalLimit >= 2 && equal <= equalLimit - 1));
                            if (!localMax || maximum) want.push_back({r, c});
                            if (localMax && maximum) ++(equal == 0 ? strict : flatTops);
                        }
                    for (const CorrPeakCandidate& p : got) have.push_back({int(p.r), int(p.c)});
                    EXPECT_EQ(have, want);
                }
    }
    // The table holds both kinds of maxima.
    EXPECT_GT(strict, 0);
    EXPECT_GT(flatTops, 0);
}

// The first test of the scan (correlation SNR at least its threshold, or the image value at
// the plateau threshold) decides for the whole row before the neighbours are looked at: the
// candidates are still the finite local maxima that pass it, in scan order, with the SNR at
// the threshold exactly, correlation noise 0 or below (SNR 0), the plateau reached by some
// pixels or by none, NaN and infinities, rows of 1 to 7 pixels, odd widths and bands.
TEST(PeakDetection, TheFirstTestPassesTheSameCandidatesAsEachPixelsOwnTests) {
    struct Case {
        const char* name;
        uint64_t rows, cols;
        bool nanInf;
        double corrNoise, minCorrSnr, plateauCoefficient;
    };
    const Case cases[] = {
        {"SNR at the threshold", 37, 53, false, 0.5, 1.0, 2.0},
        {"SNR or plateau", 41, 47, true, 0.5, 3.0, 0.75},
        {"plateau alone", 33, 71, false, 0.5, 5.0, 0.75},
        {"noise 0, open", 30, 13, true, 0.0, 0.0, 2.0},
        {"noise 0, shut", 30, 17, false, 0.0, 1.0, 0.75},
        {"noise below 0", 30, 11, true, -1.0, 0.0, 0.75},
        {"bands", 700, 23, true, 0.5, 1.0, 0.75},
    };
    int passed = 0, stopped = 0;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    Draws next{91};
    const double corrBackground = 0.5;
    for (const Case& k : cases) {
        // Image values 1 .. 10: the plateau threshold is the coefficient times 10.
        Matrix2D<double> image(k.rows, k.cols), corr(k.rows, k.cols), third(k.rows, k.cols);
        for (uint64_t i = 0; i < corr.size(); ++i) {
            image.data[i] = double(1 + next() % 10);
            const uint64_t x = next();
            corr.data[i] = k.nanInf && x % 17 == 0 ? nan : k.nanInf && x % 23 == 0 ? inf : double(x % 3);
        }
        image(0, 0) = 10;
        const double plateau = k.plateauCoefficient * 10;
        for (const bool localMax : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (localMax ? ", maxima" : ", any pixel"));
            const double open = -inf;
            const std::vector<CorrPeakCandidate> got = PeakDetector().ScanCorrCandidates(
                image, corr, third, open, k.minCorrSnr, open, open, true, 5, 0.0, 1.0, corrBackground, k.corrNoise,
                3, 2.0, 0, 0, int(k.rows), int(k.cols), k.plateauCoefficient, localMax);
            Positions want, have;
            for (int r = 5; r < int(k.rows) - 5; ++r)
                for (int c = 5; c < int(k.cols) - 5; ++c) {
                    const double v = corr(r, c);
                    if (!std::isfinite(v)) continue;
                    const auto [greater, equal] = Neighbours(corr, r, c);
                    if (localMax && !(greater == 0 && equal <= 2)) continue;
                    const double snr = k.corrNoise > 0 ? (v - corrBackground) / k.corrNoise : 0.0;
                    if (snr >= k.minCorrSnr || image(r, c) >= plateau) {
                        want.push_back({r, c});
                        ++passed;
                    } else {
                        ++stopped;
                    }
                }
            for (const CorrPeakCandidate& p : got) have.push_back({int(p.r), int(p.c)});
            EXPECT_EQ(have, want);
        }
    }
    // The table holds pixels of both outcomes.
    EXPECT_GT(passed, 100);
    EXPECT_GT(stopped, 100);
}

TEST(PeakDetectionOnImage, LocalMaximaOfTheImageWithStrictSnr) {
    struct Case {
        const char* name;
        double centre;
        double minSnr;
        int brightNeighbours;
        int16_t rowBorder;
        bool want;
    };
    const Case cases[] = {
        {"bright blob", kBg + 100, 3, 8, 5, true},
        {"SNR equal to the minimum", kBg + 100, 10, 8, 5, false},
        {"two bright neighbours", kBg + 100, 3, 2, 5, false},
        {"three bright neighbours", kBg + 100, 3, 3, 5, true},
        {"row border past the blob", kBg + 100, 3, 8, 11, false},
        {"a row border below 5 counts as 5", kBg + 100, 3, 8, 1, true},
    };
    const int dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1}, dc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix2D<double> image(21, 21);
        for (uint64_t i = 0; i < image.size(); ++i) image.data[i] = kBg;
        image(R, C) = c.centre;
        for (int i = 0; i < c.brightNeighbours; ++i) image(R + dr[i], C + dc[i]) = kBg + 25;  // above 100 + 2 x 10
        Matrix2D<bool> mask(21, 21);
        PeakDetector d;
        const std::vector<TRecPeak> peaks =
            d.GetPeakSN3(image, c.minSnr, true, 5, c.rowBorder, kBg, kNoise, 3, 2.0, mask, 0, 0, 21, 21, true);
        if (!c.want) {
            EXPECT_TRUE(peaks.empty());
            continue;
        }
        ASSERT_EQ(peaks.size(), 1u);
        EXPECT_EQ(peaks[0].X, C);
        EXPECT_EQ(peaks[0].Y, R);
        EXPECT_EQ(peaks[0].Brightness, c.centre);
        EXPECT_DOUBLE_EQ(peaks[0].SN, 10);
        EXPECT_EQ(peaks[0].SNNotNorm, 0);
        EXPECT_EQ(peaks[0].Corr, 0);
        EXPECT_DOUBLE_EQ(peaks[0].AuxValue, (100 + c.brightNeighbours * 25) / kNoise);
        EXPECT_TRUE(mask(R, C));
    }
}

TEST(PeakDetectionHelpers, BlankTestAndAreaMaximum) {
    Matrix2D<bool> mask(5, 5);
    EXPECT_FALSE(pCheckPixOnBlank(2, 2, mask));
    mask(3, 3) = true;
    EXPECT_TRUE(pCheckPixOnBlank(2, 2, mask));
    EXPECT_FALSE(pCheckPixOnBlank(1, 1, mask));
    EXPECT_TRUE(pCheckPixOnBlank(4, 4, mask));

    Matrix2D<double> image(5, 5);
    for (uint64_t i = 0; i < image.size(); ++i) image.data[i] = -5;
    PeakDetector d;
    EXPECT_EQ(d.findMaxInArea(2, 2, 1, image), 0);  // at least 0
    image(1, 3) = 7;                                // row 1, column 3
    EXPECT_EQ(d.findMaxInArea(2, 2, 1, image), 7);
    EXPECT_EQ(d.findMaxInArea(1, 2, 1, image), 0);  // column 3 is outside x 0..2
}

// The first test compares a pixel with the least value whose correlation SNR, rounded as
// the division rounds it, reaches the threshold: on correlation values a few units in the
// last place either side of background + threshold x noise, for backgrounds, noises and
// thresholds of many magnitudes (and noise 0 or below, SNR 0), every pixel the division
// passes is a candidate.
TEST(PeakDetection, TheFirstTestKeepsTheDivisionsRoundingAtTheThreshold) {
    constexpr uint64_t kRows = 40, kCols = 40;
    Draws next{7};
    const auto draw = [&](double lo, double hi) { return lo + (hi - lo) * double(next() % 1000003) / 1000003.0; };
    const double inf = std::numeric_limits<double>::infinity();
    int passed = 0, stopped = 0;
    for (int trial = 0; trial < 160; ++trial) {
        const double scale = std::pow(10.0, double(int(next() % 9)) - 4);
        const double background = trial % 5 == 0 ? 0.0 : draw(-3, 3) * scale;
        const double noise = trial % 17 == 0 ? 0.0 : trial % 19 == 0 ? -1.0 : draw(0.01, 5) * scale;
        const double minSnr = trial % 7 == 0 ? 0.0 : draw(-2, 8);
        SCOPED_TRACE("background " + std::to_string(background) + ", noise " + std::to_string(noise) +
                     ", threshold " + std::to_string(minSnr));
        Matrix2D<double> image(kRows, kCols), corr(kRows, kCols), third(kRows, kCols);
        const double middle = background + minSnr * (noise > 0 ? noise : 1.0);
        for (uint64_t i = 0; i < corr.size(); ++i) {
            image.data[i] = 1.0;
            double v = middle;
            const int steps = int(next() % 13) - 6;
            for (int s = 0; s < std::abs(steps); ++s) v = std::nextafter(v, steps > 0 ? inf : -inf);
            corr.data[i] = v;
        }
        const std::vector<CorrPeakCandidate> got = PeakDetector().ScanCorrCandidates(
            image, corr, third, -inf, minSnr, -inf, -inf, true, 5, 0.0, 1.0, background, noise, 3, 2.0, 0, 0,
            int(kRows), int(kCols), 2.0, false);
        Positions want;
        for (int r = 5; r < int(kRows) - 5; ++r)
            for (int c = 5; c < int(kCols) - 5; ++c) {
                const bool passes = (noise > 0 ? (corr(r, c) - background) / noise : 0.0) >= minSnr;
                if (passes) want.push_back({r, c});
                ++(passes ? passed : stopped);
            }
        EXPECT_EQ(CandidatePositions(got), want);
    }
    EXPECT_GT(passed, 1000);
    EXPECT_GT(stopped, 1000);
}

// Not told the frame's maximum, the scan takes it in its own sweep and tests the pixels
// with the threshold of the rows swept so far until it has the frame's: its candidates, the
// pixels above the plateau threshold and the maximum are those of a scan told the maximum
// by FrameMaximum, bit for bit. The maxima lie in the border rows and columns outside the
// scan, in a strip or rectangle scanned alone, in plateaus inside, far down a frame whose
// values rise row by row (so that the first rows see thresholds far below the frame's),
// above 60000, at a first value of NaN, at an infinity, at zeros of either sign; a negative
// coefficient needs the maximum first. A scan told each row's largest value too, which
// reads the image only on the rows that reach the plateau threshold, gives the same again.
TEST(PeakDetection, AScanTakingTheMaximumGivesWhatAScanToldItGives) {
    struct Case {
        const char* name;
        uint64_t rows, cols;
        int firstRow, firstColumn, rowEnd, columnEnd;  // -1: the frame's end
        double coefficient;
        std::function<void(Matrix2D<double>&)> shape;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const auto rise = [](Matrix2D<double>& m) {
        for (uint64_t r = 0; r < m.rows; ++r)
            for (uint64_t c = 0; c < m.cols; ++c) m(r, c) += 4.0 * double(r);
    };
    const auto block = [](Matrix2D<double>& m, uint64_t r0, uint64_t c0, double v) {
        for (uint64_t r = r0; r < r0 + 4; ++r)
            for (uint64_t c = c0; c < c0 + 4; ++c) m(r, c) = v;
    };
    const Case cases[] = {
        {"values rising down the rows", 90, 47, 0, 0, -1, -1, 0.7, rise},
        {"in a border column", 60, 53, 0, 0, -1, -1, 0.7, [](Matrix2D<double>& m) { m(30, 2) = 900; }},
        {"in the last border row", 60, 53, 0, 0, -1, -1, 0.5, [](Matrix2D<double>& m) { m(58, 20) = 900; }},
        {"in the first row", 60, 53, 0, 0, -1, -1, 0.5, [](Matrix2D<double>& m) { m(0, 40) = 900; }},
        {"plateaus inside", 60, 61, 0, 0, -1, -1, 0.7,
         [&](Matrix2D<double>& m) {
             block(m, 10, 10, 800);
             block(m, 40, 30, 700);
         }},
        {"strip of rows, rising", 80, 45, 20, 0, 55, -1, 0.6, rise},
        {"rectangle, its maximum outside", 60, 61, 9, 14, 50, 44, 0.7,
         [&](Matrix2D<double>& m) {
             block(m, 20, 20, 600);
             m(55, 58) = 1000;
         }},
        {"above 60000", 50, 50, 0, 0, -1, -1, 0.7, [&](Matrix2D<double>& m) { block(m, 30, 30, 70000); }},
        {"NaN first", 50, 50, 0, 0, -1, -1, 0.7,
         [&](Matrix2D<double>& m) {
             m(0, 0) = nan;
             block(m, 20, 20, 700);
         }},
        {"NaN and infinity", 50, 50, 0, 0, -1, -1, 0.7,
         [&](Matrix2D<double>& m) {
             for (uint64_t i = 3; i < m.size(); i += 37) m.data[i] = nan;
             m(40, 20) = inf;
         }},
        {"zeros, -0 first", 40, 40, 0, 0, -1, -1, 0.7,
         [](Matrix2D<double>& m) {
             for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = -m.data[i];
             m(3, 3) = -0.0;
             m(20, 20) = 0.0;
         }},
        {"zeros, +0 first", 40, 40, 0, 0, -1, -1, 0.7,
         [](Matrix2D<double>& m) {
             for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = -m.data[i];
             m(3, 3) = 0.0;
             m(20, 20) = -0.0;
         }},
        {"negative coefficient", 50, 50, 0, 0, -1, -1, -0.5,
         [&](Matrix2D<double>& m) {
             rise(m);
             // Below the threshold of the first rows alone, above the frame's.
             for (uint64_t i = 0; i < 20 * m.cols; i += 3) m.data[i] = kBg - 50;
         }},
        {"bands, rising", 700, 23, 0, 0, -1, -1, 0.7, rise},
    };
    const auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    Draws next{23};
    int kept = 0, high = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Matrix2D<double> image(k.rows, k.cols), corr(k.rows, k.cols);
        for (uint64_t i = 0; i < image.size(); ++i) {
            image.data[i] = kBg + double(next() % 40);
            corr.data[i] = double(next() % 1000) / 250.0;
        }
        k.shape(image);
        const int rowEnd = k.rowEnd < 0 ? int(k.rows) : k.rowEnd;
        const int columnEnd = k.columnEnd < 0 ? int(k.cols) : k.columnEnd;
        const auto third = [](int64_t r, int64_t c) { return double((r * 31 + c) % 10) / 10.0; };
        const auto scan = [&](PeakDetector& d, PixelsAbove& above, double& maximum) {
            return d.ScanCorrCandidates(image, corr, third, 2.0, 1.5, 0.3, 4.0, true, 5, kBg, kNoise, 0.0, 1.0, 3,
                                        1.0, k.firstRow, k.firstColumn, rowEnd, columnEnd, k.coefficient, true,
                                        &above, &maximum);
        };
        PeakDetector taking, told, toldRows;
        const double want = told.FrameMaximum(image);
        told.KnowFrameMaximum(image, want);
        // Each row's largest number (a NaN passes no threshold).
        std::vector<double> rowLargest(k.rows, -std::numeric_limits<double>::infinity());
        for (uint64_t r = 0; r < k.rows; ++r)
            for (uint64_t c = 0; c < k.cols; ++c) rowLargest[r] = std::max(rowLargest[r], image(r, c));
        toldRows.KnowFrameMaximum(image, want, rowLargest.data());
        PixelsAbove aboveTaken, aboveTold, aboveRows;
        double maximumTaken = 1, maximumTold = 2, maximumRows = 3;
        const std::vector<CorrPeakCandidate> ref = scan(told, aboveTold, maximumTold);
        EXPECT_TRUE(same(maximumTold, want));
        const std::pair<const char*, std::vector<CorrPeakCandidate>> scans[] = {
            {"taking the maximum", scan(taking, aboveTaken, maximumTaken)},
            {"told the rows' largest values", scan(toldRows, aboveRows, maximumRows)}};
        for (const auto& [how, got] : scans) {
            SCOPED_TRACE(how);
            ASSERT_EQ(got.size(), ref.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].r, ref[i].r) << i;
                EXPECT_EQ(got[i].c, ref[i].c) << i;
                EXPECT_TRUE(same(got[i].brightness, ref[i].brightness) && same(got[i].corrSnr, ref[i].corrSnr) &&
                            same(got[i].snr, ref[i].snr) && same(got[i].thirdMax, ref[i].thirdMax))
                    << i;
            }
        }
        EXPECT_TRUE(same(maximumTaken, want)) << maximumTaken << " for " << want;
        EXPECT_TRUE(same(maximumRows, want));
        for (const PixelsAbove* a : {&aboveTaken, &aboveRows}) {
            EXPECT_TRUE(same(a->level, aboveTold.level));
            EXPECT_EQ(a->pixels, aboveTold.pixels);
        }
        kept += int(ref.size());
        high += int(aboveTold.pixels.size());
    }
    EXPECT_GT(kept, 200);
    EXPECT_GT(high, 100);
}
