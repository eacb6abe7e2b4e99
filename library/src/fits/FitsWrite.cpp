#include "vastrel/fits/FitsWrite.h"

#include <algorithm>
#include <cmath>

#include <fitsio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

constexpr LONGLONG kRecord = 2880, kCard = 80;

// All n bytes at `at` through pread or pwrite, whatever parts each call takes.
template <typename Transfer, typename Buffer>
bool Whole(Transfer transfer, int fd, Buffer* buffer, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t done = transfer(fd, buffer, n, at);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        buffer += done;
        n -= size_t(done);
        at += done;
    }
    return true;
}

bool FullPread(int fd, char* buffer, size_t n, off_t at) { return Whole(::pread, fd, buffer, n, at); }
bool FullPwrite(int fd, const char* buffer, size_t n, off_t at) { return Whole(::pwrite, fd, buffer, n, at); }

// Room in the primary header for those of `keys` it lacks. CFITSIO grows a full header by
// moving the rest of the file one 2880-byte record at a time, in several system calls
// each: a 32 MiB frame took 35,000 calls and up to half a second of kernel time. Here the
// rest moves in large pieces from the end, after the file has been given the space, so
// that a full disk leaves the file as it was. The new header records are blanks, as
// CFITSIO writes them; the keys are then written by CFITSIO into the room. A plain FITS
// file only (a packed one is rewritten by CFITSIO as a whole). Nonzero when the space
// could not be had.
int MakeHeaderRoom(const std::string& path, const std::vector<std::string>& keys) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READONLY, &status)) return 0;
    int exist = 0, free = 0, missing = 0;
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    fits_get_hdrspace(fp, &exist, &free, &status);
    fits_get_hduaddrll(fp, &headStart, &dataStart, &dataEnd, &status);
    for (const std::string& key : keys) {
        char card[FLEN_CARD];
        int s = 0;
        if (fits_read_card(fp, key.c_str(), card, &s) == KEY_NO_EXIST) ++missing;
    }
    fitsdetail::CloseQuiet(fp);
    if (status || missing <= free || headStart != 0 || dataStart <= 0 || dataStart % kRecord != 0) return 0;

    const int fd = ::open(fitsdetail::DiskName(path).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    char head[6] = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || LONGLONG(st.st_size) < dataStart ||
        !FullPread(fd, head, sizeof head, 0) || std::memcmp(head, "SIMPLE", sizeof head) != 0) {
        ::close(fd);
        return 0;
    }
    // The END card lies in the header's last record.
    std::vector<char> last(static_cast<size_t>(kRecord));
    off_t endCard = -1;
    if (FullPread(fd, last.data(), last.size(), off_t(dataStart - kRecord)))
        for (LONGLONG k = 0; k < kRecord && endCard < 0; k += kCard)
            if (std::memcmp(last.data() + k, "END", 3) == 0 &&
                std::all_of(last.begin() + k + 3, last.begin() + k + kCard, [](char c) { return c == ' '; }))
                endCard = off_t(dataStart - kRecord + k);
    if (endCard < 0) {
        ::close(fd);
        return 0;
    }
    const off_t size = st.st_size;
    const off_t shift = off_t((missing - free + 35) / 36) * kRecord;
    if (::posix_fallocate(fd, size, shift) != 0) {
        // Whatever part of the space was had goes again.
        [[maybe_unused]] const int restored = ::ftruncate(fd, size);
        ::close(fd);
        return WRITE_ERROR;
    }
    bool ok = true;
    // Each piece is read whole before it is written: the buffer is not cleared first.
    const auto piece = size_t(std::min<off_t>(off_t(8) << 20, size - off_t(dataStart)));
    const std::unique_ptr<char[]> buffer(new char[std::max<size_t>(piece, 1)]);
    for (off_t end = size; ok && end > off_t(dataStart) && piece > 0;) {
        const off_t n = std::min<off_t>(off_t(piece), end - off_t(dataStart));
        end -= n;
        ok = FullPread(fd, buffer.get(), size_t(n), end) && FullPwrite(fd, buffer.get(), size_t(n), end + shift);
    }
    if (ok) {
        // The END card moves to the first record added; the cards before it are blank.
        std::vector<char> records(size_t(off_t(dataStart) - endCard + shift), ' ');
        std::memcpy(records.data() + (off_t(dataStart) - endCard), "END", 3);
        ok = FullPwrite(fd, records.data(), records.size(), endCard);
    }
    if (::close(fd) != 0) ok = false;
    return ok ? 0 : WRITE_ERROR;
}

template <typename Update>
void UpdateOne(const std::string& path, const std::string& key, Update update) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (MakeHeaderRoom(path, {key}) != 0) return;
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
    UpdateOne(path, key, [&](fitsfile* fp, int* status) {
        fits_update_key_str(fp, key.c_str(), value.c_str(), comment.c_str(), status);
    });
}

void sDataDblFit(const std::string& path, const std::string& key, double value, const std::string& comment) {
    UpdateOne(path, key, [&](fitsfile* fp, int* status) {
        fits_update_key(fp, TDOUBLE, key.c_str(), &value, comment.c_str(), status);
    });
}

void sDataIntFit(const std::string& path, const std::string& key, int value, const std::string& comment) {
    UpdateOne(path, key, [&](fitsfile* fp, int* status) {
        fits_update_key(fp, TINT, key.c_str(), &value, comment.c_str(), status);
    });
}

int sHeadBlob(const std::string& path, const THeadBlob& b) {
    fitsfile* fp = nullptr;
    int status = MakeHeaderRoom(path, {"MEAN-ADU", "RMS-ADU", "SIGMBLOB", "FWHMBLOB", "FwhmSTD", "Ecentric", "MeanWid",
                                       "MeanLen", "MeanFi", "RMSFit", "RMSFtSTD", "TypeFram"});
    if (status != 0) return status;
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
