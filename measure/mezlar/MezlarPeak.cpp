#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include "measure/detection/BadPixels.h"
#include "measure/detection/SettingsOptions.h"
#include "Mezlar.h"
#include "measure/detection/Window.h"
#include "vastrel/numerics/Background.h"
#include "vastrel/fits/FitsFrame.h"
#include "vastrel/io/Log.h"
#include "vastrel/files/Paths.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/config/Settings.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

TFuncRes cPeak(const TPorogs& settings, const std::string& frameFolder, const TParamFittingHAND& task,
               const TOpenFitsFrame& frame, double x, double y, const std::string&, const std::string& programLog,
               int32_t& X, int32_t& Y) {
    if (!frame.Found()) return GetErrCode(401, task.FRAME);
    slog(frameFolder + "/" + settings.Output.ProcessLog, "");

    const TFitHead& head = frame.Head();
    // A frame that is there but cannot be read is not a mark beyond its edges.
    if (!FrameReadable(frame)) return GetErrCode(950, task.FRAME);
    const int64_t W = head.NAXIS1;
    const int64_t H = head.NAXIS2;
    // A border from the configuration may be anything; a mark stays inside the frame
    // whatever it says. The tests are written so that NaN fails them.
    const int64_t b = std::max<int64_t>(settings.Fitt.StatThresh.border, 0);
    if (!(x >= b && x <= W - b))
        return GetErrCode(406, "x = " + Str9(x, 1) + " out of " + std::to_string(b) + "..." + std::to_string(W - b));
    if (!(y >= b && y <= H - b))
        return GetErrCode(406, "y = " + Str9(y, 1) + " out of " + std::to_string(b) + "..." + std::to_string(H - b));
    // The half-size is a whole number of pixels; one beyond any int is no task.
    if (!(std::fabs(task.SEARCHPEAK) < 2147483648.0))
        return GetErrCode(5, "SEARCHPEAK = " + Str9(task.SEARCHPEAK, 1));

    slog(programLog, "lFITSCropArray");
    const int32_t xi = static_cast<int32_t>(x);
    const int32_t yi = static_cast<int32_t>(y);
    int width = 0, height = 0, x0 = 0, y0 = 0;
    Matrix2D<double> window;
    try {
        window = frame.CropArray(xi, yi, settings.HandCropSize, settings.HandCropSize, width, height, x0, y0);
    } catch (const VastrelException& e) {
        // A frame whose header reads but whose pixels do not (cut short, say) fails this
        // mark like any unreadable frame; the other marks are still answered.
        if (e.getCode() != 950 && e.getCode() != 952) throw;
        return GetErrCode(950, task.FRAME);
    }
    // The reader says where the window starts; that holds also for frames narrower than
    // the crop, where the window is clamped on both sides.
    const int32_t cx = xi - x0;
    const int32_t cy = yi - y0;

    Matrix2D<bool> mask(window.rows, window.cols);
    double noise = 0, mean = 0;
    vastrelMath::CalcStaticFit(window, mask, noise, mean, settings.Fitt.StatThresh);

    TRecPeak mark;
    mark.X = cx;
    mark.Y = cy;
    int32_t px = cx, py = cy;
    double value = 0;
    const DetectBadPix::TBadPixelOptions badPixels = FullBranch::BadPixelOptions(settings);
    getXYPeak(window, static_cast<int32_t>(task.SEARCHPEAK), mark, mean, noise, badPixels.hotSigmas,
              badPixels.coldSigmas, px, py, value);

    X = static_cast<int32_t>((x - cx) + px);
    Y = static_cast<int32_t>(py + (y - cy));
    slog(programLog, "XIn = " + Str9(x, 1) + " YIn = " + Str9(y, 1));
    slog(programLog, "XPeak = " + Str9(X, 1) + " YPeak = " + Str9(Y, 1));
    return TFuncRes{};
}

void pcPeak(const TParamFittingHAND& task, const std::string& programFolder, const std::string& programLog) {
    if (!FileExists(task.FRAME)) {
        SayFrameFailure(401, task.FRAME);
        SaveLogCode(task.CODE, GetErrCode(401, task.FRAME));
        return;
    }
    const std::string frameFolder = ExtractPath(task.FRAME);
    TFuncRes loaded;
    const TPorogs settings = LoadMezlarSettings(frameFolder, programFolder, programLog, loaded);

    std::vector<TFuncRes> results(task.MARKS.size());
    deletefile(task.DATA);
    std::vector<std::string> lines;
    // Every mark's window comes from this one opening of the frame.
    const TOpenFitsFrame frame(task.FRAME, settings.HeaderKeys, settings.FiltersID, settings.BasicSettings.Filter);
    if (frame.Found() && !FrameReadable(frame)) SayFrameFailure(950, task.FRAME);
    for (size_t i = 0; i < task.MARKS.size(); ++i) {
        int32_t X = 0, Y = 0;
        results[i] = cPeak(settings, frameFolder, task, frame, task.MARKS[i].X, task.MARKS[i].Y, programFolder,
                           programLog, X, Y);
        lines.push_back(IntToStr(X) + "\t" + IntToStr(Y));
    }
    // Written whole by the form that reports a failure (code 7): results that promise a
    // data file nobody could write would be read as measured points.
    if (!lines.empty()) Write(task.DATA, lines);
    slog(programLog, "sPeak");
    NoteSettingsProblem(results, loaded);
    SaveLogCode(task.CODE, results);
}

}  // namespace vastrelUtils
