#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ap.h"
#include "measure/astrometry/PlateConstants.h"
#include "measure/astrometry/SkyPositions.h"
#include "TempDir.h"
#include "test_plate_synth.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/sky/Sky.h"

using namespace platesynth;

namespace {

const std::size_t kCounts[] = {3, 6, 10, 21};
constexpr double kRa0 = 123.4, kDe0 = 45.6;

// Each fitted constant against the plate's own: to 1e-9 of its value, and a constant
// that is 0 must move no point of the frame (or tangent plane) by more than 1e-9 pixel.
void ExpectConstants(const std::vector<double>& got, const std::vector<double>& want, double edge,
                     double pixelsPerUnit) {
    ASSERT_EQ(got.size(), want.size());
    double t[21];
    ReductionModelsNs::PlateTerms(want.size(), edge, edge, t);
    for (std::size_t k = 0; k < want.size(); ++k) {
        if (want[k] != 0) {
            EXPECT_LE(std::fabs(got[k] - want[k]), 1e-9 * std::fabs(want[k])) << "constant " << k;
        } else {
            EXPECT_LE(std::fabs(got[k] * t[k]) * pixelsPerUnit, 1e-9) << "constant " << k;
        }
    }
}

}  // namespace

// Stars made from a known direct plate (sky positions by ERFA) fit back to its
// constants. The frame point (0, 0) lies on the tangent point, so the centre stays and
// the iteration ends after pass 3 (pass 2 sees no shift, pass 3 is the extra one).
TEST(PlateConstants, DirectPlatesFitBack) {
    for (std::size_t count : kCounts) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        const Plate p = MakeDirectPlate(count, 7);
        const auto stars = StarsFromDirect(p, kRa0, kDe0, 300, 1000, 11);
        auto model = CalcConstPlates::MakePlateModel(count, true);
        int code = -1, iterations = -1, passes = -1;
        const TPlateRec r = model->calculateConstPlates(stars, int(count), 0, 0, kRa0, kDe0, 10, code, iterations,
                                                        passes, true, false);
        EXPECT_EQ(passes, 3);
        EXPECT_GT(code, 0);
        EXPECT_GE(iterations, 0);
        EXPECT_NEAR(r.RA, kRa0, 1e-9);
        EXPECT_NEAR(r.DE, kDe0, 1e-9);
        EXPECT_EQ(r.CRPIX1, 0);
        EXPECT_EQ(r.CRPIX2, 0);
        EXPECT_EQ(r.NAXIS1, 0u);
        EXPECT_EQ(r.NAXIS2, 0u);
        ExpectConstants(r.CO1, p.co1, 1000, 1 / kScale);
        ExpectConstants(r.CO2, p.co2, 1000, 1 / kScale);
        // Every star comes back to its frame position through the fitted plate.
        std::vector<TStarsRec> back = stars;
        EXPECT_TRUE(vastrelUtils::CalcXY(back, r, int(count)));
        for (std::size_t i = 0; i < stars.size(); ++i) {
            EXPECT_NEAR(back[i].X, stars[i].X, 1e-6) << i;
            EXPECT_NEAR(back[i].Y, stars[i].Y, 1e-6) << i;
        }
    }
}

// The same for inverse plates (frame positions from standard coordinates); the inverse
// iteration makes its two passes.
TEST(PlateConstants, InversePlatesFitBack) {
    const double half = 1000 * kScale;
    for (std::size_t count : kCounts) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        const Plate p = MakeInversePlate(count, 7, half);
        const auto stars = StarsFromInverse(p, kRa0, kDe0, 300, half, 11);
        auto model = CalcConstPlates::MakePlateModel(count, false);
        int code = -1, iterations = -1, passes = -1;
        const TPlateRec r = model->calculateConstPlates(stars, int(count), 0, 0, kRa0, kDe0, 10, code, iterations,
                                                        passes, true, false);
        EXPECT_EQ(passes, 2);
        EXPECT_EQ(model->unsolvedPoints, 0);
        EXPECT_NEAR(r.RA, kRa0, 1e-9);
        EXPECT_NEAR(r.DE, kDe0, 1e-9);
        ExpectConstants(r.CO1, p.co1, half, 1);
        ExpectConstants(r.CO2, p.co2, half, 1);
        for (const auto& s : stars) {
            double xi = 0, eta = 0;
            vastrelUtils::calculateHiEta(kRa0 * kDeg, kDe0 * kDeg, s.RA * kDeg, s.DE * kDeg, xi, eta, true);
            EXPECT_NEAR(model->cFromPlate(r.CO1, xi, eta), s.X, 1e-6);
            EXPECT_NEAR(model->cFromPlate(r.CO2, xi, eta), s.Y, 1e-6);
        }
    }
}

// A plate whose frame point (0, 0) lies 40 pixels off the tangent point: the centre moves
// onto that point's sky position (from ERFA), to a thousandth of an arcsecond.
TEST(PlateConstants, CentreMovesOntoTheFramePoint) {
    for (bool direct : {true, false}) {
        for (std::size_t count : kCounts) {
            SCOPED_TRACE(testing::Message() << "count " << count << " direct " << direct);
            const double half = 1000 * kScale;
            const Plate p = direct ? MakeDirectPlate(count, 21, 1000, 2, 40 * kScale)
                                   : MakeInversePlate(count, 21, half, 2, 40);
            const auto stars = direct ? StarsFromDirect(p, kRa0, kDe0, 200, 1000, 5)
                                      : StarsFromInverse(p, kRa0, kDe0, 200, half, 5);
            // Sky position of the frame point under the generating plate.
            double xi = 0, eta = 0;
            if (direct) {
                xi = -p.co1[2];
                eta = p.co2[2];
            } else {
                PlateEqSolverNS::PlateEqSolverFifth solver;
                std::vector<double> c1 = p.co1, c2 = p.co2;
                c1.resize(21, 0.0);
                c2.resize(21, 0.0);
                int code = -1, iterations = -1;
                const auto pt = solver.Convert(c1, c2, 0, 0, code, iterations);
                xi = -pt.first;
                eta = pt.second;
            }
            double a = 0, b = 0;
            eraTpsts(xi, eta, kRa0 * kDeg, kDe0 * kDeg, &a, &b);
            auto model = CalcConstPlates::MakePlateModel(count, direct);
            int code = -1, iterations = -1, passes = -1;
            const TPlateRec r = model->calculateConstPlates(stars, int(count), 0, 0, kRa0, kDe0, 10, code,
                                                            iterations, passes, true, false);
            EXPECT_GE(passes, direct ? 3 : 2);
            EXPECT_LE(passes, 6);
            // A linear plate cannot follow the change of projection exactly.
            const double tol = (count == 3 ? 0.005 : 0.001) / 3600;
            EXPECT_NEAR(r.RA, a / kDeg, tol);
            EXPECT_NEAR(r.DE, b / kDeg, tol);
        }
    }
}

namespace {

// A linear model whose fits are scripted: pass n returns a plate whose frame point (0, 0)
// lies offsets[n] (xi, eta, in arcseconds) from the centre it was fitted about, so the
// shifts of every pass are known. It records the centres it was asked to fit about.
class ScriptedPlate : public CalcConstPlates::CalcConstPlatesLinear {
public:
    ScriptedPlate(bool isDirect, std::vector<std::pair<double, double>> offsets)
        : CalcConstPlatesLinear(isDirect), offsets_(std::move(offsets)) {}

    TPlateRec CalcConstPl(const std::vector<TStarsRec>&, int, double ra, double de, int& code, int& iterations,
                          bool, const std::vector<double>&, const std::vector<double>&) override {
        const auto off = Next(ra, de);
        code = 2;
        iterations = calls;
        TPlateRec plate;
        plate.CO1 = {kScale, 0, -off.first / 206264.80624709636};
        plate.CO2 = {0, kScale, off.second / 206264.80624709636};
        return plate;
    }
    TPlateRec CalcConstPlInverse(const std::vector<TStarsRec>&, int, double ra, double de, int& code,
                                 int& iterations, bool, const std::vector<double>&,
                                 const std::vector<double>&) override {
        const auto off = Next(ra, de);
        code = 2;
        iterations = calls;
        // X = xi / scale + c, Y = eta / scale + c: (0, 0) lies at xi = -c * scale.
        TPlateRec plate;
        plate.CO1 = {1 / kScale, 0, off.first / 206264.80624709636 / kScale};
        plate.CO2 = {0, 1 / kScale, -off.second / 206264.80624709636 / kScale};
        return plate;
    }

    int calls = 0;
    std::vector<std::pair<double, double>> centres;

private:
    std::pair<double, double> Next(double ra, double de) {
        centres.emplace_back(ra, de);
        const std::size_t n = static_cast<std::size_t>(calls++);
        return n < offsets_.size() ? offsets_[n] : offsets_.back();
    }
    std::vector<std::pair<double, double>> offsets_;
};

int RunPasses(bool direct, const std::vector<std::pair<double, double>>& offsets, int limit,
              TPlateRec* result = nullptr, ScriptedPlate** keep = nullptr) {
    static std::unique_ptr<ScriptedPlate> last;
    last = std::make_unique<ScriptedPlate>(direct, offsets);
    const std::vector<TStarsRec> stars(3);
    int code = -1, iterations = -1, passes = -1;
    const TPlateRec r = last->calculateConstPlates(stars, 3, 0, 0, 10, 20, limit, code, iterations, passes, true,
                                                   false);
    EXPECT_EQ(passes, last->calls);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(iterations, passes);  // those of the last fit
    if (result) *result = r;
    if (keep) *keep = last.get();
    return passes;
}

const std::pair<double, double> kBig{1.0, 1.0};  // arcseconds
const std::pair<double, double> kNone{0.0, 0.0};

}  // namespace

TEST(PlateConstants, DirectIterationPasses) {
    // Both shifts small first after pass 3: one more pass, and its fit is the result.
    EXPECT_EQ(RunPasses(true, {kBig, kBig, kNone}, 10), 4);
    // Never settles: limit + 2 passes.
    EXPECT_EQ(RunPasses(true, {kBig}, 10), 12);
    EXPECT_EQ(RunPasses(true, {kBig}, 3), 5);
    // Convergence is never taken from the first pass.
    EXPECT_EQ(RunPasses(true, {kNone}, 10), 3);
    // One small shift is not enough for the direct iteration.
    EXPECT_EQ(RunPasses(true, {{0.0, 1.0}}, 10), 12);
    // A negative limit: one pass, whose centre is the sky position of the frame point.
    TPlateRec r;
    EXPECT_EQ(RunPasses(true, {kBig}, -1, &r), 1);
    double a = 0, b = 0;
    eraTpsts(1 / 206264.80624709636, 1 / 206264.80624709636, 10 * kDeg, 20 * kDeg, &a, &b);
    EXPECT_NEAR(r.RA, a / kDeg, 1e-12);
    EXPECT_NEAR(r.DE, b / kDeg, 1e-12);
    EXPECT_NE(r.RA, 10);
    // The result's centre is that of the last pass, each pass fitted about the one before.
    ScriptedPlate* model = nullptr;
    RunPasses(true, {kBig, kBig, kNone}, 10, &r, &model);
    ASSERT_EQ(model->centres.size(), 4u);
    EXPECT_EQ(model->centres[0], std::make_pair(10.0, 20.0));
    EXPECT_GT(model->centres[1].second - 20.0, 0.9 / 3600);
    EXPECT_NEAR(r.DE - 20.0, 2.0 / 3600, 1e-4 / 3600);
}

TEST(PlateConstants, InverseIterationPasses) {
    // At least two passes, even when the first moves nothing.
    EXPECT_EQ(RunPasses(false, {kNone}, 10), 2);
    // No convergence: the limit ends it.
    EXPECT_EQ(RunPasses(false, {kBig}, 3), 3);
    EXPECT_EQ(RunPasses(false, {kBig}, 10), 10);
    // One small shift is enough.
    EXPECT_EQ(RunPasses(false, {kBig, kBig, {1.0, 0.0}}, 10), 3);
    EXPECT_EQ(RunPasses(false, {kBig, {0.0, 1.0}}, 10), 2);
    // No extra pass after convergence.
    EXPECT_EQ(RunPasses(false, {kBig, kBig, kBig, kNone}, 10), 4);
    // Limits below 2 still end the loop, after the two passes it always makes.
    for (int limit : {1, 0, -1, -100}) EXPECT_EQ(RunPasses(false, {kBig}, limit), 2) << limit;
    TPlateRec r;
    RunPasses(false, {kBig, kBig, kNone}, 10, &r);
    EXPECT_NEAR(r.DE - 20.0, 2.0 / 3600, 1e-4 / 3600);
}

TEST(PlateConstants, ErrorsWeighOnlyWhenAsked) {
    const Plate p = MakeDirectPlate(6, 2);
    auto stars = StarsFromDirect(p, kRa0, kDe0, 50, 1000, 9);
    for (auto& s : stars) s.ErrX = s.ErrY = 0;  // would be infinite weights
    auto model = CalcConstPlates::MakePlateModel(6, true);
    int code = -1, iterations = -1, passes = -1;
    const TPlateRec r = model->calculateConstPlates(stars, 6, 0, 0, kRa0, kDe0, 10, code, iterations, passes, true,
                                                    false);
    ExpectConstants(r.CO1, p.co1, 1000, 1 / kScale);
    EXPECT_THROW(model->calculateConstPlates(stars, 6, 0, 0, kRa0, kDe0, 10, code, iterations, passes, true, true),
                 alglib::ap_error);
    std::vector<double> ex, ey;
    stars[1].ErrX = 2;
    stars[1].ErrY = 3;
    model->exstractWeights(stars, ex, ey, true);
    EXPECT_EQ(ex[1], 2);
    EXPECT_EQ(ey[1], 3);
    EXPECT_EQ(ex[0], 0);
    model->exstractWeights(stars, ex, ey, false);
    EXPECT_EQ(ex, std::vector<double>(stars.size(), 1.0));
    EXPECT_EQ(ey, std::vector<double>(stars.size(), 1.0));
    EXPECT_THROW(model->calculateConstPlates({}, 6, 0, 0, kRa0, kDe0, 10, code, iterations, passes, true, false),
                 alglib::ap_error);
}

TEST(PlateConstants, StandardCoordinatesAndEvaluation) {
    const Plate p = MakeDirectPlate(3, 1);
    const auto stars = StarsFromDirect(p, 300, -70, 5, 1000, 2);
    CalcConstPlates::CalcConstPlatesLinear model(true);
    std::vector<double> xi, eta;
    model.GetHiEtData(stars, 300, -70, xi, eta, true);
    ASSERT_EQ(xi.size(), 5u);
    for (std::size_t i = 0; i < stars.size(); ++i) {
        double exi = 0, eeta = 0;
        eraTpxes(stars[i].RA * kDeg, stars[i].DE * kDeg, 300 * kDeg, -70 * kDeg, &exi, &eeta);
        EXPECT_NEAR(xi[i], -exi, 1e-15);
        EXPECT_NEAR(eta[i], eeta, 1e-15);
    }
    model.GetHiEtData(stars, 300, -70, xi, eta, false);
    double exi = 0, eeta = 0;
    eraTpxes(stars[0].RA * kDeg, stars[0].DE * kDeg, 300 * kDeg, -70 * kDeg, &exi, &eeta);
    EXPECT_NEAR(xi[0], exi, 1e-15);

    EXPECT_DOUBLE_EQ(model.cFromPlate({2, 3, 5}, 1, 1), 10);
    struct Bare : CalcConstPlates::CalcConstPlatesBase {
        Bare() : CalcConstPlatesBase(true) {}
    } bare;
    EXPECT_EQ(bare.cFromPlate({2, 3, 5}, 1, 1), -1);
    EXPECT_TRUE(CalcConstPlates::MakePlateModel(21, false) != nullptr);
    EXPECT_FALSE(CalcConstPlates::MakePlateModel(10, false)->direct);
    for (std::size_t bad : {0u, 4u, 15u, 22u}) {
        try {
            CalcConstPlates::MakePlateModel(bad, true);
            ADD_FAILURE() << bad;
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 403);
        }
    }
}

// A frame point whose inverse equations cannot be solved is logged and counted rather
// than passed on silently.
TEST(PlateConstants, UnsolvedFramePointIsReported) {
    struct NoRoot : CalcConstPlates::CalcConstPlatesQuadratic {
        NoRoot() : CalcConstPlatesQuadratic(false) {}
        TPlateRec CalcConstPlInverse(const std::vector<TStarsRec>&, int, double, double, int&, int&, bool,
                                     const std::vector<double>&, const std::vector<double>&) override {
            // X = xi + xi^2 + 1 never reaches 0.
            TPlateRec plate;
            plate.CO1 = {1, 0, 1, 0, 1, 0};
            plate.CO2 = {0, 1, 0, 0, 0, 0};
            return plate;
        }
    } model;
    orvextest::TempDir dir;
    model.logPath = dir.file("plate.log");
    const std::vector<TStarsRec> stars(3);
    int code = -1, iterations = -1, passes = -1;
    model.calculateConstPlates(stars, 6, 0, 0, 10, 20, 10, code, iterations, passes, true, false);
    EXPECT_GE(passes, 2);
    EXPECT_EQ(model.unsolvedPoints, passes);
    const std::string log = orvextest::ReadAll(model.logPath);
    EXPECT_NE(log.find("Inverse plate equations not solved at the frame point 0 0 (pass 1"), std::string::npos)
        << log;
}
