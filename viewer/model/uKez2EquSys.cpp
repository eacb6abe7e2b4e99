/*
 * Converts between frame pixels and sky positions through a plate solution taken from the frame's
 * header. TKez2EquSys reads it once, in its constructor: it tries the plate keys through its
 * reader and, for a frame that carries none, falls back to the celestial WCS. Either path ends in
 * a SkyPlate that is told the frame size before it is used. Later calls go to the WCS plate when
 * there is one, otherwise to the reader; without a solution they give NaN and a text says why.
 */
#include "uKez2EquSys.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "uFitsBitmap.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/sky/SkyPlate.h"
#include "vastrel/sky/WcsPlate.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kTerms = 10;

}  // namespace

TKez2EquSysFmtQvt::TKez2EquSysFmtQvt(const TFitsBitmap& frame) : frame_(frame) {}

TKez2EquSysFmtQvt::~TKez2EquSysFmtQvt() = default;

// Returns false so that Read can record the reason and leave in one statement.
bool TKez2EquSysFmtQvt::Fail(const std::string& why) {
    reason_ = why;
    return false;
}

bool TKez2EquSysFmtQvt::Read() {
    // The old plate goes first and the new one is made only after the last key is read, so a Read
    // that stops halfway leaves Valid() false even though some public fields have already changed.
    plate_.reset();
    reason_.clear();
    std::string type;
    if (!frame_.ReadKeyText("TYPPLATE", type))
        return Fail(frame_.HasKey("CO1_1") || frame_.HasKey("CO2_1")
                        ? "plate keys CO1_n, CO2_n without the plate type TYPPLATE = 'QVT'"
                        : "no plate keys (TYPPLATE, CO1_n, CO2_n)");
    if (type != "QVT") return Fail("plate type TYPPLATE = '" + type + "' is not QVT");
    Width = frame_.Width();
    Height = frame_.Height();
    // The first key of the list that is missing or is no number.
    const auto number = [&](const std::string& key, double& value) {
        if (frame_.ReadKeyNumber(key, value)) return true;
        reason_ = "plate key " + key + (frame_.HasKey(key) ? " is no number" : " is missing");
        return false;
    };
    double crval1 = 0, cdelt1 = 0, crval2 = 0, cdelt2 = 0;
    // The || stops at the first key that fails, so the reason names that key and is not
    // overwritten by a later one.
    if (!number("CRVAL1", crval1) || !number("CDELT1", cdelt1)) return false;
    // The sign of CDELT plays no part: CRVAL1 = 120.5 with CDELT1 = 0.25 or -0.25 gives 120.25.
    Ra0 = crval1 - std::fabs(cdelt1);
    if (!number("CRVAL2", crval2) || !number("CDELT2", cdelt2)) return false;
    De0 = crval2 - std::fabs(cdelt2);
    if (!frame_.ReadKeyInteger("DIRCPL", D))
        return Fail(std::string("plate key DIRCPL") + (frame_.HasKey("DIRCPL") ? " is no whole number" : " is missing"));
    CO1.fill(0);
    CO2.fill(0);
    for (int n = 1; n <= kTerms; ++n) {
        const std::size_t i = static_cast<std::size_t>(n);
        if (!number("CO1_" + std::to_string(n), CO1[i]) || !number("CO2_" + std::to_string(n), CO2[i])) return false;
    }
    // The library's plate gives xi with its sign turned from its first list: that list
    // is the first polynomial times -D, so that xi = D times the polynomial.
    std::vector<double> xList(kTerms), yList(kTerms);
    for (std::size_t k = 0; k < kTerms; ++k) {
        // The lists count from 0 and the keys from 1, so CO1_1 becomes xList[0]. With D = 1 a
        // coefficient of 0.002 is passed as -0.002, with D = -1 unchanged.
        xList[k] = -D * CO1[k + 1];
        yList[k] = CO2[k + 1];
    }
    plate_ = std::make_unique<vastrelUtils::SkyPlate>(xList, yList, Ra0, De0);
    plate_->AboutFrame(Width, Height);
    return true;
}

void TKez2EquSysFmtQvt::XYToRaDe(double x, double y, double& ra, double& de) const {
    // Set before the test, so that without a plate the caller gets NaN and not its old values.
    ra = de = kNaN;
    if (plate_) plate_->PixelToSky(x, y, ra, de);
}

void TKez2EquSysFmtQvt::RaDeToXY(double ra, double de, double& x, double& y) const {
    x = y = kNaN;
    if (plate_) plate_->SkyToPixel(ra, de, x, y);
}

void TKez2EquSysFmtQvt::GetFieldSize(double& width, double& height) const {
    // Uses the linear terms alone, X for the width and Y for the height; the higher terms are left
    // out. At 2 arcseconds per pixel, 1800 pixels make 1 degree. There is no test for a plate
    // here; TKez2EquSys makes it before calling.
    width = Width * vastrelUtils::CalcMxyFromPlate(CO1[1], CO2[1]) / 3600;
    height = Height * vastrelUtils::CalcMxyFromPlate(CO1[2], CO2[2]) / 3600;
}

TKez2EquSys::TKez2EquSys(const TFitsBitmap& frame) : reader_(std::make_unique<TKez2EquSysFmtQvt>(frame)) {
    try {
        Valid = reader_->Read() ? 1 : 0;
        if (Valid == 0) Reason = reader_->Reason();
        std::string type;
        // The processing's frames keep their plate keys even when broken: their CRVAL
        // follows the plate's convention, not the WCS's.
        const bool qvt = frame.ReadKeyText("TYPPLATE", type) && type == "QVT";
        // A frame with CO1_1 or CO2_1 but another plate type also stays without a solution and
        // keeps the reader's reason.
        if (Valid == 0 && !qvt && !frame.HasKey("CO1_1") && !frame.HasKey("CO2_1")) ReadWcs(frame);
    } catch (const std::exception& e) {
        // Whatever goes wrong while reading only leaves the frame without a solution.
        Valid = 0;
        Reason = e.what();
    } catch (...) {
        Valid = 0;
        Reason = "the plate keys cannot be read";
    }
}

TKez2EquSys::~TKez2EquSys() = default;

void TKez2EquSys::ReadWcs(const TFitsBitmap& frame) {
    std::string header;
    // The cards are joined without separators, so each must be exactly 80 characters: a shorter
    // one would shift all that follow.
    for (const std::string& card : frame.HeaderCards()) header += (card + std::string(80, ' ')).substr(0, 80);
    width_ = frame.Width();
    height_ = frame.Height();
    const vastrelUtils::TWcsPlateSummary wcs = vastrelUtils::WcsPlateFromHeader(header, width_, height_);
    if (!wcs.HasPlate()) {
        // Replaces the reason left by the reader, since by now both ways have failed.
        Reason = wcs.state == vastrelUtils::TWcsPlateSummary::State::NoWcs
                     ? "no plate keys (TYPPLATE, CO1_n, CO2_n) and no celestial WCS"
                     : wcs.message;
        return;
    }
    wcsPlate_ = std::make_unique<vastrelUtils::SkyPlate>(wcs.xConstants, wcs.yConstants, wcs.ra0, wcs.de0);
    wcsPlate_->AboutFrame(width_, height_);
    // Set last, once the plate knows the frame size, because the conversions go by Valid. The
    // reader's reason for failing is then out of date and is cleared.
    Valid = 1;
    Reason.clear();
}

void TKez2EquSys::XYToRaDe(double x, double y, double& ra, double& de) const {
    ra = de = kNaN;
    if (Valid != 1) return;
    // The WCS plate is made only after the reader has failed, so at most one of the two holds a
    // solution.
    if (wcsPlate_)
        wcsPlate_->PixelToSky(x, y, ra, de);
    else
        reader_->XYToRaDe(x, y, ra, de);
}

void TKez2EquSys::RaDeToXY(double ra, double de, double& x, double& y) const {
    x = y = kNaN;
    if (Valid != 1) return;
    if (wcsPlate_)
        wcsPlate_->SkyToPixel(ra, de, x, y);
    else
        reader_->RaDeToXY(ra, de, x, y);
}

void TKez2EquSys::GetFieldSize(double& width, double& height) const {
    width = height = kNaN;
    if (Valid != 1) return;
    if (!wcsPlate_) {
        reader_->GetFieldSize(width, height);
        return;
    }
    // These lists count from 0: elements 0 and 1 are the X and Y terms that the reader keeps at 1
    // and 2.
    const double* x = wcsPlate_->XConstants();
    const double* y = wcsPlate_->YConstants();
    width = width_ * vastrelUtils::CalcMxyFromPlate(x[0], y[0]) / 3600;
    height = height_ * vastrelUtils::CalcMxyFromPlate(x[1], y[1]) / 3600;
}
