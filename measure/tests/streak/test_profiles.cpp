// Profiles of a rotated streak: the bins of the drivers and of calcProjection, the segment
// spectrum judged by numpy's inverse FFT, the fits on the frame writer's trail, and the
// diagnostic files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../../src/correlation/FftwBuffers.h"
#include "PythonRun.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ap.h"
#include "measure/streak/Profiles.h"
#include "vastrel/text/Text.h"
#include "measure/streak/ProfilesFits.h"
#include "measure/streak/StreakAxis.h"
#include "vastrel/formats/TextFile.h"

using namespace vastrelMath;
namespace fs = std::filesystem;

namespace {

// The drivers build their file names from debugFolder and the base name of results, so the tests
// look for res.rotateY and the like in the temporary directory. The folder ends in a slash, and
// results points to a different directory on purpose: a file written beside it would be missed.
vastrelMath::TRunFiles SettingsIn(const orvextest::TempDir& dir) {
    vastrelMath::TRunFiles s;
    s.debugFolder = dir.str() + "/";
    s.results = "/elsewhere/night/res.blob";
    return s;
}

// The frame writer's horizontal trail (centre xc, yc), its pixels in the streak frame.
std::vector<pixelD> RotatedTrail(double xc, double yc, double L, int& xMin, int& xMax) {
    orvextest::SynthFrame f;
    f.width = 80;
    f.height = 40;
    f.background = 0;
    f.noise = 0;
    // The trail is noiseless on a zero background, so the fits below can be held to tight
    // tolerances. The last number is the sigma that the across fit has to give back.
    f.trails.push_back({xc - L / 2, yc, xc + L / 2, yc, 30000, 1.5});
    const Matrix2D<double> m = orvextest::RenderFrame(f);
    std::vector<pixel> px;
    // Rows 8 to 31 and columns 10 to 69 make 1440 pixels. The matrix is indexed row first. At
    // angle 0 the transform only subtracts the centre, so fitted positions are offsets from (xc,
    // yc).
    for (int y = 8; y < 32; ++y)
        for (int x = 10; x < 70; ++x) px.push_back(pixel{x, y, m(y, x), 0, 0});
    xMin = 10;
    xMax = 69;
    return coordTransform(px, xc, yc, 0);
}

}  // namespace

TEST(Profiles, AcrossBinsAndFiles) {
    orvextest::TempDir dir;
    const vastrelMath::TRunFiles settings = SettingsIn(dir);
    // A Gaussian across at y = 4.3, sigma 1.1; one bright point on the bin edge y = 2.
    std::vector<pixelD> pts;
    for (int i = 0; i <= 160; ++i) {
        const double y = i * 0.05;
        pts.push_back(pixelD{0, y, 100 * std::exp(-(y - 4.3) * (y - 4.3) / (2 * 1.1 * 1.1)), 0, 0});
    }
    std::vector<pixelD> withEdge = pts;
    withEdge.push_back(pixelD{0, 2.0, 1e6, 0, 0});
    double y0 = -1, sigma = -1;
    calcParamProjection_Y(withEdge, 0.0, 8.0, 1.0, 2, y0, sigma, settings);
    const auto rows = vastrelUtils::ReadFromFile(dir.file("res.rotateY"));
    // A span of 8 in bins of 2 gives four rows, each holding the bin centre (1, 3, 5, 7) and the
    // mean of its points.
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        double sum = 0;
        int n = 0;
        // The expected mean comes from pts, without the bright point, and with strict comparisons.
        // Had the driver put the value 1e6 at y = 2 into either neighbouring bin, that bin's mean
        // would be far off.
        for (const auto& p : pts)
            if (p.y > 2.0 * i && p.y < 2.0 * i + 2) sum += p.A, ++n;
        char want[64];
        std::snprintf(want, sizeof want, "%g\t%g", 2.0 * i + 1, sum / n);
        EXPECT_EQ(rows[i], want);
    }
    EXPECT_NEAR(y0, 4.3, 0.1);
    EXPECT_GT(sigma, 1.0);
    const auto model = vastrelUtils::ReadFromFile(dir.file("res.anmodel1DY"));
    ASSERT_EQ(model.size(), 1u);
    // rfind with position 0 is a starts-with check: the model row opens with the fitted centre and
    // sigma, tab separated.
    EXPECT_EQ(model[0].rfind(vastrelUtils::FloatToStr(y0) + "\t" + vastrelUtils::FloatToStr(sigma) + "\t", 0), 0u);
    // The across fit has its own file name; res.anmodel1D belongs to the along fit.
    EXPECT_FALSE(fs::exists(dir.file("res.anmodel1D")));

    // A span of 9.7 in bins of 2: 4 bins (the truncated span) of 2.425 (the exact one).
    calcParamProjection_Y(pts, 0.0, 9.7, 1.0, 2, y0, sigma, settings);
    const auto rows97 = vastrelUtils::ReadFromFile(dir.file("res.rotateY"));
    // Still four rows and not eight, so the second call replaced the file instead of appending to
    // it.
    ASSERT_EQ(rows97.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(std::stod(rows97[i].substr(0, rows97[i].find('\t'))), 1.2125 + 2.425 * double(i), 1e-5);
}

// A span of 3.9 in bins of 2 truncates to one bin. Both drivers then leave their outputs at the
// values the caller put there and write no file, so a caller has to preset the outputs to
// recognise this case.
TEST(Profiles, FewerThanTwoBinsFitNothing) {
    orvextest::TempDir dir;
    const vastrelMath::TRunFiles settings = SettingsIn(dir);
    std::vector<pixelD> pts{{0, 0.5, 5, 0, 0}, {1, 1.5, 7, 0, 0}, {2, 2.5, 5, 0, 0}};
    double y0 = -7, sigma = -8;
    calcParamProjection_Y(pts, 0.0, 3.9, 1.0, 2, y0, sigma, settings);
    EXPECT_EQ(y0, -7);
    EXPECT_EQ(sigma, -8);
    double s = 1, c = 2, e = 3, l = 4;
    calcStartCentrEndCoord_X_WithConstSigma(pts, 0.0, 3.9, 5, 1.5, 2, s, c, e, l, settings);
    EXPECT_EQ(std::vector<double>({s, c, e, l}), std::vector<double>({1, 2, 3, 4}));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Profiles, ProjectionBinsShareTheirEdges) {
    std::vector<double> centres{9, 9, 9, 9}, means{8, 8, 8, 8};
    // Unlike the drivers' bins, these include both edges, so the point at 2.0 counts twice: (1 +
    // 10) / 2 = 5.5 in the first bin and (10 + 100) / 2 = 55 in the second. The bin from 4 to 6 is
    // empty: its centre 5 is written, its mean is not, and the filling stops before the point at
    // 7. The outputs are sized beforehand, and the 9s and 8s show which entries were left alone.
    calcProjection({0.5, 2.0, 3.5, 7.0}, 0.0, 8.0, 2.0, {1, 10, 100, 1000}, &centres, &means);
    ASSERT_EQ(centres.size(), 4u);
    EXPECT_EQ(centres[0], 1);
    EXPECT_EQ(centres[1], 3);
    EXPECT_EQ(centres[2], 5);
    EXPECT_EQ(centres[3], 9);  // after the empty bin nothing more is filled
    EXPECT_EQ(means[0], 5.5);
    EXPECT_EQ(means[1], 55);
    EXPECT_EQ(means[2], 8);
    EXPECT_EQ(means[3], 8);
    std::vector<double> out{42};
    // This overload keeps both limits and replaces the old content of the output, so the 42 is
    // gone. getPartPixelsY below leaves its limits out: of y = 1, 2, 3 only 2 remains.
    getPartPixels({1, 2, 3}, {10, 20, 30}, 2.0, 3.0, &out);
    EXPECT_EQ(out, (std::vector<double>{20, 30}));
    EXPECT_EQ(getPartPixelsY({{0, 1, 1, 0, 0}, {0, 2, 2, 0, 0}, {0, 3, 3, 0, 0}}, 1, 3).size(), 1u);
}

namespace {

// Reads interleaved real and imaginary parts and writes four numbers: the sum of the profile, its
// largest asymmetry about x0 with indices wrapped modulo n, its width at half maximum, and the
// largest imaginary part. The half-maximum crossings are interpolated linearly between
// neighbouring samples, so the profile must fall below half on both sides inside the array.
const char* const kNumpySegment = R"PY(
import sys, numpy as np
d = np.fromfile(sys.argv[1]); n = len(d) // 2; x0 = int(sys.argv[3])
v = np.fft.ifft(d[0::2] + 1j * d[1::2])
re = v.real
half = re.max() / 2
above = np.nonzero(re >= half)[0]
lo, hi = above[0], above[-1]
left = lo - 1 + (half - re[lo - 1]) / (re[lo] - re[lo - 1])
right = hi + (re[hi] - half) / (re[hi] - re[hi + 1])
asym = max(abs(re[(x0 + k) % n] - re[(x0 - k) % n]) for k in range(n // 2))
np.array([re.sum(), asym, right - left, np.abs(v.imag).max()]).tofile(sys.argv[2])
)PY";

}  // namespace

TEST(Profiles, SegmentSpectrumJudgedByNumpy) {
    const int n = 64;
    const double x0 = 30, L = 14, sigma = 1.2, A = 500;
    std::vector<double> flat(2 * n);
    fftwbuf::Complex s(n);
    calcSpectrModelFitting1D(x0, L, sigma, A, n, s.p);
    for (int i = 0; i < n; ++i) {
        flat[2 * size_t(i)] = s.p[i][0];
        flat[2 * size_t(i) + 1] = s.p[i][1];
    }
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("s.bin"), flat);
    ASSERT_EQ(orvextest::RunPython({"-c", kNumpySegment, dir.file("s.bin"), dir.file("r.bin"), "30"}), 0);
    const auto r = orvextest::ReadDoubles(dir.file("r.bin"));
    ASSERT_EQ(r.size(), 4u);
    // numpy's inverse divides by n, so the samples add up to the zero-frequency coefficient, which
    // has to be the amplitude A.
    EXPECT_NEAR(r[0], A, 1e-9);
    EXPECT_LT(r[1], 1e-9);
    // Blurring a segment much longer than sigma hardly moves its half-maximum points, so the width
    // stays close to L = 14.
    EXPECT_NEAR(r[2], L, 0.3);
    EXPECT_LT(r[3], 1e-3);
}

TEST(Profiles, AlongFitOnTheWriterTrail) {
    // The writer's point sources 0.25 apart make a segment of L + 0.25.
    const double xc = 39.6, yc = 20.3, L = 20;
    int xMin = 0, xMax = 0;
    const std::vector<pixelD> rot = RotatedTrail(xc, yc, L, xMin, xMax);
    for (const int bin : {1, 2}) {
        SCOPED_TRACE(bin);
        orvextest::TempDir dir;
        const vastrelMath::TRunFiles settings = SettingsIn(dir);
        // The limits passed below are 10 - 39.6 - 0.5 = -30.1 and 69 - 39.6 + 0.5 = 29.9. The span
        // of 60 divides evenly into 60 bins of 1 or 30 bins of 2.
        double start = 0, centre = 0, end = 0, length = 0;
        // The cells' extent: pixel positions then never fall on the edges of the bins.
        calcStartCentrEndCoord_X_WithConstSigma(rot, xMin - xc - 0.5, xMax - xc + 0.5, 17, 1.5, bin, start,
                                                centre, end, length, settings);
        EXPECT_NEAR(centre, 0, 0.05);
        EXPECT_NEAR(length, L + 0.25, 0.15);
        // Exact equality holds because the ends are computed from the fitted centre and length;
        // they are not fitted on their own.
        EXPECT_EQ(start, centre - length / 2);
        EXPECT_EQ(end, centre + length / 2);
        const auto line = vastrelUtils::ReadFromFile(dir.file("res.anmodel1D"));
        ASSERT_EQ(line.size(), 1u);
        // The arguments 17 and 1.5 come back unchanged in the model row, as sigma is held constant
        // in this fit.
        EXPECT_NE(line[0].find("\t17\t1.5\t"), std::string::npos) << line[0];
    }
    double y0 = 0, sigma = 0;
    orvextest::TempDir dir;
    std::vector<pixelD> across = rot;
    // The limits are -12.8 and 11.2, so each of the 24 bins holds exactly one pixel row. Binning
    // therefore adds no width, and sigma can be checked to 0.02.
    calcParamProjection_Y(across, 8 - yc - 0.5, 31 - yc + 0.5, 1.0, 1, y0, sigma, SettingsIn(dir));
    EXPECT_NEAR(y0, 0, 0.02);
    EXPECT_NEAR(sigma, 1.5, 0.02);
}

TEST(Profiles, FreeSigmaAndJointStartsAndResiduals) {
    // Profile samples 0.5 apart from x = 10: N = 8, (N - 1)/(x_last - x_first) = 2 samples
    // per pixel, so a frame sigma of 1.5 starts at 3 samples.
    std::vector<pixelD> prof;
    for (int i = 0; i < 8; ++i) prof.push_back(pixelD{10 + 0.5 * i, 0, double(i == 3 ? 4 : 1), 0, 0});
    const auto s = make_init_params_CCSFA_1D(prof, 1.5);
    // The start position is the brightness-weighted mean of the sample index, 37 / 11 or about
    // 3.36. It counts samples and is not the pixel coordinate, which starts at 10.
    EXPECT_DOUBLE_EQ(s[0], (0 + 1 + 2 + 3 * 4 + 4 + 5 + 6 + 7) / 11.0);
    EXPECT_EQ(s[1], 4);
    EXPECT_DOUBLE_EQ(s[2], 3);
    EXPECT_EQ(s[3], 4);
    std::vector<double> lo, hi;
    // The parameters are position, length, sigma and amplitude. Position may move by 10 either
    // way; the length bounds are 0.2 and 1.0 times twice the start length 4, giving 1.6 and 8;
    // sigma 3 is scaled by 0.5 and 2, and amplitude 4 by 0.01 and 1e10.
    make_init_boundary_CCSFA_1D(s, 0.01, 1e10, 10, 0.5, 2, 0.2, 1.0, lo, hi);
    EXPECT_EQ(lo, (std::vector<double>{s[0] - 10, 1.6, 1.5, 0.04}));
    EXPECT_EQ(hi, (std::vector<double>{s[0] + 10, 8, 6, 4e10}));
    // With constant sigma the third parameter drops out, so the amplitude moves up to index 2.
    EXPECT_EQ(make_init_params_CCSFA_1D_WithConstSigma(prof), (std::vector<double>{s[0], 4, 4}));

    const auto j = make_init_params_projection({1, 2, 3, 4, 5}, {1, 2, 3}, {2, 3, 4}, 1.7);
    EXPECT_EQ(j, (std::vector<double>{2, 2, 1, 1, 9, 1.7}));
    // Positions may move by 3 along and 2 across. The upper limits are 10 * 9 = 90 for the
    // amplitude and 4 * 1.7 = 6.8 for sigma.
    make_init_boundary_projection(j, 3, 2, 1.5, 2, 10, 4, lo, hi);
    EXPECT_EQ(lo, (std::vector<double>{-1, 2, -1, 0, 0, 0.3}));
    EXPECT_EQ(hi, (std::vector<double>{5, 6, 3, 4, 90, 6.8}));

    // The joint residuals: along first, then across, each less its own segment profile.
    const int nx = 16, ny = 8;
    fftwbuf::Complex sx(nx), mx(nx), sy(ny), my(ny), ref(nx);
    fftwbuf::Plan fx(fftw_plan_dft_1d(nx, mx.p, sx.p, FFTW_FORWARD, FFTW_ESTIMATE));
    fftwbuf::Plan bx(fftw_plan_dft_1d(nx, sx.p, mx.p, FFTW_BACKWARD, FFTW_ESTIMATE));
    fftwbuf::Plan fy(fftw_plan_dft_1d(ny, my.p, sy.p, FFTW_FORWARD, FFTW_ESTIMATE));
    fftwbuf::Plan by(fftw_plan_dft_1d(ny, sy.p, my.p, FFTW_BACKWARD, FFTW_ESTIMATE));
    // The struct holds raw pointers to buffers and plans owned by the locals above, so those must
    // outlive every residual call.
    TdataProjection d{std::vector<double>(nx, 1.0), std::vector<double>(ny, 2.0), sx.p, sy.p, mx.p, my.p, nx, ny,
                      fx.p, bx.p, fy.p, by.p};
    alglib::real_1d_array p, f;
    p.setlength(6);
    f.setlength(nx + ny);
    // Order: position and length along, position and length across, then the amplitude and sigma
    // shared by both profiles.
    const double params[6] = {7, 5, 3.5, 2, 40, 0.8};
    for (int i = 0; i < 6; ++i) p[i] = params[i];
    function_Projection(p, f, &d);
    // Computes the expected model with its own buffers and plan. FFTW's backward transform is
    // unnormalised, hence the division by n. Sigma 0.8 and amplitude 40 are fixed here.
    auto profile = [&](double x0, double L, int n, int i) {
        fftwbuf::Complex spec(n), out(n);
        fftwbuf::Plan b(fftw_plan_dft_1d(n, spec.p, out.p, FFTW_BACKWARD, FFTW_ESTIMATE));
        calcSpectrModelFitting1D(x0, L, 0.8, 40, n, spec.p);
        fftw_execute(b.p);
        return out.p[i][0] / n;
    };
    for (int i = 0; i < nx; ++i) EXPECT_NEAR(f[i], 1.0 - profile(7, 5, nx, i), 1e-12) << i;
    for (int i = 0; i < ny; ++i) EXPECT_NEAR(f[nx + i], 2.0 - profile(3.5, 2, ny, i), 1e-12) << i;

    // The free-sigma segment residuals agree with the fixed-sigma ones at the same sigma.
    TdataCCSFA1D seg{std::vector<pixelD>(nx, pixelD{0, 0, 3, 0, 0}), sx.p, mx.p, nx, fx.p, bx.p, 0.8};
    alglib::real_1d_array q4, q3, f4, f3;
    q4.setlength(4);
    q3.setlength(3);
    f4.setlength(nx);
    f3.setlength(nx);
    q4[0] = q3[0] = 6.2;
    q4[1] = q3[1] = 4.5;
    q4[2] = 0.8;
    q4[3] = q3[2] = 25;
    function_CCSFA_1D(q4, f4, &seg);
    function_CCSFA_1D_WithConstSigma(q3, f3, &seg);
    for (int i = 0; i < nx; ++i) {
        EXPECT_DOUBLE_EQ(f4[i], f3[i]);
        // The model is linear in amplitude, so the profile made for 40 is scaled by 25 / 40.
        EXPECT_NEAR(f4[i], 3 - profile(6.2, 4.5, nx, i) * 25 / 40, 1e-12);
    }
}
