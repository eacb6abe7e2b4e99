/*
 * Turns a series of frames and a star catalogue into plates, star tables and mover lists. For each
 * frame in turn, the catalogue stars are fitted near their expected pixels and moved to
 * coordinates about the frame's reference point. A cubic plate is then fitted to them twice, with
 * outliers dropped in between, and a straight line ties instrumental to catalogue magnitudes. That
 * plate and line give positions and magnitudes to the table rows and the marked movers, and are
 * written into the frame's header once the frame is closed. Mover tracks gather over the whole
 * loop and are written out after the last frame.
 */
#include "Processing.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>

#include "FitTable.h"
#include "measure/astrometry/PlateFit.h"
#include "measure/detection/FittingLog.h"
#include "measure/detection/HandFitting.h"
#include "vastrel/fits/FitsFrame.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/records/Convert.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/sky/SkyPlate.h"

namespace samplesurvey {

namespace fs = std::filesystem;

namespace {

constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kArcsecPerRad = 180.0 / std::numbers::pi * 3600.0;
constexpr double kEdge = 20.0;        // pixels: stars nearer a side are not measured
constexpr double kCrowded = 8.0;      // pixels: stars with a neighbour this near are left out
constexpr double kFoundWithin = 1.5;  // pixels between a star's pixel and its fit

// The frame's reference point, as every plate of the system counts from it.
void Relative(int w, int h, double x, double y, double& X, double& Y) {
    // The zero point is the pixel (w/2 + 0.5, h/2 - 0.5), and Y grows as y falls. On a 100 by 100
    // frame, x = 50.5 gives X = 0 and y = 49.5 gives Y = 0. The plate's coefficients hold only for
    // coordinates counted this way.
    X = x - (w * 0.5 + 0.5);
    Y = (h - y) - (h * 0.5 + 0.5);
}

// The fit nearest (x, y) among the results of one mark; false when none is near enough.
bool Measure(const vastrelMath::TRunFiles& files, const TParamFittingHAND& task, FittingLogger& logger,
             const TFitHead& head, const vastrelUtils::TOpenFitsFrame& frame, double x, double y, double within,
             TRecLabelPervichka_File& blob) {
    std::vector<VihodExt> results;
    const TFuncRes r = FullBranch::FitMark({}, files, x, y, task, logger, head, &frame, results);
    // The empty case must leave here, because min_element would return the end iterator, which is
    // dereferenced below.
    if (r.code != 0 || results.empty()) return false;
    const auto nearest = std::min_element(results.begin(), results.end(), [&](const VihodExt& a, const VihodExt& b) {
        return std::hypot(a.X - x, a.Y - y) < std::hypot(b.X - x, b.Y - y);
    });
    // The distance test is written as a negated <= so that a NaN position is refused as well as a
    // distant one.
    if (nearest->Code != bcOk || !(std::hypot(nearest->X - x, nearest->Y - y) <= within)) return false;
    // The converter takes and returns a list, so the one fit goes in as a list of one. The
    // caller's blob is overwritten here even when the test of A below then returns false, so it
    // may be used only after a true result.
    blob = vastrelUtils::BlobFullFIT_To_RecLabelPervichka({*nearest}, head.MJDDay, head.DayFraction).front();
    return blob.A > 0;
}

// One star found on a frame, with its fit and the catalogue position it is compared with. The flag
// inPlate starts true, is cleared for outliers after the first plate, and from then on decides who
// takes part in the second plate, the photometric line and the reference columns of the table.
struct Measured {
    size_t star = 0;  // in the catalogue
    TRecLabelPervichka_File blob;
    double X = 0, Y = 0;        // relative to the reference point
    double xiTurned = 0, eta = 0;  // of the catalogue position, radians
    bool inPlate = true;
};

// The plate of order 3 of the stars in it: -xi and eta as polynomials of (X, Y).
bool FitPlate(const std::vector<Measured>& stars, std::vector<double>& co1, std::vector<double>& co2) {
    // The three lists run in parallel: entry i of recs, t1 and t2 belongs to the same star, so a
    // star left out must be left out of all of them.
    std::vector<TStarsRec> recs;
    std::vector<double> t1, t2;
    for (const Measured& m : stars) {
        if (!m.inPlate) continue;
        TStarsRec r;
        r.X = m.X;
        r.Y = m.Y;
        recs.push_back(r);
        t1.push_back(m.xiTurned);
        t2.push_back(m.eta);
    }
    // At least three stars are asked for per coefficient, so that the fit is well overdetermined.
    // With ten coefficients that would be 30 stars.
    if (recs.size() < 3 * Plates::kCubicCount) return false;
    int code = 0, iterations = 0;
    Plates::PlateMNKCubicDirect fit1, fit2;
    co1 = fit1.Calculate(&t1, &recs, code, iterations, nullptr);
    co2 = fit2.Calculate(&t2, &recs, code, iterations, nullptr);
    // Success is judged by the length of both coefficient lists, which the callers then index in
    // step.
    return co1.size() == Plates::kCubicCount && co2.size() == Plates::kCubicCount;
}

// Residuals (arcseconds) of a star against the plate: along the right ascension (times
// cos Dec, as the standard coordinate is) and the declination.
void Residual(const std::vector<double>& co1, const std::vector<double>& co2, const Measured& m, double& dRa,
              double& dDe) {
    // The first list yields -xi, so its value is negated, and adding xiTurned, itself -xi of the
    // catalogue, leaves fitted less catalogue. A fitted xi of 2e-6 against a catalogue xi of 1e-6
    // gives 2e-6 - 1e-6 = 1e-6 radians, about 0.21 arcseconds.
    const double xi = -vastrelUtils::PlateValue(co1.size(), co1.data(), m.X, m.Y);
    const double eta = vastrelUtils::PlateValue(co2.size(), co2.data(), m.X, m.Y);
    dRa = (xi + m.xiTurned) * kArcsecPerRad;
    dDe = (eta - m.eta) * kArcsecPerRad;
}

// Opens the frame for writing and updates its keys in place. CFITSIO calls do nothing once status
// holds an error, so the updates run without a check after each one, and the first failure is
// still there at the end.
bool UpdateKeys(const std::string& path, const std::string& qvtId, const std::vector<double>& co1,
                const std::vector<double>& co2, double rmsRa, double rmsDe, double ppm1, double ppm2,
                std::string& error) {
    fitsfile* fp = nullptr;
    int status = 0;
    // The diskfile form takes the path literally, so brackets in a folder name are not read as
    // CFITSIO's extended file name syntax.
    if (fits_open_diskfile(&fp, path.c_str(), READWRITE, &status)) {
        error = "cannot open " + path + " (CFITSIO status " + std::to_string(status) + ")";
        return false;
    }
    // The viewer's tangent point is CRVAL less the absolute CDELT, every other reader's
    // (the TAN WCS's too) CRVAL itself. FITS wants a step that is not 0 (with a CD matrix
    // it is not used): one this small moves the viewer's tangent point by 4 micro-arcseconds.
    double step = 1e-9, a = 0;
    int dircpl = -1;  // the first list gives xi with its sign turned
    fits_update_key_str(fp, "TYPPLATE", "QVT", "plate of the processing", &status);
    fits_update_key(fp, TDOUBLE, "CDELT1", &step, "", &status);
    fits_update_key(fp, TDOUBLE, "CDELT2", &step, "", &status);
    fits_update_key(fp, TINT, "DIRCPL", &dircpl, "sign of xi", &status);
    // Key numbers count from 1 while the lists count from 0, so co1[0] goes to CO1_1. The loop
    // runs to the size of co1 and also indexes co2, which relies on FitPlate having returned lists
    // of equal length.
    for (size_t i = 0; i < co1.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        a = co1[i];
        fits_update_key(fp, TDOUBLE, ("CO1_" + n).c_str(), &a, "", &status);
        a = co2[i];
        fits_update_key(fp, TDOUBLE, ("CO2_" + n).c_str(), &a, "", &status);
    }
    fits_update_key(fp, TDOUBLE, "RMS_RA_S", &rmsRa, "plate residuals in RA, arcsec", &status);
    fits_update_key(fp, TDOUBLE, "RMS_DE_S", &rmsDe, "plate residuals in Dec, arcsec", &status);
    fits_update_key(fp, TDOUBLE, "PPM1_1", &ppm1, "photometric plate", &status);
    fits_update_key(fp, TDOUBLE, "PPM1_2", &ppm2, "photometric plate", &status);
    fits_update_key_str(fp, "QVTID", qvtId.c_str(), "frame identifier of the processing", &status);
    // Closing gets a status of its own, since buffered data may reach the disk only then and can
    // fail after every key went well. If both fail, the earlier error is the one reported.
    int closeStatus = 0;
    fits_close_file(fp, &closeStatus);
    if (status || closeStatus) {
        error = "cannot write the plate of " + path + " (CFITSIO status " + std::to_string(status ? status : closeStatus) +
                ")";
        return false;
    }
    return true;
}

// The straight-line fit y = a x + b.
void Line(const std::vector<double>& xs, const std::vector<double>& ys, double& a, double& b) {
    // Ordinary least squares from the running sums. For xs 1, 2, 3 and ys 3, 5, 7 the sums are 6,
    // 15, 14 and 34, so a = (3*34 - 6*15) / (3*14 - 6*6) = 2 and b = (15 - 2*6) / 3 = 1. The xs
    // must hold at least two different values, or the denominator is zero.
    const double n = double(xs.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        sx += xs[i];
        sy += ys[i];
        sxx += xs[i] * xs[i];
        sxy += xs[i] * ys[i];
    }
    a = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    b = (sy - a * sx) / n;
}

}  // namespace

// The list of frames must not be empty, as its first entry is used for the mover lists at the end.
// A failure returns at once: frames already finished keep their new keys and tables, reductions
// holds just those frames, and the mover lists are not written.
bool ProcessSeries(const std::string& series, const std::vector<std::string>& frames,
                   const std::vector<CatalogueStar>& catalogue, double ra0, double de0,
                   const std::vector<MoverMark>& movers, std::vector<FrameReduction>& reductions,
                   std::string& error) {
    const vastrelUtils::TangentPoint tangent = vastrelUtils::TangentPoint::FromDegrees(ra0, de0);
    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(series + "/vastrel/logs/processing.log");
    // Declared outside the frame loop so that a mover's measurements from successive frames join
    // one track.
    std::vector<TrackVtorichka> asteroids, satellites;
    reductions.clear();

    for (size_t k = 0; k < frames.size(); ++k) {
        const std::string& path = frames[k];
        // The frame stays open for the fits and is closed before its keys are written.
        auto open = std::make_unique<vastrelUtils::TOpenFitsFrame>(path);
        const vastrelUtils::TOpenFitsFrame& frame = *open;
        TFitHead head = frame.Head();
        if (head.Status != 0 || head.NAXIS1 <= 0 || head.NAXIS2 <= 0) {
            error = "cannot read " + path;
            return false;
        }
        const int w = head.NAXIS1, h = head.NAXIS2;
        FrameReduction red;
        // The frame's number, its name without the step prefix.
        red.qvtId = fs::path(path).stem().string();
        // The prefix is removed only at the start of the name. With a prefix of "STEP-",
        // "STEP-0001" becomes "0001", which names the table and its folder and goes into the QVTID
        // key.
        if (red.qvtId.rfind(TExtension{}.StepPrefix, 0) == 0) red.qvtId.erase(0, TExtension{}.StepPrefix.size());
        // The hand fit's own defaults; the frame named for the stages' files.
        vastrelMath::TRunFiles files;
        files.frame = path;
        TParamFittingHAND task;
        task.FRAME = path;
        task.SEARCHPEAK = 2;

        std::vector<Measured> stars;
        for (size_t i = 0; i < catalogue.size(); ++i) {
            const CatalogueStar& c = catalogue[i];
            if (c.x < kEdge || c.y < kEdge || c.x > w - kEdge || c.y > h - kEdge) continue;
            bool crowded = false;
            // Neighbours are sought in the whole catalogue, including stars too near a side to be
            // measured, as their light can still disturb a fit. Of two stars 5 pixels apart, both
            // are left out.
            for (size_t j = 0; j < catalogue.size() && !crowded; ++j)
                crowded = j != i && std::hypot(catalogue[j].x - c.x, catalogue[j].y - c.y) < kCrowded;
            if (crowded) continue;
            Measured m;
            m.star = i;
            // A star that cannot be fitted is just skipped; too few of them shows up later as a
            // failed plate.
            if (!Measure(files, task, logger, head, frame, c.x, c.y, kFoundWithin, m.blob)) continue;
            // The plate is fitted to the measured centre, not to the pixel where the catalogue
            // expected the star.
            Relative(w, h, m.blob.X_f, m.blob.Y_f, m.X, m.Y);
            tangent.ToStandard(c.ra * kRad, c.de * kRad, m.xiTurned, m.eta, true);
            stars.push_back(m);
        }
        red.starsMeasured = int(stars.size());

        // The plate, then again without the stars beyond three times its spread.
        std::vector<double> co1, co2;
        double rmsRa = 0, rmsDe = 0;
        // The first pass fits all measured stars and flags the outliers, the second fits those
        // that remain and takes their spread.
        for (int pass = 0; pass < 2; ++pass) {
            if (!FitPlate(stars, co1, co2)) {
                error = "too few stars measured on " + path + " for a plate (" + std::to_string(stars.size()) + ")";
                return false;
            }
            double sRa = 0, sDe = 0;
            int n = 0;
            for (const Measured& m : stars) {
                if (!m.inPlate) continue;
                double dRa = 0, dDe = 0;
                Residual(co1, co2, m, dRa, dDe);
                sRa += dRa * dRa;
                sDe += dDe * dDe;
                ++n;
            }
            // FitPlate has succeeded on these same flagged stars, so n cannot be zero here.
            rmsRa = std::sqrt(sRa / n);
            rmsDe = std::sqrt(sDe / n);
            // Leaving before the flags are set again keeps inPlate true for exactly the stars
            // behind the final coefficients and spreads.
            if (pass == 1) break;
            for (Measured& m : stars) {
                double dRa = 0, dDe = 0;
                Residual(co1, co2, m, dRa, dDe);
                // Both coordinates must pass. With spreads of 0.1 arcseconds, a star off by 0.35
                // in declination alone is dropped.
                m.inPlate = std::fabs(dRa) <= 3 * rmsRa && std::fabs(dDe) <= 3 * rmsDe;
            }
        }
        red.rmsRa = rmsRa;
        red.rmsDe = rmsDe;

        // The photometric plate: catalogue magnitudes against instrumental ones.
        std::vector<double> mInstr, mCat;
        for (const Measured& m : stars)
            if (m.inPlate) {
                mInstr.push_back(vastrelUtils::calcM(m.blob.A, {1.0, 0.0}));
                mCat.push_back(catalogue[m.star].mag);
            }
        double ppm1 = 0, ppm2 = 0;
        // The instrumental magnitudes are the xs, so ppm1 is the slope and ppm2 the offset to the
        // catalogue scale. The pair is used below for stars and movers alike and written to PPM1_1
        // and PPM1_2.
        Line(mInstr, mCat, ppm1, ppm2);

        // The coefficients count from the reference point while the calls below pass plain frame
        // pixels, so the plate is given the frame's size.
        const vastrelUtils::SkyPlate plate = vastrelUtils::SkyPlate(co1, co2, ra0, de0).AboutFrame(w, h);
        std::vector<TBlobTable> table;
        // Every measured star gets a row, outliers too; those outside the plate lack only the
        // reference fields and the astrometric mark.
        for (const Measured& m : stars) {
            TBlobTable row = vastrelUtils::TRecLabelPervichka_FileToTBlobTable(m.blob);
            const CatalogueStar& c = catalogue[m.star];
            plate.PixelToSky(m.blob.X_f, m.blob.Y_f, row.ra, row.de);
            row.m = vastrelUtils::calcM(m.blob.A, {ppm1, ppm2});
            row.ra_astrocat = row.ra_photocat = c.ra;
            row.de_astrocat = row.de_photocat = c.de;
            row.m_astrocat = row.m_photocat = c.mag;
            // The identifier is the catalogue index plus 1, so a star keeps the same one on every
            // frame.
            row.id_astro = row.id_photo = int32_t(m.star + 1);
            if (m.inPlate) {
                row.astrometric_star = 1;
                row.ra_ref = c.ra;
                row.de_ref = c.de;
                row.m_ref = c.mag;
            }
            table.push_back(row);
        }
        red.starsInPlate = int(std::count_if(stars.begin(), stars.end(), [](const Measured& m) { return m.inPlate; }));
        const fs::path tableFolder = fs::path(series) / "vastrel" / "dataPO" / red.qvtId;
        std::error_code ec;
        fs::create_directories(tableFolder, ec);
        const std::string tablePath = (tableFolder / (red.qvtId + TExtension{}.TableBlobExt)).string();
        // The folder's error is tested first, so no write is tried when the folder could not be
        // made.
        if (ec || writeFITSTable(table, tablePath, "") != 0) {
            error = "cannot write " + tablePath;
            return false;
        }
        // The movers where they were marked, through the frame's own plate.
        head.QVTID = red.qvtId;
        for (const MoverMark& mark : movers) {
            // Marks count frames from 1 and k counts from 0.
            if (mark.frame != int(k + 1)) continue;
            TRecLabelPervichka_File blob;
            task.SEARCHPEAK = 5;
            // The search is wider than for stars because a mark is only a pixel near the object. A
            // mover that is not found fails the whole series, unlike a star.
            if (!Measure(files, task, logger, head, frame, mark.x, mark.y, 5.0, blob)) {
                error = "the " + mark.kind + " " + mark.id + " was not found on " + path;
                return false;
            }
            task.SEARCHPEAK = 2;
            plate.PixelToSky(blob.X_f, blob.Y_f, blob.RA, blob.DE);
            blob.mInstr = vastrelUtils::calcM(blob.A, {1.0, 0.0});
            blob.m = vastrelUtils::calcM(blob.A, {ppm1, ppm2});
            blob.QVTID = red.qvtId;
            // Any kind other than "satellite" is filed among the asteroids.
            std::vector<TrackVtorichka>& tracks = mark.kind == "satellite" ? satellites : asteroids;
            auto track = std::find_if(tracks.begin(), tracks.end(),
                                      [&](const TrackVtorichka& t) { return t.Header.ObjectName == mark.id; });
            if (track == tracks.end()) {
                TrackVtorichka t;
                t.Header.N = int32_t(tracks.size() + 1);
                t.Header.ObjectName = mark.id;
                (mark.kind == "satellite" ? t.Header.NORAD : t.Header.MPCChecker) = mark.id;
                tracks.push_back(t);
                // Adding a track may move the vector's storage, so the iterator is taken afresh.
                track = tracks.end() - 1;
            }
            track->Blobs.push_back(blob);
        }
        // The reference called frame is dead from here on and must not be used below this line.
        open.reset();
        if (!UpdateKeys(path, red.qvtId, co1, co2, rmsRa, rmsDe, ppm1, ppm2, error)) return false;
        reductions.push_back(red);
    }

    for (std::vector<TrackVtorichka>* tracks : {&asteroids, &satellites})
        for (TrackVtorichka& t : *tracks) {
            double sum = 0;
            for (const TRecLabelPervichka_File& b : t.Blobs) sum += b.m;
            // The track's magnitude is the plain mean of its measurements, over all frames where
            // the mover was marked.
            t.Header.m_m = t.Blobs.empty() ? 0 : sum / double(t.Blobs.size());
            // Both lists must stay as long as Blobs, with one entry for each measurement.
            t.Candidates.assign(t.Blobs.size(), "");
            t.Cast.assign(t.Blobs.size(), "");
        }
    const std::string data = series + "/vastrel/data/";
    // The data folder is not created here, so the caller has to make it beforehand.
    vastrelUtils::sListTrack(data + "obj-asteroids-qvt.txt", "", "", asteroids, frames.front(), false, true, "");
    vastrelUtils::sListTrack(data + "obj-satellites-qvt.txt", "", "", satellites, frames.front(), false, true, "");
    return true;
}

}  // namespace samplesurvey
