#pragma once
// The measurement program mezlar: its entry, the mode dispatch and the modes marks, peak
// and tracks. The program is a thin main around MezlarMain, so everything here can also be
// driven in-process.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measure/astrometry/MotionFit.h"
#include "measure/correlation/RunFiles.h"
#include "measure/detection/HandFitting.h"
#include "vastrel/records/Blob.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/fits/FitsFrame.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/records/Task.h"

namespace vastrelUtils {

// Exit status for a wrong command line or an unreadable task (a usage line is printed).
inline constexpr int MezlarUsageStatus = 2;
inline constexpr const char* MezlarUsage = "usage: mezlar TASK-FILE marks|peak|tracks";
// An unknown mode also gets this result code ("Failed to read parameter") in the task's
// result file, and the usage status.
inline constexpr int MezlarUnknownModeCode = 5;
// Exit status when the task's result file ("CODE") cannot be written ("Error opening
// file"); the reason goes to standard error and the log.
inline constexpr int MezlarResultUnwritableStatus = 7;

// The whole program: start-up, log, arguments, one mode, exception handling. Returns
// the exit status (0, an exception's code, -1000, -1001 or MezlarUsageStatus).
int MezlarMain(int argc, const char* const* argv);

// Runs the mode; fills resultPath with the task's result file once the task is read.
// A mode text other than "marks", "peak" and "tracks" runs nothing.
void MainStart(const std::string& taskPath, const std::string& mode, const std::string& programFolder,
               const std::string& programLog, const std::string& resultPath2, std::string& resultPath);

// The settings of a run from the series folder's user configuration and the shared
// profile (LoadUserConf with the TLE list). A profile or configuration that is missing
// or broken leaves defaults in place, is written to the program log with its code and
// comes back in `loaded` (code 0 when all was read); no user configuration at all throws
// VastrelException (123) naming the folder looked in (and a failed profile, which is
// logged as well).
TPorogs LoadMezlarSettings(const std::string& seriesFolder, const std::string& programFolder,
                           const std::string& programLog, TFuncRes& loaded, bool loadTLE = true);
// A run on settings that were not all read says so in every result it writes: the
// loader's code, text and comment go after each result's comment.
void NoteSettingsProblem(std::vector<TFuncRes>& results, const TFuncRes& loaded);

// Replaces the data file with what `write` puts into a file beside it, once that file is
// complete: a run that fails on the way leaves the old data file whole. Throws
// VastrelException (code 7, the path) when it cannot be written, since results without
// their rows would read as measured.
void ReplaceDataFile(const std::string& path, const std::function<void(const std::string& part)>& write);

// The comment of code 403 for a frame without a plate: why its WCS gave none, or, for a
// frame with no WCS either, the keys of both kinds of plate.
std::string NoPlateConstants(const TFitHead& head, const std::string& framePath);
// The comment of code 403 when the frame's header gives no plate to turn positions into
// sky positions: no plate constants (NoPlateConstants), or constants without the centre
// they were fitted about (the RA and DE keys tried); empty when it gives one.
std::string NoPlate(const TFitHead& head, const THeaderKeys& keys, const std::string& framePath);

// Whether the frame opened for a run can be measured: its header and its pixels read.
// One that cannot fails every mark with code 950 (the frame's path).
bool FrameReadable(const TOpenFitsFrame& frame);
// Says once on standard error that the frame fails the run's marks with this code (401:
// missing or unreadable, 950: no readable image), as an error that ends a run is said.
void SayFrameFailure(int code, const std::string& framePath);

// ---- mode marks ----
// The hand fit of a run's marks: its options, built once from the settings, and the run's
// files (the frame measured).
struct TMarksFit {
    FullBranch::THandFitOptions options;
    vastrelMath::TRunFiles files;
};
// Measures every mark of the task on its frame: one result per mark, one data-file row per
// mark measured. A forecast mark (X = Y = 0) gets the position its casts give it.
void pcMeasurmentBlob(TParamFittingHAND& task, const std::string& programFolder, const std::string& programLog);
// One mark at (X, Y); `row` is the number of marks measured so far, `casts` the mark's own.
// The window comes from `frame`, task.FRAME held open by the run; `head` is its header.
// The settings give the border, the header keys and the plate's checks; `fit` the fit.
TFuncRes cMeasurmentBlob(const TPorogs& settings, const TMarksFit& fit, const TFitHead& head,
                         const TOpenFitsFrame& frame, const TParamFittingHAND& task, double X, double Y,
                         const std::string& frameLog, int32_t row, TrackVtorichka& record, const TCasts& casts);
// Fits one mark and completes its blob record: sky position, magnitude, the SNR check.
TFuncRes pCreateMeasurement(const TMarksFit& fit, const TParamFittingHAND& task, const std::string& frameLog,
                            const TFitHead& head, const TOpenFitsFrame& frame, double X, double Y,
                            TRecLabelPervichka_File& blob);
// The hand fitting of the mark, its objects as blob records stamped with the frame's time.
std::vector<TRecLabelPervichka_File> RunFitt(const TMarksFit& fit, const TFitHead& head, const TOpenFitsFrame& frame,
                                             const TParamFittingHAND& task, const std::string& frameLog,
                                             TFuncRes& result, double X, double Y);
// Position at time t on the line through the two casts (right ascension through 0/360
// when the casts straddle it); casts at one time give the first cast's position.
void LineProp(double t, const TCasts& casts, double& ra, double& de);
// "t;ra;de" (8 decimals): the measured position blended with the casts' line by gamma
// (weight of the measurement), or the measurement alone when a cast has no time.
std::string cGammaSmooth(double gamma, const TCasts& casts, double t, double ra, double de);
// first = a g + c (1 - g), second = b g + d (1 - g).
void GammaSmooth(double g, double a, double b, double c, double d, double& first, double& second);

// ---- mode peak ----
void pcPeak(const TParamFittingHAND& task, const std::string& programFolder, const std::string& programLog);
// Moves (x, y) to the brightest pixel near it that is not a hot or cold pixel; the
// header and window come from `frame`, task.FRAME held open by the run.
TFuncRes cPeak(const TPorogs& settings, const std::string& frameFolder, const TParamFittingHAND& task,
               const TOpenFitsFrame& frame, double x, double y, const std::string& programFolder,
               const std::string& programLog, int32_t& X, int32_t& Y);

// ---- mode tracks ----
void pcMeasurmentTrack(const TParamTrackHAND& task, const std::string& programFolder, const std::string& programLog);
// `head` is the base frame's header, read once per run.
TFuncRes cMeasurmentTrack(const TPorogs& settings, const std::string& baseFolder, const TTr& track,
                          const std::string& programFolder, const std::string& programLog,
                          const std::string& baseFramePath, const TFitHead& head, TrackVtorichka& record);
// 408 when two blobs of the track lie less than 1e-9 s apart.
TFuncRes CheckForIdenticalDate(const TrackVtorichka& record);
// Motion fit into the track header; the SNR and amplitude statistics are cleared.
void pAKOB(TrackVtorichka& record, int32_t width, int32_t height);

// Blobs within r of (x, y) from the grid cells around the point's cell; the nearest
// comes first. counts[i][j] and index[i][j] describe cell (column i, row j) of an n x n
// grid (n + 1 cells per side) over the given ranges.
std::vector<TRecLabelPervichka_File> SearchingNearBlobs(int32_t n, double xmin, double xmax, double ymin, double ymax,
                                                        const std::vector<std::vector<int32_t>>& counts,
                                                        const std::vector<std::vector<std::vector<int32_t>>>& index,
                                                        double x, double y, double r,
                                                        const std::vector<TRecLabelPervichka_File>& blobs);

}  // namespace vastrelUtils
