/*
 * Measures the marks of one frame, giving each mark a result code and each success a row in the
 * data file. pcMeasurmentBlob loads the settings, opens the frame once and loops over the marks;
 * cMeasurmentBlob checks a mark, pCreateMeasurement turns its fit from RunFitt into sky position
 * and magnitude. A mark at (0, 0) is first placed from its two casts through LineProp and the
 * inverted plate. The marks share one record, whose Blobs and Cast entries stay paired by a row
 * number that advances only on success. The data file is written after the loop, and the results
 * after that.
 */
#include <cmath>
#include <cstdio>
#include <limits>

#include "Mezlar.h"
#include "ap.h"
#include "measure/astrometry/SkyPositions.h"
#include "measure/detection/FittingLog.h"
#include "measure/detection/HandFitting.h"
#include "measure/detection/SettingsOptions.h"
#include "vastrel/config/DevelopSettings.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/Series.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/io/Log.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/records/Convert.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/text/Enums.h"
#include "vastrel/text/Text.h"
#include "vastrel/time/Dates.h"

namespace vastrelUtils {

namespace {

// a - b for right ascensions, the short way round: (-180, 180].
double RaDifference(double a, double b) {
    // fmod keeps the sign of a - b, so d lies between -360 and 360 and one turn at most is needed.
    // For 359.9 and 0.1, d = 359.8 becomes -0.2; exactly -180 becomes 180.
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

double Ra0To360(double ra) {
    ra = std::fmod(ra, 360.0);
    return ra < 0 ? ra + 360 : ra;
}

// Needs both a clean reader status and a positive size, because the border test works from NAXIS1
// and NAXIS2.
bool HeaderReadable(const TFitHead& head) { return head.Status == 0 && head.NAXIS1 > 0 && head.NAXIS2 > 0; }

// The header's photometric plate. Without PPM keys the reader leaves the unknown number
// in both; such a pair is no plate, and calcM then says so with -1.
std::vector<double> PhotometricPlate(const TFitHead& head) {
    // Both values must be -1 for the pair to be dropped; a plate with a single -1 in it is kept as
    // it is.
    if (head.PPM.size() >= 2 && head.PPM[0] == -1 && head.PPM[1] == -1) return {};
    return head.PPM;
}

// The frame position of a forecast mark from its casts. The mark stays where it is when
// the frame can't be read (its measurement says so); a frame without a plate, or with
// a plate that can't be inverted, fails the mark. A position the plate
// equations do not solve becomes NaN, which the border test refuses.
TFuncRes PlaceForecastMark(const TFitHead& head, const THeaderKeys& keys, const TCasts& casts,
                           const std::string& frameLog, const std::string& framePath, coorddoub& mark) {
    if (!HeaderReadable(head)) return TFuncRes{};
    // Checked before the casts are used, since the forecast is the casts' line evaluated at the
    // frame's own time.
    if (!ObservationTimeKnown(head)) return GetErrCode(CodeNoObservationTime, MissingObservationTime(head, keys));
    if (const std::string why = NoPlate(head, keys, framePath); !why.empty()) return GetErrCode(403, why);
    double ra = 0, de = 0;
    // The cast times are compared with day plus day fraction, so they have to be on that same
    // scale.
    LineProp(head.MJDDay + head.DayFraction, casts, ra, de);
    double x = 0, y = 0;
    TPlateSolveReport report;
    report.logPath = frameLog;
    // Both kinds of exception become this mark's result here; let through, they would end the run
    // and the remaining marks would go unmeasured.
    try {
        CalcXY(ra, de, FitHeadToPlate(head), x, y, &report);
    } catch (const alglib::ap_error& e) {
        return GetErrCode(CodeSingularMatrix,
                          "the linear terms of the plate of " + framePath + " cannot be inverted (" + e.msg + ")");
    } catch (const VastrelException& e) {
        return GetErrCode(e.getCode(), e.getComment());
    }
    if (!report.unsolved.empty()) x = y = std::numeric_limits<double>::quiet_NaN();
    // mark refers to the entry in task.MARKS, so the forecast position replaces the (0, 0) there
    // and the caller measures at it.
    mark.X = x;
    mark.Y = y;
    return TFuncRes{};
}

// Header line and rows.
void WriteMarksData(const std::string& path, const std::string& framePath, const TrackVtorichka& record,
                    const std::string& header) {
    // Header and rows both go to the temporary file, header first, and the data file is replaced
    // only once both are written.
    ReplaceDataFile(path, [&](const std::string& part) {
        sHeadTrack(part, false, header);
        sTrack(part, framePath, "", "", 0, false, record, "", header);
    });
}

}  // namespace

bool FrameReadable(const TOpenFitsFrame& frame) { return HeaderReadable(frame.Head()) && frame.ImageReadable(); }

void SayFrameFailure(int code, const std::string& framePath) {
    std::fprintf(stderr, "mezlar: code %d, %s: %s\n", code, GetTextCode(code).c_str(), framePath.c_str());
}

void LineProp(double t, const TCasts& casts, double& ra, double& de) {
    const TCastPoint& c1 = casts.cast1;
    const TCastPoint& c2 = casts.cast2;
    // Equal times would divide by zero below.
    if (c2.time == c1.time) {
        ra = c1.ra;
        de = c1.de;
        return;
    }
    double ra1 = c1.ra;
    double d = c2.ra - ra1;
    // A gap of more than 200 degrees is read as a crossing of 0/360, and one cast is moved up a
    // turn. From 359.5 to 0.5 the gap of -359 becomes 1; from 0.5 to 359.5 the start becomes 360.5
    // and the gap -1.
    if (std::fabs(d) > 200) {
        if (ra1 < c2.ra) {
            ra1 += 360;
            d = c2.ra - ra1;
        } else {
            d = c2.ra + 360 - ra1;
        }
    }
    // A time outside the two casts extrapolates along the same line. With casts at 359.5 and 0.5,
    // three quarters of the way gives 360.25, which is folded to 0.25.
    ra = d / (c2.time - c1.time) * (t - c1.time) + ra1;
    if (ra > 360) ra -= 360;
    if (ra < 0) ra += 360;
    de = (c2.de - c1.de) / (c2.time - c1.time) * (t - c1.time) + c1.de;
}

std::string cGammaSmooth(double gamma, const TCasts& casts, double t, double ra, double de) {
    // A time of 0 stands for a cast without a time; the line then has no meaning and the
    // measurement is written unblended.
    if (casts.cast1.time != 0 && casts.cast2.time != 0) {
        double raLine = 0, deLine = 0;
        LineProp(t, casts, raLine, deLine);
        // Blended along the short way between the two, so that 359.9 and 0.1 meet near 0.
        ra = Ra0To360(ra + (1 - gamma) * RaDifference(raLine, ra));
        de = deLine * (1 - gamma) + de * gamma;
    }
    return Str9(t, 8) + ";" + Str9(ra, 8) + ";" + Str9(de, 8);
}

// Blends plain numbers with no regard to the 0/360 wrap: 359.9 and 0.1 with g = 0.5 give 180.
// cGammaSmooth handles right ascension separately for that reason.
void GammaSmooth(double g, double a, double b, double c, double d, double& first, double& second) {
    first = a * g + c * (1 - g);
    second = b * g + d * (1 - g);
}

std::vector<TRecLabelPervichka_File> RunFitt(const TMarksFit& fit, const TFitHead& head, const TOpenFitsFrame& frame,
                                             const TParamFittingHAND& task, const std::string& frameLog,
                                             TFuncRes& result, double X, double Y) {
    FittingLogger& logger = FittingLogger::Instance();
    // The logger is a single shared instance, so it is pointed at this frame's log before the fit
    // writes to it.
    logger.InitializeQvt(frameLog);
    std::vector<VihodExt> fits;
    result = FullBranch::FitMark(fit.options, fit.files, X, Y, task, logger, head, &frame, fits);
    return BlobFullFIT_To_RecLabelPervichka(fits, head.MJDDay, head.DayFraction);
}

TFuncRes pCreateMeasurement(const TMarksFit& fit, const TParamFittingHAND& task, const std::string& frameLog,
                            const TFitHead& head, const TOpenFitsFrame& frame, double X, double Y,
                            TRecLabelPervichka_File& blob) {
    TFuncRes R;
    const std::vector<TRecLabelPervichka_File> blobs = RunFitt(fit, head, frame, task, frameLog, R, X, Y);
    // On a failed or empty fit the caller's blob is left untouched.
    if (R.code != 0) return R;
    if (blobs.empty()) return GetErrCode(404, "");
    // Only the first object of the fit is kept as the mark's measurement.
    blob = blobs.front();
    slog(frameLog, "cRADE");
    cRADE(head.NAXIS1, head.NAXIS2, blob.X_bf, blob.Y_bf, head.RA, head.DE, head.CO1, head.CO2, blob.RA, blob.DE);
    slog(frameLog, "calcM");
    // A negative magnitude (a bright satellite) is a magnitude, and -1 says there is none.
    blob.m = calcM(blob.A, PhotometricPlate(head));
    // Tested last, so a mark that is too faint still hands back a completed blob together with its
    // 405. A peak SNR of 4.2 against a level of 5 fails; one equal to the level passes.
    if (task.LEVELSNR > blob.SNRpeak)
        R = GetErrCode(405, "(" + Str9(blob.SNRpeak, 1) + "<" + Str9(task.LEVELSNR, 1) + ")");
    return R;
}

TFuncRes cMeasurmentBlob(const TPorogs& settings, const TMarksFit& fit, const TFitHead& head,
                         const TOpenFitsFrame& frame, const TParamFittingHAND& task, double X, double Y,
                         const std::string& frameLog, int32_t row, TrackVtorichka& record, const TCasts& casts) {
    // Every refusal goes through here so that it reaches the frame log at once, as well as the
    // result list of the run.
    auto fail = [&](const TFuncRes& R) {
        SaveLogCode(frameLog, R);
        return R;
    };
    if (!frame.Found()) return fail(GetErrCode(401, task.FRAME));
    // A frame that is there but cannot be read is not a mark beyond its edges.
    if (!HeaderReadable(head) || !frame.ImageReadable()) return fail(GetErrCode(950, task.FRAME));
    // The limits are inclusive: with a border of 10 and a width of 1000, X from 10 to 990 is
    // accepted.
    const int32_t b = settings.Fitt.StatThresh.border;
    const int32_t W = head.NAXIS1, H = head.NAXIS2;
    // Written so that a position that is not a number fails as well.
    if (!(X >= b && X <= W - b))
        return fail(GetErrCode(406, "x=" + Str9(X, 1) + ", it's out of " + IntToStr(b) + "..." + IntToStr(W - b)));
    if (!(Y >= b && Y <= H - b))
        return fail(GetErrCode(406, "y=" + Str9(Y, 1) + ", it's out of " + IntToStr(b) + "..." + IntToStr(H - b)));
    slog(frameLog, "date = " + MJDToDate(head.MJDDay, "-") + " (" + Str9(head.DayFraction, 6) + ")");
    // A row stamped with a time made from a missing key would pass for a measurement.
    if (!ObservationTimeKnown(head))
        return fail(GetErrCode(CodeNoObservationTime, MissingObservationTime(head, settings.HeaderKeys)));
    if (const std::string why = NoPlate(head, settings.HeaderKeys, task.FRAME); !why.empty())
        return fail(GetErrCode(403, why));

    // row counts successes, not marks, so a failed mark's blanks are overwritten by the next one
    // tried. It stays below the size given to Cast and Candidates because it grows by at most one
    // per mark.
    record.Cast[size_t(row)] = "blank;blank;blank;blank";
    record.Candidates[size_t(row)] = "blank";
    TRecLabelPervichka_File blob;
    const TFuncRes R = pCreateMeasurement(fit, task, frameLog, head, frame, X, Y, blob);
    // Logged before the code is checked, so a mark refused for its SNR still leaves its fitted
    // position in the log.
    slog(frameLog, "out x=" + Str9(blob.X_bf, 2) + " y=" + Str9(blob.Y_bf, 2));
    if (R.code != 0) return fail(R);

    slog(frameLog, "Add measurement to output format");
    // The new blob lands at index row, the same index as its Cast text; adding a blob on a failing
    // path would shift every later pair.
    record.Blobs.push_back(blob);
    record.Cast[size_t(row)] =
        cGammaSmooth(task.GAMMA, casts, blob.date + blob.time, blob.RA, blob.DE) + ";" + TypeBlobToStr(blob.fitting_model);
    return R;
}

void pcMeasurmentBlob(TParamFittingHAND& task, const std::string& programFolder, const std::string& programLog) {
    // Without a frame there is nothing to loop over: one 401 stands for all the marks, and the
    // data file is not touched.
    if (!FileExists(task.FRAME)) {
        SayFrameFailure(401, task.FRAME);
        SaveLogCode(task.CODE, GetErrCode(401, task.FRAME));
        return;
    }
    const std::string frameFolder = ExtractPath(task.FRAME);
    TFuncRes loaded;
    TPorogs settings = LoadMezlarSettings(frameFolder, programFolder, programLog, loaded, false);
    settings.Input.WorkFolder = programFolder;
    settings.Input.SeriePath = frameFolder;
    // Has to come before the fit options are built, as they are made from these settings.
    lDevelopFitting(programFolder + "/" + "develop-fitting.xml", settings.Fitt, settings.DevFitting,
                    settings.Input.DontCreateTmp);

    const std::string frameLog = frameFolder + "/" + settings.Subfolders.Logs + "/" + "mezlar.log";
    // The log's folder is made here: a series of the user's own has none yet.
    CreateDir(ExtractPath(frameLog), true);
    slog(frameLog, "pcMeasurmentBlob for " + task.FRAME);
    if (!settings.Input.DontCreateTmp) {
        const std::string workCopy = frameFolder + "/" + settings.Subfolders.Tmp + "/";
        CreateDir(workCopy, true);
        slog(frameLog, "CreateDir " + workCopy);
        const std::string target = workCopy + ExtractFileName(task.Note, "/");
        // Skips the copy when the note already is the file in the temporary folder, which would
        // otherwise be copied onto itself.
        if (task.Note != target) {
            slog(frameLog, "copyfile " + task.Note + " --> " + target);
            copyfile(task.Note, target, true);
        }
    }

    const size_t count = task.MARKS.size();
    std::vector<TFuncRes> results(count);
    TrackVtorichka record;
    SetNilHeadTrack(record);
    record.Cast.assign(count, "");
    record.Candidates.assign(count, "");
    int32_t row = 0;
    // The frame is opened once; every mark's header and window come from it.
    const TOpenFitsFrame frame(task.FRAME, settings.HeaderKeys, settings.FiltersID, settings.BasicSettings.Filter);
    // Said once here; the loop still runs, and each mark gets its own 950 from cMeasurmentBlob.
    if (frame.Found() && !FrameReadable(frame)) SayFrameFailure(950, task.FRAME);
    TFitHead head = frame.Head();
    // head is a copy, so the identifier can be replaced without changing the frame's header. It
    // must be settled before FrameName is built from it.
    if (head.QVTID == "HeadNone") head.QVTID = GetIDFrame(head.FileName, settings.Extension);
    head.FrameName = settings.Extension.StepPrefix + head.QVTID;
    // The hand fit's options, built once for every mark; a settings value it cannot run
    // with ends the run.
    TMarksFit fit{FullBranch::HandFitOptions(settings), FullBranch::RunFiles(settings)};
    FullBranch::CheckSettings(fit.options);
    fit.files.frame = head.FileName;
    if (!head.PlateNote.empty()) slog(frameLog, "plate: " + head.PlateNote);
    for (size_t k = 0; k < count; ++k) {
        // The list of casts may be shorter than the list of marks; the marks past its end get a
        // default TCasts.
        const TCasts casts = k < task.Casts.size() ? task.Casts[k] : TCasts{};
        coorddoub& mark = task.MARKS[k];
        // Both coordinates must be exactly 0: a mark at (0, 120) counts as a given position and
        // goes to the border test.
        if (mark.X == 0 && mark.Y == 0) {
            const TFuncRes placed = PlaceForecastMark(head, settings.HeaderKeys, casts, frameLog, task.FRAME, mark);
            if (placed.code != 0) {
                SaveLogCode(frameLog, placed);
                results[k] = placed;
                // row is not advanced, so the next mark takes the unused slot.
                continue;
            }
        }
        slog(frameLog, "in x=" + Str9(mark.X, 2) + " y=" + Str9(mark.Y, 2));
        results[k] = cMeasurmentBlob(settings, fit, head, frame, task, mark.X, mark.Y, frameLog, row, record, casts);
        if (results[k].code == 0) {
            // back() is this mark's blob only because code 0 is returned solely after the push.
            const TRecLabelPervichka_File& added = record.Blobs.back();
            slog(frameLog, "out x=" + Str9(added.X_f, 2) + " y=" + Str9(added.Y_f, 2));
            ++row;
        }
    }

    slog(frameLog, "sHeadBlob");
    const std::string header = getHeadBlob();
    slog(frameLog, "sTrack");
    // Written before the results are saved: if the file cannot be replaced, this throws and no
    // mark is reported in task.CODE as measured. When every mark failed, the record holds no
    // blobs.
    WriteMarksData(task.DATA, task.FRAME, record, header);
    if (!settings.Input.DontCreateTmp)
        copyfile(task.DATA, frameFolder + "/" + "vastrel" + "/" + "Mezlar" + "/" + ExtractFileName(task.DATA, "/"),
                 true);
    // Must precede both saves, so that the log and the result file carry the note alike.
    NoteSettingsProblem(results, loaded);
    SaveLogCode(frameLog, results);
    SaveLogCode(task.CODE, results);
}

}  // namespace vastrelUtils
