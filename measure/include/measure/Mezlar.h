#pragma once
// The measurement program mezlar: its entry, the mode dispatch and the modes peak and
// tracks. The program is a thin main around MezlarMain, so everything here can also be
// driven in-process.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/MotionFit.h"
#include "vastrel/Blob.h"
#include "vastrel/FuncRes.h"
#include "vastrel/Porogs.h"
#include "vastrel/Task.h"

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

// ---- mode marks (measured by hand fitting, built elsewhere) ----
void pcMeasurmentBlob(TParamFittingHAND& task, const std::string& programFolder);

// ---- mode peak ----
void pcPeak(const TParamFittingHAND& task, const std::string& programFolder, const std::string& programLog);
// Moves (x, y) to the brightest pixel near it that is not a hot or cold pixel.
TFuncRes cPeak(const TPorogs& settings, const std::string& frameFolder, const TParamFittingHAND& task, double x,
               double y, const std::string& programFolder, const std::string& programLog, int32_t& X, int32_t& Y);

// ---- mode tracks ----
void pcMeasurmentTrack(const TParamTrackHAND& task, const std::string& programFolder, const std::string& programLog);
TFuncRes cMeasurmentTrack(TPorogs settings, const std::string& baseFolder, const TTr& track,
                          const std::string& programFolder, const std::string& programLog,
                          const std::string& baseFramePath, TrackVtorichka& record);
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
