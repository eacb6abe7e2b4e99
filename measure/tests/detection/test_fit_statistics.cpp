// Fit statistics: the sigma histogram and its pick, the averages over the pick, the
// pre-fitting's choice between the pick and the plain averages, the statistics log lines
// and the modelling files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/detection/FitStatistics.h"
#include "measure/detection/FrameProcessing.h"

namespace {

constexpr size_t kStamp = 27;  // "YYYY-MM-DD HH:MM:SS.ffffff "

// The texts of the log lines, without their stamps, trailing tabs kept.
std::vector<std::string> LogTexts(const std::string& path) {
    // The stamp is cut off by length alone, without checking its form. A shorter line becomes an
    // empty text instead of being dropped, so the positions of the lines after it stay right.
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line.size() >= kStamp ? line.substr(kStamp) : "");
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    // A tab at the end of the line gives no extra empty field, so the number of fields equals the
    // number of values written: "3\t5\t" yields two.
    for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
    return out;
}

// One histogram pass as the log shows it.
struct Pass {
    std::vector<int> counts;
    std::vector<std::string> lows, highs;
};

// A pass takes four lines: its title, the counts, the lower and the upper bin edges. Titles are
// matched against the next expected number, HISTO1, HISTO2 and so on, so a second histogram in the
// same file, starting again at 1, would be passed over. Calls whose passes are read therefore get
// a log of their own.
std::vector<Pass> Passes(const std::string& log) {
    const std::vector<std::string> lines = LogTexts(log);
    std::vector<Pass> out;
    // Written as i + 3 < size because size - 3 would wrap around for a log of fewer than three
    // lines.
    for (size_t i = 0; i + 3 < lines.size(); ++i) {
        if (lines[i] != "HISTO" + std::to_string(out.size() + 1)) continue;
        Pass p;
        for (const std::string& c : Fields(lines[i + 1])) p.counts.push_back(std::stoi(c));
        p.lows = Fields(lines[i + 2]);
        p.highs = Fields(lines[i + 3]);
        EXPECT_EQ(lines[i + 1].back(), '\t');
        out.push_back(p);
    }
    return out;
}

// Width and Exc are constant, so their averages are known at once, while Length cycles through 5,
// 6, 7 and rms_A alternates between 0.01 and 0.02 to give the averages something to do. FWHM is
// 2.355 sigma, the ratio for a Gaussian. Aux1 still tells where a result stood after the histogram
// has sorted the list.
std::vector<VihodExt> WithSigmas(const std::vector<double>& sigmas) {
    std::vector<VihodExt> out(sigmas.size());
    for (size_t i = 0; i < sigmas.size(); ++i) {
        out[i].sig = sigmas[i];
        out[i].FWHM = 2.355 * sigmas[i];
        out[i].Length = 5 + double(i % 3);
        out[i].Width = 3;
        out[i].Exc = 0.1;
        out[i].rms_A = 0.01 * double(1 + i % 2);
        out[i].Aux1 = int32_t(i);  // the original position
    }
    return out;
}

void Repeat(std::vector<double>& v, size_t n, double value) { v.insert(v.end(), n, value); }

}  // namespace

TEST(FitStatistics, BinCountFollowsTheNumberOfResults) {
    // The expected counts fit one bin per 50 results, held between 10 and 100: 1000 gives 20 and
    // 5000 gives 100, while 120 stays at 10 and 8000 at 100.
    for (const auto& [n, bins] : std::vector<std::pair<size_t, size_t>>{
             {120, 10}, {500, 10}, {1000, 20}, {5000, 100}, {8000, 100}}) {
        SCOPED_TRACE(std::to_string(n) + " results");
        orvextest::TempDir dir;
        std::vector<double> sigmas;
        // The sigmas run evenly from exactly 1.0 to just under 2.0, so the first lower edge is
        // known.
        for (size_t i = 0; i < n; ++i) sigmas.push_back(1.0 + double(i) / double(n));
        std::vector<VihodExt> results = WithSigmas(sigmas);
        FullBranch::pcHISTO(dir.file("h.log"), results);
        const std::vector<Pass> passes = Passes(dir.file("h.log"));
        ASSERT_FALSE(passes.empty());
        EXPECT_EQ(passes[0].counts.size(), bins);
        EXPECT_EQ(passes[0].lows.size(), bins);
        EXPECT_EQ(passes[0].lows.front(), "1.0000");
    }
}

TEST(FitStatistics, PeakBinRules) {
    orvextest::TempDir dir;
    {
        SCOPED_TRACE("a bin starting at 0.55 is never the peak, however full");
        // Range 0.55 to 1.55 in bins of 0.1: 60 at 0.55 (bin 0), 35 at 1.0 (bin 4) and 3
        // in each other bin.
        std::vector<double> s;
        Repeat(s, 60, 0.55);
        Repeat(s, 35, 1.0);
        // 0.6 + 0.1 b is the middle of bin b, away from the edges, where rounding could move a
        // value into the next bin. Three values per bin leave none empty, so the histogram is not
        // refined.
        for (int b : {1, 2, 3, 5, 6, 7, 8, 9}) Repeat(s, 3, 0.6 + 0.1 * b);
        // The single largest value sets the top of the range and with it the bin width: (1.55 -
        // 0.55) / 10 = 0.1.
        s.push_back(1.55);
        ASSERT_EQ(s.size(), 120u);
        std::vector<VihodExt> results = WithSigmas(s);
        const std::vector<int32_t> pick = FullBranch::pcHISTO(dir.file("a.log"), results);
        ASSERT_EQ(pick.size(), 35u);
        // The picked numbers index the list as the call has sorted it, not the order in which the
        // sigmas were put in.
        for (int32_t i : pick) EXPECT_EQ(results[size_t(i)].sig, 1.0);
        const std::vector<Pass> passes = Passes(dir.file("a.log"));
        ASSERT_EQ(passes.size(), 1u);  // no bin empty: one pass
        EXPECT_EQ(passes[0].counts[0], 60);
        EXPECT_EQ(passes[0].lows[0], "0.5500");
    }
    {
        SCOPED_TRACE("a sigma at the top of the range is in no bin");
        // 1.0 to 1.625 in bins of 0.0625 (exact in binary), 11 or 12 in every bin.
        std::vector<double> s;
        // The first ten values sit exactly on the lower edges and the others 0.03 above one, still
        // inside a width of 0.0625. A value on a lower edge thus belongs to the bin that starts
        // there.
        for (int i = 0; i < 119; ++i) s.push_back(1.0 + 0.0625 * (i % 10) + (i < 10 ? 0 : 0.03));
        s.push_back(1.625);
        std::vector<VihodExt> results = WithSigmas(s);
        FullBranch::pcHISTO(dir.file("t.log"), results);
        const std::vector<Pass> passes = Passes(dir.file("t.log"));
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0].highs.back(), "1.6250");
        // 119 of the 120 results are counted: bins leave out their upper edge, and for the last
        // bin that is the maximum itself.
        EXPECT_EQ(std::accumulate(passes[0].counts.begin(), passes[0].counts.end(), 0), 119);
    }
    {
        SCOPED_TRACE("equal counts: the lower bin");
        std::vector<double> s;
        s.push_back(1.0);
        // In bins of 0.1 from 1.0, the value 1.25 falls into bin 2 and 1.65 into bin 6, with 30
        // results each. The other bins hold 8 or, for bin 0, 3, so no third bin competes and none
        // is empty.
        Repeat(s, 30, 1.25);
        Repeat(s, 30, 1.65);
        for (int b : {1, 3, 4, 5, 7, 8, 9}) Repeat(s, 8, 1.05 + 0.1 * b);
        Repeat(s, 2, 1.0);
        s.push_back(2.0);
        ASSERT_EQ(s.size(), 120u);
        std::vector<VihodExt> results = WithSigmas(s);
        const std::vector<int32_t> pick = FullBranch::pcHISTO(dir.file("b.log"), results);
        ASSERT_EQ(pick.size(), 30u);
        for (int32_t i : pick) EXPECT_EQ(results[size_t(i)].sig, 1.25);
    }
    {
        SCOPED_TRACE("the results are sorted by sigma, equal ones in their order");
        // The call sorts the list it is given in place. The two sigmas of 1.0 come from positions
        // 1 and 3 and must keep that order, hence 1, 3, 2, 0.
        std::vector<VihodExt> results = WithSigmas({2.0, 1.0, 1.5, 1.0});
        FullBranch::pcHISTO(dir.file("c.log"), results);
        EXPECT_EQ(results[0].Aux1, 1);
        EXPECT_EQ(results[1].Aux1, 3);
        EXPECT_EQ(results[2].Aux1, 2);
        EXPECT_EQ(results[3].Aux1, 0);
    }
}

TEST(FitStatistics, RefinementPasses) {
    orvextest::TempDir dir;
    {
        SCOPED_TRACE("three empty bins or more: the five bins around the peak, up to three passes");
        std::vector<double> s;
        Repeat(s, 10, 1.0);
        // A narrow cluster from 1.45 to 1.549 between two far groups: in bins of 0.2 it fills bin
        // 2 alone, and most of the other bins are empty.
        for (int i = 0; i < 100; ++i) s.push_back(1.45 + 0.001 * i);
        Repeat(s, 10, 3.0);
        std::vector<VihodExt> results = WithSigmas(s);
        const std::vector<int32_t> pick = FullBranch::pcHISTO(dir.file("a.log"), results);
        const std::vector<Pass> passes = Passes(dir.file("a.log"));
        ASSERT_EQ(passes.size(), 3u);
        // Pass 1: 1.0 to 3.0 in bins of 0.2, the peak [1.4, 1.6); pass 2 spans bins 0 to 4.
        EXPECT_EQ(passes[0].counts[2], 100);
        EXPECT_EQ(passes[1].lows.front(), "1.0000");
        // The peak is bin 2, so two bins on either side give bins 0 to 4, from 1.0 to 1.0 + 5 x
        // 0.2 = 2.0.
        EXPECT_EQ(passes[1].highs.back(), "2.0000");
        EXPECT_FALSE(pick.empty());
        for (int32_t i : pick) {
            EXPECT_GE(results[size_t(i)].sig, 1.45);
            EXPECT_LT(results[size_t(i)].sig, 1.55);
        }
    }
    {
        SCOPED_TRACE("a second pass that fills the bins ends the refinement");
        std::vector<double> s;
        // The range 1.0 to 5.0 gives bins of 0.4, and the peak is the first one. There is nothing
        // below it, so the window is cut to bins 0 to 2 and ends at 1.0 + 3 x 0.4 = 2.2. Values up
        // to 1.99 cover that range closely enough to need no third pass.
        for (int i = 0; i < 100; ++i) s.push_back(1.0 + 0.01 * i);
        Repeat(s, 20, 5.0);
        std::vector<VihodExt> results = WithSigmas(s);
        FullBranch::pcHISTO(dir.file("b.log"), results);
        const std::vector<Pass> passes = Passes(dir.file("b.log"));
        ASSERT_EQ(passes.size(), 2u);
        EXPECT_EQ(passes[1].lows.front(), "1.0000");
        EXPECT_EQ(passes[1].highs.back(), "2.2000");
    }
}

TEST(FitStatistics, AveragesOverThePick) {
    orvextest::TempDir dir;
    std::vector<double> s;
    Repeat(s, 60, 1.5);
    for (int i = 0; i < 60; ++i) s.push_back(1.0 + 0.02 * i);  // spreads the range
    std::vector<VihodExt> results = WithSigmas(s);
    double fwhm = 0, fwhmSko = 0, exc = 0, width = 0, length = 0, rms = 0, rmsSko = 0, sigma = 0;
    std::vector<int32_t> used;
    const std::vector<VihodExt> picked = FullBranch::pcHISTO_Sig(dir.file("s.log"), results, fwhm, fwhmSko, exc,
                                                                 width, length, rms, rmsSko, sigma, used);
    ASSERT_FALSE(used.empty());
    ASSERT_EQ(picked.size(), used.size());
    double sumSigma = 0, sumLength = 0, sumRms = 0;
    for (size_t k = 0; k < used.size(); ++k) {
        // used holds positions in the sorted results and picked the matching entries in the same
        // order; Aux1 identifies them, since many sigmas are equal.
        EXPECT_EQ(picked[k].Aux1, results[size_t(used[k])].Aux1);
        sumSigma += picked[k].sig;
        sumLength += picked[k].Length;
        sumRms += picked[k].rms_A;
    }
    const double n = double(used.size());
    EXPECT_NEAR(sigma, sumSigma / n, 1e-12);
    // The factor holds because WithSigmas derives FWHM from sigma, so the mean of one follows from
    // the mean of the other.
    EXPECT_NEAR(fwhm, 2.355 * sumSigma / n, 1e-9);
    EXPECT_NEAR(length, sumLength / n, 1e-12);
    EXPECT_NEAR(rms, sumRms / n, 1e-12);
    EXPECT_NEAR(width, 3, 1e-12);
    EXPECT_NEAR(exc, 0.1, 1e-12);
    double var = 0;
    for (const VihodExt& r : picked) var += (r.rms_A - rms) * (r.rms_A - rms);
    // The spread divides by n, not n - 1: it describes the picked results themselves and is no
    // estimate for a larger population.
    EXPECT_NEAR(rmsSko, std::sqrt(var / n), 1e-12);
}

TEST(FitStatistics, EqualSigmasPickNothingAndThePreFittingFallsBack) {
    orvextest::TempDir dir;
    std::vector<double> equal(60, 1.5);
    std::vector<VihodExt> results = WithSigmas(equal);
    // The outputs start at -1 and used holds an entry, so the zeros and the empty list afterwards
    // prove that the call resets them. Equal sigmas span a range of width 0, which leaves no bins
    // to pick from, and the averages must come out as 0 rather than as a division by zero.
    double fwhm = -1, fwhmSko = -1, exc = -1, width = -1, length = -1, rms = -1, rmsSko = -1, sigma = -1;
    std::vector<int32_t> used{7};
    const std::vector<VihodExt> picked = FullBranch::pcHISTO_Sig(dir.file("e.log"), results, fwhm, fwhmSko, exc,
                                                                 width, length, rms, rmsSko, sigma, used);
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(used.empty());
    for (double v : {fwhm, fwhmSko, exc, width, length, rms, rmsSko, sigma}) EXPECT_EQ(v, 0.0);

    const Matrix2D<double> image(10, 10);
    struct Case {
        std::string name;
        std::vector<double> sigmas;
        bool histogram;
        double sigma;
    };
    std::vector<double> varied;
    // 40 sigmas of 1.5 and 20 from 2.2 to 2.77. Their plain average is 109.7 / 60, about 1.83, so
    // the expected 1.5 can only come from the histogram's pick.
    for (int i = 0; i < 60; ++i) varied.push_back(i < 40 ? 1.5 : 1.0 + 0.03 * i);
    const std::vector<Case> cases = {
        {"60 equal sigmas: the plain averages", equal, false, 1.5},
        {"49 results: the plain averages", std::vector<double>(49, 1.2), false, 1.2},
        {"60 varied sigmas: the histogram pick", varied, true, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FullBranch::TPreFitStatistics s =
            FullBranch::PreFitStatistics(dir.file("p.log"), WithSigmas(c.sigmas), image, 1000);
        EXPECT_EQ(s.FromHistogram, c.histogram);
        // Used is filled only when the histogram supplied the averages; with the plain averages it
        // stays empty.
        EXPECT_EQ(s.Used.empty(), !c.histogram);
        EXPECT_NEAR(s.Sigma, c.sigma, 1e-9);
        EXPECT_NEAR(s.Fwhm, 2.355 * c.sigma, 1e-9);
    }
}

TEST(FitStatistics, StatisticsLogLines) {
    orvextest::TempDir dir;
    FittingLogger& logger = FittingLogger::Instance();
    // The logger has to be pointed at this test's file before the statistics are written, because
    // sloggerStatist takes the logger and no path.
    logger.InitializeQvt(dir.file("fit.log"));
    // The third argument is the sigma derived from the FWHM, 3.5 / 2.355 = 1.486200, logged beside
    // the directly averaged 1.5. The whole list is compared, so order, spelling and six decimals
    // are part of the format.
    FullBranch::sloggerStatist(logger, 3.5, 0.25, 3.5 / 2.355, 1.5, 0.0125, 0.1, 3, 5.5);
    const std::vector<std::string> expected = {
        "FwhmMath: 3.500000", "FwhmSko: 0.250000", "Sigm(Fwhm): 1.486200", "SigmMath: 1.500000",
        "RMSFit: 0.012500",   "Ecentricity: 0.100000", "Width: 3.000000", "Length: 5.500000"};
    EXPECT_EQ(LogTexts(dir.file("fit.log")), expected);
}

TEST(FitStatistics, ModellingFiles) {
    orvextest::TempDir dir;
    vastrelMath::TRunFiles settings;
    // Only the folder of this path matters for the modelling files; their names come from frameId,
    // giving f1.fittingparam and f1.fittingpixobj.
    settings.results = dir.file("frame.blob");
    settings.frameId = "f1";
    std::vector<VihodExt> results(2);
    results[0].X = 10.5;
    results[0].Y = 20.25;
    results[0].A = 300;
    results[0].sig = 1.5;
    results[0].KonturIndex = 1;
    results[1].X = -3.125;
    results[1].Y = 4;
    results[1].A = 12.3456;
    results[1].sig = 0.75;
    // With two segments, index 7 is past the end. The result is still written, with its own peak
    // and no pixels, whereas the first result takes peak and pixels from segments[1].
    results[1].KonturIndex = 7;  // names no segment
    results[1].Peak.X = 40;
    results[1].Peak.Y = 41;
    results[1].Peak.Brightness = 99.9;
    std::vector<TObjKontur> segments(2);
    segments[1].Peak.X = 10;
    segments[1].Peak.Y = 20;
    segments[1].Peak.Brightness = 1234.9;
    segments[1].Pixels = {{10, 20, 1234.567, 0, 0}, {11, 20, 1100.0, 0, 0}};

    FullBranch::sModelingMode(false, settings, results, segments);
    // With the mode off the call must leave no file behind. This has to be checked before the next
    // call creates it.
    EXPECT_FALSE(std::ifstream(dir.file("f1.fittingparam")).good());

    FullBranch::sModelingMode(true, settings, results, segments);
    EXPECT_EQ(orvextest::ReadAll(dir.file("f1.fittingparam")),
              "X\tY\tA\tsig\t\n"
              "10.5000\t20.2500\t300.0000\t1.5000\n"
              "-3.1250\t4.0000\t12.3456\t0.7500\n");
    // After the number of results comes a block for each: its position, its KonturIndex, the peak
    // line and the pixels. Peak brightness loses its fraction, 1234.9 becoming 1234, while pixel
    // values are rounded to two decimals, 1234.567 becoming 1234.57.
    EXPECT_EQ(orvextest::ReadAll(dir.file("f1.fittingpixobj")),
              "2\n"
              "0\n1\n10\t20\t1234\n10\t20\t1234.57\n11\t20\t1100.00\n"
              "1\n7\n40\t41\t99\n");

    // A folder that does not exist: nothing is written, nothing fails.
    settings.results = dir.file("missing/frame.blob");
    FullBranch::sModelingMode(true, settings, results, segments);
}
