#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "Mezlar.h"
#include "vastrel/io/Log.h"
#include "vastrel/files/Paths.h"
#include "vastrel/files/Replace.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/config/Settings.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

namespace {

// A task the readers could only answer with their defaults would run a mode on empty
// paths and report success; refuse it instead. Another program's task (any other root)
// is no better.
bool TaskReadable(const std::string& path) {
    if (path.empty() || !FileExists(path) || DirectoryExists(path)) return false;
    TvastrelXmlDocument doc(path);
    return doc.LoadFile() && doc.RootElement() != nullptr && doc.RootElement()->ValueStr() == "MEZLAR";
}

bool KnownMode(const std::string& mode) { return mode == "marks" || mode == "peak" || mode == "tracks"; }

// Whether a result file can be made at the path: not a folder, in a folder that exists
// and may be written (a read-only folder would lose the result, and an old result file
// there would be read as this run's).
bool ResultPathUsable(const std::string& path) {
    if (DirectoryExists(path)) return false;
    std::string folder = ExtractPath(path);
    if (folder == path || folder.empty()) folder = ".";
    if (!DirectoryExists(folder) || ::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    return !FileExists(path) || ::access(path.c_str(), W_OK) == 0;
}

// A run ended by an error says so where a user sees it, not only in files that may not
// have been written.
void ReportEnd(int code, const std::string& comment, const std::string& resultPath) {
    std::fprintf(stderr, "mezlar: code %d, %s: %s\n", code, GetTextCode(code).c_str(), comment.c_str());
    if (!resultPath.empty() && (!FileExists(resultPath) || ResultFileFailed(resultPath)))
        std::fprintf(stderr, "mezlar: result file cannot be written: %s\n", resultPath.c_str());
}

// The task's result file could not be made: only standard error and the log are left.
int ReportUnwritableResult(const std::string& programLog, const std::string& resultPath) {
    slog(programLog, "result file cannot be written: " + resultPath);
    std::fprintf(stderr, "mezlar: result file cannot be written: %s\n", resultPath.c_str());
    return MezlarResultUnwritableStatus;
}

// The program's log folder is made again when it was removed from the product folder; a
// log that still cannot be written is said once, so its lines are not lost unnoticed.
void PrepareProgramLog(const std::string& programLog) {
    const std::string folder = ExtractPath(programLog);
    if (!DirectoryExists(folder) && DirectoryExists(ExtractPath(folder))) CrtDir(folder, false);
    const bool usable = DirectoryExists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0 &&
                        (!FileExists(programLog) || ::access(programLog.c_str(), W_OK) == 0);
    if (!usable) std::fprintf(stderr, "mezlar: log cannot be written: %s\n", programLog.c_str());
}

}  // namespace

TPorogs LoadMezlarSettings(const std::string& seriesFolder, const std::string& programFolder,
                           const std::string& programLog, TFuncRes& loaded, bool loadTLE) {
    TPorogs settings;
    try {
        settings = LoadUserConf(seriesFolder, programFolder, "", "", loaded, loadTLE);
    } catch (const VastrelException& e) {
        if (e.getCode() != 123) throw;
        // Where nothing was found, and whether the profile failed as well: a user who
        // has neither learns of both at once.
        const TFuncRes profile = SharedProfileState(programFolder);
        if (profile.code != 0) SaveLogCode(programLog, profile);
        std::string comment = "no user configuration (*.conf) in or below " + seriesFolder;
        if (profile.code != 0) comment += "; " + profile.text + profile.comment;
        throw VastrelException(e.what(), comment, e.getCode());
    }
    // The run goes on with what could be read (the defaults at worst); the log says why.
    if (loaded.code != 0) SaveLogCode(programLog, loaded);
    return settings;
}

void NoteSettingsProblem(std::vector<TFuncRes>& results, const TFuncRes& loaded) {
    if (loaded.code == 0) return;
    const std::string note = " (settings not all read: " + std::to_string(loaded.code) + " " + loaded.text +
                             loaded.comment + ")";
    for (TFuncRes& r : results) r.comment += note;
}

std::string NoPlateConstants(const TFitHead& head, const std::string& framePath) {
    if (!head.PlateNote.empty())
        return "no plate constants CO1_n, CO2_n in " + framePath + ", and its WCS gives no plate: " + head.PlateNote;
    return "no plate in " + framePath +
           ": neither plate constants CO1_1, CO1_2, CO1_3 and CO2_1, CO2_2, CO2_3 (more for a higher order) about "
           "the centre of the RA and DE header keys, nor a celestial WCS (CTYPE1, CTYPE2 of RA and DEC with CRVAL, "
           "CRPIX and CD or CDELT)";
}

std::string NoPlate(const TFitHead& head, const THeaderKeys& keys, const std::string& framePath) {
    if (head.CO1.empty()) return NoPlateConstants(head, framePath);
    // -100 is the reader's marker of a centre no key gave: positions about it would look
    // measured.
    const auto tried = [](const char* axis, const std::vector<std::string>& list) {
        std::string names;
        for (const std::string& k : list) names += (names.empty() ? "" : ", ") + k;
        return std::string(axis) + " keys tried: " + (names.empty() ? "none configured" : names);
    };
    std::string missing;
    if (head.RA == -100) missing = tried("RA", keys.RA);
    if (head.DE == -100) missing += (missing.empty() ? "" : "; ") + tried("DE", keys.DE);
    if (missing.empty()) return "";
    return "no plate centre in " + framePath + " for its plate constants CO1_n, CO2_n: no key gives an angle (" +
           missing + ")";
}

void ReplaceDataFile(const std::string& path, const std::function<void(const std::string& part)>& write) {
    // The old data file stays until the new one is whole on the disk: a run that cannot
    // write it (a full disk) fails with the old rows kept, never with an empty file.
    FileReplacement out(path);
    if (!out.opened()) ThrowErrCode(7, path);
    try {
        write(out.tempPath());
    } catch (const VastrelException&) {
        out.fail(EIO);
    }
    if (!out.commit()) ThrowErrCode(7, path);
}

void MainStart(const std::string& taskPath, const std::string& mode, const std::string& programFolder,
               const std::string& programLog, const std::string& resultPath2, std::string& resultPath) {
    (void)resultPath2;
    if (mode == "marks") {
        TParamFittingHAND task = lParamFittingXML(taskPath);
        resultPath = task.CODE;
        sInputMezlar(programLog, taskPath, task);
        pcMeasurmentBlob(task, programFolder, programLog);
    }
    if (mode == "peak") {
        slog(programLog, "INPUT " + taskPath);
        TParamFittingHAND task = lParamFittingXML(taskPath);
        // Failures of this mode belong in its result file like those of the others.
        resultPath = task.CODE;
        sInputHandPeak(programLog, taskPath, task);
        pcPeak(task, programFolder, programLog);
    }
    if (mode == "tracks") {
        slog(programLog, "tracks " + taskPath);
        TParamTrackHAND task = lParamTrackXML(taskPath);
        resultPath = task.CODE;
        pcMeasurmentTrack(task, programFolder, programLog);
    }
}

int MezlarMain(int argc, const char* const* argv) {
    const std::string self = (argc > 0 && argv[0]) ? argv[0] : "mezlar";
    const std::string programFolder = ExtractPath(self);
    const std::string programLog =
        programFolder + "/" + "orvex" + "/" + "logs" + "/" + ExtractFileName(ChangeFileExt(self, ".log"), "/");

    PrepareProgramLog(programLog);
    slog(programLog, "Start");
    slog(programLog, "RunDir=" + programFolder);
    if (argc != 3) {
        slog(programLog, "wrong number of arguments: " + std::to_string(argc > 0 ? argc - 1 : 0));
        std::fprintf(stderr, "%s\n", MezlarUsage);
        return MezlarUsageStatus;
    }
    const std::string taskPath = argv[1];
    const std::string mode = argv[2];
    slog(programLog, "path=" + taskPath);
    slog(programLog, "param=" + mode);
    if (!TaskReadable(taskPath)) {
        slog(programLog, "task file cannot be read: " + taskPath);
        std::fprintf(stderr, "mezlar: task file cannot be read: %s\n%s\n", taskPath.c_str(), MezlarUsage);
        return MezlarUsageStatus;
    }

    // Every mode reports through the task's "CODE"; a run whose outcome cannot reach it
    // would pass for one that did nothing wrong.
    const std::string taskCode = lParamFittingXML(taskPath).CODE;
    if (!taskCode.empty() && !ResultPathUsable(taskCode)) return ReportUnwritableResult(programLog, taskCode);
    if (!KnownMode(mode)) {
        // Nothing runs, as for any other mode text, but a run that did nothing is no
        // success: the caller gets an error result and a non-zero exit.
        slog(programLog, "unknown mode: " + mode);
        std::fprintf(stderr, "mezlar: unknown mode \"%s\"\n%s\n", mode.c_str(), MezlarUsage);
        SaveLogCode(taskCode, GetErrCode(MezlarUnknownModeCode, "mode=" + mode));
        slog(programLog, "Stop");
        slog(programLog, "");
        return MezlarUsageStatus;
    }

    std::string resultPath;
    const std::string resultPath2;
    try {
        MainStart(taskPath, mode, programFolder, programLog, resultPath2, resultPath);
    } catch (const VastrelException& e) {
        vastrelExceptionsAct(e.getCode(), e.getComment(), programLog, resultPath2, resultPath);
        ReportEnd(e.getCode(), e.getComment(), resultPath);
        return e.getCode();
    } catch (const std::exception& e) {
        vastrelExceptionsAct(-1000, e.what(), programLog, resultPath2, resultPath);
        ReportEnd(-1000, e.what(), resultPath);
        return -1000;
    } catch (...) {
        vastrelExceptionsAct(-1001, "uncertain", programLog, resultPath2, resultPath);
        ReportEnd(-1001, "uncertain", resultPath);
        return -1001;
    }
    if (!resultPath.empty() && (!FileExists(resultPath) || ResultFileFailed(resultPath)))
        return ReportUnwritableResult(programLog, resultPath);
    slog(programLog, "Stop");
    slog(programLog, "");
    return 0;
}

}  // namespace vastrelUtils
