// Debug files of the point fit: folder and file names, the pixel list, the parameter
// vectors with only the values that exist, and the strobe matrices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ap.h"
#include "measure/correlation/FitDebugFiles.h"
#include "measure/correlation/PointFitting.h"
#include "test_pointfitting_support.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/text/Text.h"

using namespace FittingNeighbours;
namespace fs = std::filesystem;

namespace {

// Runs the test body in a fresh working directory.
class InTempDir {
public:
    // The working directory belongs to the whole process, so tests using this class must not run
    // in parallel threads. The destructor goes back to the old directory before dir_ is destroyed,
    // so the process is not left standing in a directory that goes away.
    InTempDir() : old_(fs::current_path()) { fs::current_path(dir_.path()); }
    ~InTempDir() { fs::current_path(old_); }
    const orvextest::TempDir& dir() const { return dir_; }

private:
    orvextest::TempDir dir_;
    fs::path old_;
};

// A missing file and an empty one both give no lines; tests that care about the difference have to
// check for the file itself.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Tab-terminated fields of a line (nothing after the last tab).
std::vector<double> Fields(const std::string& line) {
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\t') << line;
    std::vector<double> out;
    std::stringstream ss(line);
    ss.imbue(std::locale::classic());
    // std::stod throws on an empty field, so two tabs in a row fail the test instead of being
    // skipped.
    for (std::string f; std::getline(ss, f, '\t');) out.push_back(std::stod(f));
    return out;
}

// Used both to render the frames and as the background handed to the contours and the fit; the two
// must agree for the expected fluxes and positions to hold.
const double kBkg = 1000;

// Without noise the fit result depends only on the star's position and the settings, which allows
// the tight position tolerances below.
Matrix2D<double> FrameWithStar(double x, double y) {
    orvextest::SynthFrame f;
    f.width = 1100;
    f.height = 700;
    f.background = kBkg;
    f.noise = 0;
    f.stars = {{x, y, 15000, 1.5}};
    return orvextest::RenderFrame(f);
}

}  // namespace

TEST(FitDebug, FilesOfADebuggedFit) {
    const Matrix2D<double> frame = FrameWithStar(1040.3, 620.6);
    const Matrix2D<bool> mask(frame.rows, frame.cols);
    struct Case {
        int32_t index;
        double sigma;
        bool useAALM;
        const char* folder;
        size_t valuesPerObject;  // free parameters written per object
    };
    // The index is padded with zeros to six digits and a longer one is kept whole. A sigma of 0
    // makes sigma a free parameter, so the fit then has four values, of which the file shows
    // three.
    const std::vector<Case> cases{
        {7, 1.5, true, "000007", 3},      // (A, X, Y)
        {1234567, 1.5, false, "1234567", 2},  // (X, Y): no value past the vector's end
        {42, 0, true, "000042", 3},       // (A, sigma, X, Y): the first three
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        InTempDir wd;
        // The contour is centred on whole pixels near the star, not on its true position, so the
        // fit has to move to reach 1040.3.
        TObjKontur contour = fittest::DiscContour(frame, 1040, 621, 3.0, 0, kBkg);
        std::vector<TObjKontur> contours{contour};
        std::vector<TFittObject> group = pGetGroup(contours, 0);
        std::vector<VihodExt> results(1);
        TPointFitOptions settings;
        settings.fitAmplitude = c.useAALM;
        fittPointObject(settings, contour, group, frame, mask, 10, kBkg, c.sigma, c.index, true, results);
        const VihodExt& r = results[0];
        // With the flux held at its start value during the fit the position is rougher.
        EXPECT_NEAR(r.X, 1040.3, c.useAALM ? 1e-3 : 1e-2);

        // The path is relative and resolves inside the temporary directory that InTempDir has made
        // current.
        const std::string base = std::string(c.folder) + "/" + c.folder;
        ASSERT_TRUE(fs::is_directory(c.folder));
        // The pixel list: the background-free pixels, x y value tab-separated, object index last.
        std::string want;
        for (const auto& p : r.Pixels)
            want += vastrelUtils::FloatToStr(p.x) + "\t" + vastrelUtils::FloatToStr(p.y) + "\t" +
                    vastrelUtils::FloatToStr(p.A) + "\t0\n";
        EXPECT_EQ(orvextest::ReadAll(base + ".pixlist"), want);

        const auto lines = Lines(base + ".datafit");
        // Four parameter vectors and one report line.
        ASSERT_EQ(lines.size(), 5u);
        std::vector<std::vector<double>> v;
        for (size_t i = 0; i < 4; ++i) {
            v.push_back(Fields(lines[i]));
            // The extra field is the sigma passed to the fit, written after the object's values.
            // It is 0 when sigma is fitted, not the fitted value.
            ASSERT_EQ(v.back().size(), c.valuesPerObject + 1) << lines[i];
            EXPECT_EQ(v.back().back(), c.sigma);
        }
        // Start, lower and upper bounds, fit.
        const size_t ix = c.valuesPerObject == 2 ? 0 : (c.sigma > 0 ? 1 : 2);
        // Six significant digits: positions near 1000 to 0.005.
        EXPECT_NEAR(v[1][ix], v[0][ix] - 3, 0.011);
        // X sits at index 0, 1 or 2 depending on which parameters come before it, and may move 3
        // pixels either way from its start. Start and bound are each rounded by up to 0.005, hence
        // a tolerance just above 0.01.
        EXPECT_NEAR(v[2][ix], v[0][ix] + 3, 0.011);
        EXPECT_NEAR(v[3][ix], r.X, 0.006);
        if (c.valuesPerObject == 3) {
            // The flux starts at the segment flux and is bounded by half and five times that
            // value.
            EXPECT_NEAR(v[0][0], r.Asegm, 1e-5 * r.Asegm);
            EXPECT_NEAR(v[1][0], 0.5 * r.Asegm, 1e-5 * r.Asegm);
            EXPECT_NEAR(v[2][0], 5 * r.Asegm, 1e-5 * r.Asegm);
            EXPECT_NEAR(v[3][0], r.A, 1e-5 * r.A);
        } else {
            // With the flux held there is no A in the vector, so index 1 is Y.
            EXPECT_NEAR(v[3][1], r.Y, 0.006);
        }
        const auto report = Fields(lines[4]);
        ASSERT_EQ(report.size(), 4u);
        // The report starts with the termination code and the iteration count, the same values
        // that the result carries.
        EXPECT_EQ(report[0], r.Termination);
        EXPECT_EQ(report[1], r.Iterations);
        EXPECT_GE(report[2], 1);
    }
}

TEST(FitDebug, NoFilesUnlessAskedAndInTheBox) {
    InTempDir wd;
    const Matrix2D<double> inside = FrameWithStar(1040.3, 620.6);
    const Matrix2D<double> outside = FrameWithStar(200.3, 620.6);
    const Matrix2D<bool> mask(inside.rows, inside.cols);
    struct Case {
        const Matrix2D<double>* frame;
        int32_t cx;
        bool debug;
        int32_t state;
        bool files;
    };
    // All cases share one working directory, so the one that creates the folder has to come last;
    // otherwise its folder would still be there when a later case expects none.
    const std::vector<Case> cases{
        {&inside, 1040, false, 0, false},
        {&outside, 200, true, 0, false},
        {&inside, 1040, true, 3, true},  // not fitted: the files stay empty
    };
    for (const auto& c : cases) {
        TObjKontur contour = fittest::DiscContour(*c.frame, c.cx, 621, 3.0, 0, kBkg);
        // The state has to be set before pGetGroup copies the contour into the group.
        contour.State = c.state;
        std::vector<TFittObject> group = pGetGroup({contour}, 0);
        std::vector<VihodExt> results(1);
        fittPointObject(TPointFitOptions{}, contour, group, *c.frame, mask, 10, kBkg, 1.5, 5, c.debug, results);
        EXPECT_EQ(fs::exists("000005"), c.files);
        if (c.files) {
            // With state 3 the files are created but nothing is written to them, so an existing
            // file does not mean that a fit took place.
            EXPECT_EQ(fs::file_size("000005/000005.pixlist"), 0u);
            EXPECT_EQ(fs::file_size("000005/000005.datafit"), 0u);
        }
    }
    // The frame loop never writes debug files.
    TObjKontur contour = fittest::DiscContour(inside, 1040, 621, 3.0, 0, kBkg);
    std::vector<VihodExt> results(1);
    // Clears what the last case left, so that the check for an empty directory concerns only the
    // call below.
    fs::remove_all("000005");
    // The star lies where fittPointObject does write files when asked, so their absence is due to
    // this route and not to the position.
    MakeFittingNeighbours_corr(TPointFitOptions{}, {}, {contour}, inside, mask, 10, kBkg, 1.5, results);
    EXPECT_TRUE(fs::is_empty(wd.dir().path()));
}

TEST(FitDebug, DataFitLinesWriteOnlyExistingValues) {
    orvextest::TempDir dir;
    const std::string path = dir.file("x.datafit");
    {
        std::ofstream out(path);
        // Each object takes up to three values, followed by sigma. The split does not adapt to the
        // vector: four values for two objects come out as three and one, not two and two. Numbers
        // have six significant digits.
        WriteDataFitVector(out, alglib::real_1d_array("[1,2,3,4,5,6]"), 2, 1.5);
        WriteDataFitVector(out, alglib::real_1d_array("[1,2,3,4]"), 2, 0.5);
        WriteDataFitVector(out, alglib::real_1d_array("[0.000123456789,2]"), 1, 2);
    }
    EXPECT_EQ(orvextest::ReadAll(path),
              "1\t2\t3\t1.5\t4\t5\t6\t1.5\t\n"
              "1\t2\t3\t0.5\t4\t0.5\t\n"
              "0.000123457\t2\t2\t\n");
    // The trailing slash is part of the name, so a file name can be appended directly. Six is the
    // minimum width, not a limit.
    EXPECT_EQ(DebugFolderName(7), "000007/");
    EXPECT_EQ(DebugFolderName(123456), "123456/");
    EXPECT_EQ(DebugFolderName(1234567), "1234567/");
}

// Strobe matrices: one line per strobe column, one tab-terminated value per row.
TEST(FitDebug, StrobeMatrices) {
    orvextest::TempDir dir;
    // Both corners are inclusive, which makes 11 columns and 11 rows.
    const ObjStrob strobe{100, 200, 110, 210};
    std::vector<pixel> pixels;
    for (int y = 200; y <= 210; ++y)
        for (int x = 100; x <= 110; ++x) pixels.push_back(pixel{x, y, double(x - 100) * 100 + (y - 200), 0, 0});
    TALM a;
    a.X = 104.5;
    a.Y = 205;
    a.A = 3000;
    a.Sig = 1.5;
    // The second spot shares row and width with the first and differs only in X and flux.
    TALM b = a;
    b.X = 107;
    b.A = 1000;
    // Called directly, without a fit: the parameters are taken as given, and the last argument
    // becomes the number in the file names.
    SetStrobeData(pixels, {a, b}, strobe, dir.str(), 3);
    for (const char* name : {"0ADU_3.txt", "0RES3.txt", "0Model3.txt", "mi_0_3.txt", "mi_1_3.txt"}) {
        SCOPED_TRACE(name);
        const auto lines = Lines(dir.file(name));
        ASSERT_EQ(lines.size(), 11u);
        // The matrix is square, so its size cannot reveal swapped axes. The pixel values can:
        // (103, 207) holds 307, its mirror image 703, and the script below tells them apart.
        for (const auto& l : lines) EXPECT_EQ(Fields(l).size(), 11u);
    }
    // Read back independently: measured[x][y] is the pixel value, residual = measured - model.
    const std::string script =
        "import numpy, sys\n"
        "d = sys.argv[1]\n"
        "adu = numpy.loadtxt(d + '/0ADU_3.txt')\n"
        "res = numpy.loadtxt(d + '/0RES3.txt')\n"
        "mod = numpy.loadtxt(d + '/0Model3.txt')\n"
        "m0 = numpy.loadtxt(d + '/mi_0_3.txt')\n"
        "m1 = numpy.loadtxt(d + '/mi_1_3.txt')\n"
        "x, y = numpy.meshgrid(numpy.arange(100, 111), numpy.arange(200, 211), indexing='ij')\n"
        "g0 = 3000 / (2 * numpy.pi * 2.25) * numpy.exp(-((x - 104.5)**2 + (y - 205)**2) / 4.5)\n"
        "g1 = 1000 / (2 * numpy.pi * 2.25) * numpy.exp(-((x - 107)**2 + (y - 205)**2) / 4.5)\n"
        "ok = adu.shape == (11, 11) and numpy.allclose(adu, (x - 100) * 100 + (y - 200))\n"
        "ok = ok and numpy.allclose(m0, g0, atol=1e-5) and numpy.allclose(m1, g1, atol=1e-5)\n"
        "ok = ok and numpy.allclose(mod, g0 + g1, atol=1e-5) and numpy.allclose(res, adu - mod, atol=2e-5)\n"
        "sys.exit(0 if ok else 1)\n";
    // The script recomputes both Gaussians on its own, with 2.25 as sigma squared and 4.5 as twice
    // that, and exits with 0 only if all five matrices agree. It needs Python 3 with numpy;
    // without them the test fails.
    orvextest::WriteAll(dir.file("check.py"), script);
    EXPECT_EQ(orvextest::RunTool("/usr/bin/python3 " + dir.file("check.py") + " " + dir.str()), 0);
}
