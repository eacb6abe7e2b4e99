// Conversions between the record forms. Each builds its result from a default record,
// so members a conversion does not name keep their defaults.
#include "vastrel/records/Convert.h"

#include <cmath>

#include "vastrel/text/Enums.h"

namespace vastrelUtils {

namespace {

// Only the fitting-model numbers that reach files survive (others become -1).
int ModelNumber(int v) { return TypeBlobToInt(IntToTypeBlob(v)); }

// Passes an error code through its enum and back, so the result is a number that the enum pair
// itself produces. It is meant for codes that arrive as plain integers, from a file record or a
// table row.
int CodeNumber(int v) { return BlobErrorCodeToInt(IntToBlobErrorCode(v)); }

// The order is bf pair first, then f pair, all four plain doubles, so a swapped call still
// compiles. All other members stay at their defaults.
TRecLabelPervichka_File PositionBlob(double xbf, double ybf, double xf, double yf) {
    TRecLabelPervichka_File b;
    b.X_bf = xbf;
    b.Y_bf = ybf;
    b.X_f = xf;
    b.Y_f = yf;
    return b;
}

// Members that a fit result gives a blob record whatever its form.
void StampFitBlob(TRecLabelPervichka_File& b, int mjdDay, double dayFraction) {
    // Day and fraction come from the caller, since the fit conversions take no time from the
    // results themselves. One call therefore stamps the same moment on its whole list.
    b.date = mjdDay;
    b.time = dayFraction;
    // The fit conversions have nothing to put in these five members, so -1 is written explicitly
    // and does not depend on what a default record holds.
    b.RA = -1;
    b.DE = -1;
    b.m = -1;
    b.id_astro = -1;
    b.id_photo = -1;
}

// The members both fit-result forms carry under the same names.
template <typename R>
TRecLabelPervichka_File FitBlob(const R& r, int mjdDay, double dayFraction) {
    TRecLabelPervichka_File b;
    // A fit gives one position, and it fills both coordinate pairs; a blob made from a contour
    // differs here, as its f pair is 0.
    b.X_bf = b.X_f = r.X;
    b.Y_bf = b.Y_f = r.Y;
    b.fitting_iter = r.Iterations;
    b.id_stroke = r.id_stroke;
    b.SNRafit = r.SNRafit;
    b.SNRasegm = r.SNRasegm;
    b.FWHM = r.FWHM;
    b.SigFit = r.sig;
    // rms_A is taken as a fraction of the amplitude and stored as an absolute error: A = 200 with
    // rms_A = 0.05 gives 10. Later conversions to and from TBlobTable copy this product as it is,
    // so it must not be multiplied by A again.
    b.RMSFit = r.A * r.rms_A;
    b.Exc = r.Exc;
    b.Angle = r.Angle;
    b.Length = r.Length;
    b.Width = r.Width;
    b.Radius = r.Radius;
    b.A = r.A;
    b.Asegm = r.Asegm;
    // A result that went through VihodExt_To_VihodFullBranch has already lost the fraction of this
    // value, so the two forms of the same fit can differ here.
    b.Astrob = r.Astrob;
    StampFitBlob(b, mjdDay, dayFraction);
    return b;
}

}  // namespace

TPlateRec FitHeadToPlate(const TFitHead& head) {
    TPlateRec p;
    p.RA = head.RA;
    p.DE = head.DE;
    p.CRPIX1 = head.CRPIX1;
    p.CRPIX2 = head.CRPIX2;
    // The plate record keeps axis sizes as unsigned 32-bit numbers, so the header must hold
    // non-negative sizes by the time it gets here.
    p.NAXIS1 = static_cast<uint32_t>(head.NAXIS1);
    p.NAXIS2 = static_cast<uint32_t>(head.NAXIS2);
    p.CO1 = head.CO1;
    p.CO2 = head.CO2;
    return p;
}

// Works in place on an existing track: header members not named here and everything outside the
// header keep their current values, unlike the conversions that start from a default record.
void SetNilHeadTrack(TrackVtorichka& track) {
    THeadTrVtor& h = track.Header;
    h.D11 = 0;
    h.D12 = 0;
    h.Resid2.T1 = 0;  // DispX
    h.Resid2.T2 = 0;  // DispY
    h.Resid2.T3 = 0;  // DispXY
    h.Resid2.T4 = 0;
    h.Resid2.T5 = 0;
    h.Resid2.T6 = 0;  // LymX
    h.Resid2.T7 = 0;  // LymY
    h.LymXY = 0;
    h.m_m = 0;
    h.m_rms = 0;
    h.PA = 0;
    h.D26 = 0;
    h.Angle_rms = 0;
    h.Length_rms = 0;
    h.N = 0;  // the number that follows FindOrb
    // The one member that gets a marker and not zero: the reset header is tagged hmMANUA.
    h.TrMade = hmMANUA;
    h.I45 = 0;
}

// A contour has a peak but no fitted position, so only the bf pair is filled: a peak at (120, 45)
// gives bf (120, 45) and f (0, 0).
TRecLabelPervichka_File TTObjKontur_to_BlobFromQVT(const TObjKontur& kontur) {
    return PositionBlob(kontur.Peak.X, kontur.Peak.Y, 0, 0);
}

// Carries the position alone. Use BlobFullFIT_To_RecLabelPervichka when the amplitudes, shape and
// quality numbers of the fit are needed too.
TRecLabelPervichka_File VihodFullBranch_file_to_BlobFromQVT(const VihodFullBranch_file& res) {
    return PositionBlob(res.X, res.Y, res.X, res.Y);
}

TRecLabelPervichka_File TVihodExt_to_BlobFromQVT(const VihodExt& res) { return PositionBlob(res.X, res.Y, res.X, res.Y); }

// Gives one blob per result in the same order, so indices match between the two lists; an empty
// list gives an empty list.
std::vector<TRecLabelPervichka_File> Res_SavoBlobFromQVT(const std::vector<VihodFullBranch_file>& res) {
    std::vector<TRecLabelPervichka_File> out;
    out.reserve(res.size());
    for (const auto& r : res) out.push_back(VihodFullBranch_file_to_BlobFromQVT(r));
    return out;
}

std::vector<TRecLabelPervichka_File> Res_SavoBlobFromQVT(const std::vector<VihodExt>& res) {
    std::vector<TRecLabelPervichka_File> out;
    out.reserve(res.size());
    for (const auto& r : res) out.push_back(TVihodExt_to_BlobFromQVT(r));
    return out;
}

std::vector<TRecLabelPervichka_File> TObjKonturToBlobFromQVT(const std::vector<TObjKontur>& kontur) {
    std::vector<TRecLabelPervichka_File> out;
    out.reserve(kontur.size());
    for (const auto& k : kontur) out.push_back(TTObjKontur_to_BlobFromQVT(k));
    return out;
}

std::vector<TRecLabelPervichka_File> TRecTRIoBlobFromQVT(const std::vector<TRecTRI>& stars) {
    std::vector<TRecLabelPervichka_File> out;
    out.reserve(stars.size());
    for (const auto& s : stars) out.push_back(PositionBlob(s.X, s.Y, s.X, s.Y));
    return out;
}

std::vector<TRecLabelPervichka_File> TRecCatLightToTRecLabelPervichka_File(const std::vector<TRecCatLight>& stars) {
    std::vector<TRecLabelPervichka_File> out;
    out.reserve(stars.size());
    for (const auto& s : stars) {
        // Only the bf pair is set from the star, where TRecTRIoBlobFromQVT sets both pairs; X_f
        // and Y_f keep their defaults.
        TRecLabelPervichka_File b;
        b.X_bf = s.X;
        b.Y_bf = s.Y;
        b.RA = s.RA;
        b.DE = s.DE;
        b.m = s.m;
        out.push_back(std::move(b));
    }
    return out;
}

VihodFullBranch_file VihodExt_To_VihodFullBranch(const VihodExt& r) {
    // The braces value-initialise the record, so a member missing from the list below does not
    // reach the file with an indeterminate value.
    VihodFullBranch_file f{};
    f.X = r.X;
    f.Y = r.Y;
    f.A = r.A;
    f.Asegm = r.Asegm;
    f.Apre = r.Apre;
    // The file form is flat: what the fit result nests under Peak is spread over separate members
    // here and further down. X and Y are the fitted position, PeakX and PeakY that of the peak.
    f.Brightness = r.Peak.Brightness;
    f.SNRafit = r.SNRafit;
    f.SNRasegm = r.SNRasegm;
    f.SN = r.Peak.SN;
    f.Radius = r.Radius;
    f.Reserved1 = 0;
    f.Reserved2 = 0;
    f.FWHM = r.FWHM;
    f.sig = r.sig;
    f.rms_A = r.rms_A;
    f.PeakX = r.Peak.X;
    f.PeakY = r.Peak.Y;
    f.Iterations = r.Iterations;
    // The file keeps a whole number; out-of-range amplitudes are clamped rather than
    // left to undefined conversion.
    const double a = std::trunc(r.Astrob);
    // NaN must be tested first: it compares false with both limits and would otherwise reach the
    // cast. Truncation goes toward zero, so 12.9 becomes 12 and -12.9 becomes -12, while 3e9 is
    // stored as 2147483647. The lowest value is written as a subtraction because 2147483648 does
    // not fit an int literal.
    if (std::isnan(a))
        f.Astrob = 0;
    else if (a >= 2147483647.0)
        f.Astrob = 2147483647;
    else if (a <= -2147483648.0)
        f.Astrob = -2147483647 - 1;
    else
        f.Astrob = static_cast<int32_t>(a);
    // Type, model and code are enums in the fit result and plain integers in the file, so each
    // goes through its own conversion function and not a cast.
    f.PeakType = PeakTypeToInt(r.Peak.Type);
    f.Width = r.Width;
    f.Length = r.Length;
    f.Angle = r.Angle;
    f.Exc = r.Exc;
    f.Model = TypeBlobToInt(r.Model);
    f.Xw = r.Xw;
    f.Yw = r.Yw;
    f.Code = BlobErrorCodeToInt(r.Code);
    f.FitExtra1 = r.FitExtra1;
    f.FitExtra2 = r.FitExtra2;
    f.FitStat1 = r.FitStat1;
    f.FitStat2 = r.FitStat2;
    f.FitStat3 = r.FitStat3;
    f.FitStatN = r.FitStatN;
    f.id_stroke = r.id_stroke;
    f.SNNotNorm = r.Peak.SNNotNorm;
    f.Corr = r.Peak.Corr;
    return f;
}

std::vector<VihodFullBranch_file> Res_SavTOVihodFullBranch_file(const std::vector<VihodExt>& res) {
    std::vector<VihodFullBranch_file> out;
    out.reserve(res.size());
    for (const auto& r : res) out.push_back(VihodExt_To_VihodFullBranch(r));
    return out;
}

std::vector<TRecLabelPervichka_File> BlobFullFIT_To_RecLabelPervichka(std::vector<VihodFullBranch_file> res,
                                                                      int mjdDay, double dayFraction) {
    std::vector<TRecLabelPervichka_File> out;
    out.reserve(res.size());
    for (const auto& r : res) {
        TRecLabelPervichka_File b = FitBlob(r, mjdDay, dayFraction);
        // Code and model are plain integers in this form, so both are passed through their enums
        // before being stored.
        b.code = CodeNumber(r.Code);
        b.xP = r.PeakX;
        b.yP = r.PeakY;
        b.fitting_model = ModelNumber(r.Model);
        b.SNRpeak = r.SN;
        b.SNcorrnotnorm = r.SNNotNorm;
        b.corrnorm = r.Corr;
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<TRecLabelPervichka_File> BlobFullFIT_To_RecLabelPervichka(const std::vector<VihodExt>& res, int mjdDay,
                                                                      double dayFraction) {
    std::vector<TRecLabelPervichka_File> out;
    out.reserve(res.size());
    for (const auto& r : res) {
        TRecLabelPervichka_File b = FitBlob(r, mjdDay, dayFraction);
        // The enum is cast directly here, while the file form goes through BlobErrorCodeToInt. The
        // two overloads give equal numbers only where that function returns the enum's own value;
        // the same holds for the model below.
        b.code = static_cast<int32_t>(r.Code);
        // The peak pixel, as the binary form carries it.
        b.xP = r.Peak.X;
        b.yP = r.Peak.Y;
        b.fitting_model = static_cast<int32_t>(r.Model);
        b.SNRpeak = r.Peak.SN;
        b.SNcorrnotnorm = r.Peak.SNNotNorm;
        b.corrnorm = r.Peak.Corr;
        out.push_back(std::move(b));
    }
    return out;
}

// The table row has no place for date, time, ByteFlag, FrameNo or BlobNo, so these are dropped.
// The code is copied unchanged, while the model is reduced to the numbers that files use.
TBlobTable TRecLabelPervichka_FileToTBlobTable(const TRecLabelPervichka_File& b) {
    TBlobTable t;
    t.code = b.code;
    t.x_base = b.X_bf;
    t.y_base = b.Y_bf;
    t.x = b.X_f;
    t.y = b.Y_f;
    t.xP = b.xP;
    t.yP = b.yP;
    t.fitting_model = ModelNumber(b.fitting_model);
    t.fitting_iter = b.fitting_iter;
    t.id_stroke = b.id_stroke;
    t.snr_fitting_a = b.SNRafit;
    t.snr_segment_a = b.SNRasegm;
    t.snr_peak = b.SNRpeak;
    t.fwhm = b.FWHM;
    t.sigma = b.SigFit;
    t.fitting_error = b.RMSFit;
    t.snr_corrunnorm = b.SNcorrnotnorm;
    t.corrnorm = b.corrnorm;
    t.eccentricity = b.Exc;
    t.angle = b.Angle;
    t.length = b.Length;
    t.width = b.Width;
    t.radius = b.Radius;
    t.fitting_a = b.A;
    t.segment_a = b.Asegm;
    t.strobe_a = b.Astrob;
    t.ra = b.RA;
    t.ha = b.ha;
    t.de = b.DE;
    t.m = b.m;
    t.ra_ref = b.ra_ref;
    t.de_ref = b.de_ref;
    t.m_ref = b.m_ref;
    t.ra_astrocat = b.ra_astrocat;
    t.de_astrocat = b.de_astrocat;
    t.m_astrocat = b.m_astrocat;
    t.ra_photocat = b.ra_photocat;
    t.de_photocat = b.de_photocat;
    t.m_photocat = b.m_photocat;
    t.id_ic = b.id_ic;
    t.id_astro = b.id_astro;
    t.id_photo = b.id_photo;
    t.astrometric_star = b.astrometric_star;
    return t;
}

std::vector<TBlobTable> TRecLabelPervichka_FileToTBlobTable(const std::vector<TRecLabelPervichka_File>& blobs) {
    std::vector<TBlobTable> out;
    out.reserve(blobs.size());
    for (const auto& b : blobs) out.push_back(TRecLabelPervichka_FileToTBlobTable(b));
    return out;
}

// Reverses TRecLabelPervichka_FileToTBlobTable, with the time supplied by the caller because a row
// does not carry it. Here the code as well as the model is normalised through its enum. A member
// added to one direction has to be added to the other, or it is lost on a round trip.
TRecLabelPervichka_File TBlobTableToTRecLabelPervichka_File(const TBlobTable& t, int mjdDay, double dayFraction) {
    TRecLabelPervichka_File b;
    b.code = CodeNumber(t.code);
    b.X_bf = t.x_base;
    b.Y_bf = t.y_base;
    b.X_f = t.x;
    b.Y_f = t.y;
    b.xP = t.xP;
    b.yP = t.yP;
    b.fitting_model = ModelNumber(t.fitting_model);
    b.ByteFlag = 0;
    b.fitting_iter = t.fitting_iter;
    // A row holds neither number, so a blob that passes through the table comes back with -1 in
    // both.
    b.FrameNo = -1;
    b.BlobNo = -1;
    b.id_stroke = t.id_stroke;
    b.SNRafit = t.snr_fitting_a;
    b.SNRasegm = t.snr_segment_a;
    b.SNRpeak = t.snr_peak;
    b.FWHM = t.fwhm;
    b.SigFit = t.sigma;
    b.RMSFit = t.fitting_error;
    b.SNcorrnotnorm = t.snr_corrunnorm;
    b.corrnorm = t.corrnorm;
    b.Exc = t.eccentricity;
    b.Angle = t.angle;
    b.Length = t.length;
    b.Width = t.width;
    b.Radius = t.radius;
    b.A = t.fitting_a;
    b.Asegm = t.segment_a;
    b.Astrob = t.strobe_a;
    b.date = mjdDay;
    b.time = dayFraction;
    b.RA = t.ra;
    b.ha = t.ha;
    b.DE = t.de;
    b.m = t.m;
    b.ra_ref = t.ra_ref;
    b.de_ref = t.de_ref;
    b.m_ref = t.m_ref;
    b.ra_astrocat = t.ra_astrocat;
    b.de_astrocat = t.de_astrocat;
    b.m_astrocat = t.m_astrocat;
    b.ra_photocat = t.ra_photocat;
    b.de_photocat = t.de_photocat;
    b.m_photocat = t.m_photocat;
    b.id_ic = t.id_ic;
    b.id_astro = t.id_astro;
    b.id_photo = t.id_photo;
    b.astrometric_star = t.astrometric_star;
    return b;
}

// All rows receive the same day and fraction, so rows from different moments need separate calls.
std::vector<TRecLabelPervichka_File> TBlobTableToTRecLabelPervichka_File(const std::vector<TBlobTable>& rows,
                                                                         int mjdDay, double dayFraction) {
    std::vector<TRecLabelPervichka_File> out;
    out.reserve(rows.size());
    for (const auto& t : rows) out.push_back(TBlobTableToTRecLabelPervichka_File(t, mjdDay, dayFraction));
    return out;
}

std::vector<pixel> PixelAperListToPixel(std::vector<pixelAper> aper) {
    std::vector<pixel> out;
    out.reserve(aper.size());
    for (const auto& a : aper) {
        pixel p;
        p.x = a.x;
        p.y = a.y;
        // Only the coordinates are carried over; the pixel's A is not set from the aperture.
        out.push_back(p);
    }
    return out;
}

// Despite the shared name, this overload goes from segments to contours; the argument type selects
// the direction.
std::vector<TObjKontur> TObjKonturToDTSegment(const std::vector<DTSegment>& segments) {
    std::vector<TObjKontur> out;
    out.reserve(segments.size());
    for (const auto& s : segments) {
        TObjKontur k;
        k.Peak.X = s.X;
        k.Peak.Y = s.Y;
        // RefValue and Brightness stand for each other in both directions. The other Peak members,
        // such as SN and Type, have no counterpart in a segment and do not survive a trip through
        // one.
        k.Peak.Brightness = s.RefValue;
        k.Pixels.reserve(s.Pixels.size());
        for (const auto& sp : s.Pixels) {
            pixel p;
            p.x = sp.x;
            p.y = sp.y;
            p.A = sp.v;
            k.Pixels.push_back(p);
        }
        out.push_back(std::move(k));
    }
    return out;
}

std::vector<DTSegment> TObjKonturToDTSegment(const std::vector<TObjKontur>& kontur) {
    std::vector<DTSegment> out;
    out.reserve(kontur.size());
    for (const auto& k : kontur) {
        DTSegment s;
        s.X = k.Peak.X;
        s.Y = k.Peak.Y;
        s.RefValue = k.Peak.Brightness;
        s.Pixels.reserve(k.Pixels.size());
        // The braces fill DTSegmentPixel by position, with A landing in the member read as v
        // above, so this line depends on the order x, y, v.
        for (const auto& p : k.Pixels) s.Pixels.push_back(DTSegmentPixel{p.x, p.y, p.A});
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace vastrelUtils
