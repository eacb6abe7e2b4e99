#pragma once
// How well a plate fits its reference stars: per-star residuals between the given frame
// and sky positions and those the plate gives, their statistics and the printed report;
// and the Fisher criteria that judge whether constants, or groups of them, matter.
//
// A direct plate gives standard coordinates of a frame position, an inverse plate the
// frame position of standard coordinates. Each residual evaluates the constants in their
// own direction and gets the other direction from the inverse plate equations. Pixel
// residuals are given minus computed, sky residuals computed minus given (arcseconds, RA
// scaled by the cosine of the given declination).
//
// count is the number of constants per list (3, 6, 10 or 21; any other count throws
// VastrelException 403, as does a constant list shorter than count). flip turns the
// sign of xi, as vastrelUtils::calculateHiEta and cRA do.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/astrometry/PlateModels.h"
#include "vastrel/records/Blob.h"

namespace Plates {
class CalcConstPlatesBase;
class PlateEqSolverBase;
}  // namespace Plates

// Per-star residuals, one entry per star in star order.
struct Residual {
    std::vector<double> X;   // given minus computed, pixels
    std::vector<double> Y;
    std::vector<double> Ra;  // computed minus given, arcseconds, times cos(given Dec)
    std::vector<double> De;  // computed minus given, arcseconds
};

// Statistics of residuals; spreads divide by the count. RSSRa and RSSDe are the sums of
// squares the Fisher criteria compare: of Ra and De, or, where only pixel residuals are
// computed (an inverse plate without solver), of X and Y.
struct AstroResult {
    double MatX = 0;
    double MatY = 0;
    double SKOX = 0;
    double SKOY = 0;
    double MatRa = 0;
    double MatDe = 0;
    double SKORa = 0;
    double SKODe = 0;
    double RSSRa = 0;
    double RSSDe = 0;
    bool operator==(const AstroResult&) const = default;
};

// One Fisher criterion: the statistics of the reduced plate, the F-ratios of both axes
// and the range [StartIndex, EndIndex) of the constants zeroed (0, 0 for a criterion of
// the caller's indices).
struct CriteriaResult : AstroResult {
    double FisherRa = 0;
    double FisherDe = 0;
    uint64_t StartIndex = 0;
    uint64_t EndIndex = 0;
};

struct CriteriaExportResult {
    std::vector<CriteriaResult> criteria;  // in the order computed
    AstroResult base;                      // the full plate
};

class ResidualsChecker {
public:
    // One star of a direct plate: its frame position by the plate equations at (xi, eta)
    // (the solve's completion printed), its sky position from the given frame position.
    // The computed star gets X, Y, RA, Dec and magnitude 0. name is a label only.
    void CalculateDirectResidual(const TPlateRec& plate, double xi, double eta, const std::string& name,
                                 const TStarsRec& star, Residual& residual, double plateRa, double plateDe,
                                 Plates::CalcConstPlatesBase& model, Plates::PlateEqSolverBase& solver,
                                 TStarsRec& computed, bool flip);
    // One star of an inverse plate: its frame position from (xi, eta), its sky position by
    // the plate equations at the given frame position (the completion not reported). The
    // computed star gets X, Y, RA and Dec; its magnitude is kept.
    void CalculateInverseResidual(const TPlateRec& plate, double xi, double eta, const std::string& name,
                                  const TStarsRec& star, Residual& residual, double plateRa, double plateDe,
                                  Plates::CalcConstPlatesBase& model, Plates::PlateEqSolverBase& solver,
                                  TStarsRec& computed, bool flip);
    // Without a solver: the sky residuals of a direct plate (xi and eta not used) ...
    void CalculateDirectResidualOnly(const TPlateRec& plate, double xi, double eta, const TStarsRec& star,
                                     Residual& residual, double plateRa, double plateDe,
                                     Plates::CalcConstPlatesBase& model, TStarsRec& computed, bool flip);
    // ... and the pixel residuals of an inverse plate (the centre and flip not used).
    void CalculateInverseResidualOnly(const TPlateRec& plate, double xi, double eta, const TStarsRec& star,
                                      Residual& residual, double plateRa, double plateDe,
                                      Plates::CalcConstPlatesBase& model, TStarsRec& computed, bool flip);

    // All four kinds of residual of every star, summarised.
    AstroResult CalculateResidualsInternal(const TPlateRec& plate, const std::vector<TStarsRec>& stars,
                                           const std::string& name, bool flip, int count, bool direct);
    // One kind only, without the solver: the sky fields and RSS of Ra, De for a direct
    // plate; the pixel fields, with the sums of squares of X and Y in RSSRa and RSSDe, for
    // an inverse one. The fields of the other kind stay 0.
    AstroResult CalculateModelsResidualsInternal(const TPlateRec& plate, const std::vector<TStarsRec>& stars,
                                                 bool flip, int count, bool direct);
    // CalculateResidualsInternal, printed under the title "Direct" whatever the plate.
    AstroResult CalculateResiduals(const TPlateRec& plate, const std::vector<TStarsRec>& stars,
                                   const std::string& name, bool flip, int count, bool direct);

    AstroResult calcErrors(Residual residual);
    // The report on standard output; the stream's own format settings are left as they
    // were.
    void WriteResidualReport(const std::string& title, const AstroResult& result);

    // ((b^2 - a^2) / a^2) * ((c - d) / e).
    double CalcFisher(double a, double b, double c, double d, double e);
    // The criterion of the given constant indices (zeroed in both lists of a copy of the
    // plate) against the full plate's statistics, with F-ratios CalcFisher(base RSS,
    // reduced RSS, c, d, e). An index beyond either list throws VastrelException (403).
    CriteriaResult CalcKoeffFisher(TPlateRec plate, const std::vector<TStarsRec>& stars, const std::string& name,
                                   bool flip, int count, bool direct, const AstroResult& base, double c, double d,
                                   double e, const std::vector<uint64_t>& indices);
    // One criterion per constant, 0 to count - 1.
    CriteriaExportResult CalculateFisherCriteriaForEach(const TPlateRec& plate, const std::vector<TStarsRec>& stars,
                                                        const std::string& name, bool flip, int count, bool direct);
    // One criterion per degree group the order reaches: [0,3), [3,6), [6,10), [10,15),
    // [15,21).
    CriteriaExportResult CalculateFisherCriteria(const TPlateRec& plate, const std::vector<TStarsRec>& stars,
                                                 const std::string& name, bool flip, int count, bool direct);
    // Tab-separated: a header line, then StartIndex, EndIndex, FisherRa, FisherDe of each
    // criterion (20 decimals). A file that cannot be written is not reported.
    void SaveFisher(const std::string& path, CriteriaExportResult result);
};
