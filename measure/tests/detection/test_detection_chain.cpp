// The detection chain on a whole synthetic frame: correlation frame, plateau search,
// peak detection with the settings' defaults and contours, judged against the stars put
// into the frame and against source-extractor run on the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "measure/correlation/CorrFrame.h"
#include "measure/detection/Contours.h"
#include "measure/detection/PeakDetector.h"
#include "vastrel/numerics/Background.h"

using namespace vastrelMath;

namespace {

constexpr int kSide = 1024;
constexpr double kBackground = 1000, kNoise = 10, kSigma = 1.5;

struct Star {
    double x, y, flux;
    bool saturated;
    // Amplitude of a two-dimensional Gaussian above the background. 2 pi x 1.5 squared is 14.137,
    // so a flux of 1413.7 gives a peak of 100, which is 10 times the noise.
    double Peak() const { return flux / (2 * std::numbers::pi * kSigma * kSigma); }
};

// 400 stars at random places (edges kept clear), fluxes spread evenly in log from a
// peak of 2 sigma to about 1000 sigma, and three stars far brighter than 65535 with
// nothing else within 40 pixels. Stars keep 9 pixels (6 sigma) apart: a closer pair is
// not two peaks even on the image itself, and source-extractor reports it as one object
// at its barycentre.
std::vector<Star> MakeStars() {
    // The fixed seed makes the star field repeatable with one standard library. The standard fixes
    // the generator's numbers but not how the distributions use them, so another library may place
    // the stars elsewhere.
    std::mt19937 gen(20240506);
    std::uniform_real_distribution<double> pos(24.0, kSide - 24.0);
    // Drawing the logarithm evenly gives each factor of brightness the same share of stars. The
    // brightest reach 1000 x 10 = 10000 above a background of 1000, far below 65535, so just the
    // three listed stars saturate.
    std::uniform_real_distribution<double> logFlux(std::log(2 * 14.137 * kNoise), std::log(1000 * 14.137 * kNoise));
    const Star saturated[] = {{200.3, 300.6, 2.0e7, true}, {700.5, 150.2, 5.0e6, true}, {512.8, 800.4, 1.0e7, true}};
    std::vector<Star> stars(std::begin(saturated), std::end(saturated));
    // Candidates too close to an accepted star are thrown away and drawn again until 3 + 400 are
    // present. The saturated stars are in the list from the start, so their 40 pixel zone is
    // respected by every later star. A much higher count or spacing could leave no room and keep
    // the loop running.
    while (stars.size() < 403) {
        const Star s{pos(gen), pos(gen), std::exp(logFlux(gen)), false};
        bool clear = true;
        for (const Star& b : stars) clear &= std::hypot(s.x - b.x, s.y - b.y) > (b.saturated ? 40 : 9);
        if (clear) stars.push_back(s);
    }
    return stars;
}

struct Chain {
    std::vector<TRecPeak> plateauPeaks, corrPeaks;
    std::vector<TObjKontur> plateauContours, corrContours;
};

// The order of the steps matters: frame statistics feed the correlation frame, whose own
// statistics feed the second search, and the plateau stage has to finish first because its
// segments go into the mask of that search.
Chain RunChain(const Matrix2D<double>& frame, const std::string& work) {
    vastrelMath::TSegmentOptions fitt;
    TCorrelationOptions dev;
    TRunFiles input;
    input.planFolder = work;
    Chain out;

    Matrix2D<bool> statMask(frame.rows, frame.cols);
    double noise = 0, mean = 0;
    CalcStaticFit(frame, statMask, noise, mean, fitt.statistics);

    Matrix2D<double> unnormalised(frame.rows, frame.cols);
    double coefficient = 1.0;
    const Matrix2D<double> normalised =
        GetCorrFrame(dev, input, frame, kSigma, mean, unnormalised, coefficient);
    Matrix2D<bool> corrMask(frame.rows, frame.cols);
    double corrNoise = 0, corrMean = 0;
    // The correlation frame is on a scale of its own, so its noise and mean are measured
    // separately; the image's figures would give wrong thresholds for its peaks and contours.
    CalcStaticFit(unnormalised, corrMask, corrNoise, corrMean, fitt.statistics);

    Matrix2D<bool> searchMask(frame.rows, frame.cols), contourMask(frame.rows, frame.cols);
    PeakDetector detector;
    out.plateauPeaks = detector.SearchPlatoPeaks(fitt, frame, mean, noise, searchMask);
    out.plateauContours = pContourNew(out.plateauPeaks, frame, mean, noise, 1.0, 4, fitt.plateauContourLevel,
                                      100000, 50, 300, fitt.strobeSide, contourMask);
    // The segments of the saturated stars are marked before the correlation search, so that their
    // bright surroundings do not bring up the same stars a second time.
    for (const TObjKontur& k : out.plateauContours)
        for (const pixel& p : k.Pixels) searchMask(p.y, p.x) = true;

    // Two pairs of statistics are passed, first those of the image, then those of the correlation
    // frame. They are plain doubles, so the compiler would not notice an exchange.
    out.corrPeaks = detector.GetPeakSN3CorrNotNormCorr(
        frame, unnormalised, normalised, fitt.peakSnr, fitt.correlationSnr, 0, 20, true,
        fitt.statistics.border, mean, noise, corrMean, corrNoise, fitt.equalNeighbours, 2.0, searchMask, 0,
        0, int(unnormalised.rows), int(unnormalised.cols), fitt.plateauLevel, true);
    // Contours claim pixels in list order, so the faint peaks go first and keep theirs beside a
    // brighter star. The sort works on a copy: corrPeaks keeps the detector's order, and
    // KonturIndex in corrContours refers to the sorted list.
    std::vector<TRecPeak> faintFirst = out.corrPeaks;
    std::stable_sort(faintFirst.begin(), faintFirst.end(),
                     [](const TRecPeak& a, const TRecPeak& b) { return a.SN < b.SN; });
    out.corrContours = pContourNew(faintFirst, unnormalised, corrMean, corrNoise, 0.1, 4, fitt.contourLevel,
                                   100000, 15, 40, fitt.strobeSide, contourMask);
    return out;
}

struct Detection {
    double x, y;  // 0-based
    int flags;
};

// Runs the tool inside the temporary folder, because the configuration names its parameter and
// catalogue files without a path. The columns come out in the order of chain.param, which must
// match the order in which they are read below.
std::vector<Detection> SourceExtractor(const orvextest::TempDir& dir, const std::string& fits) {
    orvextest::WriteAll(dir.file("chain.param"), "X_IMAGE\nY_IMAGE\nFLAGS\n");
    orvextest::WriteAll(dir.file("chain.sex"),
                        "CATALOG_NAME chain.cat\n"
                        "CATALOG_TYPE ASCII_HEAD\n"
                        "PARAMETERS_NAME chain.param\n"
                        "DETECT_TYPE CCD\n"
                        "DETECT_MINAREA 5\n"
                        "DETECT_THRESH 10\n"
                        "ANALYSIS_THRESH 10\n"
                        "FILTER N\n"
                        "DEBLEND_NTHRESH 32\n"
                        "DEBLEND_MINCONT 0.005\n"
                        "CLEAN Y\n"
                        "SATUR_LEVEL 65000\n"
                        "BACK_SIZE 64\n"
                        "BACK_FILTERSIZE 3\n"
                        "CHECKIMAGE_TYPE NONE\n"
                        "VERBOSE_TYPE QUIET\n");
    const int rc = orvextest::RunTool("cd " + orvextest::ShellQuote(dir.str()) + " && source-extractor " +
                                      orvextest::ShellQuote(fits) + " -c chain.sex");
    EXPECT_EQ(rc, 0);
    std::vector<Detection> out;
    std::istringstream in(orvextest::ReadAll(dir.file("chain.cat")));
    for (std::string line; std::getline(in, line);) {
        // An ASCII_HEAD catalogue begins with lines marked by #, which describe the columns and
        // hold no detection.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Detection d{};
        fields >> d.x >> d.y >> d.flags;
        if (!fields) continue;
        d.x -= 1;  // FITS pixels count from 1
        d.y -= 1;
        out.push_back(d);
    }
    return out;
}

}  // namespace

TEST(DetectionChain, SyntheticFrameAgainstItsStarsAndSourceExtractor) {
    const std::vector<Star> stars = MakeStars();
    orvextest::SynthFrame synth;
    synth.width = synth.height = kSide;
    synth.background = kBackground;
    synth.noise = kNoise;
    synth.seed = 4242;
    for (const Star& s : stars) synth.stars.push_back({s.x, s.y, s.flux, kSigma});
    orvextest::TempDir dir;
    const std::string fits = dir.file("chain.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(fits, synth), 0);
    const Matrix2D<double> frame = orvextest::ReadImageDirect(fits);
    ASSERT_EQ(frame.rows, uint64_t(kSide));
    int clipped = 0;
    // 65535 is the largest value of an unsigned 16-bit pixel. More than 27 such pixels, nine per
    // saturated star on average, show that the frame has flat tops for the plateau search to find.
    for (uint64_t i = 0; i < frame.size(); ++i) clipped += frame.data[i] == 65535;
    ASSERT_GT(clipped, 3 * 9);

    const Chain chain = RunChain(frame, dir.str());
    std::vector<TRecPeak> all = chain.plateauPeaks;
    all.insert(all.end(), chain.corrPeaks.begin(), chain.corrPeaks.end());

    // The result points into all, so that vector must not grow or be reordered while a result is
    // in use. Both peak lists are searched together, which lets a star found by both stages show
    // up as two peaks.
    auto near = [&](double x, double y, double radius) {
        std::vector<const TRecPeak*> found;
        for (const TRecPeak& p : all)
            if (std::hypot(p.X - x, p.Y - y) <= radius) found.push_back(&p);
        return found;
    };

    // Saturated stars: one plateau peak each.
    ASSERT_EQ(chain.plateauPeaks.size(), 3u);
    for (const Star& s : stars) {
        if (!s.saturated) continue;
        SCOPED_TRACE("saturated star at " + std::to_string(s.x) + ", " + std::to_string(s.y));
        int plateaus = 0;
        for (const TRecPeak& p : chain.plateauPeaks)
            if (std::hypot(p.X - s.x, p.Y - s.y) <= 1.0) {
                ++plateaus;
                EXPECT_EQ(p.Type, ptPeak1);
            }
        EXPECT_EQ(plateaus, 1);
        // No other star lies within 40 pixels, so a second peak inside 10 would be a duplicate
        // from the correlation search or a false one on the star's flank.
        EXPECT_EQ(near(s.x, s.y, 10).size(), 1u);
    }

    // Isolated stars with a peak of 10 sigma or more: found once, within 1 pixel.
    int isolated = 0;
    for (size_t i = 0; i < stars.size(); ++i) {
        const Star& s = stars[i];
        if (s.saturated || s.Peak() < 10 * kNoise) continue;
        bool alone = true;
        for (size_t j = 0; j < stars.size(); ++j)
            if (j != i && std::hypot(stars[j].x - s.x, stars[j].y - s.y) <= 5) alone = false;
        if (!alone) continue;
        ++isolated;
        SCOPED_TRACE("star at " + std::to_string(s.x) + ", " + std::to_string(s.y) +
                     ", peak/noise " + std::to_string(s.Peak() / kNoise));
        // The radius of 1 tests the position, the radius of 4 that no second peak sits on the same
        // star. Neighbours are more than 9 pixels away, so a well-placed peak of theirs cannot
        // fall inside.
        EXPECT_EQ(near(s.x, s.y, 1.0).size(), 1u);
        EXPECT_EQ(near(s.x, s.y, 4.0).size(), 1u);
    }
    // Brightness is even in log from 2 to 1000 sigma, so the share above 10 sigma is ln 100 / ln
    // 500, about 0.74, or some 296 of 400 stars. The bound keeps the loop from passing on a nearly
    // empty sample.
    EXPECT_GT(isolated, 250);

    // No two contours share a pixel.
    Matrix2D<int32_t> owner(frame.rows, frame.cols);
    for (uint64_t i = 0; i < owner.size(); ++i) owner.data[i] = -1;
    int index = 0, shared = 0;
    // The index runs on across both lists, so overlaps between a plateau contour and a correlation
    // contour count as well. A pixel listed twice within one contour would also be counted.
    for (const auto* list : {&chain.plateauContours, &chain.corrContours})
        for (const TObjKontur& k : *list) {
            for (const pixel& p : k.Pixels) {
                if (owner(p.y, p.x) != -1) ++shared;
                owner(p.y, p.x) = index;
            }
            ++index;
        }
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(chain.plateauContours.size(), 3u);
    EXPECT_GE(chain.corrContours.size(), size_t(isolated));

    // Every clean source-extractor detection has a peak of ours within 1 pixel.
    const std::vector<Detection> detections = SourceExtractor(dir, fits);
    int clean = 0;
    for (const Detection& d : detections) {
        // A flag other than 0 marks, for example, a blended or saturated object, whose reported
        // position need not match a single peak.
        if (d.flags != 0) continue;
        ++clean;
        SCOPED_TRACE("source-extractor detection at " + std::to_string(d.x) + ", " + std::to_string(d.y));
        EXPECT_FALSE(near(d.x, d.y, 1.0).empty());
    }
    // Without this bound an empty or unreadable catalogue would let the comparison pass with
    // nothing compared.
    EXPECT_GT(clean, 200);
    std::cout << "stars " << stars.size() << ", isolated bright " << isolated << ", plateau peaks "
              << chain.plateauPeaks.size() << ", correlation peaks " << chain.corrPeaks.size() << ", contours "
              << chain.plateauContours.size() + chain.corrContours.size() << ", source-extractor "
              << detections.size() << " (" << clean << " clean)" << std::endl;
}
