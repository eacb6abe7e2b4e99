// AAVSO Extended File Format reports.
#include "vastrel/formats/Aavso.h"

#include <cmath>

#include "vastrel/time/Dates.h"
#include "vastrel/formats/LightCurves.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

std::vector<std::string> Header(const std::string& obscode) {
    return {"#TYPE=Extended",
            "#OBSCODE=" + obscode,
            "#SOFTWARE=Orvex",
            "#DELIM=,",
            "#DATE=JD",
            "#OBSTYPE=CCD",
            "#NAME,DATE,MAG,MAGERR,FILTER,TRANS,MTYPE,CNAME,CMAG,KNAME,KMAG,AIRMASS,GROUP,CHART,NOTES"};
}

double JulianDate(const TRecLabelPervichka_File& b) { return MJDtoJD(b.date) + b.time; }

// An SNR of 0 has no error estimate; the format's "na" says so rather than "inf".
std::string MagErr(double snr) {
    const double err = 1.0 / snr;
    return std::isfinite(err) ? Str9(err, 4) : "na";
}

// A magnitude that is not a number is one the measurement lacks: the format's "na", never
// a magnitude of 0 that would read as a measurement.
std::string Mag(double m) { return std::isfinite(m) ? Str9(m, 3) : "na"; }

std::string Row(const std::string& name, double jd, const TRecLabelPervichka_File& b, const std::string& filter,
                const std::string& mtype, const std::string& kname, const std::string& kmag,
                const std::string& chart) {
    std::string r;
    for (const std::string& f : {name, Str9(jd, 7), Mag(b.mEnsemble), MagErr(b.SNRpeak), filter,
                                 std::string("NO"), mtype, std::string("ENSEMBLE"), std::string("na"), kname, kmag,
                                 std::string("na"), std::string("na"), chart, std::string("na")}) {
        if (!r.empty()) r += ',';
        r += f;
    }
    return r;
}

}  // namespace

void sAAVSO(const std::string& path, const std::vector<TrackVtorichka>& tracks) {
    // With no track the code is the track header's default.
    const std::string obscode = tracks.empty() ? THeadTrVtor().Text47 : tracks.front().Header.Text47;
    std::vector<std::string> lines = Header(obscode);
    for (const auto& tr : tracks)
        for (const auto& b : tr.Blobs)
            lines.push_back(Row(tr.Header.ObjectName, JulianDate(b), b, b.filtr, b.MTYPE, b.KNAME, "na", b.CHART));
    Write(path, lines);
}

void sAAVSO(const std::string& path, const std::string& obscode, const std::string& filter, const std::string& mtype,
            const std::vector<TLocPhotoBlob>& objects, const std::vector<std::vector<TLocPhotoBlob>>& comparisons,
            const std::string& chart) {
    std::vector<std::string> lines = Header(obscode);
    const std::string kname =
        !comparisons.empty() && !comparisons.front().empty() ? comparisons.front().front().Blob.KNAME : "";
    for (size_t i = 0; i < objects.size(); ++i) {
        const auto& b = objects[i].Blob;
        const bool haveCheck = i < comparisons.size() && !comparisons[i].empty();
        const std::string kmag = haveCheck ? Mag(LocMCheck(comparisons[i].front().Blob)) : "na";
        lines.push_back(Row(LocNAME(b), JulianDate(b), b, filter, mtype, kname, kmag, chart));
    }
    Write(path, lines);
}

}  // namespace vastrelUtils
