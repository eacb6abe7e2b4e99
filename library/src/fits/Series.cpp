// Header lists of a series in time order, and the observation time of one frame.
#include <fitsio.h>

#include "FitsInternal.h"
#include "vastrel/time/Dates.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/files/Paths.h"
#include "vastrel/numerics/RecordSorts.h"
#include "vastrel/fits/Series.h"

#include <cmath>

namespace vastrelUtils {

void lHead(const TPorogs& settings, const std::string& folder, const std::vector<std::string>& paths,
           std::vector<TFitHead>& out) {
    out = lArrHeadInf(paths, settings.HeaderKeys, settings.FiltersID, settings.BasicSettings.Filter);
    pSortHead(out);
    for (auto& h : out) {
        h.FitsFileName = h.FileName;
        h.FileName = folder + "/" + settings.Extension.StepPrefix + ExtractFileName(ChangeFileExt(h.FileName, ""), "/");
    }
}

int GetObjDateTime(const std::string& path, std::string& text) {
    fitsfile* fp = nullptr;
    int status = 0;
    // Reading needs no write access; a write-protected frame still has a time.
    if (fitsdetail::OpenImageHeader(&fp, path, &status)) return status;

    int date = -1;
    double time = -1.0;
    double exposure = -1.0;
    GetDate(fp, "DATE-OBS", date);
    GetTime(fp, "DATE-OBS", time);
    GetDataHead(fp, "EXPOSURE", exposure);
    fitsdetail::CloseQuiet(fp);

    // Without a date there is no instant to report: a text built from the marker would
    // name a day in 1858 and pass for a real observation time. A DATE-OBS holding only
    // the day likewise leaves the time at its marker, which would read as midnight.
    if (date == -1 || time == -1.0) return KEY_NO_EXIST;
    // A date that is no day of the calendar reads as day 0, 1858-11-17.
    if (date == 0) return BAD_DATE;
    // Without its exposure the start would be given as the middle.
    if (exposure == -1.0) return KEY_NO_EXIST;
    if (!(exposure >= 0 && exposure <= 86400)) return BAD_DOUBLEKEY;
    double m = exposure * 0.5 / 86400.0 + time + 1.1574074074074073e-13;
    if (m > 1) {
        m -= 1;
        date += 1;
    }
    // A time that rounds up to 24:00 in the written decimals belongs to the next day.
    if (std::llround(m * 86400.0 * 1e7) >= 864000000000LL) {
        m = 0;
        date += 1;
    }
    text = MJDToDate(date, "-") + "T" + DayToTime(m, 7, ":");
    return 0;
}

}  // namespace vastrelUtils
