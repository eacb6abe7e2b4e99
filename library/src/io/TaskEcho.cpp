// The task echo reads the marks and peak task record of the records area.
#include "vastrel/io/Log.h"
#include "vastrel/records/Task.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

// Values go out one per log entry without labels, so their order is what identifies them. The mark
// count precedes the X and Y entries and tells how many pairs follow: two marks make 8 + 4 = 12
// entries.
void sInputMezlar(const std::string& logPath, const std::string& title, const TParamFittingHAND& task) {
    slog(logPath, "INPUT " + title);
    slog(logPath, IntToStr(task.FRAMEINDEX));
    slog(logPath, FloatToStr(task.LEVELSNR));
    slog(logPath, FloatToStr(task.SEARCHPEAK));
    slog(logPath, task.DATA);
    slog(logPath, task.CODE);
    slog(logPath, task.FRAME);
    slog(logPath, IntToStr(static_cast<int>(task.MARKS.size())));
    for (const coorddoub& m : task.MARKS) {
        slog(logPath, FloatToStr(m.X));
        slog(logPath, FloatToStr(m.Y));
    }
}

// Shorter echo of the same record, without LEVELSNR and the marks, so it makes six entries.
void sInputHandPeak(const std::string& logPath, const std::string& title, const TParamFittingHAND& task) {
    slog(logPath, "INPUT " + title);
    slog(logPath, IntToStr(task.FRAMEINDEX));
    slog(logPath, FloatToStr(task.SEARCHPEAK));
    slog(logPath, task.DATA);
    slog(logPath, task.CODE);
    slog(logPath, task.FRAME);
}

}  // namespace vastrelUtils
