#include <algorithm>
#include <cmath>
#include <limits>

#include "ap.h"
#include "measure/astrometry/FrameRanges.h"
#include "Mezlar.h"
#include "measure/astrometry/SkyPositions.h"
#include "vastrel/records/Convert.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/io/Log.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/files/Paths.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/config/Settings.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

// "marks 2, 3 of 4 in FILE are not solved by the plate of FRAME" (marks counted from 1).
std::string UnsolvedMarks(const std::vector<std::size_t>& unsolved, std::size_t count, const std::string& marksPath,
                          const std::string& framePath) {
    std::string which;
    for (std::size_t i : unsolved) which += (which.empty() ? "" : ", ") + std::to_string(i + 1);
    return std::string(unsolved.size() == 1 ? "mark " : "marks ") + which + " of " + std::to_string(count) +
           " in " + marksPath + (unsolved.size() == 1 ? " is" : " are") + " not solved by the plate of " + framePath;
}

}  // namespace

TFuncRes CheckForIdenticalDate(const TrackVtorichka& record) {
    const auto& b = record.Blobs;
    for (size_t i = 0; i < b.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) {
            if (i == j) continue;
            const double ti = b[i].date + b[i].time;
            const double tj = b[j].date + b[j].time;
            if (std::fabs(ti - tj) * 24 * 3600 < 1e-9) return GetErrCode(408, "");
        }
    return TFuncRes{};
}

void pAKOB(TrackVtorichka& record, int32_t width, int32_t height) {
    TMNK_Track R;
    vastrelMath::MNK_AKOb(record.Blobs, width, height, R, false, false);
    R.statMax = R.statMean = R.statSko = 0;
    R.SNRafitMean = R.SNRasegmMean = R.SNRpeakMean = 0;
    R.SNRafitMin = R.SNRasegmMin = R.SNRpeakMin = 0;
    R.AstrobMean = R.AstrobMin = 0;
    vastrelMath::TrackHeaderFromMNK(R, record.Header);
}

TFuncRes cMeasurmentTrack(const TPorogs& settings, const std::string&, const TTr& track, const std::string&,
                          const std::string& programLog, const std::string& baseFramePath, const TFitHead& head,
                          TrackVtorichka& record) {
    slog(programLog, "lListTrack");
    TFuncRes readRes;
    std::vector<TrackVtorichka> tracks = lListTrack(track.MARKS, readRes);
    if (readRes.code != 0) return readRes;
    if (tracks.empty() || tracks.front().Blobs.empty())
        return GetErrCode(409, "no marks in " + track.MARKS);
    // A mark takes its place from RA and DE and its time from date and time: without
    // those columns every mark would read as RA 0, DE 0 at one time (code 408).
    const std::vector<std::string> missing = MissingColumns(track.MARKS, {"date", "time", "RA", "DE"});
    if (!missing.empty()) {
        std::string names;
        for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
        return GetErrCode(409, "no column " + names + " in " + track.MARKS);
    }

    TFuncRes R = CheckForIdenticalDate(tracks.front());
    if (R.code != 0) return R;

    record = tracks.front();
    record.Header.TrMade = hmMANUA;
    record.Header.D12 = 0;
    record.Header.D13 = 0;
    record.Header.N = track.NUM;

    // An unreadable base frame would otherwise surface as a plate without constants.
    if (head.Status != 0 || head.NAXIS1 <= 0 || head.NAXIS2 <= 0) ThrowErrCode(950, baseFramePath);
    if (const std::string why = NoPlate(head, settings.HeaderKeys, baseFramePath); !why.empty())
        ThrowErrCode(403, why);
    // The band of marks whose file names none: the frame's filter key, else the
    // configuration's filter; none at all leaves the band blank (an MPC line says so
    // with a blank band) rather than naming one.
    if (!MissingColumns(track.MARKS, {"filtr"}).empty())
        for (TRecLabelPervichka_File& blob : record.Blobs)
            blob.filtr = head.FilterCat == kUnknownFilter ? std::string() : head.FilterCat;
    slog(programLog, "pcXY_ALM");
    const TPlateRec plate = FitHeadToPlate(head);
    TPlateSolveReport placing;
    placing.logPath = programLog;  // a line per position that is not solved
    try {
        CalcXY(record.Blobs, plate, &placing);
    } catch (const alglib::ap_error& e) {
        // The solver starts from the inverse of the plate's linear terms: without one no
        // track can be placed on this frame.
        ThrowErrCode(CodeSingularMatrix, "the linear terms of the plate of " + baseFramePath +
                                             " cannot be inverted (" + e.msg + ")");
    }
    // A position the plate does not solve would be measured at the solver's last guess.
    if (!placing.unsolved.empty()) {
        R = GetErrCode(CodeUnsolvedPosition, UnsolvedMarks(placing.unsolved, record.Blobs.size(), track.MARKS,
                                                           baseFramePath));
        SaveLogCode(programLog, R);
        return R;
    }

    slog(programLog, "pAKOB");
    pAKOB(record, head.NAXIS1, head.NAXIS2);
    if (!track.MPCChecker.empty()) record.Header.MPCChecker = track.MPCChecker;
    if (!track.NORAD.empty()) record.Header.NORAD = track.NORAD;
    return R;
}

void pcMeasurmentTrack(const TParamTrackHAND& task, const std::string& programFolder,
                       const std::string& programLog) {
    const std::string baseFolder = ExtractPath(task.FRAMEBASE);
    slog(programLog, "Load userConf");
    TFuncRes loaded;
    const TPorogs settings = LoadMezlarSettings(baseFolder, programFolder, programLog, loaded);
    slog(programLog, "Using configs:");
    slog(programLog, settings.Input.ConfigVastrelPath);

    // Every track is placed on the base frame: without it nothing can be measured.
    if (!FileExists(task.FRAMEBASE)) ThrowErrCode(401, task.FRAMEBASE);

    const std::vector<std::string> lines = ReadFromFile(task.DATA);
    std::string header;
    if (!lines.empty()) header = (lines[0] == "v2") ? (lines.size() > 1 ? lines[1] : "") : lines[0];

    std::vector<TFuncRes> results;
    std::vector<TrackVtorichka> accepted;
    // Read once: every track is placed by this header's plate. A base frame whose pixels
    // cannot be read (cut short, a cube) is no frame to measure against either.
    const TOpenFitsFrame base(task.FRAMEBASE, settings.HeaderKeys, settings.FiltersID, settings.BasicSettings.Filter);
    if (!FrameReadable(base)) ThrowErrCode(950, task.FRAMEBASE);
    const TFitHead& baseHead = base.Head();
    if (!baseHead.PlateNote.empty()) slog(programLog, "plate: " + baseHead.PlateNote);
    for (const TTr& tr : task.TRACKS) {
        TrackVtorichka record;
        TFuncRes res;
        // Without the caller's header the rows would come out in columns the caller
        // never asked for; fail the track rather than guess.
        if (header.empty())
            res = GetErrCode(409, "no header line in " + task.DATA);
        else
            res = cMeasurmentTrack(settings, baseFolder, tr, programFolder, programLog, task.FRAMEBASE, baseHead,
                                   record);
        for (TRecLabelPervichka_File& blob : record.Blobs) blob.mInstr = vastrelMath::cInstrumentMag(blob.A);
        record.Header.N = tr.NUM;
        record.Header.ObjectName = tr.NAME;
        // The mark file's own identification stands when the task gives none.
        if (!tr.NORAD.empty()) record.Header.NORAD = tr.NORAD;
        results.push_back(res);
        if (res.code == 0) accepted.push_back(std::move(record));
    }

    slog(programLog, "sTrack");
    // The results of tracks whose rows are not in the data file would read as measured.
    ReplaceDataFile(task.DATA, [&](const std::string& part) {
        sListTrack(part, settings.MPC.NumberingTracksInZoneMask1, settings.MPC.NumberingTracksInZoneMask2, accepted,
                   task.FRAMEBASE, true, true, header);
    });
    NoteSettingsProblem(results, loaded);
    SaveLogCode(task.CODE, results);
}

std::vector<TRecLabelPervichka_File> SearchingNearBlobs(int32_t n, double xmin, double xmax, double ymin, double ymax,
                                                        const std::vector<std::vector<int32_t>>& counts,
                                                        const std::vector<std::vector<std::vector<int32_t>>>& index,
                                                        double x, double y, double r,
                                                        const std::vector<TRecLabelPervichka_File>& blobs) {
    std::vector<TRecLabelPervichka_File> out;
    if (n <= 0) return out;
    const double dx = (xmax - xmin) / n;
    const double dy = (ymax - ymin) / n;
    const int64_t ix = getInd(x, xmin, dx);
    const int64_t iy = getInd(y, ymin, dy);
    double best = r;
    int64_t bestAt = -1;
    for (int64_t i = ix - 1; i <= ix + 1; ++i) {
        if (i < 0 || i > n || size_t(i) >= counts.size() || size_t(i) >= index.size()) continue;
        for (int64_t j = iy - 1; j <= iy + 1; ++j) {
            if (j < 0 || j > n || size_t(j) >= counts[i].size() || size_t(j) >= index[i].size()) continue;
            const int32_t count = std::min<int32_t>(counts[i][j], int32_t(index[i][j].size()));
            for (int32_t k = 0; k < count; ++k) {
                const int32_t b = index[i][j][k];
                if (b < 0 || size_t(b) >= blobs.size()) continue;
                const double d = std::hypot(x - blobs[b].X_bf, y - blobs[b].Y_bf);
                if (d < r) {
                    out.push_back(blobs[b]);
                    if (d < best) {
                        best = d;
                        bestAt = int64_t(out.size()) - 1;
                    }
                }
            }
        }
    }
    if (bestAt > 0) std::swap(out[0], out[size_t(bestAt)]);
    return out;
}

}  // namespace vastrelUtils
