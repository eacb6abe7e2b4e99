#include "vastrel/fits/FitsWrite.h"

#include <cmath>

#include <fitsio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FitsInternal.h"
#include "vastrel/time/Dates.h"
#include "vastrel/text/Enums.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

using fitsdetail::OpenDisk;

namespace {

const std::string kHeadNone = "HeadNone";

template <typename Update>
void UpdateOne(const std::string& path, Update update) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READWRITE, &status)) return;
    update(fp, &status);
    fits_close_file(fp, &status);
}

void UpdateDouble(fitsfile* fp, const char* key, double v, int* status) {
    fits_update_key(fp, TDOUBLE, key, &v, "", status);
}

}  // namespace

void sDataStrFit(const std::string& path, const std::string& key, const std::string& value,
                 const std::string& comment) {
    UpdateOne(path, [&](fitsfile* fp, int* status) {
        fits_update_key_str(fp, key.c_str(), value.c_str(), comment.c_str(), status);
    });
}

void sDataDblFit(const std::string& path, const std::string& key, double value, const std::string& comment) {
    UpdateOne(path, [&](fitsfile* fp, int* status) {
        fits_update_key(fp, TDOUBLE, key.c_str(), &value, comment.c_str(), status);
    });
}

void sDataIntFit(const std::string& path, const std::string& key, int value, const std::string& comment) {
    UpdateOne(path, [&](fitsfile* fp, int* status) {
        fits_update_key(fp, TINT, key.c_str(), &value, comment.c_str(), status);
    });
}

int sHeadBlob(const std::string& path, const THeadBlob& b) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READWRITE, &status)) return status;
    UpdateDouble(fp, "MEAN-ADU", b.StepMath, &status);
    UpdateDouble(fp, "RMS-ADU", b.StepSTD, &status);
    UpdateDouble(fp, "SIGMBLOB", b.SigFit, &status);
    UpdateDouble(fp, "FWHMBLOB", b.FwhmMath, &status);
    UpdateDouble(fp, "FwhmSTD", b.FwhmSTD, &status);
    UpdateDouble(fp, "Ecentric", b.Ecentricity, &status);
    UpdateDouble(fp, "MeanWid", b.Width, &status);
    UpdateDouble(fp, "MeanLen", b.Length, &status);
    UpdateDouble(fp, "MeanFi", b.Angle, &status);
    UpdateDouble(fp, "RMSFit", b.RMSFit, &status);
    UpdateDouble(fp, "RMSFtSTD", b.RMSFitSTD, &status);
    const std::string type = TypeFrameToStr(b.TypeFrame);
    fits_update_key_str(fp, "TypeFram", type.c_str(), "", &status);
    return fitsdetail::CloseWritten(fp, path, &status);
}

int sHeadInf(const std::string& path, const TFitHead& head, bool excludeSize) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READWRITE, &status)) return status;
    std::vector<std::string> excluded = {"SIMPLE", "BITPIX", "NAXIS", "EXTEND"};
    if (excludeSize) {
        excluded.push_back("NAXIS1");
        excluded.push_back("NAXIS2");
    }
    for (const auto& record : head.Records) {
        if (status) break;
        std::string key = record.substr(0, record.find('='));
        mytrim(key);
        if (key.empty()) continue;
        bool skip = false;
        for (const auto& e : excluded) skip = skip || key == e;
        if (!skip) {
            char card[FLEN_CARD];
            std::snprintf(card, sizeof card, "%s", record.c_str());
            fits_write_record(fp, card, &status);
        }
        if (key == "NAXIS1") {
            int v = head.NAXIS1;
            fits_update_key(fp, TINT, "NAXIS1", &v, "", &status);
        } else if (key == "NAXIS2") {
            int v = head.NAXIS2;
            fits_update_key(fp, TINT, "NAXIS2", &v, "", &status);
        }
    }
    fits_update_key_str(fp, "DIREZOVE", "1.0", "", &status);
    return fitsdetail::CloseWritten(fp, path, &status);
}

void AddDateObs2(const std::string& path, const TFitHead& head) {
    for (const auto& record : head.Records) {
        std::vector<std::string> pieces;
        Pars9(record, pieces, "=");
        if (pieces.size() >= 2 && pieces[0] == "DATE-OBS") return;
    }
    // Without a start time or a date there is nothing true to write.
    if (head.StartDayFraction < 0 || head.MJDDay < 0) return;
    // The head's day is that of the mid-exposure instant; a start later in the day than
    // the middle means the exposure began the day before.
    int startDay = head.StartDayFraction > head.DayFraction ? head.MJDDay - 1 : head.MJDDay;
    double startFraction = head.StartDayFraction;
    // A start that rounds up to 24:00 in the written decimals belongs to the next day.
    if (std::llround(startFraction * 86400.0 * 1e6) >= 86400000000LL) {
        startFraction = 0;
        startDay += 1;
    }
    const std::string text = MJDToDate(startDay, "-") + "T" + DayToTime(startFraction, 6, ":");
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READWRITE, &status)) return;
    fitsdetail::MoveToFirstImage(fp, &status);
    fits_update_key_str(fp, "DATE-OBS", text.c_str(), "", &status);
    fits_close_file(fp, &status);
}

int ReplaceDateObs(const std::string& path) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READWRITE, &status)) return status;
    std::string dateText = kHeadNone, obsText = kHeadNone;
    GetDataHead(fp, "DATE_OBS", dateText);
    GetDataHead(fp, "DATE-OBS", obsText);
    std::vector<std::string> datePieces, obsPieces;
    Pars9(dateText, datePieces, "T");
    Pars9(obsText, obsPieces, "T");
    // Only a real date from DATE_OBS may replace DATE-OBS; the time is kept from
    // DATE-OBS when it has one, also when DATE-OBS holds a bare time without its date.
    if (dateText != kHeadNone && !datePieces.empty() && !datePieces[0].empty()) {
        std::string value = datePieces[0];
        if (obsText != kHeadNone && obsPieces.size() >= 2)
            value += "T" + obsPieces[1];
        else if (obsText != kHeadNone && obsPieces.size() == 1 && obsText.find(':') != std::string::npos &&
                 obsText.find_first_of("-/") == std::string::npos)
            value += "T" + obsPieces[0];
        fits_update_key_str(fp, "DATE-OBS", value.c_str(), "", &status);
    }
    return fitsdetail::CloseWritten(fp, path, &status);
}

int FixHeader(const std::string& path, const std::vector<std::string>& forbidden) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READWRITE, &status)) return status;
    int n = 0;
    if (fits_get_hdrspace(fp, &n, nullptr, &status)) {
        int s = 0;
        fits_close_file(fp, &s);
        return status;
    }
    std::vector<int> doomed;
    char card[FLEN_CARD];
    for (int d = 1; d <= n && !status; ++d) {
        if (fits_read_record(fp, d, card, &status)) break;
        const int cls = fits_get_keyclass(card);
        if (cls == TYP_STRUC_KEY || cls == TYP_SCAL_KEY) continue;
        char name[FLEN_KEYWORD] = "";
        int len = 0;
        if (fits_get_keyname(card, name, &len, &status)) break;
        std::string keyName = name;
        // CFITSIO gives a long keyword without its HIERARCH mark; the mark is part of
        // the name a forbidden text may name.
        std::string fullName = keyName;
        if (std::string(card).rfind("HIERARCH ", 0) == 0 && fullName.rfind("HIERARCH", 0) != 0)
            fullName = "HIERARCH " + fullName;
        bool isForbidden = false;
        for (const auto& f : forbidden)
            if (!isForbidden && !f.empty() && fullName.find(f) != std::string::npos) isForbidden = true;
        if (isForbidden) {
            doomed.push_back(d);
            continue;
        }
        // Commentary cards carry no value: rewriting them as text keys would merge them
        // into one valued card, so they stay as they are.
        if (cls == TYP_COMM_KEY || cls == TYP_CONT_KEY) continue;
        char value[FLEN_VALUE] = "";
        char comment[FLEN_COMMENT] = "";
        if (fits_parse_value(card, value, comment, &status)) break;
        std::string v = value, c = comment;
        DeleteSymbol(v, "'");
        mytrim(keyName);
        mytrim(v);
        mytrim(c);
        fits_update_key_str(fp, keyName.c_str(), v.c_str(), c.c_str(), &status);
    }
    for (size_t i = 0; i < doomed.size() && !status; ++i) fits_delete_record(fp, doomed[i] - int(i), &status);
    return fitsdetail::CloseWritten(fp, path, &status);
}

}  // namespace vastrelUtils
