// The direct solves against independent judges: the plate fits against numpy's lstsq
// (residuals to 1e-9 of their RMS) and against ALGLIB's iterative fitter that the fits
// used before, and sky to frame through the library's plate against ALGLIB's equation
// solver (to 1e-9 pixel).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "interpolation.h"
#include "measure/astrometry/PlateConstants.h"
#include "measure/astrometry/SkyPositions.h"
#include "test_plate_synth.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/sky/SkyPlate.h"

using namespace platesynth;

namespace {

const std::size_t kCounts[] = {3, 6, 10, 21};
constexpr double kRa0 = 150.0, kDe0 = 35.0;

// The fit as it was: ALGLIB's iterative weighted fitter from zero constants, with the
// model's value and term callbacks.
class IterativeFit : public PlateMNK::PlateMNKBase {
public:
    explicit IterativeFit(std::size_t count) : PlateMNKBase(static_cast<int64_t>(count)) {}
    double model(double X, double Y, const alglib::real_1d_array& c) override {
        return vastrelUtils::PlateValue(static_cast<std::size_t>(constCount), c.getcontent(), X, Y);
    }
    void fillGradient(double* out, double X, double Y) override {
        vastrelUtils::PlateTerms(static_cast<std::size_t>(constCount), X, Y, out);
    }
    std::vector<double> MakeOptimizationWithW(const alglib::real_2d_array& points, const alglib::real_1d_array& values,
                                              int& code, int& iterations, const std::vector<double>* errors) override {
        const alglib::ae_int_t n = values.length();
        alglib::real_1d_array w, c;
        w.setlength(n);
        for (alglib::ae_int_t i = 0; i < n; ++i) {
            const double s = errors ? errors->at(static_cast<std::size_t>(i)) : 1.0;
            w[i] = 1 / s;
        }
        c.setlength(constCount);
        for (alglib::ae_int_t k = 0; k < constCount; ++k) c[k] = 0;
        alglib::lsfitstate state;
        alglib::lsfitcreatewfg(points, values, w, c, true, state);
        alglib::lsfitsetcond(state, 0, 100);
        alglib::lsfitfit(state, modelPolinomBuilderFunc, modelPolinomBuilderGrad, nullptr, this);
        alglib::ae_int_t info = 0;
        alglib::lsfitreport rep;
        alglib::lsfitresults(state, info, c, rep);
        code = static_cast<int>(info);
        iterations = static_cast<int>(rep.iterationscount);
        return std::vector<double>(c.getcontent(), c.getcontent() + c.length());
    }
};

// For every set (count, n, then X, Y, values and weights of n stars): the fitted
// polynomial's residuals by numpy's lstsq on the weighted design, its terms built from
// their powers and its columns scaled to unit norm.
const char* kNumpyFit = R"PY(
import sys, numpy as np
powers = [(1,0),(0,1),(0,0),(1,1),(2,0),(0,2),(3,0),(0,3),(1,2),(2,1),(4,0),(3,1),(2,2),(1,3),(0,4),
          (5,0),(4,1),(3,2),(2,3),(1,4),(0,5)]
data = np.fromfile(sys.argv[1]); out = []; i = 0
while i < len(data):
    k, n = int(data[i]), int(data[i + 1]); i += 2
    x, y, v, w = (data[i + j * n:i + (j + 1) * n] for j in range(4)); i += 4 * n
    t = np.column_stack([x ** a * y ** b for a, b in powers[:k]])
    a = t * w[:, None]
    norm = np.linalg.norm(a, axis=0)
    c = np.linalg.lstsq(a / norm, v * w, rcond=None)[0] / norm
    out += list(v - t @ c)
np.array(out).tofile(sys.argv[2])
)PY";

double Rms(const std::vector<double>& r) {
    double s = 0;
    for (double v : r) s += v * v;
    return std::sqrt(s / static_cast<double>(r.size()));
}

}  // namespace

// Stars of every order, with noise on their positions so that residuals remain, fitted
// unweighted and weighted: the residuals are numpy's, and those of the iterative fit.
TEST(PlateDirectFit, ResidualsAsNumpyAndTheIterativeFit) {
    std::mt19937 gen(13);
    std::normal_distribution<double> noise(0, 0.05);
    std::uniform_real_distribution<double> err(0.2, 3);
    struct Case {
        std::size_t count;
        std::vector<TStarsRec> stars;
        std::vector<double> xi, errors;
        std::vector<double> ours, iterative;
    };
    std::vector<Case> cases;
    std::vector<double> flat;
    for (std::size_t count : kCounts) {
        for (bool weighted : {false, true}) {
            Case c;
            c.count = count;
            c.stars = StarsFromDirect(MakeDirectPlate(count, 7), kRa0, kDe0, count == 21 ? 2000 : 400, 1000, 11);
            for (auto& s : c.stars) {
                s.X += noise(gen);
                s.Y += noise(gen);
            }
            std::vector<double> eta;
            Plates::StandardCoordinates(c.stars, kRa0, kDe0, c.xi, eta, true);
            c.errors.assign(c.stars.size(), 1.0);
            if (weighted) {
                for (auto& e : c.errors) e = err(gen);
            }
            auto fit = CalcConstPlates::MakePlateModel(count, true);
            int code = -1, iterations = -1;
            const auto constants = fit->fitModel->CalculateDirect(&c.xi, &c.stars, code, iterations, &c.errors);
            EXPECT_EQ(code, 1);
            IterativeFit old(count);
            const auto oldConstants = old.CalculateDirect(&c.xi, &c.stars, code, iterations, &c.errors);
            for (std::size_t i = 0; i < c.stars.size(); ++i) {
                c.ours.push_back(c.xi[i] - vastrelUtils::PlateValue(count, constants.data(), c.stars[i].X, c.stars[i].Y));
                c.iterative.push_back(c.xi[i] -
                                      vastrelUtils::PlateValue(count, oldConstants.data(), c.stars[i].X, c.stars[i].Y));
            }
            flat.push_back(static_cast<double>(count));
            flat.push_back(static_cast<double>(c.stars.size()));
            for (const auto& s : c.stars) flat.push_back(s.X);
            for (const auto& s : c.stars) flat.push_back(s.Y);
            flat.insert(flat.end(), c.xi.begin(), c.xi.end());
            for (double e : c.errors) flat.push_back(1 / e);
            cases.push_back(std::move(c));
        }
    }
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("fits.bin"), flat);
    ASSERT_EQ(orvextest::RunPython({"-c", kNumpyFit, dir.file("fits.bin"), dir.file("res.bin")}), 0);
    const std::vector<double> numpy = orvextest::ReadDoubles(dir.file("res.bin"));
    std::size_t at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " weighted " << (c.errors[0] != 1.0));
        ASSERT_LE(at + c.ours.size(), numpy.size());
        const std::vector<double> ref(numpy.begin() + static_cast<long>(at), numpy.begin() + static_cast<long>(at + c.ours.size()));
        at += c.ours.size();
        const double rms = Rms(ref);
        ASSERT_GT(rms, 0);
        double worstNumpy = 0, worstIterative = 0;
        for (std::size_t i = 0; i < ref.size(); ++i) {
            worstNumpy = std::max(worstNumpy, std::fabs(c.ours[i] - ref[i]));
            worstIterative = std::max(worstIterative, std::fabs(c.ours[i] - c.iterative[i]));
        }
        EXPECT_LE(worstNumpy, 1e-9 * rms);
        // The iterative fit stops on a small relative step, some 1e-7 of the RMS from
        // the least-squares solution that numpy and the direct solve agree on.
        EXPECT_LE(worstIterative, 1e-6 * rms);
    }
    EXPECT_EQ(at, numpy.size());
}

// The re-centring pipeline over 2,000 stars gives the plate the iterative fits gave:
// the same centre and the same passes.
TEST(PlateDirectFit, RecentringAsWithTheIterativeFit) {
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0, 0.05);
    auto stars = StarsFromDirect(MakeDirectPlate(21, 9, 1000, 2, 40 * kScale), kRa0, kDe0, 2000, 1000, 5);
    for (auto& s : stars) s.X += noise(gen);
    auto direct = CalcConstPlates::MakePlateModel(21, true);
    auto old = CalcConstPlates::MakePlateModel(21, true);
    old->fitModel = std::make_unique<IterativeFit>(21);
    int code = -1, iterations = -1, passes = -1, oldPasses = -1;
    const TPlateRec a = direct->calculateConstPlates(stars, 21, 12.5, -7.25, kRa0, kDe0, 10, code, iterations, passes,
                                                     true, false);
    const TPlateRec b = old->calculateConstPlates(stars, 21, 12.5, -7.25, kRa0, kDe0, 10, code, iterations,
                                                  oldPasses, true, false);
    EXPECT_EQ(passes, oldPasses);
    EXPECT_NEAR((a.RA - b.RA) * 3600, 0, 1e-6);
    EXPECT_NEAR((a.DE - b.DE) * 3600, 0, 1e-6);
    for (std::size_t i = 0; i < stars.size(); i += 50) {
        const double pa = vastrelUtils::PlateValue(21, a.CO1.data(), stars[i].X, stars[i].Y);
        const double pb = vastrelUtils::PlateValue(21, b.CO1.data(), stars[i].X, stars[i].Y);
        EXPECT_NEAR((pa - pb) / kScale, 0, 1e-6) << i;  // pixels
    }
}

// Sky to frame through the plate, against ALGLIB's equation solver finished by Newton
// steps, for plates of every order: the same frame position to 1e-9 pixel.
TEST(PlateDirectFit, SkyToFrameAsTheEquationSolver) {
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> px(-1024, 1024);
    for (std::size_t count : kCounts) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        const Plate p = MakeDirectPlate(count, 21, 1024, 3, 25 * kScale);
        const vastrelUtils::SkyPlate sky(p.co1, p.co2, kRa0, kDe0);
        auto model = CalcConstPlates::MakePlateModel(count, true);
        for (int i = 0; i < 300; ++i) {
            double ra = 0, de = 0;
            sky.RelativeToSky(px(gen), px(gen), ra, de);
            double xc = 0, yc = 0;
            ASSERT_TRUE(sky.SkyToRelative(ra, de, xc, yc).solved);
            double xi = 0, eta = 0;
            vastrelUtils::calculateHiEta(kRa0 * kDeg, kDe0 * kDeg, ra * kDeg, de * kDeg, xi, eta, true);
            int code = -1, iterations = -1;
            const auto ref = model->solver->Convert(p.co1, p.co2, xi, eta, code, iterations);
            EXPECT_NEAR(xc, ref.first, 1e-9);
            EXPECT_NEAR(yc, ref.second, 1e-9);
        }
    }
}
