// The automatic processing of a whole synthetic frame: the result and pixel-object files
// against the objects drawn into it, the statistics written into its header against
// astropy and fitsverify, the frame processed in overlapping rectangles against one
// rectangle, the debug files, a frame with too few objects, and short trails whose contour
// held together against stars and pairs of stars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ThrownCode.h"
#include "trail_precision.h"
#include "../../src/detection/CandidateSums.h"
#include "measure/detection/CandidateTests.h"
#include "measure/detection/FrameProcessing.h"
#include "measure/detection/Masks.h"
#include "measure/detection/SettingsOptions.h"
#include "measure/detection/TrailCandidates.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/formats/BinaryFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 1024;
constexpr double kBackground = 1000, kNoise = 10, kSigma = 1.5;

struct Star {
    double x, y, flux;
    double PeakSnr() const { return flux / (2 * std::numbers::pi * kSigma * kSigma) / kNoise; }
};

struct Scene {
    std::vector<Star> stars;                   // point stars
    std::vector<Star> saturated;               // far above 65535 at the peak
    std::vector<orvextest::SynthTrail> trail;  // three collinear pieces
    TStrobe blank{100, 850, 200, 950};         // the user's rectangle: nothing is taken there
};

double DistanceToSegment(double x, double y, const orvextest::SynthTrail& t) {
    const double dx = t.x2 - t.x1, dy = t.y2 - t.y1;
    const double u = std::clamp(((x - t.x1) * dx + (y - t.y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (t.x1 + u * dx), y - (t.y1 + u * dy));
}

double DistanceToTrail(const Scene& s, double x, double y) {
    double d = 1e9;
    for (const auto& t : s.trail) d = std::min(d, DistanceToSegment(x, y, t));
    return d;
}

bool InBlank(const Scene& s, double x, double y, double margin = 0) {
    return x >= s.blank.xmin - margin && x < s.blank.xmax + margin && y >= s.blank.ymin - margin &&
           y < s.blank.ymax + margin;
}

// 300 stars of one sigma (peak SNRs 3 to 1000, log-uniform), three bright ones drawn
// inside the user's rectangle; two saturated stars; a trail at 30 degrees in three pieces
// of 25 pixels with gaps of 4. Stars keep 9 pixels apart, 40 from the saturated stars
// and 20 from the trail.
Scene MakeScene() {
    Scene s;
    s.saturated = {{250.3, 700.6, 2.0e7}, {800.5, 300.2, 1.0e7}};
    const double a = 30 * std::numbers::pi / 180, ca = std::cos(a), sa = std::sin(a);
    for (int k = 0; k < 3; ++k) {
        const double t0 = 600 + k * 29.0, t1 = t0 + 25;
        s.trail.push_back({t0 * ca, 200 + t0 * sa, t1 * ca, 200 + t1 * sa, 3.0e4, kSigma});
    }
    s.stars = {{130.4, 880.2, 3.0e5}, {150.7, 910.5, 1.0e5}, {175.2, 870.8, 5.0e4}};
    std::mt19937 gen(20240611);
    std::uniform_real_distribution<double> pos(24.0, kSide - 24.0);
    const double unit = 2 * std::numbers::pi * kSigma * kSigma * kNoise;  // flux of a peak SNR of 1
    std::uniform_real_distribution<double> logFlux(std::log(3 * unit), std::log(1000 * unit));
    while (s.stars.size() < 300) {
        const Star c{pos(gen), pos(gen), std::exp(logFlux(gen))};
        bool clear = DistanceToTrail(s, c.x, c.y) > 20 && !InBlank(s, c.x, c.y, 10);
        for (const Star& b : s.saturated) clear &= std::hypot(c.x - b.x, c.y - b.y) > 40;
        for (const Star& b : s.stars) clear &= std::hypot(c.x - b.x, c.y - b.y) > 9;
        if (clear) s.stars.push_back(c);
    }
    return s;
}

orvextest::SynthFrame Synth(const Scene& s) {
    orvextest::SynthFrame f;
    f.width = f.height = kSide;
    f.background = kBackground;
    f.noise = kNoise;
    f.seed = 515;
    for (const Star& st : s.stars) f.stars.push_back({st.x, st.y, st.flux, kSigma});
    for (const Star& st : s.saturated) f.stars.push_back({st.x, st.y, st.flux, kSigma});
    f.trails = s.trail;
    return f;
}

struct Outputs {
    std::vector<VihodFullBranch_file> results;
    std::vector<TObjKontur> pixels;
};

// Settings of a run on a copy of the frame named by tag.
TPorogs Settings(const orvextest::TempDir& dir, const std::string& frame, const Scene& s, const std::string& tag) {
    const std::string fits = dir.file(tag + ".fits");
    fs::copy_file(frame, fits, fs::copy_options::overwrite_existing);
    TPorogs p;
    p.Input.FitPath = fits;
    p.Input.BlobPath = dir.file(tag + ".blob");
    p.Input.PixObjPath = dir.file(tag + ".pixobj");
    p.Input.LogPath = dir.file(tag + ".log");
    p.Input.IDFrame = tag;
    // A debug folder that stays empty unless DontCreateTmp is turned off.
    p.Input.DebugFolder = dir.file(tag + "-debug") + "/";
    fs::create_directories(p.Input.DebugFolder);
    p.Fitt.DoNotSelectStarsOnFrame = {s.blank};
    return p;
}

Outputs Execute(const TPorogs& p) {
    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(p.Input.LogPath);
    const TFuncRes r = FullBranch::Execute(logger, p, {});
    EXPECT_EQ(r.code, 0);
    Outputs out;
    out.results = vastrelUtils::lVihodFullBranch_file(p.Input.BlobPath);
    EXPECT_EQ(vastrelUtils::LoadPixelObj(p.Input.PixObjPath, out.pixels), 0);
    return out;
}

std::vector<size_t> Near(const std::vector<VihodFullBranch_file>& results, double x, double y, double radius) {
    std::vector<size_t> out;
    for (size_t i = 0; i < results.size(); ++i)
        if (std::hypot(results[i].X - x, results[i].Y - y) <= radius) out.push_back(i);
    return out;
}

// The frame and its one-rectangle run, shared by the tests that look at them.
class FrameProcessingRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new orvextest::TempDir;
        scene = new Scene(MakeScene());
        frame = dir->file("drawn.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, Synth(*scene)), 0);
        one = new TPorogs(Settings(*dir, frame, *scene, "one"));
        oneRun = new Outputs(Execute(*one));
    }
    static void TearDownTestSuite() {
        delete oneRun;
        delete one;
        delete scene;
        delete dir;
    }
    static orvextest::TempDir* dir;
    static Scene* scene;
    static std::string frame;
    static TPorogs* one;
    static Outputs* oneRun;
};
orvextest::TempDir* FrameProcessingRun::dir = nullptr;
Scene* FrameProcessingRun::scene = nullptr;
std::string FrameProcessingRun::frame;
TPorogs* FrameProcessingRun::one = nullptr;
Outputs* FrameProcessingRun::oneRun = nullptr;

}  // namespace

TEST_F(FrameProcessingRun, ResultFileHoldsTheDrawnObjects) {
    const std::vector<VihodFullBranch_file>& results = oneRun->results;
    ASSERT_GT(results.size(), 300u);

    // Result and pixel-object files run in parallel: one segment per result, at its peak.
    ASSERT_EQ(oneRun->pixels.size(), results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE("result " + std::to_string(i));
        EXPECT_EQ(oneRun->pixels[i].Peak.X, results[i].PeakX);
        EXPECT_EQ(oneRun->pixels[i].Peak.Y, results[i].PeakY);
        EXPECT_FALSE(oneRun->pixels[i].Pixels.empty());
    }

    // Every isolated star with a peak SNR of 20 or more: once, within 0.15 pixel.
    int bright = 0;
    for (const Star& st : scene->stars) {
        if (InBlank(*scene, st.x, st.y) || st.PeakSnr() < 20) continue;
        bool alone = true;
        for (const Star& o : scene->stars) alone &= &o == &st || std::hypot(o.x - st.x, o.y - st.y) > 10;
        if (!alone) continue;
        ++bright;
        SCOPED_TRACE("star at " + std::to_string(st.x) + ", " + std::to_string(st.y) + ", peak SNR " +
                     std::to_string(st.PeakSnr()));
        const std::vector<size_t> near = Near(results, st.x, st.y, 3.0);
        ASSERT_EQ(near.size(), 1u);
        const VihodFullBranch_file& r = results[near.front()];
        EXPECT_LT(std::hypot(r.X - st.x, r.Y - st.y), 0.15);
        EXPECT_EQ(r.Model, prShort);
        EXPECT_EQ(r.Code, bcOk);
    }
    EXPECT_GT(bright, 150);

    // The saturated stars: one plateau result each.
    for (const Star& st : scene->saturated) {
        SCOPED_TRACE("saturated star at " + std::to_string(st.x) + ", " + std::to_string(st.y));
        int plateaus = 0;
        for (size_t i : Near(results, st.x, st.y, 5.0)) {
            if (results[i].PeakType != ptPeak1) continue;
            ++plateaus;
            EXPECT_EQ(results[i].Model, prLongStar);
            EXPECT_LT(std::hypot(results[i].X - st.x, results[i].Y - st.y), 0.5);
        }
        EXPECT_EQ(plateaus, 1);
    }

    // Nothing is taken inside the user's rectangle, though three bright stars lie there.
    for (const VihodFullBranch_file& r : results) {
        EXPECT_FALSE(InBlank(*scene, r.X, r.Y)) << "result at " << r.X << ", " << r.Y;
        EXPECT_FALSE(InBlank(*scene, r.PeakX, r.PeakY)) << "peak at " << r.PeakX << ", " << r.PeakY;
    }
}

TEST_F(FrameProcessingRun, TrailIsOneCombinedResultWithItsMembers) {
    const std::vector<VihodFullBranch_file>& results = oneRun->results;
    const orvextest::SynthTrail& first = scene->trail.front();
    const orvextest::SynthTrail& last = scene->trail.back();
    const double cx = 0.5 * (first.x1 + last.x2), cy = 0.5 * (first.y1 + last.y2);

    // Every result on the trail is the combined one or one of its members.
    std::vector<size_t> on;
    for (size_t i = 0; i < results.size(); ++i)
        if (DistanceToTrail(*scene, results[i].X, results[i].Y) < 3) on.push_back(i);
    std::vector<size_t> combined;
    for (size_t i : on)
        if (results[i].id_stroke == -1) combined.push_back(i);
    ASSERT_EQ(combined.size(), 1u);
    const size_t c = combined.front();
    EXPECT_EQ(results[c].Model, prLong);
    EXPECT_LT(std::hypot(results[c].X - cx, results[c].Y - cy), 1.0);
    EXPECT_GE(on.size(), 4u);
    for (size_t i : on) {
        if (i == c) continue;
        SCOPED_TRACE("member " + std::to_string(i));
        EXPECT_EQ(results[i].id_stroke, int32_t(c));
    }
    // Only results on the trail carry its index.
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i].id_stroke == int32_t(c)) {
            EXPECT_NE(std::find(on.begin(), on.end(), i), on.end());
        }
}

TEST_F(FrameProcessingRun, HeaderStatisticsAgainstAstropyAndFitsverify) {
    const std::string& fits = one->Input.FitPath;
    const TFitHead head = vastrelUtils::lHeadInf(fits);
    ASSERT_EQ(head.Status, 0);
    const THeadBlob& b = head.HeadBlob;
    EXPECT_NEAR(b.SigFit, kSigma, 0.05 * kSigma);
    EXPECT_NEAR(b.FwhmMath / b.SigFit, 2.355, 0.01);
    EXPECT_GT(b.FwhmSTD, 0);
    EXPECT_EQ(b.Angle, 0.0);
    EXPECT_EQ(b.TypeFrame, tfDiurnal);
    EXPECT_GE(b.Ecentricity, 0);
    EXPECT_LT(b.Ecentricity, 1);

    const std::string stats = dir->file("clipped.bin");
    ASSERT_EQ(orvextest::RunPython({"-c",
                                    "import sys, numpy as np\n"
                                    "from astropy.io import fits\n"
                                    "from astropy.stats import sigma_clipped_stats\n"
                                    "d = fits.getdata(sys.argv[1]).astype(float)\n"
                                    "m, med, s = sigma_clipped_stats(d)\n"
                                    "np.array([m, s], dtype=float).tofile(sys.argv[2])\n",
                                    frame, stats}),
              0);
    const std::vector<double> clipped = orvextest::ReadDoubles(stats);
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_NEAR(b.StepMath, clipped[0], 0.02 * clipped[0]);
    EXPECT_NEAR(b.StepSTD, clipped[1], 0.02 * clipped[1]);

    // The keys as CFITSIO reads them, and the frame still a valid FITS file.
    const std::map<std::string, double> keys = {
        {"SIGMBLOB", b.SigFit}, {"FWHMBLOB", b.FwhmMath}, {"FwhmSTD", b.FwhmSTD}, {"Ecentric", b.Ecentricity},
        {"MeanWid", b.Width},   {"MeanLen", b.Length},    {"MeanFi", b.Angle},   {"MEAN-ADU", b.StepMath},
        {"RMS-ADU", b.StepSTD}, {"RMSFit", b.RMSFit},     {"RMSFtSTD", b.RMSFitSTD}};
    for (const auto& [key, value] : keys) {
        SCOPED_TRACE(key);
        bool found = false;
        const std::string text = orvextest::ReadKeyDirect(fits, key, &found);
        ASSERT_TRUE(found);
        EXPECT_NEAR(std::stod(text), value, 1e-9 * std::max(1.0, std::fabs(value)));
    }
    EXPECT_EQ(orvextest::ReadKeyDirect(fits, "TypeFram"), "'DIURNAL '");  // CFITSIO pads to 8
    std::string report;
    EXPECT_TRUE(orvextest::FitsVerifyOk(fits, &report)) << report;
}

TEST_F(FrameProcessingRun, OverlappingRectanglesGiveTheResultsOfOne) {
    TPorogs p = Settings(*dir, frame, *scene, "tiles");
    p.DevFitting.FrameSegmentationDW = p.DevFitting.FrameSegmentationDH = 400;
    p.DevFitting.FrameSegmentationCover = 70;
    const Outputs tiles = Execute(p);
    ASSERT_EQ(tiles.pixels.size(), tiles.results.size());

    // Objects well above the noise (peak SNR 5 or more): each result of either run is in
    // the other once, by its peak pixel and kind, at the same place. The pieces a trail is
    // combined from are cut by the correlation noise of their rectangle; they are judged
    // below with the trail.
    auto member = [](const VihodFullBranch_file& r) { return r.id_stroke != -1; };
    auto compare = [&](const std::vector<VihodFullBranch_file>& a, const std::vector<VihodFullBranch_file>& b,
                       const std::string& name) {
        int compared = 0;
        for (const VihodFullBranch_file& r : a) {
            if (r.SN < 5 || member(r)) continue;
            ++compared;
            SCOPED_TRACE(name + ": result at " + std::to_string(r.X) + ", " + std::to_string(r.Y));
            std::vector<const VihodFullBranch_file*> same;
            for (const VihodFullBranch_file& q : b)
                if (q.PeakX == r.PeakX && q.PeakY == r.PeakY && q.Model == r.Model) same.push_back(&q);
            EXPECT_EQ(same.size(), 1u);
            if (same.size() == 1) {
                EXPECT_LT(std::hypot(same[0]->X - r.X, same[0]->Y - r.Y), 0.02);
            }
        }
        return compared;
    };
    EXPECT_GT(compare(oneRun->results, tiles.results, "one rectangle in four"), 250);
    EXPECT_GT(compare(tiles.results, oneRun->results, "four rectangles in one"), 250);

    // No drawn star is lost or doubled, the overlaps (x or y from 400 to 469) included.
    int inOverlaps = 0;
    for (const Star& st : scene->stars) {
        if (InBlank(*scene, st.x, st.y) || st.PeakSnr() < 5) continue;
        SCOPED_TRACE("star at " + std::to_string(st.x) + ", " + std::to_string(st.y));
        EXPECT_EQ(Near(tiles.results, st.x, st.y, 3.0).size(), Near(oneRun->results, st.x, st.y, 3.0).size());
        EXPECT_FALSE(Near(tiles.results, st.x, st.y, 3.0).empty());
        if ((st.x >= 400 && st.x < 470) || (st.y >= 400 && st.y < 470)) ++inOverlaps;
    }
    EXPECT_GT(inOverlaps, 20);

    // The trail, wholly in the fourth rectangle: one combined result, directly followed
    // by its members, which carry its index; as many as in the run of one rectangle.
    std::vector<size_t> on;
    for (size_t i = 0; i < tiles.results.size(); ++i)
        if (DistanceToTrail(*scene, tiles.results[i].X, tiles.results[i].Y) < 3) on.push_back(i);
    ASSERT_GE(on.size(), 4u);
    const size_t c = on.front();
    EXPECT_EQ(tiles.results[c].id_stroke, -1);
    EXPECT_EQ(tiles.results[c].Model, prLong);
    for (size_t k = 1; k < on.size(); ++k) {
        EXPECT_EQ(on[k], c + k);
        EXPECT_EQ(tiles.results[on[k]].id_stroke, int32_t(c));
    }
    size_t oneMembers = 0;
    for (const VihodFullBranch_file& r : oneRun->results)
        if (DistanceToTrail(*scene, r.X, r.Y) < 3) ++oneMembers;
    EXPECT_EQ(on.size(), oneMembers);
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A later run in the process has the frame-sized blocks of the earlier ones, with their old
// contents, where the first run had fresh memory: its files are the first run's, byte for
// byte, and so is the frame's header it writes.
TEST_F(FrameProcessingRun, LaterRunsInTheProcessWriteTheFirstRunsFiles) {
    for (const std::string tag : {"again", "third"}) {
        SCOPED_TRACE(tag);
        const TPorogs p = Settings(*dir, frame, *scene, tag);
        const Outputs again = Execute(p);
        EXPECT_EQ(again.results.size(), oneRun->results.size());
        EXPECT_FALSE(Bytes(p.Input.BlobPath).empty());
        EXPECT_EQ(Bytes(p.Input.BlobPath), Bytes(one->Input.BlobPath));
        EXPECT_EQ(Bytes(p.Input.PixObjPath), Bytes(one->Input.PixObjPath));
        EXPECT_EQ(Bytes(p.Input.FitPath), Bytes(one->Input.FitPath));
    }
}

// Work that shares nothing runs at once where there are threads to spare (the streak fits
// beside the search for short trails among the lone segments, the two result files side by
// side): on one thread and on four the files are the same to the byte, as is the header.
TEST_F(FrameProcessingRun, OneThreadAndFourWriteTheSameFiles) {
    struct Forced {
        ~Forced() { vastrelMath::ForceWorkerThreads(0); }
    } restore;
    std::vector<TPorogs> runs;
    for (const int threads : {1, 4}) {
        vastrelMath::ForceWorkerThreads(threads);
        runs.push_back(Settings(*dir, frame, *scene, "threads" + std::to_string(threads)));
        Execute(runs.back());
    }
    EXPECT_FALSE(Bytes(runs[0].Input.BlobPath).empty());
    EXPECT_TRUE(Bytes(runs[1].Input.BlobPath) == Bytes(runs[0].Input.BlobPath)) << "results";
    EXPECT_TRUE(Bytes(runs[1].Input.PixObjPath) == Bytes(runs[0].Input.PixObjPath)) << "pixel objects";
    EXPECT_TRUE(Bytes(runs[1].Input.FitPath) == Bytes(runs[0].Input.FitPath)) << "frame";
}

// A run whose pixel file cannot be written ends with that file's error, not with success
// and no pixels for the results it wrote; the frame's header is left as it was.
TEST_F(FrameProcessingRun, APixelFileThatCannotBeWrittenIsAnError) {
    TPorogs p = Settings(*dir, frame, *scene, "nopixels");
    p.Input.PixObjPath = dir->file("no-such-folder/pixels.bin");
    const std::string header = orvextest::ReadAll(p.Input.FitPath);
    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(p.Input.LogPath);
    EXPECT_EQ(orvextest::ThrownCode([&] { FullBranch::Execute(logger, p, {}); }), 7);
    EXPECT_FALSE(fs::exists(p.Input.PixObjPath));
    EXPECT_TRUE(orvextest::ReadAll(p.Input.FitPath) == header) << "the header was written";
}

// Where the results cannot be written, the pixel-object file of an earlier run stays as it
// was beside them, on several threads too.
TEST_F(FrameProcessingRun, AResultsFileThatCannotBeWrittenLeavesTheOldPixelFile) {
    struct Forced {
        ~Forced() { vastrelMath::ForceWorkerThreads(0); }
    } restore;
    vastrelMath::ForceWorkerThreads(4);
    TPorogs p = Settings(*dir, frame, *scene, "noresults");
    p.Input.BlobPath = dir->file("no-such-folder/results.bin");
    { std::ofstream(p.Input.PixObjPath, std::ios::binary) << "an earlier run's pixels"; }
    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(p.Input.LogPath);
    EXPECT_EQ(orvextest::ThrownCode([&] { FullBranch::Execute(logger, p, {}); }), 7);
    EXPECT_TRUE(orvextest::ReadAll(p.Input.PixObjPath) == "an earlier run's pixels") << "the old pixel file was replaced";
}

// The pixel-object file, written beside the results, takes its file's place as a file
// replaced in turn does: it keeps the old file's permissions, a link stays a link to the
// file it names, and no temporary file is left beside them; on one thread and on four.
TEST_F(FrameProcessingRun, ThePixelFileWrittenBesideTheResultsReplacesItsFileAsBefore) {
    struct Forced {
        ~Forced() { vastrelMath::ForceWorkerThreads(0); }
    } restore;
    for (const int threads : {1, 4}) {
        for (const bool link : {false, true}) {
            const std::string tag = "replaced" + std::to_string(threads) + (link ? "link" : "file");
            SCOPED_TRACE(tag);
            vastrelMath::ForceWorkerThreads(threads);
            TPorogs p = Settings(*dir, frame, *scene, tag);
            const std::string named = dir->file(tag + "-named.pixobj");
            { std::ofstream(link ? named : p.Input.PixObjPath, std::ios::binary) << "an earlier run's pixels"; }
            if (link) fs::create_symlink(named, p.Input.PixObjPath);
            const std::string real = link ? named : p.Input.PixObjPath;
            fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            Execute(p);
            EXPECT_EQ(fs::is_symlink(p.Input.PixObjPath), link);
            EXPECT_TRUE(Bytes(real) == Bytes(one->Input.PixObjPath)) << "the pixel objects of the run";
            EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            for (const auto& e : fs::directory_iterator(dir->path()))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        }
    }
}

TEST_F(FrameProcessingRun, DebugFilesOnlyWhenAsked) {
    // The default run wrote nothing into its debug folder, nor beside its own files.
    EXPECT_TRUE(fs::is_empty(one->Input.DebugFolder));
    for (const auto& e : fs::directory_iterator(dir->path())) {
        const std::string n = e.path().filename().string();
        EXPECT_EQ(n.find(".toc"), std::string::npos) << n;
        EXPECT_EQ(n.find("CorrNeNorm"), std::string::npos) << n;
    }

    TPorogs p = Settings(*dir, frame, *scene, "debug");
    p.Input.DontCreateTmp = false;
    p.Input.DebugPrefix = "pre_";
    Execute(p);
    auto file = [&](const std::string& name) { return p.Input.DebugFolder + name; };
    for (const std::string name :
         {"0_BuildContour_PlatoPeaks.toc", "pre_1_BuildContour_SegmentsPlato_Pix.toc", "2_BuildContour_PeaksCorr.toc",
          "3_BuildContour_SingleSegmentsCorr.toc", "4_BuildContour_TotalSegmentsCorr.toc",
          "pre_Segments_Combine_1.toc", "pre_Segments_Combine_PeaksOnLine_2.toc",
          "pre_Segments_Combine_2PeaksToSameBright_3.toc", "pre_Segments_Combine_FarestPeakToSameBright_4.toc",
          "pre_Segments_Combine_Result_5.toc", "ALLBlobFitt.toc", "BlobFitt_pre.toc", "RMSFit_PreFit_Used.toc"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(file(name)));
        EXPECT_GT(fs::file_size(file(name)), 0u);
    }
    const std::string corr = file("/debug_1.5_CorrNeNorm.fits");
    ASSERT_TRUE(fs::exists(corr));
    std::string report;
    EXPECT_TRUE(orvextest::FitsVerifyOk(corr, &report)) << report;
    // Mid-exposure of an exposure of 30 s from 21:30:00.
    EXPECT_EQ(orvextest::ReadKeyDirect(corr, "DATE-OBS"), "'2024-05-06T21:30:15'");
    EXPECT_EQ(orvextest::ReadImageDirect(corr).rows, uint64_t(kSide));
}

// The frame's figures in its header (background, noise, the stars' sigma and what the
// pre-fitting measures of them) on sparse, ordinary and crowded fields, pinned to the
// figures of the processing as it stands within 1 %: a cheaper statistics or pre-fitting
// may move them no further. The fields are the benchmark's kind (a fifth of the stars of
// peak SNR 20 to 1000, the rest 3 to 8) on a quarter of its side.
TEST(FrameProcessing, FrameFiguresOfSparseOrdinaryAndCrowdedFieldsStayPut) {
    struct Figures {
        double mean, noise, sigma, fwhm, fwhmSpread, eccentricity, width, length, rmsFit, rmsFitSpread;
    };
    struct Case {
        const char* name;
        int stars;
        Figures today;
    } cases[] = {
        {"sparse", 100,
         {999.688742, 32.7053195, 1.52340139, 3.56449102, 0.0711742243,
          0.351706378, 4.56274169, 7.11520133, 0.00549690681, 0.00391020565}},
        {"ordinary", 315,
         {999.785525, 32.772258, 1.50407169, 3.54208883, 0.0216074079,
          0.223152316, 4.83128701, 7.17427137, 0.00237110154, 0.00362513115}},
        {"crowded", 1250,
         {1000.11061, 32.7911868, 1.50416955, 3.54231928, 0.0341656072,
          0.226746584, 4.84575905, 7.13396157, 0.00237685021, 0.00331925732}},
    };
    constexpr int side = 1024;
    constexpr double sky = 1000, noise = 33.2;
    orvextest::TempDir dir;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        orvextest::SynthFrame f;
        f.width = f.height = side;
        f.background = sky;
        f.noise = noise;
        f.seed = 4096 + uint32_t(t.stars);
        std::mt19937 gen(uint32_t(t.stars));
        std::uniform_real_distribution<double> pos(20.0, side - 20.0), logSnr(std::log(20.0), std::log(1000.0)),
            faint(3.0, 8.0);
        for (int i = 0; i < t.stars; ++i) {
            const double x = pos(gen), y = pos(gen);
            const double snr = i < t.stars / 5 ? std::exp(logSnr(gen)) : faint(gen);
            f.stars.push_back({x, y, snr * noise * 2 * std::numbers::pi * kSigma * kSigma, kSigma});
        }
        TPorogs p;
        p.Input.FitPath = dir.file(std::string(t.name) + ".fits");
        p.Input.BlobPath = dir.file(std::string(t.name) + ".blob");
        p.Input.PixObjPath = dir.file(std::string(t.name) + ".pixobj");
        p.Input.LogPath = dir.file(std::string(t.name) + ".log");
        p.Input.WorkFolder = dir.str();
        p.Input.IDFrame = t.name;
        ASSERT_EQ(orvextest::WriteSyntheticFrame(p.Input.FitPath, f), 0);
        FittingLogger& logger = FittingLogger::Instance();
        logger.InitializeQvt(p.Input.LogPath);
        ASSERT_EQ(FullBranch::Execute(logger, p, {}).code, 0);
        const TFitHead head = vastrelUtils::lHeadInf(p.Input.FitPath);
        ASSERT_EQ(head.Status, 0);
        const THeadBlob& b = head.HeadBlob;
        const std::pair<const char*, std::pair<double, double>> figures[] = {
            {"background", {b.StepMath, t.today.mean}},
            {"noise", {b.StepSTD, t.today.noise}},
            {"star sigma", {b.SigFit, t.today.sigma}},
            {"FWHM", {b.FwhmMath, t.today.fwhm}},
            {"FWHM spread", {b.FwhmSTD, t.today.fwhmSpread}},
            {"eccentricity", {b.Ecentricity, t.today.eccentricity}},
            {"width", {b.Width, t.today.width}},
            {"length", {b.Length, t.today.length}},
            {"fit residual", {b.RMSFit, t.today.rmsFit}},
            {"fit residual spread", {b.RMSFitSTD, t.today.rmsFitSpread}},
        };
        for (const auto& [what, pair] : figures) {
            const auto [now, today] = pair;
            EXPECT_NEAR(now, today, 0.01 * std::fabs(today)) << what;
        }
        // The figures pinned are right too: the stars' sigma, and the noise a clip at 3
        // sigmas leaves of a Gaussian's (98.66 %).
        EXPECT_NEAR(b.SigFit, kSigma, 0.02 * kSigma);
        EXPECT_NEAR(b.StepSTD, 0.9866 * noise, 0.005 * noise);
        EXPECT_NEAR(b.StepMath, sky, 0.01 * noise);
    }
}

// A rectangle that goes whole is measured on the frame its pre-fitting leaves, with no cut
// of its own: that frame is, to the bit, the one read cut again at the background the
// pre-fitting records (the user's rectangles at the mean, every cell below 5 noise
// sigmas under it raised to it). Cells at every level down to 60 sigmas below the sky (a
// ramp), a cold block and a sky about 0 show a cut made at other figures.
TEST(FrameProcessing, ThePreFittingLeavesTheFrameCutAtTheBackgroundItRecords) {
    struct Case {
        const char* name;
        double sky;
        bool blanked;  // with a rectangle of the user's
        int bitpix;
    };
    const Case cases[] = {
        {"stars on a sky of 1000", 1000, false, 16},
        {"and a rectangle of the user's", 1000, true, 16},
        {"a sky about 0, floats", 0, false, -32},
    };
    constexpr int side = 512;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvextest::SynthFrame f;
        f.width = f.height = side;
        f.bitpix = c.bitpix;
        f.background = c.sky;
        f.noise = kNoise;
        f.seed = 3113;
        std::mt19937 gen(77);
        std::uniform_real_distribution<double> pos(20.0, side - 20.0), snr(8.0, 300.0);
        for (int i = 0; i < 80; ++i)
            f.stars.push_back({pos(gen), pos(gen), snr(gen) * kNoise * 2 * std::numbers::pi * kSigma * kSigma, kSigma});
        Matrix2D<double> read = orvextest::StoredFrame(f);
        // A ramp down a column from the sky to 60 noise sigmas under it, and a cold block.
        for (uint64_t r = 0; r < read.rows; ++r) read(r, 5) = c.sky - 60 * kNoise * double(r) / double(read.rows);
        for (uint64_t r = 300; r < 340; ++r)
            for (uint64_t col = 400; col < 420; ++col) read(r, col) = c.sky - 100 * kNoise;
        FullBranch::TFrameProcessingOptions options;
        if (c.blanked) options.segments.excludedAreas = {TStrobe{100, 100, 180, 160}};
        Matrix2D<double> image = read;
        THeadBlob record;
        FullBranch::preFittingDiurnal_corr(options, {}, image, FittingLogger::Instance(), record);
        ASSERT_GT(record.RawSTD, 0.5 * kNoise);
        ASSERT_NEAR(record.RawMath, c.sky, kNoise);

        Matrix2D<double> again = read;
        vastrelMath::BlankByUser(options.segments.excludedAreas, record.RawMath, int32_t(again.cols),
                                 int32_t(again.rows), again.data);
        vastrelMath::SetCountInMatrix(record.RawMath - 5 * record.RawSTD, record.RawMath, again);
        ASSERT_EQ(image.size(), again.size());
        uint64_t differing = 0, first = 0;
        for (uint64_t i = image.size(); i-- > 0;)
            if (std::memcmp(image.data + i, again.data + i, sizeof(double)) != 0) {
                ++differing;
                first = i;
            }
        EXPECT_EQ(differing, 0u) << "first at row " << first / image.cols << ", column " << first % image.cols
                                 << ": " << image.data[first] << " against " << again.data[first];
        // The cut was made: the cold block is at the mean.
        EXPECT_EQ(image(310, 410), record.RawMath);
    }
}

TEST(FrameProcessing, TooFewSegmentsEndTheFrameWithNothingWritten) {
    orvextest::TempDir dir;
    orvextest::SynthFrame f;
    f.width = f.height = 256;
    f.noise = kNoise;
    f.stars = {{60.2, 70.7, 4e4, kSigma}, {180.6, 60.1, 6e4, kSigma}, {90.3, 190.5, 5e4, kSigma},
               {200.8, 200.4, 8e4, kSigma}};
    const std::string fits = dir.file("four.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(fits, f), 0);
    TPorogs p;
    p.Input.FitPath = fits;
    p.Input.BlobPath = dir.file("four.blob");
    p.Input.PixObjPath = dir.file("four.pixobj");
    p.Input.LogPath = dir.file("four.log");
    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(dir.file("four.log"));
    try {
        FullBranch::Execute(logger, p, {});
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 1003);
    }
    EXPECT_NE(orvextest::ReadAll(p.Input.LogPath).find("total segments= 4\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(p.Input.BlobPath));
    EXPECT_FALSE(fs::exists(p.Input.PixObjPath));
    bool found = true;
    orvextest::ReadKeyDirect(fits, "SIGMBLOB", &found);
    EXPECT_FALSE(found);
}

TEST(FrameProcessing, MissingFrameIsAnError) {
    orvextest::TempDir dir;
    TPorogs p;
    p.Input.FitPath = dir.file("none.fits");
    p.Input.BlobPath = dir.file("none.blob");
    FittingLogger& logger = FittingLogger::Instance();
    EXPECT_THROW(FullBranch::Execute(logger, p, {}), VastrelException);
    EXPECT_FALSE(fs::exists(p.Input.BlobPath));
}

namespace {

VihodExt Result(int32_t peakX, int32_t peakY, double x, double y, int32_t combined = -1) {
    VihodExt r;
    r.Peak.X = peakX;
    r.Peak.Y = peakY;
    r.X = x;
    r.Y = y;
    r.id_stroke = combined;
    return r;
}

VihodFullBranch_file Collected(int32_t peakX, int32_t peakY, double x, double y) {
    VihodFullBranch_file f;
    f.PeakX = peakX;
    f.PeakY = peakY;
    f.X = x;
    f.Y = y;
    f.id_stroke = -1;
    return f;
}

// A rectangle's results with their segments: 0 repeats a collected peak pixel nearby,
// 1 repeats one whose fit lies 3 cells away, 2 is a combined segment of 3 and 5, 4 is a
// single one and 6 has no position.
struct Rectangle {
    std::vector<VihodExt> results;
    std::vector<TObjKontur> segments;
    Rectangle() {
        results = {Result(100, 100, 100.2, 100.4), Result(200, 200, 200.4, 200.1), Result(505, 505, 505.5, 505.5),
                   Result(500, 500, 500.1, 500.2, 2),  Result(700, 300, 700.3, 300.3), Result(510, 510, 510.2, 510.1, 2),
                   Result(50, 900, std::nan(""), std::nan(""))};
        segments.resize(results.size());
        for (size_t i = 0; i < results.size(); ++i) {
            segments[i].Peak = results[i].Peak;
            segments[i].id_stroke = results[i].id_stroke;
            segments[i].Pixels = {{results[i].Peak.X, results[i].Peak.Y, double(i), 0, 0}};
        }
        segments[2].Numbers = results[2].Numbers = {3, 5};
    }
};

// Collected so far: the box 0..1000 makes the 200 cells 10 pixels wide.
std::vector<VihodFullBranch_file> CollectedList() {
    return {Collected(0, 0, 0, 0), Collected(100, 100, 100.3, 100.1), Collected(200, 200, 230, 200.2),
            Collected(1000, 1000, 1000, 1000)};
}

}  // namespace

TEST(FrameMerge, FirstRectangleIsTakenAsItIs) {
    const Rectangle rect;
    std::vector<VihodFullBranch_file> all;
    std::vector<TObjKontur> segments;
    FullBranch::deletedoubleblobs(1000, 1000, rect.results, rect.segments, all, segments);
    ASSERT_EQ(all.size(), rect.results.size());
    ASSERT_EQ(segments.size(), rect.results.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].PeakX, rect.results[i].Peak.X);
        EXPECT_EQ(all[i].id_stroke, rect.results[i].id_stroke);
        EXPECT_EQ(segments[i].Pixels, rect.segments[i].Pixels);
    }
}

TEST(FrameMerge, LaterRectanglesDropDuplicatesAndPutMembersAfterTheirSegment) {
    const Rectangle rect;
    std::vector<VihodFullBranch_file> all = CollectedList();
    std::vector<TObjKontur> segments(all.size());
    FullBranch::deletedoubleblobs(1000, 1000, rect.results, rect.segments, all, segments);

    // 0 is dropped; 1 stays; the combined 2 comes with 3 and 5, which carry its place;
    // 4 and 6 follow.
    const std::vector<size_t> order = {1, 2, 3, 5, 4, 6};
    ASSERT_EQ(all.size(), 4 + order.size());
    ASSERT_EQ(segments.size(), all.size());
    for (size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE("appended " + std::to_string(k));
        const VihodExt& r = rect.results[order[k]];
        EXPECT_EQ(all[4 + k].PeakX, r.Peak.X);
        EXPECT_EQ(all[4 + k].PeakY, r.Peak.Y);
        EXPECT_EQ(segments[4 + k].Pixels, rect.segments[order[k]].Pixels);
    }
    EXPECT_EQ(all[5].id_stroke, -1);
    EXPECT_EQ(all[6].id_stroke, 5);
    EXPECT_EQ(all[7].id_stroke, 5);
    EXPECT_EQ(all[8].id_stroke, -1);

    // The older single pass: the same duplicate test, members listed again on their own,
    // their combined index left as it was.
    std::vector<VihodFullBranch_file> older = CollectedList();
    std::vector<TObjKontur> olderSegments(older.size());
    TMUK grid;
    vastrelUtils::PMakeMUKXYBase(older, 200, grid);
    FullBranch::addBlobList(rect.results, rect.segments, grid, older, olderSegments);
    const std::vector<size_t> olderOrder = {1, 2, 3, 5, 3, 4, 5, 6};
    ASSERT_EQ(older.size(), 4 + olderOrder.size());
    for (size_t k = 0; k < olderOrder.size(); ++k) {
        EXPECT_EQ(older[4 + k].PeakX, rect.results[olderOrder[k]].Peak.X) << k;
        EXPECT_EQ(older[4 + k].id_stroke, rect.results[olderOrder[k]].id_stroke) << k;
    }
}

// A later rectangle's result repeats a collected one where both have the same peak pixel
// and lie in the same or a neighbouring cell of the collected results' grid (here 200 cells
// of 5.01 px from -1), wherever the peak lies, outside the frame's rows too.
TEST(FrameMerge, RepeatsAreTheSamePeakPixelInANeighbouringCell) {
    struct Case {
        const char* name;
        VihodFullBranch_file collected;
        VihodExt result;
        bool dropped;
    };
    const Case cases[] = {
        {"same peak, same cell", Collected(500, 500, 502, 502), Result(500, 500, 503, 501.5), true},
        {"same peak, the next cell aslant", Collected(500, 500, 502, 502), Result(500, 500, 507, 497), true},
        {"same peak, two cells away", Collected(500, 500, 502, 502), Result(500, 500, 512, 502), false},
        {"another peak, same place", Collected(500, 500, 502, 502), Result(501, 500, 502, 502), false},
        {"same peak on the row past the frame", Collected(300, 1000, 302, 998), Result(300, 1000, 302, 998), true},
        {"same peak above the frame", Collected(300, -1, 302, 1), Result(300, -1, 302, 1), true},
        {"same column, the row past the frame", Collected(300, 1000, 302, 998), Result(300, -1, 302, 998), false},
        {"same peak, no position", Collected(500, 500, 502, 502), Result(500, 500, std::nan(""), 502), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VihodFullBranch_file> all = {Collected(0, 0, 0, 0), Collected(1000, 1000, 1000, 1000),
                                                 c.collected};
        std::vector<TObjKontur> segments(all.size());
        const std::vector<VihodExt> results = {c.result};
        std::vector<TObjKontur> own(1);
        own[0].Peak = c.result.Peak;
        FullBranch::deletedoubleblobs(1000, 1000, results, own, all, segments);
        EXPECT_EQ(all.size(), c.dropped ? 3u : 4u);
        EXPECT_EQ(segments.size(), all.size());
    }
}

TEST(FrameMerge, SaturatedTop) {
    struct Case {
        std::string name;
        std::vector<double> values;
        bool plateau;
    };
    const std::vector<Case> cases = {
        {"no pixels", {}, false},
        {"five within 100 of 60000", {60000, 59950, 59901, 59990, 60000, 1000}, true},
        {"four within 100", {60000, 59950, 59901, 59990, 59900, 1000}, false},
        {"five, but below 60000", {59999, 59999, 59999, 59999, 59999}, false},
        {"negative values only", {-70000, -70000, -70000, -70000, -70000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pixel> pixels;
        for (double v : c.values) pixels.push_back({0, 0, v, 0, 0});
        EXPECT_EQ(FullBranch::CheckForPlato(pixels), c.plateau);
    }
}

TEST(FrameMerge, ShiftFrame) {
    Matrix2D<double> source(5, 4);
    for (uint64_t r = 0; r < 5; ++r)
        for (uint64_t c = 0; c < 4; ++c) source(r, c) = double(10 * r + c);
    Matrix2D<double> target(4, 3);
    FullBranch::ShiftFrame(source, 1.5, 1, target);
    for (uint64_t i = 0; i < 4; ++i)
        for (uint64_t j = 0; j < 3; ++j) EXPECT_EQ(target(i, j), source(i + 1, j + 1)) << i << ", " << j;

    Matrix2D<double> untouched(5, 4);
    FullBranch::ShiftFrame(source, 5, 0, untouched);  // no row left
    FullBranch::ShiftFrame(source, 0, 4, untouched);  // no column left
    for (uint64_t i = 0; i < untouched.size(); ++i) EXPECT_EQ(untouched.data[i], 0);

    Matrix2D<double> small(2, 3);
    EXPECT_THROW(FullBranch::ShiftFrame(source, 1.5, 1, small), VastrelException);
}

// The cheap tests before the fits are matched filters in units of the noise: on noise alone
// they are about N(0, 1) wherever they look, and a star of peak SNR p at the point gives
// p sqrt(pi) sigma (the Gaussian's own norm); a trail drawn along the line gives the root
// sum of its squares over the noise, the SNR trail_frames.py draws trails at.
TEST(CandidateTests, MatchedFiltersAreInNoiseSigmas) {
    orvextest::SynthFrame f;
    f.width = f.height = 400;
    f.background = kBackground;
    f.noise = kNoise;
    f.seed = 77;
    const Matrix2D<double> noise = orvextest::RenderFrame(f);
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = 20; y < 380; y += 9)
        for (int x = 20; x < 380; x += 9) {
            const double s = vastrelMath::LineSnr(noise, kBackground, kNoise, kSigma, {x + 0.3, y + 0.6, 0, 0}, 0, 0);
            sum += s;
            squares += s * s;
            ++n;
        }
    EXPECT_NEAR(sum / n, 0.0, 0.1);
    EXPECT_NEAR(std::sqrt(squares / n), 1.0, 0.1);

    struct Case {
        const char* name;
        double x1, y1, x2, y2;  // a point where both ends are one
    } cases[] = {{"star", 200.4, 150.7, 200.4, 150.7}, {"trail of 20 px at 30 degrees", 150, 250, 167.32, 260}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvextest::SynthFrame one;
        one.width = one.height = 400;
        one.background = kBackground;
        one.noise = 0;
        const double length = std::hypot(c.x2 - c.x1, c.y2 - c.y1);
        if (length == 0)
            one.stars.push_back({c.x1, c.y1, 5000, kSigma});
        else
            one.trails.push_back({c.x1, c.y1, c.x2, c.y2, 5000, kSigma});
        const Matrix2D<double> clean = orvextest::RenderFrame(one);
        double expected = 0;
        for (uint64_t i = 0; i < clean.size(); ++i) expected += (clean.data[i] - kBackground) * (clean.data[i] - kBackground);
        expected = std::sqrt(expected) / kNoise;
        const vastrelMath::TCandidateLine line{(c.x1 + c.x2) / 2, (c.y1 + c.y2) / 2, std::atan2(c.y2 - c.y1, c.x2 - c.x1),
                                               length};
        EXPECT_NEAR(vastrelMath::LineSnr(clean, kBackground, kNoise, kSigma, line, -length / 2, length / 2) / expected, 1.0,
                    0.02);
        if (length == 0) {
            EXPECT_NEAR(expected, 5000 / (2 * std::numbers::pi * kSigma * kSigma) / kNoise * std::sqrt(std::numbers::pi) * kSigma,
                        0.05 * expected);
        }
    }
}

// A line's filter is the plain sum over its box of pixels, row by row, of the frame less the
// background times the model (a Gaussian across, its integral along, a Gaussian about a
// point), each factor the C library's: the same bits whatever the arithmetic beneath, at
// any angle, cut by the frame's edges or not.
TEST(CandidateTests, LineFiltersAreThePlainSumsToTheBit) {
    orvextest::SynthFrame f;
    f.width = 120;
    f.height = 90;
    f.background = kBackground;
    f.noise = kNoise;
    f.seed = 78;
    const Matrix2D<double> frame = orvextest::RenderFrame(f);
    const auto plain = [&](const vastrelMath::TCandidateLine& line, double from, double to) {
        const double c = std::cos(line.angle), s = std::sin(line.angle), reach = 3.7 * kSigma;
        const double x0 = line.x + from * c, y0 = line.y + from * s, x1 = line.x + to * c, y1 = line.y + to * s;
        const auto clampRow = [&](double v) { return int64_t(std::clamp(v, 0.0, double(frame.rows) - 1)); };
        const auto clampCol = [&](double v) { return int64_t(std::clamp(v, 0.0, double(frame.cols) - 1)); };
        const int64_t c0 = clampCol(std::floor(std::min(x0, x1) - reach)), c1 = clampCol(std::ceil(std::max(x0, x1) + reach));
        const int64_t r0 = clampRow(std::floor(std::min(y0, y1) - reach)), r1 = clampRow(std::ceil(std::max(y0, y1) + reach));
        const double across = 1 / (2 * kSigma * kSigma), edge = 1 / (std::sqrt(2.0) * kSigma);
        const bool point = !(to > from);
        double signal = 0, norm = 0;
        for (int64_t r = r0; r <= r1; ++r)
            for (int64_t col = c0; col <= c1; ++col) {
                const double dx = double(col) - line.x, dy = double(r) - line.y;
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                const double along = point ? std::exp(-(u - from) * (u - from) * across)
                                           : 0.5 * (std::erf((to - u) * edge) - std::erf((from - u) * edge));
                const double m = along * std::exp(-v * v * across);
                signal += (frame(uint64_t(r), uint64_t(col)) - kBackground) * m;
                norm += m * m;
            }
        return norm > 0 ? signal / (kNoise * std::sqrt(norm)) : 0;
    };
    struct Case {
        const char* name;
        vastrelMath::TCandidateLine line;
        double from, to;
    } cases[] = {
        {"a line at 30 degrees", {60.3, 45.6, 0.5236, 20}, -10, 10},
        {"a line at 100 degrees", {50.1, 40.2, 1.7453, 14}, -7, 7},
        {"a half-line at -135 degrees", {70.7, 50.5, -2.3562, 16}, 3, 19},
        {"a line across the frame's corner", {3.2, 2.9, 0.7, 24}, -12, 12},
        {"a line past the frame's right edge", {115.5, 60.4, 0.2, 30}, -15, 15},
        {"a point at an angle", {40.4, 30.8, 0.9, 0}, 0, 0},
        {"a point off its centre at an angle", {80.2, 20.6, 2.1, 0}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double expected = plain(c.line, c.from, c.to);
        EXPECT_NE(expected, 0.0);
        EXPECT_EQ(vastrelMath::LineSnr(frame, kBackground, kNoise, kSigma, c.line, c.from, c.to), expected);
    }
}

// A square frame of the sky and its noise alone.
orvextest::SynthFrame NoisyFrame(int side, uint32_t seed) {
    orvextest::SynthFrame f;
    f.width = f.height = side;
    f.background = kBackground;
    f.noise = kNoise;
    f.seed = seed;
    return f;
}

// LineSnrOrBound gives a line's filter where it may reach the floor, and below the floor a
// bound of it under the floor: a test of the value against the floor or a higher threshold
// has the filter's outcome, for lines of noise, of a faint trail just at the floor, cut by
// the frame's edges, at any angle, and beside a pixel that is not a number (whose filter is
// not one either). Most lines far below the floor are ended by the bound alone.
TEST(CandidateTests, ALineBelowTheFloorIsBoundedAboveByLessThanTheFloor) {
    orvextest::SynthFrame f = NoisyFrame(160, 79);
    f.trails.push_back({40, 80, 70, 95, 1500, kSigma});
    Matrix2D<double> frame = orvextest::RenderFrame(f);
    frame(20, 130) = std::nan("");
    struct Case {
        const char* name;
        vastrelMath::TCandidateLine line;
        double from, to;
    } cases[] = {
        {"a line along a row", {60.3, 45.6, 0, 12}, -6, 6},
        {"a line along a column", {90.7, 60.2, std::numbers::pi / 2, 10}, -5, 5},
        {"a line at 30 degrees", {60.3, 45.6, 0.5236, 20}, -10, 10},
        {"a line at 100 degrees", {50.1, 40.2, 1.7453, 14}, -7, 7},
        {"a half-line at -135 degrees", {70.7, 50.5, -2.3562, 16}, 3, 19},
        {"a line across the frame's corner", {3.2, 2.9, 0.7, 24}, -12, 12},
        {"a line past the frame's right edge", {155.5, 60.4, 0.2, 30}, -15, 15},
        {"the faint trail", {55, 87.5, std::atan2(15.0, 30.0), 33.5}, -16.77, 16.77},
        {"part of the faint trail", {50, 85, std::atan2(15.0, 30.0), 10}, -5, 5},
        {"a line by a pixel that is no number", {128.6, 22.1, 2.8, 12}, -6, 6},
    };
    int bounded = 0, below = 0;
    for (const Case& c : cases) {
        const double exact = vastrelMath::LineSnr(frame, kBackground, kNoise, kSigma, c.line, c.from, c.to);
        const double tiny = 1e-12 * std::max(1.0, std::fabs(exact));
        for (const double floor : {exact - 5, exact - tiny, exact, exact + tiny, exact + 0.01, exact + 1, exact + 5}) {
            SCOPED_TRACE(std::string(c.name) + ", floor " + std::to_string(floor - exact) + " from the filter");
            const double got = vastrelMath::LineSnrOrBound(frame, kBackground, kNoise, kSigma, c.line, c.from, c.to, floor);
            if (std::isnan(exact)) {
                EXPECT_TRUE(std::isnan(got));
            } else if (exact >= floor) {
                EXPECT_EQ(got, exact);
            } else {
                ++below;
                EXPECT_LT(got, floor);
                EXPECT_GE(got, exact);
                if (got != exact) ++bounded;
            }
        }
    }
    EXPECT_GE(bounded, below / 2);
}

// On a frame of faint stars and noise at the default thresholds, the tests end most of the
// noise peaks before their fits (code "bpx", at their centroid), and most of the rest after
// them, and no candidate of a star of peak SNR 3.5 or more: each of those keeps the result
// of its fit.
TEST(CandidateTests, NoisePeaksEndBeforeTheirFitsAndStarsDoNot) {
    constexpr int side = 1024;
    orvextest::SynthFrame f = NoisyFrame(side, 2026);
    std::mt19937 gen(88);
    std::uniform_real_distribution<double> pos(20.0, side - 20.0), faint(3.0, 6.0);
    std::vector<std::pair<double, double>> stars;
    std::vector<double> snrs;
    while (stars.size() < 600) {
        const double x = pos(gen), y = pos(gen);
        bool clear = true;
        for (const auto& [sx, sy] : stars) clear &= std::hypot(sx - x, sy - y) > 12;
        if (!clear) continue;
        const double snr = stars.size() < 60 ? 50.0 : faint(gen);
        f.stars.push_back({x, y, snr * kNoise * 2 * std::numbers::pi * kSigma * kSigma, kSigma});
        stars.emplace_back(x, y);
        snrs.push_back(snr);
    }
    Matrix2D<double> image = orvextest::RenderFrame(f);
    std::vector<TObjKontur> segments;
    std::vector<VihodExt> results;
    ASSERT_EQ(trailprecision::ProcessFrame(image, kSigma, segments, results).code, 0);
    ASSERT_EQ(results.size(), segments.size());
    const auto nearestStar = [&](double x, double y, size_t& which) {
        double best = 1e9;
        for (size_t s = 0; s < stars.size(); ++s)
            if (const double d = std::hypot(stars[s].first - x, stars[s].second - y); d < best) {
                best = d;
                which = s;
            }
        return best;
    };
    int noise = 0, ended = 0, pointsOfNoise = 0;
    std::vector<bool> measured(stars.size());
    for (size_t i = 0; i < results.size(); ++i) {
        size_t s = 0;
        const double d = nearestStar(segments[i].Xw, segments[i].Yw, s);
        if (d <= 1.5) {
            EXPECT_FALSE(results[i].Code == bcBpx && snrs[s] >= 3.5)
                << "star of peak SNR " << snrs[s] << " at " << stars[s].first << ", " << stars[s].second;
            if (results[i].Code == bcOk) measured[s] = true;
        } else if (d > 6 && segments[i].Numbers.empty() && segments[i].id_stroke == -1) {
            ++noise;
            if (results[i].Code == bcBpx) {
                ++ended;
                EXPECT_NEAR(results[i].X, segments[i].Xw, 1e-9);
                EXPECT_NEAR(results[i].Y, segments[i].Yw, 1e-9);
            }
            if (results[i].Code == bcOk && results[i].Model == prShort) ++pointsOfNoise;
        }
    }
    int bright = 0, faintFound = 0, faintAll = 0;
    for (size_t s = 0; s < stars.size(); ++s) {
        if (snrs[s] >= 20) bright += measured[s];
        if (snrs[s] >= 3.5 && snrs[s] < 20) {
            ++faintAll;
            faintFound += measured[s];
        }
    }
    EXPECT_EQ(bright, 60);
    EXPECT_GE(faintFound * 100, faintAll * 97) << faintFound << " of " << faintAll;
    // Nearly every noise peak has no line of light through it, beside other segments too
    // (of those alone about half would end on their own).
    ASSERT_GT(noise, 200);
    EXPECT_GE(ended * 100, noise * 85) << ended << " of " << noise;
    // Of those a faint line kept for their fits, the fits of faint points end too: few noise
    // peaks are left as point objects (5 of 544 here, 19 when only the tests before the fits
    // ended them).
    EXPECT_LE(pointsOfNoise * 100, noise * 2) << pointsOfNoise << " of " << noise;
}

// The flux of a star of the given peak SNR.
double StarFlux(double peakSnr) { return peakSnr * kNoise * 2 * std::numbers::pi * kSigma * kSigma; }

// A noiseless square frame of stars and trails, each trail's flux given as its SNR (the
// root sum of its squared signal over the noise).
Matrix2D<double> NoiselessScene(int side, const std::vector<orvextest::SynthStar>& stars,
                                const std::vector<orvextest::SynthTrail>& trails) {
    orvextest::SynthFrame f;
    f.width = f.height = side;
    f.background = kBackground;
    f.noise = 0;
    f.stars = stars;
    for (orvextest::SynthTrail t : trails) {
        const double snr = t.flux;
        t.flux = 1e4;
        orvextest::SynthFrame one = f;
        one.stars.clear();
        one.trails = {t};
        const Matrix2D<double> drawn = orvextest::RenderFrame(one);
        double squares = 0;
        for (uint64_t i = 0; i < drawn.size(); ++i) squares += (drawn.data[i] - kBackground) * (drawn.data[i] - kBackground);
        t.flux *= snr * kNoise / std::sqrt(squares);
        f.trails.push_back(t);
    }
    return orvextest::RenderFrame(f);
}

// Point segments of the frame's pixels in discs, centred where each disc is.
struct Disc {
    double x, y, radius;
};
std::vector<TObjKontur> DiscSegments(const Matrix2D<double>& frame, const std::vector<Disc>& discs) {
    std::vector<TObjKontur> segments;
    for (const Disc& d : discs) {
        TObjKontur k;
        for (int y = int(d.y - d.radius); y <= int(d.y + d.radius); ++y)
            for (int x = int(d.x - d.radius); x <= int(d.x + d.radius); ++x)
                if (std::hypot(x - d.x, y - d.y) <= d.radius) {
                    pixel p;
                    p.x = x;
                    p.y = y;
                    p.A = frame(uint64_t(y), uint64_t(x));
                    k.Pixels.push_back(p);
                }
        k.Xw = d.x;
        k.Yw = d.y;
        k.Peak.X = int32_t(d.x);
        k.Peak.Y = int32_t(d.y);
        k.id_stroke = -1;
        segments.push_back(k);
    }
    return segments;
}

// A noiseless scene of a candidate (the first segment) among others, and whether it ends.
struct CandidateScene {
    const char* name;
    std::vector<orvextest::SynthStar> stars;
    std::vector<orvextest::SynthTrail> trails;  // flux given as the trail's SNR
    std::vector<Disc> segments;                 // the candidate first
    bool ends;
};

// A point candidate beside other segments ends too when no line of light runs through it
// past its own light and theirs: a noise peak beside a star or beside another noise peak
// ends, a faint star beside a bright one and the piece of a faint trail beside another of
// its pieces do not; a trail's light beside a candidate keeps it only where it has light
// of its own, as a piece of the trail has, and a star's wing beyond its contour does not.
// Noiseless frames, each with the candidate as the first segment.
TEST(CandidateTests, CandidatesBesideOtherSegmentsEndWithoutALineOfLight) {
    constexpr int side = 128;
    const CandidateScene cases[] = {
        {"noise peak beside a bright star", {{60, 64, StarFlux(1.5), kSigma}, {69, 64, StarFlux(50), kSigma}}, {},
         {{60, 64, 2}, {69, 64, 6}}, true},
        {"two noise peaks side by side", {{60, 64, StarFlux(1.5), kSigma}, {67, 63, StarFlux(1.5), kSigma}}, {},
         {{60, 64, 2}, {67, 63, 2}}, true},
        {"a lone noise peak", {{64, 64, StarFlux(1.5), kSigma}}, {}, {{64, 64, 2}}, true},
        {"a faint star beside a bright one", {{60, 64, StarFlux(3.5), kSigma}, {70, 64, StarFlux(50), kSigma}}, {},
         {{60, 64, 3}, {70, 64, 6}}, false},
        {"a faint trail's piece beside another", {}, {{45, 64, 79, 64, 10, kSigma}}, {{56, 64, 3}, {68, 64, 3}}, false},
        {"a faint trail's piece at an angle beside another", {}, {{40, 40, 70, 80, 10, kSigma}},
         {{52, 56, 3}, {58, 64, 3}}, false},
        {"a lone piece of a faint trail", {}, {{45, 64, 79, 64, 10, kSigma}}, {{52, 64, 3}}, false},
        // A line of light keeps a candidate only with light of its own at its centre.
        {"a faint bump at a faint trail's end", {{40, 64, StarFlux(0.8), kSigma}}, {{46, 64, 80, 64, 10, kSigma}},
         {{40, 64, 2}}, true},
        {"a faint bump beside another at a faint trail's end",
         {{40, 64, StarFlux(0.8), kSigma}, {32, 66, StarFlux(1.5), kSigma}}, {{46, 64, 80, 64, 10, kSigma}},
         {{40, 64, 2}, {32, 66, 2}}, true},
        {"a faint star at a faint trail's end", {{40, 64, StarFlux(1.3), kSigma}}, {{46, 64, 80, 64, 10, kSigma}},
         {{40, 64, 2}}, false},
        // A line whose light lies at its far end holds an object beyond: a star's wing past
        // its contour.
        {"a faint bump beside a star's wing", {{50, 64, StarFlux(1.3), kSigma}, {66, 64, StarFlux(100), kSigma}}, {},
         {{50, 64, 2}, {66, 64, 3}}, true},
        {"a faint bump beside a brighter star's wing", {{50, 64, StarFlux(1.3), kSigma}, {64, 64, StarFlux(300), kSigma}},
         {}, {{50, 64, 2}, {64, 64, 3}}, true},
        // The lines reach past the frame's edges there.
        {"a noise peak in a corner beside a bright star", {{4, 4, StarFlux(1.5), kSigma}, {13, 4, StarFlux(50), kSigma}},
         {}, {{4, 4, 2}, {13, 4, 4}}, true},
        {"a lone piece of a faint trail at the frame's edge", {}, {{1, 100, 35, 100, 10, kSigma}}, {{6, 100, 3}}, false},
        {"a faint trail's piece beside another at the frame's edge", {}, {{93, 124, 127, 124, 10, kSigma}},
         {{110, 124, 3}, {122, 124, 3}}, false},
        // Of a trail that leaves the frame only a few pixels are on it: its lines count those.
        {"the end of a faint trail that leaves the frame", {}, {{-20, 64, 4, 64, 5, kSigma}},
         {{2, 64, 1}, {2, 70, 1}}, false},
    };
    for (const CandidateScene& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix2D<double> frame = NoiselessScene(side, c.stars, c.trails);
        const std::vector<TObjKontur> segments = DiscSegments(frame, c.segments);
        const std::vector<bool> ends = vastrelMath::SegmentsWithoutObject(segments, frame, kBackground, kNoise, kSigma);
        ASSERT_EQ(ends.size(), segments.size());
        EXPECT_EQ(ends[0], c.ends);
    }
}

// Whether PointsOnFaintLines ends the first of the segments, each fitted at its centre (the
// first as `model`, the others as points), once the tests before the fits kept it: a
// failure where they ended it.
bool FirstEndsAfterItsFit(const Matrix2D<double>& frame, const std::vector<TObjKontur>& segments, TTypeBlob model,
                          const vastrelMath::TCandidateThresholds& thresholds = {}) {
    // Kept before the fit, each by a line beside it or by its own light.
    const std::vector<bool> before = vastrelMath::SegmentsWithoutObject(segments, frame, kBackground, kNoise, kSigma);
    if (before.size() != segments.size() || before[0]) {
        ADD_FAILURE() << "ended before its fit";
        return false;
    }
    std::vector<VihodExt> results(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        results[i].X = segments[i].Xw;
        results[i].Y = segments[i].Yw;
        results[i].Code = bcOk;
        results[i].Model = i == 0 ? model : prShort;
    }
    const std::vector<bool> ends =
        vastrelMath::PointsOnFaintLines(segments, results, frame, kBackground, kNoise, kSigma, thresholds);
    EXPECT_EQ(ends.size(), segments.size());
    return !ends.empty() && ends[0];
}

// A candidate that a line of light beside it kept before its fit, as a possible piece of
// a faint trail, ends after the fit where the fitted point shows less light than a star's
// and its light and the line's together are faint: a faint bump beside a faint line of
// light (noise) ends; a faint star beside such a line and the pieces of a faint trail,
// alone or beside one another, keep their point results, and a streak result is the streak
// fit's. Noiseless frames, the candidate the first segment, its fit at its centre.
TEST(CandidateTests, FaintPointsThatOnlyAFaintLineKeptEndAfterTheirFits) {
    constexpr int side = 128;
    struct Case {
        const char* name;
        std::vector<orvextest::SynthStar> stars;
        std::vector<orvextest::SynthTrail> trails;  // flux given as the trail's SNR
        std::vector<Disc> segments;                 // the candidate first
        TTypeBlob model;
        bool ends;
    } cases[] = {
        {"a faint bump beside a faint line", {{50, 64, StarFlux(1.1), kSigma}}, {{54, 64, 70, 64, 3.6, kSigma}},
         {{50, 64, 2}}, prShort, true},
        {"a faint bump beside a faint line at an angle", {{50, 50, StarFlux(1.1), kSigma}},
         {{52, 53.46, 60, 67.32, 3.6, kSigma}}, {{50, 50, 2}}, prShort, true},
        {"a faint bump beside a faint line and another bump", {{50, 64, StarFlux(1.1), kSigma}, {44, 58, StarFlux(1.1), kSigma}},
         {{54, 64, 70, 64, 3.6, kSigma}}, {{50, 64, 2}, {44, 58, 2}}, prShort, true},
        {"a faint star beside a faint line", {{50, 64, StarFlux(3.5), kSigma}}, {{54, 64, 70, 64, 3.6, kSigma}},
         {{50, 64, 3}}, prShort, false},
        {"a lone piece of a faint long trail", {}, {{30, 64, 80, 64, 10, kSigma}}, {{40, 64, 3}}, prShort, false},
        {"a faint long trail's piece beside another", {}, {{30, 64, 80, 64, 10, kSigma}}, {{40, 64, 3}, {52, 64, 3}},
         prShort, false},
        {"a faint long trail's piece at an angle", {}, {{30, 30, 60.8, 69.4, 10, kSigma}}, {{40, 42.8, 3}}, prShort,
         false},
        {"the streak result of a faint bump beside a faint line", {{50, 64, StarFlux(1.1), kSigma}},
         {{54, 64, 70, 64, 3.6, kSigma}}, {{50, 64, 2}}, prLong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix2D<double> frame = NoiselessScene(side, c.stars, c.trails);
        const std::vector<TObjKontur> segments = DiscSegments(frame, c.segments);
        EXPECT_EQ(FirstEndsAfterItsFit(frame, segments, c.model), c.ends);
    }
}

// A bright star's light reaches past its contour, and along a line towards the star it adds
// up to a faint trail's: a faint point that such a line kept for its fit ends after it, its
// line taken without the wings of bright neighbours; a faint star beside a bright one and
// the pieces of a faint trail that runs past a bright star keep their point results.
// Noiseless frames, the candidate the first segment, its fit at its centre; each one that
// ends is kept where no neighbour counts as bright, so its line is the star's wing.
TEST(CandidateTests, FaintPointsOnABrightStarsWingEndAfterTheirFits) {
    constexpr int side = 128;
    const CandidateScene cases[] = {
        {"a faint bump in a bright star's wing", {{50, 64, StarFlux(1.1), kSigma}, {60, 64, StarFlux(300), kSigma}}, {},
         {{50, 64, 2}, {60, 64, 4}}, true},
        {"a faint bump in a brighter star's wing at an angle",
         {{50, 50, StarFlux(1.3), kSigma}, {57, 56, StarFlux(1000), kSigma}}, {}, {{50, 50, 2}, {57, 56, 5}}, true},
        {"a faint star beside a bright one", {{50, 64, StarFlux(3.5), kSigma}, {60, 64, StarFlux(300), kSigma}}, {},
         {{50, 64, 3}, {60, 64, 4}}, false},
        {"a faint trail's piece beside a bright star", {{44, 74, StarFlux(300), kSigma}}, {{30, 64, 80, 64, 10, kSigma}},
         {{40, 64, 3}, {44, 74, 4}}, false},
        {"a faint trail's piece whose trail runs past a bright star", {{56, 70, StarFlux(300), kSigma}},
         {{30, 64, 80, 64, 10, kSigma}}, {{44, 64, 3}, {56, 70, 4}}, false},
    };
    vastrelMath::TCandidateThresholds noWings;
    noWings.bright = 1e9;
    noWings.longLight = noWings.fadingLight = 0;  // the long lines, which leave the wings out too, apart
    for (const CandidateScene& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix2D<double> frame = NoiselessScene(side, c.stars, c.trails);
        const std::vector<TObjKontur> segments = DiscSegments(frame, c.segments);
        EXPECT_EQ(FirstEndsAfterItsFit(frame, segments, prShort), c.ends);
        if (c.ends) {
            EXPECT_FALSE(FirstEndsAfterItsFit(frame, segments, prShort, noWings));
        }
    }
}

// A faint point that a line beside it kept, with light enough that the line and the point
// together pass for a faint trail's piece, ends after its fit unless the light runs on along
// a line twice as long: a noise peak's line is the best of many short tries and goes no
// further, a long faint trail's goes on past it. Where that line holds only a little, the
// point and its short line must hold more together. The trail's pieces lie at angles
// between the short lines' directions, where only the long lines' finer steps follow the
// trail; inside the trail the long line holds little, the light beside the piece much.
TEST(CandidateTests, FaintPointsWhoseLineDoesNotRunOnEndAfterTheirFits) {
    constexpr int side = 128;
    const CandidateScene cases[] = {
        {"a faint bump beside a short faint line", {{50, 64, StarFlux(1.5), kSigma}}, {{54, 64, 66, 64, 4.5, kSigma}}, {},
         true},
        {"a faint bump beside a short faint line at an angle", {{50, 50, StarFlux(1.5), kSigma}},
         {{53.2, 52.4, 62.8, 59.6, 4.5, kSigma}}, {}, true},
        {"a faint bump between two short faint lines", {{64, 64, StarFlux(1.5), kSigma}},
         {{68, 64, 78, 64, 4.0, kSigma}, {60, 64, 50, 64, 4.0, kSigma}}, {}, true},
        {"a faint bump beside a faint line of 24 px", {{50, 64, StarFlux(1.3), kSigma}}, {{54, 64, 78, 64, 4.5, kSigma}},
         {}, true},
        {"a faint long trail's end piece", {{34.0, 64.5, StarFlux(1.3), kSigma}}, {{30, 64, 79.6, 70.5, 6, kSigma}}, {},
         false},
        {"a faint long trail's piece inside it", {{49.83, 60.61, StarFlux(1.3), kSigma}}, {{30, 58, 79.57, 64.53, 6, kSigma}},
         {}, false},
    };
    for (const CandidateScene& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix2D<double> frame = NoiselessScene(side, c.stars, c.trails);
        const std::vector<TObjKontur> segments = DiscSegments(frame, {{c.stars[0].x, c.stars[0].y, 2}});
        EXPECT_EQ(FirstEndsAfterItsFit(frame, segments, prShort), c.ends);
        // The short lines alone keep each of them.
        vastrelMath::TCandidateThresholds shortOnly;
        shortOnly.longLight = shortOnly.fadingLight = 0;
        EXPECT_FALSE(FirstEndsAfterItsFit(frame, segments, prShort, shortOnly));
    }
}

// A point kept for its own light ends after its fit where the fitted point is below 6 sigmas
// with no line of light beside it: the noise peaks of a large frame that pass the tests'
// 5.5 on their own. A faint star of 6.6 sigmas stays, and so does the faint point with a
// faint line beside it (short or long), as a trail's piece has.
TEST(CandidateTests, FaintPointsWithoutALineEndAfterTheirFits) {
    constexpr int side = 128;
    const CandidateScene cases[] = {
        {"a lone faint bump", {{64, 64, StarFlux(2.15), kSigma}}, {}, {{64, 64, 2}}, true},
        {"a faint bump beside a faint star's segment", {{60, 64, StarFlux(2.15), kSigma}, {70, 64, StarFlux(3.5), kSigma}},
         {}, {{60, 64, 2}, {70, 64, 3}}, true},
        {"a lone faint star", {{64, 64, StarFlux(2.5), kSigma}}, {}, {{64, 64, 2}}, false},
        {"a faint bump beside a faint line", {{50, 64, StarFlux(2.15), kSigma}}, {{54, 64, 70, 64, 3.6, kSigma}},
         {{50, 64, 2}}, false},
        {"a faint bump where a faint line starts farther out", {{40, 64, StarFlux(2.15), kSigma}},
         {{52, 64, 80, 64, 6, kSigma}}, {{40, 64, 2}}, false},
    };
    vastrelMath::TCandidateThresholds off;
    off.fittedPoint = 0;
    for (const CandidateScene& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix2D<double> frame = NoiselessScene(side, c.stars, c.trails);
        const std::vector<TObjKontur> segments = DiscSegments(frame, c.segments);
        EXPECT_EQ(FirstEndsAfterItsFit(frame, segments, prShort), c.ends);
        // Kept for its own light: nothing else ends it after the fit.
        EXPECT_FALSE(FirstEndsAfterItsFit(frame, segments, prShort, off));
        if (c.ends) {
            // Held out of the fits (another strip measures it), it has no fit to judge.
            std::vector<TObjKontur> held = segments;
            held[0].Flag = true;
            EXPECT_FALSE(FirstEndsAfterItsFit(frame, held, prShort));
        }
    }
}

// A short trail whose contour did not fall apart is one segment without members: its light
// lies along its line, and it is measured by the streak fit, once, along the whole trail.
// A star, and two stars 4.5 px apart in one contour (their light lies along a line too, and
// their streak fit is about 8 px long), keep their point results.
std::vector<size_t> TakenByTheWholeScan(const std::vector<TObjKontur>& segments, const Matrix2D<double>& image,
                                        double mean, double noise);

TEST(TrailCandidates, ShortTrailsAreStreaksStarsAndPairsOfStarsStayPoints) {
    constexpr int side = 512;
    orvextest::SynthFrame f = NoisyFrame(side, 4242);
    // The matched-filter SNR of a trail of unit flux, from its noiseless image.
    const auto unitSnr = [&](const orvextest::SynthTrail& t) {
        orvextest::SynthFrame one;
        one.width = one.height = 64;
        one.background = 0;
        one.noise = 0;
        one.trails.push_back(t);
        const Matrix2D<double> clean = orvextest::RenderFrame(one);
        double sum = 0;
        for (uint64_t i = 0; i < clean.size(); ++i) sum += clean.data[i] * clean.data[i];
        return std::sqrt(sum) / kNoise;
    };
    struct Trail {
        double x, y, angle, snr;
    };
    std::vector<Trail> trails;
    for (int i = 0; i < 8; ++i) trails.push_back({48.0 + 64 * i, 48.0, 7 + 45.0 * (i % 4), i < 4 ? 30.0 : 10.0});
    for (int i = 0; i < 8; ++i) trails.push_back({48.0 + 64 * i, 112.0, 29.5 + 45.0 * (i % 4), i < 4 ? 30.0 : 12.0});
    constexpr double length = 12;
    for (const Trail& t : trails) {
        const double c = std::cos(t.angle / 180 * std::numbers::pi), s = std::sin(t.angle / 180 * std::numbers::pi);
        orvextest::SynthTrail drawn{32 - length / 2 * c, 32 - length / 2 * s, 32 + length / 2 * c, 32 + length / 2 * s,
                                    1.0, kSigma};
        const double flux = t.snr / unitSnr(drawn);
        f.trails.push_back({t.x - length / 2 * c, t.y - length / 2 * s, t.x + length / 2 * c, t.y + length / 2 * s,
                            flux, kSigma});
    }
    // Stars by peak SNR, and pairs 4.5 px apart (each star's peak SNR given).
    struct Stars {
        double x, y, snr, second;  // second: the pair's other star, 0 for none
    };
    std::vector<Stars> stars;
    const double snrs[] = {4, 6, 10, 30, 100, 500, 2000};
    for (int i = 0; i < 7; ++i) stars.push_back({48.0 + 64 * i, 240.0, snrs[i], 0});
    const double pairs[][2] = {{7, 6}, {8, 8}, {12, 5}, {30, 20}, {100, 60}, {500, 300}, {900, 500}};
    for (int i = 0; i < 7; ++i) stars.push_back({48.0 + 64 * i, 368.0, pairs[i][0], pairs[i][1]});
    const auto peakFlux = [](double snr) { return snr * kNoise * 2 * std::numbers::pi * kSigma * kSigma; };
    for (const Stars& st : stars) {
        f.stars.push_back({st.x + 0.3, st.y + 0.4, peakFlux(st.snr), kSigma});
        if (st.second > 0) f.stars.push_back({st.x + 0.3 + 4.5 * 0.8, st.y + 0.4 + 4.5 * 0.6, peakFlux(st.second), kSigma});
    }
    Matrix2D<double> image = orvextest::RenderFrame(f);
    std::vector<TObjKontur> segments;
    std::vector<VihodExt> results;
    ASSERT_EQ(trailprecision::ProcessFrame(image, kSigma, segments, results).code, 0);
    ASSERT_EQ(results.size(), segments.size());

    int alone = 0;  // trails measured by a segment without members
    for (const Trail& t : trails) {
        SCOPED_TRACE("trail at " + std::to_string(t.x) + ", " + std::to_string(t.y) + ", SNR " + std::to_string(t.snr));
        int streaks = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            const VihodExt& r = results[i];
            if (r.Model != prLong || r.Code != bcOk || std::hypot(r.X - t.x, r.Y - t.y) > 3.0) continue;
            ++streaks;
            if (!segments[i].Numbers.empty()) continue;
            ++alone;
            EXPECT_NEAR(r.Length, length, 3.0);
            EXPECT_LT(std::hypot(r.X - t.x, r.Y - t.y), 1.0);
        }
        EXPECT_EQ(streaks, 1);
    }
    // Most of these contours hold together: without the streak fit of a segment alone they
    // were points (6 of the 16 here).
    EXPECT_GE(alone, 5);
    for (const Stars& st : stars) {
        SCOPED_TRACE("star of peak SNR " + std::to_string(st.snr) + (st.second > 0 ? " with a second star" : ""));
        bool point = false;
        for (size_t i = 0; i < results.size(); ++i) {
            const VihodExt& r = results[i];
            const double d = std::hypot(r.X - st.x, r.Y - st.y);
            // Two stars' contours combined are fitted as a streak, as before; one contour of
            // two stars is not.
            EXPECT_FALSE(r.Model == prLong && d < 6 && segments[i].Numbers.empty())
                << "a streak result at " << r.X << ", " << r.Y << " of length " << r.Length;
            point |= r.Model != prLong && r.Code == bcOk && d < 1.5;
        }
        EXPECT_TRUE(point);
    }

    // The test's scan of the points on a line ends early where the line has failed already:
    // it takes the segments that the whole scan takes.
    double noise = 0, mean = 0;
    Matrix2D<bool> blank(image.rows, image.cols);
    vastrelMath::CalcStaticFit(image, blank, noise, mean, FullBranch::TFrameProcessingOptions{}.segments.statistics);
    const std::vector<size_t> taken = vastrelMath::ElongatedPoints(segments, image, mean, noise, kSigma);
    EXPECT_EQ(taken, TakenByTheWholeScan(segments, image, mean, noise));
    EXPECT_GE(taken.size(), 5u);
}

// The lone segments that ElongatedPoints takes, by the whole scan of each line's points.
std::vector<size_t> TakenByTheWholeScan(const std::vector<TObjKontur>& segments, const Matrix2D<double>& image,
                                        double mean, double noise) {
    const vastrelMath::TTrailCandidateThresholds thresholds;
    std::vector<size_t> scanned;
    for (size_t i = 0; i < segments.size(); ++i) {
        const TObjKontur& k = segments[i];
        if (!k.Numbers.empty() || k.id_stroke != -1 || k.Peak.Type == ptPeak1 || k.State != 0 || k.Flag) continue;
        const vastrelMath::TLineAgainstPoint m =
            vastrelMath::LineAgainstPoint(k.Pixels, image, mean, noise, kSigma, thresholds.extension);
        const double p = std::max(m.point, 0.0);
        const auto passes = [&](double along) {
            return along > 0 && along >= thresholds.ratio * m.point && along * along - p * p >= thresholds.gain;
        };
        // The segment's own line is asked for the gain first, whatever it is drawn past its ends.
        if (m.length >= thresholds.length * kSigma && m.along > 0 && m.along * m.along >= thresholds.gain &&
            (passes(m.along) || (m.point < thresholds.faintPoint && passes(m.extended))))
            scanned.push_back(i);
    }
    return scanned;
}

// A short piece of a faint long trail, a contour of 10 x 3 px on it, is taken for its line
// drawn past its ends where its own line gains too little over its best point (the point
// of 3.6 to 4.7 sigmas here); a fainter one's own line is below the gain's root (and is
// not), and a star in such a contour is a point. Each as the whole scan of the line's points takes it.
TEST(TrailCandidates, FaintTrailsPiecesAreTakenAsTheWholeScanTakesThem) {
    struct Case {
        const char* name;
        std::vector<orvextest::SynthStar> stars;
        std::vector<orvextest::SynthTrail> trails;  // flux given as the trail's SNR
        bool taken;
    } cases[] = {
        {"a piece of a trail of SNR 14", {}, {{20, 64, 100, 64, 14, kSigma}}, true},
        {"a piece of a trail of SNR 18", {}, {{20, 64, 100, 64, 18, kSigma}}, true},
        {"a piece of a trail of SNR 8", {}, {{20, 64, 100, 64, 8, kSigma}}, false},
        {"a star of peak SNR 10", {{59.5, 64, StarFlux(10), kSigma}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix2D<double> frame = NoiselessScene(128, c.stars, c.trails);
        TObjKontur k;
        for (int y = 63; y <= 65; ++y)
            for (int x = 55; x <= 64; ++x) {
                pixel p;
                p.x = x;
                p.y = y;
                p.A = frame(uint64_t(y), uint64_t(x));
                k.Pixels.push_back(p);
            }
        k.Xw = 59.5;
        k.Yw = 64;
        k.Peak.X = 60;
        k.Peak.Y = 64;
        k.id_stroke = -1;
        const std::vector<TObjKontur> segments{k};
        const std::vector<size_t> taken = vastrelMath::ElongatedPoints(segments, frame, kBackground, kNoise, kSigma);
        EXPECT_EQ(taken, TakenByTheWholeScan(segments, frame, kBackground, kNoise));
        EXPECT_EQ(taken.size(), c.taken ? 1u : 0u);
    }
}

// A faint piece too short for a line of its own is followed along the line its light goes
// on along; a faint star's light goes on only where a brighter star lies beside it. Faint
// stars (peak SNR 2 to 3.5) each 6 to 10 px from a star of peak SNR 15 to 300, on a noisy
// frame at the default thresholds: none is taken for a trail's piece (21 were, with the
// brighter star's light counted), and each that has a point result keeps it.
TEST(TrailCandidates, AFaintStarBesideABrighterOneIsNoTrailPiece) {
    constexpr int side = 512;
    orvextest::SynthFrame f = NoisyFrame(side, 777);
    std::mt19937 gen(23);
    std::uniform_real_distribution<double> pos(30.0, side - 30.0), faint(2.0, 3.5), apart(6.0, 10.0),
        turn(0.0, 2 * std::numbers::pi);
    std::uniform_real_distribution<double> bright(std::log(15.0), std::log(300.0));
    const auto peakFlux = [](double snr) { return snr * kNoise * 2 * std::numbers::pi * kSigma * kSigma; };
    std::vector<std::pair<double, double>> faintStars;
    while (faintStars.size() < 60) {
        const double x = pos(gen), y = pos(gen), d = apart(gen), t = turn(gen);
        bool clear = true;
        for (const auto& [sx, sy] : faintStars) clear &= std::hypot(sx - x, sy - y) > 40;
        if (!clear) continue;
        f.stars.push_back({x, y, peakFlux(faint(gen)), kSigma});
        f.stars.push_back({x + d * std::cos(t), y + d * std::sin(t), peakFlux(std::exp(bright(gen))), kSigma});
        faintStars.emplace_back(x, y);
    }
    Matrix2D<double> image = orvextest::RenderFrame(f);
    const Matrix2D<double> frame = image;
    std::vector<TObjKontur> segments;
    std::vector<VihodExt> results;
    ASSERT_EQ(trailprecision::ProcessFrame(image, kSigma, segments, results).code, 0);
    ASSERT_EQ(results.size(), segments.size());
    double noise = 0, mean = 0;
    Matrix2D<bool> blank(frame.rows, frame.cols);
    vastrelMath::CalcStaticFit(frame, blank, noise, mean, FullBranch::TFrameProcessingOptions{}.segments.statistics);
    const std::vector<size_t> elongated = vastrelMath::ElongatedPoints(segments, frame, mean, noise, kSigma);
    const std::vector<vastrelMath::TPieceLine> pieces =
        vastrelMath::FaintPiecesOnLines(segments, frame, mean, noise, kSigma, elongated);
    int points = 0, tried = 0;
    for (const auto& [x, y] : faintStars) {
        SCOPED_TRACE("faint star at " + std::to_string(x) + ", " + std::to_string(y));
        for (const vastrelMath::TPieceLine& p : pieces) {
            const bool own = std::hypot(p.x - x, p.y - y) < 2.5;
            tried += own;
            EXPECT_FALSE(own) << "taken for a piece along " << p.angle * 180 / std::numbers::pi << " degrees";
        }
        for (size_t i = 0; i < results.size(); ++i)
            if (results[i].Code == bcOk && std::hypot(results[i].X - x, results[i].Y - y) <= 1.5) {
                ++points;
                EXPECT_NE(results[i].Model, prLong) << "a streak result of length " << results[i].Length;
            }
    }
    EXPECT_EQ(tried, 0);
    EXPECT_GE(points, 20);
}

// The combining of neighbouring segments joins two faint stars side by side, or a faint
// star and a noise peak beside it, as though they were a trail; such groups are split and
// each star gets a point result of its own, which the catalogue of what a user takes
// (results of code "ok" that are not members) holds. Pairs of stars of peak SNR 4 to 8,
// 7 to 11 px apart, on a noisy frame at the default thresholds.
TEST(CandidateTests, StarsSideBySideAreMeasuredEachOnItsOwn) {
    constexpr int side = 512;
    orvextest::SynthFrame f = NoisyFrame(side, 4242);
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> pos(30.0, side - 30.0), snr(4.0, 8.0), apart(7.0, 11.0),
        turn(0.0, std::numbers::pi);
    std::vector<std::pair<double, double>> stars;
    while (stars.size() < 240) {
        const double x = pos(gen), y = pos(gen), d = apart(gen), t = turn(gen);
        const double x2 = x + d * std::cos(t), y2 = y + d * std::sin(t);
        bool clear = true;
        for (const auto& [sx, sy] : stars) clear &= std::hypot(sx - x, sy - y) > 30;
        if (!clear) continue;
        for (const auto& [sx, sy] : {std::pair{x, y}, std::pair{x2, y2}}) {
            f.stars.push_back({sx, sy, snr(gen) * kNoise * 2 * std::numbers::pi * kSigma * kSigma, kSigma});
            stars.emplace_back(sx, sy);
        }
    }
    Matrix2D<double> image = orvextest::RenderFrame(f);
    std::vector<TObjKontur> segments;
    std::vector<VihodExt> results;
    ASSERT_EQ(trailprecision::ProcessFrame(image, kSigma, segments, results).code, 0);
    ASSERT_EQ(results.size(), segments.size());
    size_t found = 0;
    for (const auto& [x, y] : stars) {
        bool measured = false;
        for (size_t i = 0; i < results.size() && !measured; ++i)
            measured = results[i].Code == bcOk && segments[i].id_stroke == -1 &&
                       std::hypot(results[i].X - x, results[i].Y - y) <= 1.5;
        found += measured;
    }
    // Without the splitting 41 % of them are found.
    EXPECT_GE(found * 100, stars.size() * 55) << found << " of " << stars.size();
}

// Which combined segments GroupsWithoutLine splits, taken the plain way: every member is
// judged (an object where the tests before the fits keep it), the objects sorted, brightest
// first, and the group's line drawn, whatever the outcome.
std::vector<bool> PlainGroupsWithoutLine(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame) {
    // The members judged as the point candidates they are once set free.
    std::vector<TObjKontur> free = segments;
    for (TObjKontur& k : free) k.id_stroke = -1;
    const std::vector<bool> noObject = vastrelMath::SegmentsWithoutObject(free, frame, kBackground, kNoise, kSigma);
    const vastrelMath::TCandidateThresholds t;
    const auto point = [&](double x, double y) {
        return vastrelMath::LineSnr(frame, kBackground, kNoise, kSigma, {x, y, 0, 0}, 0, 0);
    };
    std::vector<bool> split(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const TObjKontur& k = segments[i];
        if (k.Numbers.empty()) continue;
        std::vector<std::pair<double, const TObjKontur*>> objects;
        for (int32_t m : k.Numbers) {
            const TObjKontur& member = segments[size_t(m)];
            if (!noObject[size_t(m)]) objects.emplace_back(point(member.Xw, member.Yw), &member);
        }
        std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const vastrelMath::TCandidateLine line = vastrelMath::LineOfPixels(k.Pixels, kBackground, kSigma);
        const double along =
            vastrelMath::LineSnr(frame, kBackground, kNoise, kSigma, line, -line.length / 2, line.length / 2);
        if (objects.size() == 1) {
            split[i] = objects[0].first >= t.point && along < t.starOverLine * objects[0].first;
        } else if (objects.size() > 1 && along < objects[0].first && objects[1].first >= t.point) {
            const TObjKontur &a = *objects[0].second, &b = *objects[1].second;
            split[i] = point((a.Xw + b.Xw) / 2, (a.Yw + b.Yw) / 2) < t.apart * objects[1].first;
        }
    }
    return split;
}

// The discs of `members` joined as one combined segment after them, its members marked.
void JoinDiscs(std::vector<TObjKontur>& segments, const std::vector<size_t>& members) {
    TObjKontur group;
    double x = 0, y = 0;
    for (size_t m : members) {
        segments[m].id_stroke = int32_t(segments.size());
        group.Numbers.push_back(int32_t(m));
        group.Pixels.insert(group.Pixels.end(), segments[m].Pixels.begin(), segments[m].Pixels.end());
        x += segments[m].Xw / double(members.size());
        y += segments[m].Yw / double(members.size());
    }
    group.Xw = x;
    group.Yw = y;
    segments.push_back(std::move(group));
}

// A combined segment is split where the plain judging of all its members splits it: its
// fainter members' lines are drawn only beside a single bright one, and its line only where
// a bright member asks for it. Noiseless scenes of one group each, then many groups of
// stars, trails' pieces and noise peaks on a noisy frame.
TEST(CandidateTests, CombinedSegmentsAreSplitAsTheirMembersJudgedInFull) {
    constexpr int side = 128;
    // The scenes' segments are the group's members, and what ends is the group, split.
    const CandidateScene cases[] = {
        {"noise peaks", {{60, 64, StarFlux(1.5), kSigma}, {66, 64, StarFlux(1.2), kSigma}}, {},
         {{60, 64, 2}, {66, 64, 2}}, false},
        {"a star and a noise peak", {{56, 64, StarFlux(12), kSigma}, {68, 64, StarFlux(1.0), kSigma}}, {},
         {{56, 64, 4}, {68, 64, 3}}, true},
        {"a star and a faint trail's piece beside it", {{50, 64, StarFlux(12), kSigma}}, {{58, 64, 92, 64, 10, kSigma}},
         {{50, 64, 4}, {64, 64, 3}}, false},
        {"a star and a faint star", {{60, 64, StarFlux(12), kSigma}, {68, 64, StarFlux(4.0), kSigma}}, {},
         {{60, 64, 4}, {68, 64, 3}}, false},
        {"a star and a plateau beside it", {{56, 64, StarFlux(12), kSigma}, {68, 64, StarFlux(1.0), kSigma}}, {},
         {{56, 64, 4}, {68, 64, 3}}, false},
        {"a bright trail's pieces", {}, {{40, 64, 88, 64, 60, kSigma}}, {{52, 64, 4}, {64, 64, 4}, {76, 64, 4}}, false},
        {"two stars apart", {{58, 64, StarFlux(10), kSigma}, {68, 64, StarFlux(8), kSigma}}, {},
         {{58, 64, 4}, {68, 64, 4}}, true},
        {"two stars and a noise peak",
         {{58, 64, StarFlux(10), kSigma}, {68, 64, StarFlux(8), kSigma}, {63, 70, StarFlux(1), kSigma}},
         {},
         {{58, 64, 4}, {68, 64, 4}, {63, 70, 2}},
         true},
    };
    for (const CandidateScene& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix2D<double> frame = NoiselessScene(side, c.stars, c.trails);
        std::vector<TObjKontur> segments = DiscSegments(frame, c.segments);
        if (std::string(c.name) == "a star and a plateau beside it") segments[1].Peak.Type = ptPeak1;
        std::vector<size_t> members(segments.size());
        for (size_t m = 0; m < members.size(); ++m) members[m] = m;
        JoinDiscs(segments, members);
        const std::vector<bool> split = vastrelMath::GroupsWithoutLine(segments, frame, kBackground, kNoise, kSigma);
        EXPECT_EQ(split, PlainGroupsWithoutLine(segments, frame));
        ASSERT_EQ(split.size(), segments.size());
        EXPECT_EQ(split.back(), c.ends);
    }

    // Groups of two or three of a bright star, a faint star, a faint trail's piece and a
    // noise bump, side by side on a noisy frame.
    constexpr int noisySide = 512;
    orvextest::SynthFrame f = NoisyFrame(noisySide, 3131);
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> pos(40.0, noisySide - 40.0), apart(5.0, 9.0),
        turn(0.0, 2 * std::numbers::pi), pick(0.0, 4.0);
    std::vector<std::vector<Disc>> groups;
    std::vector<std::pair<double, double>> centres;
    while (groups.size() < 50) {
        const double x = pos(gen), y = pos(gen), t = turn(gen);
        bool clear = true;
        for (const auto& [cx, cy] : centres) clear &= std::hypot(cx - x, cy - y) > 40;
        if (!clear) continue;
        centres.emplace_back(x, y);
        std::vector<Disc> group;
        const int n = groups.size() % 3 == 0 ? 3 : 2;
        for (int j = 0; j < n; ++j) {
            const double d = j * apart(gen), mx = x + d * std::cos(t), my = y + d * std::sin(t);
            switch (int(pick(gen))) {
                case 0: f.stars.push_back({mx, my, StarFlux(6 + 10 * pick(gen)), kSigma}); break;
                case 1: f.stars.push_back({mx, my, StarFlux(3 + pick(gen)), kSigma}); break;
                case 2: f.trails.push_back({mx - 3 * std::cos(t), my - 3 * std::sin(t), mx + 3 * std::cos(t),
                                            my + 3 * std::sin(t), StarFlux(4), kSigma}); break;
                default: break;  // the noise alone
            }
            group.push_back({mx, my, 2.5});
        }
        groups.push_back(group);
    }
    const Matrix2D<double> frame = orvextest::RenderFrame(f);
    std::vector<TObjKontur> segments;
    for (const std::vector<Disc>& g : groups) {
        const std::vector<TObjKontur> discs = DiscSegments(frame, g);
        segments.insert(segments.end(), discs.begin(), discs.end());
    }
    const size_t members = segments.size();
    for (size_t g = 0, m = 0; g < groups.size(); m += groups[g].size(), ++g) {
        std::vector<size_t> group(groups[g].size());
        for (size_t j = 0; j < group.size(); ++j) group[j] = m + j;
        JoinDiscs(segments, group);
    }
    const std::vector<bool> split = vastrelMath::GroupsWithoutLine(segments, frame, kBackground, kNoise, kSigma);
    const std::vector<bool> plain = PlainGroupsWithoutLine(segments, frame);
    ASSERT_EQ(split.size(), segments.size());
    for (size_t i = members; i < segments.size(); ++i) EXPECT_EQ(split[i], plain[i]) << "group " << i - members;
    const auto count = std::count(split.begin() + int64_t(members), split.end(), true);
    EXPECT_GT(count, 5);
    EXPECT_LT(count, int64_t(groups.size()) - 5);
}

// The segments in the order `order` gives (order[j] the j-th), their references to each
// other (a group's members, a member's group) made anew, and the results with them.
void Reorder(const std::vector<size_t>& order, std::vector<TObjKontur>& segments, std::vector<VihodExt>& results) {
    std::vector<int32_t> place(order.size());
    for (size_t j = 0; j < order.size(); ++j) place[order[j]] = int32_t(j);
    std::vector<TObjKontur> s(order.size());
    std::vector<VihodExt> r(order.size());
    for (size_t j = 0; j < order.size(); ++j) {
        s[j] = segments[order[j]];
        r[j] = results[order[j]];
        if (s[j].id_stroke >= 0) s[j].id_stroke = place[size_t(s[j].id_stroke)];
        for (int32_t& m : s[j].Numbers) m = place[size_t(m)];
    }
    segments = std::move(s);
    results = std::move(r);
}

namespace {

// A frame of stars side by side, faint and bright, with candidates at its edges whose windows
// reach off it, and its segments after its processing.
struct StarsSideBySide {
    Matrix2D<double> image;
    std::vector<TObjKontur> segments;
};

StarsSideBySide StarsSideBySideFrame() {
    constexpr int side = 320;
    orvextest::SynthFrame f = NoisyFrame(side, 913);
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> pos(4.0, side - 4.0), faint(3.0, 8.0);
    for (int s = 0; s < 160; ++s) f.stars.push_back({pos(gen), pos(gen), StarFlux(s % 8 == 0 ? 60 : faint(gen)), kSigma});
    StarsSideBySide out{orvextest::RenderFrame(f), {}};
    std::vector<VihodExt> results;
    if (trailprecision::ProcessFrame(out.image, kSigma, out.segments, results).code != 0) out.segments.clear();
    return out;
}

}  // namespace

// A candidate's lines are summed four abreast, and those beyond it that read no pixel left
// out (another segment's, a bright neighbour's wing) take the norms made once for a window
// with every place open: each line's sums are its plain ones, every place's weight read,
// to the bit, on the frame of stars side by side.
TEST(CandidateTests, LinesTakeTheirPlainSumsToTheBit) {
    const StarsSideBySide frame = StarsSideBySideFrame();
    const Matrix2D<double>& image = frame.image;
    const std::vector<TObjKontur>& segments = frame.segments;
    ASSERT_FALSE(segments.empty());
    for (const bool wings : {false, true}) {
        SCOPED_TRACE(wings ? "the bright neighbours' wings left out too" : "the other segments left out");
        const vastrelMath::candidatesums::TLineSums count =
            vastrelMath::candidatesums::CompareLines(segments, image, kBackground, kNoise, kSigma, wings);
        EXPECT_EQ(count.differ, size_t(0));
        // Both ways are taken.
        EXPECT_GT(count.kept, size_t(500));
        EXPECT_GT(count.summed, size_t(500));
    }
}

// Most comparisons of a candidate's lines with a threshold are told from their sums in
// another order, bounded: told so, each is the plain sums' outcome, on the frame of stars
// side by side, at thresholds a unit in the last place from the strongest line's filter up to the
// tests' own; those too near to tell go to the plain sums, and any 1e-6 or more of it away
// is told.
TEST(CandidateTests, LinesToldFromTheirBoundsAsTheirPlainSumsTellThem) {
    const StarsSideBySide frame = StarsSideBySideFrame();
    const Matrix2D<double>& image = frame.image;
    const std::vector<TObjKontur>& segments = frame.segments;
    ASSERT_FALSE(segments.empty());
    const vastrelMath::candidatesums::TQuickOutcomes count =
        vastrelMath::candidatesums::CompareQuick(segments, image, kBackground, kNoise, kSigma);
    EXPECT_EQ(count.differ, size_t(0));
    EXPECT_EQ(count.farUntold, size_t(0));
    // Both ways are taken.
    EXPECT_GT(count.told, size_t(500));
    EXPECT_GT(count.untold, size_t(500));
}

// Each candidate's outcome is its own, whatever order the candidates come in and are judged
// in (the tests visit them by their place in the frame): a frame's segments and results
// after its processing, of faint and bright stars, faint trails and noise, judged as they
// came and again reversed and shuffled.
TEST(CandidateTests, EachOutcomeIsTheSameInAnyOrderOfTheCandidates) {
    constexpr int side = 768;
    orvextest::SynthFrame f = NoisyFrame(side, 4242);
    std::mt19937 gen(12);
    std::uniform_real_distribution<double> pos(10.0, side - 10.0), faint(3.0, 8.0), turn(0.0, std::numbers::pi);
    for (int s = 0; s < 300; ++s) f.stars.push_back({pos(gen), pos(gen), StarFlux(s % 10 == 0 ? 40 : faint(gen)), kSigma});
    for (int t = 0; t < 12; ++t) {
        const double x = pos(gen), y = pos(gen), a = turn(gen), half = 8 + t;
        f.trails.push_back({x - half * std::cos(a), y - half * std::sin(a), x + half * std::cos(a),
                            y + half * std::sin(a), StarFlux(4 + t), kSigma});
    }
    Matrix2D<double> image = orvextest::RenderFrame(f);
    std::vector<TObjKontur> segments;
    std::vector<VihodExt> results;
    ASSERT_EQ(trailprecision::ProcessFrame(image, kSigma, segments, results).code, 0);
    ASSERT_EQ(results.size(), segments.size());
    // Enough for the tests to share the candidates between threads.
    ASSERT_GT(segments.size(), size_t(400));
    // The processing split the groups of a star and its neighbour: pairs of neighbours
    // joined again give GroupsWithoutLine some to split.
    std::vector<bool> taken(segments.size());
    for (size_t a = 0, n = segments.size(); a < n; ++a)
        for (size_t b = a + 1; b < n && !taken[a]; ++b) {
            const TObjKontur &p = segments[a], &q = segments[b];
            if (taken[b] || !p.Numbers.empty() || !q.Numbers.empty() || p.id_stroke != -1 || q.id_stroke != -1 ||
                std::hypot(p.Xw - q.Xw, p.Yw - q.Yw) > 10)
                continue;
            taken[a] = taken[b] = true;
            JoinDiscs(segments, {a, b});
            results.emplace_back();
        }
    const auto judged = [&](const std::vector<TObjKontur>& s, const std::vector<VihodExt>& r) {
        return std::vector<std::vector<bool>>{
            vastrelMath::SegmentsWithoutObject(s, image, kBackground, kNoise, kSigma),
            vastrelMath::GroupsWithoutLine(s, image, kBackground, kNoise, kSigma),
            vastrelMath::PointsOnFaintLines(s, r, image, kBackground, kNoise, kSigma)};
    };
    const std::vector<std::vector<bool>> asCame = judged(segments, results);
    // The judges end or split some candidates and keep others, so that a mixed-up place shows.
    for (const std::vector<bool>& outcomes : asCame) ASSERT_EQ(outcomes.size(), segments.size());
    const int64_t ended = std::count(asCame[0].begin(), asCame[0].end(), true);
    EXPECT_GT(ended, 50);
    EXPECT_LT(ended, int64_t(segments.size()) - 50);
    EXPECT_GT(std::count(asCame[1].begin(), asCame[1].end(), true), 0);

    std::vector<size_t> reversed(segments.size());
    for (size_t j = 0; j < reversed.size(); ++j) reversed[j] = reversed.size() - 1 - j;
    std::vector<size_t> shuffled(segments.size()), shuffledAgain(segments.size());
    for (size_t j = 0; j < shuffled.size(); ++j) shuffled[j] = shuffledAgain[j] = j;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    std::shuffle(shuffledAgain.begin(), shuffledAgain.end(), std::mt19937(6));
    const std::pair<const char*, const std::vector<size_t>*> orders[] = {
        {"reversed", &reversed}, {"shuffled", &shuffled}, {"shuffled again", &shuffledAgain}};
    const char* judges[] = {"SegmentsWithoutObject", "GroupsWithoutLine", "PointsOnFaintLines"};
    for (const auto& [name, order] : orders) {
        SCOPED_TRACE(name);
        std::vector<TObjKontur> s = segments;
        std::vector<VihodExt> r = results;
        Reorder(*order, s, r);
        const std::vector<std::vector<bool>> outcomes = judged(s, r);
        for (size_t t = 0; t < outcomes.size(); ++t) {
            SCOPED_TRACE(judges[t]);
            ASSERT_EQ(outcomes[t].size(), s.size());
            int64_t differ = 0;
            for (size_t j = 0; j < s.size(); ++j) differ += outcomes[t][j] != asCame[t][(*order)[j]];
            EXPECT_EQ(differ, 0);
        }
    }
}

// The automatic processing with its options and the run's files gives what Execute gives
// with the settings they come from, and says what it did.
TEST_F(FrameProcessingRun, TheSummarySaysWhatTheRunDid) {
    const TPorogs p = Settings(*dir, frame, *scene, "summary");
    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(p.Input.LogPath);
    FullBranch::TFrameProcessingSummary summary;
    EXPECT_FALSE(summary.Processed());
    EXPECT_EQ(summary.message, "not run");
    ASSERT_EQ(FullBranch::ProcessFrame(FullBranch::FrameProcessingOptions(p), FullBranch::RunFiles(p), logger, &summary)
                  .code,
              0);
    EXPECT_EQ(orvextest::ReadAll(p.Input.BlobPath), orvextest::ReadAll(one->Input.BlobPath));
    EXPECT_EQ(orvextest::ReadAll(p.Input.PixObjPath), orvextest::ReadAll(one->Input.PixObjPath));

    ASSERT_TRUE(summary.Processed());
    EXPECT_EQ(summary.message, "processed: " + std::to_string(oneRun->results.size()) + " results in 1 rectangle");
    EXPECT_EQ(summary.rectangles, 1);
    EXPECT_EQ(summary.results, int64_t(oneRun->results.size()));
    EXPECT_TRUE(summary.segments.Found());
    EXPECT_EQ(summary.segments.plateaus, 2);
    EXPECT_GE(summary.segments.segments, summary.pointFit.objects + summary.streakFit.objects);
    EXPECT_TRUE(summary.preFit.Fitted());
    EXPECT_GT(summary.preFit.objects, 100);
    EXPECT_TRUE(summary.pointFit.Fitted());
    EXPECT_GT(summary.pointFit.objects, 300);
    EXPECT_GT(summary.pointFit.converged, 300);
    EXPECT_TRUE(summary.streakFit.Fitted());
    EXPECT_GE(summary.streakFit.objects, 1);
}

namespace {

// A frame large enough to be processed in two strips of whole rows, rows 0-1151 and
// 1024-2047, whose own areas meet at row 1088: about 300 stars per Mpix (peak SNR 3 to
// 1000), a fifth of them in the rows both strips hold, and a trail of 40 pixels across
// that row.
constexpr int kStripSide = 2048;

struct StripScene {
    std::vector<Star> stars;
    orvextest::SynthTrail trail{1500, 1071, 1520, 1105.6, 6.0e4, kSigma};
};

StripScene MakeStripScene() {
    StripScene s;
    std::mt19937 gen(20261227);
    std::uniform_real_distribution<double> pos(24.0, kStripSide - 24.0), band(1000.0, 1176.0);
    const double unit = 2 * std::numbers::pi * kSigma * kSigma * kNoise;
    std::uniform_real_distribution<double> logFlux(std::log(3 * unit), std::log(1000 * unit));
    while (s.stars.size() < 1260) {
        const Star c{pos(gen), s.stars.size() % 5 == 0 ? band(gen) : pos(gen), std::exp(logFlux(gen))};
        bool clear = DistanceToSegment(c.x, c.y, s.trail) > 20;
        for (const Star& b : s.stars) clear &= std::hypot(c.x - b.x, c.y - b.y) > 9;
        if (clear) s.stars.push_back(c);
    }
    return s;
}

TPorogs StripSettings(const orvextest::TempDir& dir, const std::string& frame, const std::string& tag) {
    TPorogs p;
    p.Input.FitPath = dir.file(tag + ".fits");
    fs::copy_file(frame, p.Input.FitPath, fs::copy_options::overwrite_existing);
    p.Input.BlobPath = dir.file(tag + ".blob");
    p.Input.PixObjPath = dir.file(tag + ".pixobj");
    p.Input.LogPath = dir.file(tag + ".log");
    p.Input.IDFrame = tag;
    return p;
}

class FrameStrips : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new orvextest::TempDir;
        scene = new StripScene(MakeStripScene());
        frame = dir->file("strips.fits");
        orvextest::SynthFrame f;
        f.width = f.height = kStripSide;
        f.background = kBackground;
        f.noise = kNoise;
        f.seed = 1227;
        for (const Star& st : scene->stars) f.stars.push_back({st.x, st.y, st.flux, kSigma});
        f.trails = {scene->trail};
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
    }
    static void TearDownTestSuite() {
        delete scene;
        delete dir;
    }
    static orvextest::TempDir* dir;
    static StripScene* scene;
    static std::string frame;
};
orvextest::TempDir* FrameStrips::dir = nullptr;
StripScene* FrameStrips::scene = nullptr;
std::string FrameStrips::frame;

// The peak memory (maximum resident set, KiB) of the example processing module on a frame,
// a process of its own pinned to one processor (its threads' buffers then do not vary with
// the machine's load), the sanitizers' quarantine of freed memory off; -1 if it failed.
// Python starts it: a process forked from this one would count this one's memory too.
long ExampleModulePeakKb(const std::string& frame, const std::string& folder) {
    const std::string peak = folder + "/peak.txt";
    const char* script =
        "import os, resource, subprocess, sys\n"
        "os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})\n"
        "env = dict(os.environ)\n"
        "env['ASAN_OPTIONS'] = env.get('ASAN_OPTIONS', '') + ':quarantine_size_mb=0:detect_leaks=0'\n"
        "done = subprocess.run(sys.argv[1:4], env=env, stdout=subprocess.DEVNULL).returncode == 0\n"
        "kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if done else -1\n"
        "open(sys.argv[4], 'w').write(str(kb))\n";
    if (orvextest::RunPython({"-c", script, ORVEX_BINARY_DIR "/tests/processing_module_example", frame, folder, peak}) !=
        0)
        return -1;
    try {
        return std::stol(orvextest::ReadAll(peak));
    } catch (const std::exception&) {
        return -1;
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

// The whole call as a module makes it: its peak memory follows the frame's width, as the
// strips' arrays do (145 MiB at 4096 x 4096 where the frame held whole took 380). Here, at
// 2048, it took 124 MiB under the sanitizers and 90 without; held whole, 150 and 121. Each
// star is measured once, those in the rows both strips hold included, and the trail across
// the line where their own areas meet is one streak.
TEST_F(FrameStrips, PeakMemoryFollowsTheWidthAndEveryObjectIsMeasuredOnce) {
    const std::string folder = dir->file("peak");
    fs::create_directories(folder);
    const std::string copy = folder + "/frame.fits";
    fs::copy_file(frame, copy, fs::copy_options::overwrite_existing);
    const long peak = ExampleModulePeakKb(copy, folder);
    ASSERT_GT(peak, 0) << "the example module failed";
    EXPECT_LT(peak, (kSanitized ? 137 : 105) << 10) << peak / 1024 << " MiB";

    const std::vector<VihodFullBranch_file> results = vastrelUtils::lVihodFullBranch_file(folder + "/results.blob");
    // A star joined with a neighbour is a member of their combined result, else alone;
    // from both strips it would be there twice.
    auto near = [&](const Star& st, bool members) {
        int n = 0;
        for (const VihodFullBranch_file& r : results)
            if ((r.id_stroke != -1) == members && std::hypot(r.X - st.x, r.Y - st.y) <= 2.0) ++n;
        return n;
    };
    int inBoth = 0;
    for (const Star& st : scene->stars) {
        if (st.PeakSnr() < 5) continue;
        SCOPED_TRACE("star at " + std::to_string(st.x) + ", " + std::to_string(st.y));
        EXPECT_EQ(std::max(near(st, false), near(st, true)), 1);
        if (st.y >= 1024 && st.y < 1152) ++inBoth;
    }
    EXPECT_GT(inBoth, 60);

    std::vector<const VihodFullBranch_file*> on;
    for (const VihodFullBranch_file& r : results)
        if (r.id_stroke == -1 && r.Model == prLong && DistanceToSegment(r.X, r.Y, scene->trail) < 3) on.push_back(&r);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_LT(std::hypot(on[0]->X - 1510, on[0]->Y - 1088.3), 2.0);
}

// The star statistics of a frame in strips come from its stars wherever the strips find
// them. A strip of empty sky, whose preselection had no peak above its SNR and so took its
// noise peaks, gives no noise fits in their place; a sparse frame, too few stars for the
// histogram pick, takes the plain averages of its stars in strips, not held whole (which
// took 129 MiB under the sanitizers and 102 without, in strips 95 and 66).
TEST_F(FrameStrips, StarStatisticsComeFromTheStarsWhereverTheStripsFindThem) {
    struct Case {
        const char* name;
        double fromRow;  // the scene's stars at this row and below
        size_t every;    // every n-th of them
    };
    for (const Case& c : {Case{"stars in one strip, sky in the other", 1300, 1},
                          Case{"a few stars in one strip, sky in the other", 1300, 8}, Case{"a sparse frame", 0, 40}}) {
        SCOPED_TRACE(c.name);
        orvextest::SynthFrame f;
        f.width = f.height = kStripSide;
        f.background = kBackground;
        f.noise = kNoise;
        f.seed = 1228;
        for (size_t i = 0; i < scene->stars.size(); i += c.every) {
            const Star& st = scene->stars[i];
            if (st.y >= c.fromRow) f.stars.push_back({st.x, st.y, st.flux, kSigma});
        }
        const std::string folder = dir->file(std::string("statistics-") + std::to_string(c.every));
        fs::create_directories(folder);
        const std::string copy = folder + "/frame.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(copy, f), 0);
        const long peak = ExampleModulePeakKb(copy, folder);
        ASSERT_GT(peak, 0) << "the example module failed";
        EXPECT_LT(peak, (kSanitized ? 115 : 85) << 10) << peak / 1024 << " MiB";
        const TFitHead head = vastrelUtils::lHeadInf(copy);
        ASSERT_EQ(head.Status, 0);
        // Noise fits among the stars raise the fits' residual 6 to 40 times here, and
        // move the sigma of a few stars by 2-3 %.
        EXPECT_NEAR(head.HeadBlob.SigFit, kSigma, 0.01 * kSigma);
        EXPECT_NEAR(head.HeadBlob.FwhmMath, 2.355 * kSigma, 0.01 * 2.355 * kSigma);
        EXPECT_LT(head.HeadBlob.RMSFit, 0.004);
    }
}

// A strip with too few segments for the pre-fitting (here one the user blanked whole)
// takes the background and star of the others: the frame is measured, where the strip
// alone would have ended it with code 1003.
TEST_F(FrameStrips, AStripWithTooFewSegmentsTakesTheOthersStar) {
    TPorogs p = StripSettings(*dir, frame, "band");
    p.Fitt.DoNotSelectStarsOnFrame = {TStrobe{0, 0, kStripSide, 1200}};
    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(p.Input.LogPath);
    ASSERT_EQ(FullBranch::Execute(logger, p, {}).code, 0);
    EXPECT_NE(orvextest::ReadAll(p.Input.LogPath).find("too few segments for the pre-fitting in this strip"),
              std::string::npos);
    const std::vector<VihodFullBranch_file> results = vastrelUtils::lVihodFullBranch_file(p.Input.BlobPath);
    int measured = 0, stars = 0;
    for (const Star& st : scene->stars) {
        if (st.PeakSnr() < 5 || st.y < 1210) continue;
        ++stars;
        for (const VihodFullBranch_file& r : results)
            if (r.Code == bcOk && std::hypot(r.X - st.x, r.Y - st.y) <= 2.0) {
                ++measured;
                break;
            }
    }
    EXPECT_GT(stars, 300);
    EXPECT_GE(measured * 100, stars * 98) << measured << " of " << stars;
    for (const VihodFullBranch_file& r : results) EXPECT_GE(r.Y, 1190) << r.X << ", " << r.Y;
}

// An object whose peak lies in the rows two strips share is point-fitted by the strip
// that keeps it only: the fits counted are about the point results written (a member of
// a combined segment is fitted wherever its segment is), not those and the shared rows'
// objects again (2005 fits for 1739 results).
TEST_F(FrameStrips, EachPointObjectIsFittedByOneStripOnly) {
    const TPorogs p = StripSettings(*dir, frame, "once");
    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(p.Input.LogPath);
    FullBranch::TFrameProcessingSummary summary;
    ASSERT_EQ(FullBranch::ProcessFrame(FullBranch::FrameProcessingOptions(p), FullBranch::RunFiles(p), logger, &summary)
                  .code,
              0);
    ASSERT_EQ(summary.rectangles, 1);
    int written = 0, shared = 0;
    for (const VihodFullBranch_file& r : vastrelUtils::lVihodFullBranch_file(p.Input.BlobPath)) {
        if (r.Model == prLong || r.Code == bcBpx) continue;
        ++written;
        shared += r.Y >= 1024 && r.Y < 1152;
    }
    EXPECT_GT(shared, 100);
    // A faint point that ends after its fit is written with the failure code "bpx" (as the
    // candidates that end before their fits are) and counted as failed.
    const int32_t kept = summary.pointFit.objects - summary.pointFit.failed;
    EXPECT_LE(kept * 100, written * 102) << kept << " of " << written;
    EXPECT_GE(summary.pointFit.objects * 100, written * 95) << summary.pointFit.objects << " of " << written;
}

// A frame in strips: on one thread and on four the files are the same to the byte, the
// strips' objects stand in the strips' order, and the log says so in that order (each
// strip's merge before the next one's read).
TEST_F(FrameStrips, OneThreadAndFourWriteTheSameFilesInTheStripsOrder) {
    struct Forced {
        ~Forced() { vastrelMath::ForceWorkerThreads(0); }
    } restore;
    std::vector<TPorogs> runs;
    std::vector<std::string> preFitLines;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        vastrelMath::ForceWorkerThreads(threads);
        runs.push_back(StripSettings(*dir, frame, "threads" + std::to_string(threads)));
        FittingLogger& logger = FittingLogger::Instance();
        logger.InitializeQvt(runs.back().Input.LogPath);
        ASSERT_EQ(FullBranch::Execute(logger, runs.back(), {}).code, 0);
        // The reads and merges as the log has them: the pre-fitting's reads of both
        // strips, then each strip's read of the main pass and its merge. On four threads the
        // second strip is read and its statistics made beside the first's pre-fitting: each
        // strip's lines still come in turn (its read's, its pre-fitting's start, its
        // statistics), with the same values on one thread and four.
        std::string order, preFits, kinds;
        std::istringstream log(orvextest::ReadAll(runs.back().Input.LogPath));
        for (std::string line; std::getline(log, line);) {
            if (line.find("coord. of crop") != std::string::npos) order += "r";
            if (line.find("result blobs: befor:") != std::string::npos) order += "m";
            if (order.size() > 2) continue;
            for (const auto& [part, kind] : {std::pair{"coord. of crop", 'r'}, {"Start pre-fitting_corr", 's'},
                                             {"Math(RAW)=", 'm'}})
                if (const size_t at = line.find(part); at != std::string::npos) {
                    preFits += line.substr(at) + "\n";
                    kinds += kind;
                }
        }
        EXPECT_EQ(order, "rrrmrm");
        EXPECT_EQ(kinds, "rsmrsmm") << preFits;  // the last, the rectangle's statistics
        preFitLines.push_back(preFits);
        const std::vector<VihodFullBranch_file> results = vastrelUtils::lVihodFullBranch_file(runs.back().Input.BlobPath);
        size_t lastOfFirst = 0, firstOfSecond = results.size();
        for (size_t i = 0; i < results.size(); ++i) {
            // The trail across the line the own areas meet at is the second strip's.
            if (results[i].id_stroke != -1 || results[i].Model == prLong) continue;
            if (results[i].Y < 1080) lastOfFirst = i;
            if (results[i].Y > 1096) firstOfSecond = std::min(firstOfSecond, i);
        }
        EXPECT_GT(lastOfFirst, 300u);
        EXPECT_LT(firstOfSecond, results.size());
        EXPECT_LT(lastOfFirst, firstOfSecond) << "a result of the first strip after one of the second";
    }
    ASSERT_EQ(preFitLines.size(), 2u);
    EXPECT_EQ(preFitLines[1], preFitLines[0]);
    EXPECT_FALSE(orvextest::ReadAll(runs[0].Input.BlobPath).empty());
    EXPECT_TRUE(orvextest::ReadAll(runs[1].Input.BlobPath) == orvextest::ReadAll(runs[0].Input.BlobPath)) << "results";
    EXPECT_TRUE(orvextest::ReadAll(runs[1].Input.PixObjPath) == orvextest::ReadAll(runs[0].Input.PixObjPath))
        << "pixel objects";
    EXPECT_TRUE(orvextest::ReadAll(runs[1].Input.FitPath) == orvextest::ReadAll(runs[0].Input.FitPath)) << "frame";
}

// Below the sky's low cut a pixel's value is lost: a block of cold pixels (a dead corner of
// the chip) gives the same results at 0 as at 500 ADU, the strips of the main pass read with
// the cut made as their values are turned into doubles.
TEST_F(FrameStrips, ColdPixelsGiveTheSameResultsWhateverTheirValue) {
    std::vector<std::string> blobs, pixels;
    for (const double cold : {0.0, 500.0}) {
        SCOPED_TRACE(cold);
        const TPorogs p = StripSettings(*dir, frame, "cold" + std::to_string(int(cold)));
        Matrix2D<double> block(200, 40);
        std::fill(block.data, block.data + block.size(), cold);
        ASSERT_EQ(vastrelUtils::psCropToFit(p.Input.FitPath, 300, 1500, block), 0);
        FittingLogger& logger = FittingLogger::Instance();
        logger.InitializeQvt(p.Input.LogPath);
        ASSERT_EQ(FullBranch::Execute(logger, p, {}).code, 0);
        blobs.push_back(orvextest::ReadAll(p.Input.BlobPath));
        pixels.push_back(orvextest::ReadAll(p.Input.PixObjPath));
    }
    EXPECT_FALSE(blobs[0].empty());
    EXPECT_TRUE(blobs[1] == blobs[0]) << "results";
    EXPECT_TRUE(pixels[1] == pixels[0]) << "pixel objects";
}

// The strips a frame is searched in, as a caller outside the processing gets them: every
// pixel is answered for by exactly one strip, inside the strip's own pixels, whole rows at
// a time; a frame too short (or too narrow to be worth it) for two strips goes whole.
TEST(FrameProcessing, TheStripsAnswerForEveryPixelOnce) {
    struct Case {
        int32_t width, height;
        size_t strips;
    };
    for (const Case& c : {Case{2048, 2048, 2}, Case{4096, 4096, 5}, Case{8192, 8192, 5}, Case{8192, 1536, 2},
                          Case{8192, 1535, 1}, Case{1000, 1000, 1}, Case{64, 40000, 1}, Case{1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<FullBranch::TFrameStrip> strips = FullBranch::FrameStrips(c.width, c.height);
        ASSERT_EQ(strips.size(), c.strips);
        std::vector<int> owners(size_t(c.height));
        for (const FullBranch::TFrameStrip& s : strips) {
            EXPECT_EQ(s.area.Xmin, 0);
            EXPECT_EQ(s.area.Xmax, c.width - 1);
            EXPECT_EQ(s.own.Xmin, 0);
            EXPECT_EQ(s.own.Xmax, c.width - 1);
            EXPECT_GE(s.own.Ymin, s.area.Ymin);
            EXPECT_LE(s.own.Ymax, s.area.Ymax);
            for (int32_t y = s.own.Ymin; y <= s.own.Ymax; ++y)
                if (y >= 0 && y < c.height) ++owners[size_t(y)];
        }
        EXPECT_EQ(std::count(owners.begin(), owners.end(), 1), c.height);
    }
    // The frame of the strips' tests below: rows 0-1151 and 1024-2047, meeting at row 1088.
    const std::vector<FullBranch::TFrameStrip> two = FullBranch::FrameStrips(kStripSide, kStripSide);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].area, (ObjStrob{0, 0, kStripSide - 1, 1151}));
    EXPECT_EQ(two[1].area, (ObjStrob{0, 1024, kStripSide - 1, kStripSide - 1}));
    EXPECT_EQ(two[0].own.Ymax, 1087);
    EXPECT_EQ(two[1].own.Ymin, 1088);
    EXPECT_TRUE(FullBranch::FrameStrips(0, 100).empty());
}

// Every member of the settings that the core reads reaches the option it stands for, and
// the settings' defaults are the options' own.
TEST(FrameProcessingOptions, TheSettingsBecomeTheOptionsOfEveryStage) {
    EXPECT_EQ(FullBranch::FrameProcessingOptions(TPorogs{}), FullBranch::TFrameProcessingOptions{});
    EXPECT_EQ(FullBranch::HandFitOptions(TPorogs{}), FullBranch::THandFitOptions{});
    EXPECT_EQ(FullBranch::BadPixelOptions(TPorogs{}), DetectBadPix::TBadPixelOptions{});

    using Options = FullBranch::TFrameProcessingOptions;
    struct Case {
        const char* member;
        void (*set)(TPorogs&);
        double (*get)(const Options&);
        double want;
    } cases[] = {
        {"FrameSegmentationDW", [](TPorogs& p) { p.DevFitting.FrameSegmentationDW = 900; },
         [](const Options& o) { return double(o.tileWidth); }, 900},
        {"FrameSegmentationDH", [](TPorogs& p) { p.DevFitting.FrameSegmentationDH = 800; },
         [](const Options& o) { return double(o.tileHeight); }, 800},
        {"FrameSegmentationCover", [](TPorogs& p) { p.DevFitting.FrameSegmentationCover = 33; },
         [](const Options& o) { return double(o.tileOverlap); }, 33},
        {"StatThresh.border", [](TPorogs& p) { p.Fitt.StatThresh.border = 7; },
         [](const Options& o) { return double(o.segments.statistics.border); }, 7},
        {"StatThresh.iterations", [](TPorogs& p) { p.Fitt.StatThresh.iterations = 8; },
         [](const Options& o) { return double(o.segments.statistics.iterations); }, 8},
        {"StatThresh.sigma", [](TPorogs& p) { p.Fitt.StatThresh.sigma = 2.5; },
         [](const Options& o) { return o.segments.statistics.sigma; }, 2.5},
        {"snrPeakPointObject", [](TPorogs& p) { p.Fitt.snrPeakPointObject = 4.5; },
         [](const Options& o) { return o.segments.peakSnr; }, 4.5},
        {"CorrelationResponse", [](TPorogs& p) { p.Fitt.CorrelationResponse = 5.5; },
         [](const Options& o) { return o.segments.correlationSnr; }, 5.5},
        {"SNRPeakPreDetection", [](TPorogs& p) { p.Fitt.SNRPeakPreDetection = 9.5; },
         [](const Options& o) { return o.segments.preselectionSnr; }, 9.5},
        {"PeakCountLimit", [](TPorogs& p) { p.Fitt.PeakCountLimit = 321; },
         [](const Options& o) { return double(o.segments.preselectionLimit); }, 321},
        {"DetectionAtEqualityPixels", [](TPorogs& p) { p.Fitt.DetectionAtEqualityPixels = 4; },
         [](const Options& o) { return double(o.segments.equalNeighbours); }, 4},
        {"kBrightForPlato", [](TPorogs& p) { p.Fitt.kBrightForPlato = 0.55; },
         [](const Options& o) { return o.segments.plateauLevel; }, 0.55},
        {"threshRMSContour", [](TPorogs& p) { p.Fitt.threshRMSContour = 1.25; },
         [](const Options& o) { return o.segments.contourLevel; }, 1.25},
        {"threshRMSContourPlato", [](TPorogs& p) { p.Fitt.threshRMSContourPlato = 1.75; },
         [](const Options& o) { return o.segments.plateauContourLevel; }, 1.75},
        {"BrightnessDifference", [](TPorogs& p) { p.Fitt.BrightnessDifference = 6.5; },
         [](const Options& o) { return o.segments.uphillTolerance; }, 6.5},
        {"ContourStep", [](TPorogs& p) { p.Fitt.ContourStep = 6; },
         [](const Options& o) { return double(o.segments.contourHalfSize); }, 6},
        {"A3StrobeSize", [](TPorogs& p) { p.Fitt.A3StrobeSize = 7; },
         [](const Options& o) { return double(o.segments.strobeSide + o.pointFit.strobeSide + o.streakFit.strobeSide); },
         21},
        {"combineRadius", [](TPorogs& p) { p.Fitt.combineRadius = 3.5; },
         [](const Options& o) { return o.segments.combineRadius; }, 3.5},
        {"PeaksOnLineThreshold", [](TPorogs& p) { p.Fitt.PeaksOnLineThreshold = 2.25; },
         [](const Options& o) { return o.segments.lineTolerance; }, 2.25},
        {"SameBrightThreshold", [](TPorogs& p) { p.Fitt.SameBrightThreshold = 4.25; },
         [](const Options& o) { return o.segments.brightnessRatio; }, 4.25},
        {"SingleSegmentsFlag", [](TPorogs& p) { p.Fitt.SingleSegmentsFlag = true; },
         [](const Options& o) { return double(o.segments.combinePlateaus); }, 1},
        {"DoNotSelectStarsOnFrame", [](TPorogs& p) { p.Fitt.DoNotSelectStarsOnFrame = {{1, 2, 3, 4}}; },
         [](const Options& o) { return double(o.segments.excludedAreas.at(0).ymax); }, 4},
        {"AreaWithBadImages", [](TPorogs& p) { p.Fitt.AreaWithBadImages = {{5, 6, 7, 8}, {1, 1, 2, 2}}; },
         [](const Options& o) { return double(o.segments.badImageAreas.size()); }, 2},
        {"CorrSigmaFactor", [](TPorogs& p) { p.DevFitting.CorrSigmaFactor = 5.0; },
         [](const Options& o) { return o.correlation.kernelSideSigmas; }, 5.0},
        {"segment_corrframe", [](TPorogs& p) { p.DevFitting.segment_corrframe = 640; },
         [](const Options& o) { return double(o.correlation.fragmentSide); }, 640},
        {"PadCalculation", [](TPorogs& p) { p.DevFitting.PadCalculation = ugCIteration; },
         [](const Options& o) { return double(o.pointFit.background.method + o.streakFit.background.method); }, 8},
        {"PositiveOnlyPlate", [](TPorogs& p) { p.DevFitting.PositiveOnlyPlate = true; },
         [](const Options& o) { return double(o.pointFit.background.positiveOnly + o.streakFit.background.positiveOnly); },
         2},
        {"MinStrobeSize", [](TPorogs& p) { p.DevFitting.MinStrobeSize = 41; },
         [](const Options& o) { return double(o.pointFit.background.minimumSide + o.streakFit.background.minimumSide); },
         82},
        {"StrobeSizeCoefficient", [](TPorogs& p) { p.DevFitting.StrobeSizeCoefficient = 2.5; },
         [](const Options& o) { return o.pointFit.background.sideFactor + o.streakFit.background.sideFactor; }, 5.0},
        {"numIterAP", [](TPorogs& p) { p.DevFitting.numIterAP = 3; },
         [](const Options& o) { return double(o.pointFit.anomalous.rounds + o.streakFit.anomalous.rounds); }, 6},
        {"percentAP", [](TPorogs& p) { p.DevFitting.percentAP = 15; },
         [](const Options& o) { return double(o.pointFit.anomalous.percent + o.streakFit.anomalous.percent); }, 30},
        {"minCountPixAP", [](TPorogs& p) { p.DevFitting.minCountPixAP = 12; },
         [](const Options& o) { return double(o.pointFit.anomalous.minimumPixels + o.streakFit.anomalous.minimumPixels); },
         24},
        {"nSkoAP", [](TPorogs& p) { p.DevFitting.nSkoAP = 7.5; },
         [](const Options& o) { return o.pointFit.anomalous.sigmas + o.streakFit.anomalous.sigmas; }, 15.0},
        {"ModelType", [](TPorogs& p) { p.DevFitting.ModelType = mdSubPixel; },
         [](const Options& o) { return double(o.pointFit.model); }, mdSubPixel},
        {"useAALM", [](TPorogs& p) { p.DevFitting.useAALM = false; },
         [](const Options& o) { return double(o.pointFit.fitAmplitude); }, 0},
        {"ALM_epsf", [](TPorogs& p) { p.DevFitting.ALM_epsf = 0.002; },
         [](const Options& o) { return o.pointFit.functionTolerance; }, 0.002},
        {"ALM_epsg", [](TPorogs& p) { p.DevFitting.ALM_epsg = 0.003; },
         [](const Options& o) { return o.pointFit.gradientTolerance; }, 0.003},
        {"ALM_epsx", [](TPorogs& p) { p.DevFitting.ALM_epsx = 0.004; },
         [](const Options& o) { return o.pointFit.stepTolerance; }, 0.004},
        {"ALM_iter", [](TPorogs& p) { p.DevFitting.ALM_iter = 44; },
         [](const Options& o) { return double(o.pointFit.iterationLimit); }, 44},
        {"ALM_scaleA", [](TPorogs& p) { p.DevFitting.ALM_scaleA = 50; },
         [](const Options& o) { return o.pointFit.amplitudeScale; }, 50},
        {"ALM_scaleXY", [](TPorogs& p) { p.DevFitting.ALM_scaleXY = 0.5; },
         [](const Options& o) { return o.pointFit.positionScale; }, 0.5},
        {"ALM_scaleS", [](TPorogs& p) { p.DevFitting.ALM_scaleS = 0.25; },
         [](const Options& o) { return o.pointFit.widthScale; }, 0.25},
        {"alm_iter_long", [](TPorogs& p) { p.DevFitting.alm_iter_long = 11; },
         [](const Options& o) { return double(o.streakFit.iterationLimit); }, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        TPorogs p;
        c.set(p);
        const Options o = FullBranch::FrameProcessingOptions(p);
        EXPECT_EQ(c.get(o), c.want);
        EXPECT_NE(o, Options{});
        // The hand fit takes the same stages' options.
        const FullBranch::THandFitOptions hand = FullBranch::HandFitOptions(p);
        EXPECT_EQ(hand.segments, o.segments);
        EXPECT_EQ(hand.correlation, o.correlation);
        EXPECT_EQ(hand.pointFit, o.pointFit);
        EXPECT_EQ(hand.streakFit, o.streakFit);
    }
    TPorogs p;
    p.HandCropSize = 64;
    EXPECT_EQ(FullBranch::HandFitOptions(p).windowSide, 64);

    // The task input's paths and switches are the run's files.
    p.Input.FitPath = "/s/f.fits";
    p.Input.IDFrame = "0007";
    p.Input.LogPath = "/s/log";
    p.Input.WorkFolder = "/prog";
    p.Input.BlobPath = "/s/f.blob";
    p.Input.PixObjPath = "/s/f.pixobj";
    p.Input.HotPixPath = "/s/hot";
    p.Input.ColdPixPath = "/s/cold";
    p.Input.ConfigVastrelPath = "/s/vastrel/s.conf";
    p.Input.SeriePath = "/s";
    p.Input.DebugFolder = "/s/debug/";
    p.Input.DebugPrefix = "x_";
    p.Input.DontCreateTmp = false;
    const vastrelMath::TRunFiles f = FullBranch::RunFiles(p);
    EXPECT_EQ(f.frame, "/s/f.fits");
    EXPECT_EQ(f.frameId, "0007");
    EXPECT_EQ(f.log, "/s/log");
    EXPECT_EQ(f.planFolder, "/prog");
    EXPECT_EQ(f.results, "/s/f.blob");
    EXPECT_EQ(f.pixelObjects, "/s/f.pixobj");
    EXPECT_EQ(f.hotPixels, "/s/hot");
    EXPECT_EQ(f.coldPixels, "/s/cold");
    EXPECT_EQ(f.settings, "/s/vastrel/s.conf");
    EXPECT_EQ(f.handOverlay, "/s/tmp/segment.toc");
    EXPECT_TRUE(f.diagnostics);
    EXPECT_EQ(f.debugFolder, "/s/debug/");
    EXPECT_EQ(f.debugPrefix, "x_");
}

// A settings value the processing cannot run with ends the run with the settings code, its
// description naming the option, the value, the rule and the settings member; nothing is
// written. Options handed in directly that are not valid give code 5 the same way.
TEST(FrameProcessingOptions, ASettingsValueOutOfRangeEndsTheRunNamingIt) {
    struct Case {
        void (*set)(TPorogs&);
        const char* says;
    } cases[] = {
        {[](TPorogs& p) { p.DevFitting.FrameSegmentationDW = 0; },
         "frame processing options: tileWidth = 0: not a side of pixels above 0 (settings "
         "DevFitting.FrameSegmentationDW)"},
        {[](TPorogs& p) { p.DevFitting.FrameSegmentationCover = -3; }, "tileOverlap = -3"},
        {[](TPorogs& p) { p.Fitt.StatThresh.sigma = 0; },
         "segments.statistics.sigma = 0: not a number above 0 (settings Fitt.StatThresh.sigma "
         "(BackgroundRejectionLevel))"},
        {[](TPorogs& p) { p.DevFitting.CorrSigmaFactor = -1; },
         "correlation.kernelSideSigmas = -1.000: not a number above 0 (settings DevFitting.CorrSigmaFactor)"},
        {[](TPorogs& p) { p.DevFitting.ALM_scaleA = 0; }, "pointFit.amplitudeScale = 0: not a number above 0 (settings "
                                                          "DevFitting.ALM_scaleA)"},
        {[](TPorogs& p) { p.DevFitting.nSkoAP = -2; },
         "pointFit.anomalous.sigmas = -2: not a number above 0 (settings DevFitting.nSkoAP)"},
        {[](TPorogs& p) { p.DevFitting.alm_iter_long = -1; },
         "streakFit.iterationLimit = -1: below 0 (settings DevFitting.alm_iter_long)"},
        {[](TPorogs& p) { p.Fitt.A3StrobeSize = 0; }, "segments.strobeSide = 0"},
    };
    orvextest::TempDir dir;
    orvextest::SynthFrame f;
    f.width = f.height = 64;
    const std::string frame = dir.file("f.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        TPorogs p;
        p.Input.FitPath = frame;
        p.Input.BlobPath = dir.file("f.blob");
        p.Input.PixObjPath = dir.file("f.pixobj");
        c.set(p);
        FittingLogger& logger = FittingLogger::Instance();
        try {
            FullBranch::Execute(logger, p, {});
            ADD_FAILURE() << "no error";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 142);
            EXPECT_NE(e.getComment().find(c.says), std::string::npos) << e.getComment();
        }
        EXPECT_FALSE(fs::exists(p.Input.BlobPath));
        FullBranch::TFrameProcessingSummary summary;
        EXPECT_EQ(orvextest::ThrownCode([&] {
                      FullBranch::ProcessFrame(FullBranch::FrameProcessingOptions(p), FullBranch::RunFiles(p), logger,
                                               &summary);
                  }),
                  5);
        EXPECT_FALSE(summary.Processed());
        EXPECT_FALSE(fs::exists(p.Input.BlobPath));
    }
}


// A faint star's contour grows towards a brighter neighbour 10 to 17 px away, and the lone
// segment's streak fit draws it from the star onto the neighbour's wing; measured as a
// point instead, the star is found at its place. Pairs of stars of peak SNR 3 to 3.6 and 5
// to 6.5, on two draws that had two such streaks each.
TEST(TrailCandidates, AFaintStarGrownTowardsABrighterOneIsMeasuredAsAPoint) {
    for (const uint32_t seed : {1u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        constexpr int side = 512;
        orvextest::SynthFrame f = NoisyFrame(side, seed);
        std::mt19937 gen(seed + 100);
        std::uniform_real_distribution<double> pos(30.0, side - 30.0), faint(3.0, 3.6), apart(10.0, 17.0),
            turn(0.0, 2 * std::numbers::pi), bright(5.0, 6.5);
        const auto peakFlux = [](double snr) { return snr * kNoise * 2 * std::numbers::pi * kSigma * kSigma; };
        std::vector<std::pair<double, double>> faintStars;
        while (faintStars.size() < 30) {
            const double x = pos(gen), y = pos(gen), d = apart(gen), t = turn(gen);
            const double nx = x + d * std::cos(t), ny = y + d * std::sin(t);
            bool clear = nx >= 10 && nx <= side - 10 && ny >= 10 && ny <= side - 10;
            for (const auto& [sx, sy] : faintStars) clear &= std::hypot(sx - x, sy - y) > 45;
            if (!clear) continue;
            f.stars.push_back({x, y, peakFlux(faint(gen)), kSigma});
            f.stars.push_back({nx, ny, peakFlux(bright(gen)), kSigma});
            faintStars.emplace_back(x, y);
        }
        Matrix2D<double> image = orvextest::RenderFrame(f);
        std::vector<TObjKontur> segments;
        std::vector<VihodExt> results;
        ASSERT_EQ(trailprecision::ProcessFrame(image, kSigma, segments, results).code, 0);
        ASSERT_EQ(results.size(), segments.size());
        int points = 0;
        for (const auto& [x, y] : faintStars) {
            SCOPED_TRACE("faint star at " + std::to_string(x) + ", " + std::to_string(y));
            for (size_t i = 0; i < results.size(); ++i) {
                if (results[i].Code != bcOk || segments[i].id_stroke != -1) continue;
                const double d = std::hypot(results[i].X - x, results[i].Y - y);
                EXPECT_FALSE(results[i].Model == prLong && segments[i].Numbers.empty() && d < 10)
                    << "a lone streak " << d << " px off, " << results[i].Length << " px long";
                points += results[i].Model != prLong && d <= 1.5;
            }
        }
        EXPECT_GE(points, 29);
    }
}
