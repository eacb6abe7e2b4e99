#include "vastrel/sky/WcsPlate.h"

#include <wcslib/wcs.h>
#include <wcslib/wcserr.h>
#include <wcslib/wcshdr.h>
#include <wcslib/wcsmath.h>
#include <wcslib/wcsprintf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vastrel/numerics/LeastSquaresQR.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/sky/SkyPlate.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

constexpr std::size_t kCard = 80;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToArcsec = 206264.80624709636;
// The formula's linear plate meets WCSLIB to rounding; a larger miss means the WCS turns
// its native axes otherwise (LONPOLE, a centre on the pole), and the plate is fitted.
constexpr double kLinearCheckArcsec = 1e-5;
// Points per side of the grid the plates are fitted on, and of the grid they are judged
// on: the fit's points and every point half-way between them.
constexpr int kFitSide = 32;
constexpr int kCheckSide = 2 * kFitSide - 1;
// The power of X and Y together of each plate term, in the order of PlateTerms.
constexpr std::array<int, kPlateMaxConstants> kTermDegree = {1, 1, 0, 2, 2, 2, 3, 3, 3, 3, 4,
                                                              4, 4, 4, 4, 5, 5, 5, 5, 5, 5};

// WCSLIB reports the keys it rejects through one buffer of the process, and its header
// parser and error switch are process-wide state.
std::mutex& WcslibLock() {
    static std::mutex lock;
    return lock;
}

struct WcsList {
    wcsprm* all = nullptr;
    int count = 0;
    WcsList() = default;
    WcsList(const WcsList&) = delete;
    WcsList& operator=(const WcsList&) = delete;
    ~WcsList() {
        if (all) wcsvfree(&count, &all);
    }
};

std::string Trim(std::string text) { return mytrim(text); }

std::string KeyOf(const std::string& card) { return Trim(card.substr(0, 8)); }

// Leaves a record's quotes only where they delimit its text value ("KEY     = 'text'"),
// a doubled quote inside standing for one; a record whose text value is not closed is
// blanked.
void KeepQuotesInTheValue(char* card) {
    std::size_t from = 0;
    if (card[8] == '=') {
        std::size_t i = 9;
        while (i < kCard && card[i] == ' ') ++i;
        from = 9;
        if (i < kCard && card[i] == '\'') {
            for (++i; i < kCard; ++i) {
                if (card[i] != '\'') continue;
                if (i + 1 < kCard && card[i + 1] == '\'') {
                    ++i;
                    continue;
                }
                break;
            }
            if (i >= kCard) {
                std::fill(card, card + kCard, ' ');
                return;
            }
            from = i + 1;
        }
    }
    std::replace(card + from, card + kCard, '\'', ' ');
}

int RecordsBeforeEnd(const std::string& header) {
    const std::size_t n = header.size() / kCard;
    for (std::size_t i = 0; i < n; ++i)
        if (header.compare(i * kCard, 8, "END     ") == 0) return static_cast<int>(i);
    return static_cast<int>(n);
}

// A record "KEY     = value": WCSLIB gives a missing CRVAL or CDELT its default (0 and 1
// degree a pixel), which for a frame is never meant.
bool HasValue(const std::string& header, int records, const std::string& key) {
    for (int i = 0; i < records; ++i) {
        const std::string card = header.substr(static_cast<std::size_t>(i) * kCard, kCard);
        if (KeyOf(card) == key && card.compare(8, 2, "= ") == 0) return true;
    }
    return false;
}

// Keys that change where a pixel lies on the sky. Others that WCSLIB rejects (an
// EQUINOX written 'J2000', a date) leave the transformation as written.
bool TransformKey(const std::string& key) {
    for (const char* prefix : {"CTYPE", "CRVAL", "CRPIX", "CDELT", "CROTA", "CUNIT", "CD", "PC", "PV", "PS",
                               "LONPOLE", "LATPOLE", "RADESYS", "A_", "B_", "DP", "DQ"})
        if (key.rfind(prefix, 0) == 0) return true;
    return false;
}

// The rejected transformation keys of WCSLIB's report ("card" then "  Rejected (n),
// reason."), as "KEY = value (reason)".
std::string RejectedTransformKeys(const char* report) {
    const std::vector<std::string> lines = split("\n", report ? report : "", true);
    std::string found;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("  Rejected", 0) != 0) continue;
        const std::string& card = lines[i - 1];
        const std::string key = KeyOf(card);
        if (!TransformKey(key)) continue;
        const std::size_t comma = line.find("), ");
        std::string reason = comma == std::string::npos ? "" : Trim(line.substr(comma + 3));
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
        const std::string value = card.size() > 10 ? Trim(card.substr(10, 30)) : "";
        found += (found.empty() ? "" : "; ") + key + " = " + value + " (" + reason + ")";
    }
    return found;
}

std::string Degrees(double v) { return Str9(v, 7); }

TWcsPlateSummary& Refuse(TWcsPlateSummary& s, const std::string& why) {
    s.state = TWcsPlateSummary::State::Refused;
    s.message = why;
    s.xConstants.clear();
    s.yConstants.clear();
    return s;
}

double SeparationArcsec(double ra1, double de1, double ra2, double de2) {
    const double a1 = ra1 * kDegToRad, d1 = de1 * kDegToRad, a2 = ra2 * kDegToRad, d2 = de2 * kDegToRad;
    const double dx = std::cos(d1) * std::cos(a1) - std::cos(d2) * std::cos(a2);
    const double dy = std::cos(d1) * std::sin(a1) - std::cos(d2) * std::sin(a2);
    const double dz = std::sin(d1) - std::sin(d2);
    return 2 * std::asin(std::min(1.0, std::sqrt(dx * dx + dy * dy + dz * dz) / 2)) * kRadToArcsec;
}

// Frame pixels (counted from 0) of a grid over the whole frame, its outer pixels' edges
// included, and their sky positions through the WCS.
struct SkyGrid {
    std::vector<double> x, y, ra, de;
};

// An empty message when every point has a position; else what WCSLIB said.
std::string FillSky(wcsprm& wcs, int32_t width, int32_t height, int side, SkyGrid& grid) {
    const int naxis = wcs.naxis;
    const std::size_t n = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    std::vector<double> pix(n * static_cast<std::size_t>(naxis), 1.0), img(pix.size()), world(pix.size());
    std::vector<double> phi(n), theta(n);
    std::vector<int> stat(n);
    grid.x.resize(n);
    grid.y.resize(n);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * static_cast<std::size_t>(side) + static_cast<std::size_t>(i);
            grid.x[k] = -0.5 + width * (static_cast<double>(i) / (side - 1));
            grid.y[k] = -0.5 + height * (static_cast<double>(j) / (side - 1));
            // WCSLIB counts FITS pixels, from 1.
            pix[k * static_cast<std::size_t>(naxis)] = grid.x[k] + 1;
            pix[k * static_cast<std::size_t>(naxis) + 1] = grid.y[k] + 1;
        }
    const int status = wcsp2s(&wcs, static_cast<int>(n), naxis, pix.data(), img.data(), phi.data(), theta.data(),
                              world.data(), stat.data());
    grid.ra.resize(n);
    grid.de.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        grid.ra[k] = world[k * static_cast<std::size_t>(naxis) + static_cast<std::size_t>(wcs.lng)];
        grid.de[k] = world[k * static_cast<std::size_t>(naxis) + static_cast<std::size_t>(wcs.lat)];
        if (status != 0 || stat[k] != 0 || !std::isfinite(grid.ra[k]) || !std::isfinite(grid.de[k])) {
            std::string why = wcs.err && wcs.err->msg[0] ? std::string(wcs.err->msg) : "no position";
            return "the WCS gives no sky position at pixel (" + Str9(grid.x[k], 1) + ", " + Str9(grid.y[k], 1) +
                   ") of the frame: " + why;
        }
    }
    return "";
}

// The worst miss of a plate against the WCS over the grid, arc seconds.
double WorstMiss(const SkyPlate& plate, const SkyGrid& grid) {
    double worst = 0;
    for (std::size_t k = 0; k < grid.x.size(); ++k) {
        double ra = 0, de = 0;
        plate.PixelToSky(grid.x[k], grid.y[k], ra, de);
        const double miss = SeparationArcsec(ra, de, grid.ra[k], grid.de[k]);
        if (!(miss <= worst)) worst = miss;  // NaN is worst of all
    }
    return worst;
}

// Least squares of count plate constants for each list over the fit grid; false when
// the design has no unique solution.
bool FitPlate(std::size_t count, const SkyGrid& grid, const TangentPoint& centre, int32_t width, int32_t height,
              std::vector<double>& xc, std::vector<double>& yc) {
    const std::size_t n = grid.x.size();
    // Terms of relative positions scaled to about 1, for a design of comparable columns.
    const double scale = std::max(1.0, std::max(width, height) / 2.0);
    vastrelMath::LeastSquaresQR design(n, count);
    std::vector<double> xiTurned(n), eta(n);
    double terms[kPlateMaxConstants];
    for (std::size_t k = 0; k < n; ++k) {
        double u = 0, v = 0;
        cXYCenter(width, height, grid.x[k], grid.y[k], u, v);
        PlateTerms(count, u / scale, v / scale, terms);
        for (std::size_t c = 0; c < count; ++c) design.Column(c)[k] = terms[c];
        centre.ToStandard(grid.ra[k] * kDegToRad, grid.de[k] * kDegToRad, xiTurned[k], eta[k], true);
    }
    design.Equilibrate();
    vastrelMath::TLeastSquaresSummary summary;
    design.Factorise(vastrelMath::TLeastSquaresOptions{}, summary);
    if (!summary.Solved()) return false;
    xc.assign(count, 0.0);
    yc.assign(count, 0.0);
    design.Solve(xiTurned.data(), xc.data());
    design.Solve(eta.data(), yc.data());
    for (std::size_t c = 0; c < count; ++c) {
        const double unscale = std::pow(scale, kTermDegree[c]);
        xc[c] /= unscale;
        yc[c] /= unscale;
    }
    return std::all_of(xc.begin(), xc.end(), [](double v) { return std::isfinite(v); }) &&
           std::all_of(yc.begin(), yc.end(), [](double v) { return std::isfinite(v); });
}

// The exact linear plate of a TAN WCS: xi = a (p1 - CRPIX1) + b (p2 - CRPIX2) and eta
// alike, in degrees, with p1 = x' + W/2 + 1.5 and p2 = H/2 + 0.5 - y'.
void LinearPlate(double a, double b, double c, double d, double crpix1, double crpix2, int32_t width, int32_t height,
                 std::vector<double>& xc, std::vector<double>& yc) {
    const double dx = width / 2.0 + 1.5 - crpix1, dy = height / 2.0 + 0.5 - crpix2;
    xc = {-kDegToRad * a, kDegToRad * b, -kDegToRad * (a * dx + b * dy)};
    yc = {kDegToRad * c, -kDegToRad * d, kDegToRad * (c * dx + d * dy)};
}

std::string Residual(double arcsec) { return Str9(arcsec, 4) + " arcsec"; }

}  // namespace

TWcsPlateSummary WcsPlateFromHeader(const std::string& header, int32_t width, int32_t height) {
    TWcsPlateSummary s;
    const std::lock_guard<std::mutex> hold(WcslibLock());
    const int records = RecordsBeforeEnd(header);
    std::string text = header.substr(0, static_cast<std::size_t>(records) * kCard);
    // A header holds printable ASCII only; WCSLIB's parser, printing a rejected record
    // with other bytes in it, read far past its buffer (found by fuzzing).
    for (char& c : text)
        if (c < 0x20 || c > 0x7e) c = ' ';
    // WCSLIB's parser reads a quote it meets on into the records after it until another
    // one, past its buffers ("buffer overflow detected", found by fuzzing): a text value
    // its record does not close is no value, and its record is blanked; any other quote
    // (in a comment, in a record without a value) is no part of a value and goes.
    for (int r = 0; r < records; ++r) KeepQuotesInTheValue(text.data() + static_cast<std::size_t>(r) * kCard);
    wcserr_enable(1);
    int rejected = 0;
    WcsList list;
    // WCSLIB's own report buffer grows by less than a long report line may take (a write
    // past its end, found by fuzzing): the report goes to a stream of the C library.
    char* reportText = nullptr;
    std::size_t reportSize = 0;
    std::FILE* reportStream = open_memstream(&reportText, &reportSize);
    if (!reportStream) return Refuse(s, "the WCS cannot be read: no memory for WCSLIB's report");
    wcsprintf_set(reportStream);
    const int parsed = wcspih(text.data(), records, WCSHDR_all, 2, &rejected, &list.count, &list.all);
    wcsprintf_set(nullptr);
    std::fclose(reportStream);
    const std::string report = reportText ? reportText : "";
    std::free(reportText);
    if (parsed != 0) return Refuse(s, std::string("the WCS cannot be read: ") + wcshdr_errmsg[parsed]);
    wcsprm* wcs = nullptr;
    for (int i = 0; i < list.count; ++i)
        if (list.all[i].alt[0] == ' ' || list.all[i].alt[0] == '\0') wcs = &list.all[i];
    const std::string bad = rejected > 0 ? RejectedTransformKeys(report.c_str()) : "";
    if (!bad.empty()) return Refuse(s, "the WCS has keys that cannot be read: " + bad);
    if (!wcs) {
        s.state = TWcsPlateSummary::State::NoWcs;
        s.message = "no celestial WCS";
        return s;
    }
    // As written: wcsset turns a TPV's into TAN with a distortion.
    std::vector<std::string> written;
    std::string types;
    for (int i = 0; i < wcs->naxis; ++i) {
        written.push_back(Trim(wcs->ctype[i]));
        types += (i ? ", " : "") + std::string("CTYPE") + IntToStr(i + 1) + " = '" + written.back() + "'";
    }
    if (wcsset(wcs) != 0) {
        const std::string why = wcs->err && wcs->err->msg[0] ? wcs->err->msg : "WCSLIB refuses it";
        return Refuse(s, "the WCS (" + types + ") cannot be used: " + why);
    }
    if (wcs->lng < 0 || wcs->lat < 0) {
        s.state = TWcsPlateSummary::State::NoWcs;
        s.message = "no celestial WCS";
        return s;
    }
    const int lng = wcs->lng, lat = wcs->lat;
    const std::string axes = written[static_cast<std::size_t>(lng)] + ", " + written[static_cast<std::size_t>(lat)];
    if (std::strcmp(wcs->lngtyp, "RA") != 0 || std::strcmp(wcs->lattyp, "DEC") != 0)
        return Refuse(s, "the WCS's celestial axes (" + axes + ") are not right ascension and declination");
    // Positions are J2000: ICRS, or FK5 of equinox 2000.
    const std::string radesys = Trim(wcs->radesys);
    const bool equinoxGiven = !undefined(wcs->equinox);
    const bool j2000 = (radesys.empty() || radesys == "ICRS" || radesys == "FK5") &&
                       (!equinoxGiven || wcs->equinox == 2000 || radesys == "ICRS");
    if (!j2000)
        return Refuse(s, "the WCS's positions are not J2000 (RADESYS = '" + radesys + "'" +
                             (equinoxGiven ? ", EQUINOX = " + FloatToStr(wcs->equinox) : std::string()) + ")");
    for (int axis : {lng, lat}) {
        const std::string n = IntToStr(axis + 1);
        if (!HasValue(text, records, "CRVAL" + n)) return Refuse(s, "the WCS (" + axes + ") has no CRVAL" + n);
        bool scaled = HasValue(text, records, "CDELT" + n);
        for (int j = 1; j <= wcs->naxis && !scaled; ++j) scaled = HasValue(text, records, "CD" + n + "_" + IntToStr(j));
        if (!scaled) return Refuse(s, "the WCS (" + axes + ") gives no scale for axis " + n + " (no CDELT" + n + ", no CD" + n + "_j)");
    }
    const int naxis = wcs->naxis;
    // Degrees a pixel: CDELTi PCi_j, which wcsset makes of CDi_j and of CROTA2 too.
    const auto m = [&](int i, int j) { return wcs->cdelt[i] * wcs->pc[i * naxis + j]; };
    const double a = m(lng, 0), b = m(lng, 1), c = m(lat, 0), d = m(lat, 1);
    const double crval1 = wcs->crval[lng], crval2 = wcs->crval[lat];
    const double crpix1 = wcs->crpix[0], crpix2 = wcs->crpix[1];
    for (double v : {a, b, c, d, crval1, crval2, crpix1, crpix2})
        if (!std::isfinite(v))
            return Refuse(s, "the WCS (" + axes + ") holds a value that is not a number: CRVAL " + Degrees(crval1) +
                                 " " + Degrees(crval2) + ", CRPIX " + FloatToStr(crpix1) + " " + FloatToStr(crpix2));
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 1e-12 * (a * a + b * b + c * c + d * d)))
        return Refuse(s, "the WCS's CD matrix is singular (" + FloatToStr(a) + " " + FloatToStr(b) + "; " +
                             FloatToStr(c) + " " + FloatToStr(d) + " degrees a pixel)");
    if (width <= 0 || height <= 0)
        return Refuse(s, "the frame's size (" + IntToStr(width) + " x " + IntToStr(height) + ") is no image's");

    s.ra0 = crval1;
    s.de0 = crval2;
    SkyGrid check, fit;
    std::string lost = FillSky(*wcs, width, height, kCheckSide, check);
    if (lost.empty()) lost = FillSky(*wcs, width, height, kFitSide, fit);
    if (!lost.empty()) return Refuse(s, lost);
    const std::string about = " about CRVAL " + Degrees(crval1) + " " + Degrees(crval2) + ": worst miss ";

    const bool plainTan = std::strcmp(wcs->cel.prj.code, "TAN") == 0 && !wcs->lin.dispre && !wcs->lin.disseq;
    if (plainTan && naxis == 2) {
        LinearPlate(a, b, c, d, crpix1, crpix2, width, height, s.xConstants, s.yConstants);
        SkyPlate plate(s.xConstants, s.yConstants, crval1, crval2);
        plate.AboutFrame(width, height);
        s.order = 1;
        s.worstResidual = WorstMiss(plate, check);
        if (s.worstResidual <= kLinearCheckArcsec) {
            s.state = TWcsPlateSummary::State::Linear;
            s.message = "linear plate of the WCS (" + axes + ")" + about + Residual(s.worstResidual) + " over the frame";
            return s;
        }
    }
    const TangentPoint centre = TangentPoint::FromDegrees(crval1, crval2);
    for (const auto& [order, count] : {std::pair{3, std::size_t{10}}, std::pair{5, std::size_t{21}}}) {
        s.order = order;
        if (!FitPlate(count, fit, centre, width, height, s.xConstants, s.yConstants)) {
            s.worstResidual = -1;
            continue;
        }
        SkyPlate plate(s.xConstants, s.yConstants, crval1, crval2);
        plate.AboutFrame(width, height);
        s.worstResidual = WorstMiss(plate, check);
        if (s.worstResidual <= kWcsPlateTolerance) {
            s.state = TWcsPlateSummary::State::Fitted;
            s.message = "plate of order " + IntToStr(order) + " fitted to the WCS (" + axes + ")" + about +
                        Residual(s.worstResidual) + " over the frame";
            return s;
        }
    }
    const double worst = s.worstResidual;
    Refuse(s, "the WCS (" + axes + ") is met by no plate of order 3 or 5 within " + Residual(kWcsPlateTolerance) +
                  (worst >= 0 ? ": worst miss of order 5 " + Residual(worst) + " over the frame"
                              : ": the fit has no unique solution"));
    s.worstResidual = worst;
    return s;
}

}  // namespace vastrelUtils
