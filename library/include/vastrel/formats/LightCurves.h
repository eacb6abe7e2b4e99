#pragma once
// Light curves and magnitude files of measured objects: per-track curves, local
// magnitudes, the per-frame instrumental-brightness file, the variable-star curve files
// and the XML head of a light-curve report.
//
// The text writers build the whole file and replace the old one at once; a file that
// cannot be written throws VastrelException (code 7, path as comment) and leaves the
// old file as it was. Numbers never depend on the process locale.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/records/Task.h"

// One entry of a frame of the instrumental-brightness file.
struct TBrightEntry {
    int32_t N1 = 0;
    int32_t N2 = 0;
    double V1 = 0;
    double V2 = 0;
    double V3 = 0;
    bool operator==(const TBrightEntry&) const = default;
};

// One frame of the instrumental-brightness file.
struct TFrameBrightnes {
    std::string FrameName;  // only the file name part is written
    std::vector<TBrightEntry> Entries;
    bool operator==(const TFrameBrightnes&) const = default;
};

// Report settings of a variable-star light curve.
struct TReportVS {
    std::string TimeSystem;
    bool operator==(const TReportVS&) const = default;
};

namespace vastrelUtils {

// Local-photometry members of a blob, named once for every reader and writer.
template <class Blob>
auto& LocNAME(Blob& b) { return (b.NAME); }
template <class Blob>
auto& LocMI(Blob& b) { return (b.mI); }
template <class Blob>
auto& LocMCheck(Blob& b) { return (b.mCheck); }
template <class Blob>
auto& LocMRef(Blob& b) { return (b.mRef); }
template <class Blob>
auto& LocErrMag(Blob& b) { return (b.ErrMag); }

// ---- track light curves (JD = MJD day + 2400000.5 + fraction) ----
// Title: label, then the magnitude kinds; one line per blob of every track.
void SaveLightCurve(const std::string& path, const std::vector<TrackVtorichka>& tracks, const std::string& label);
// JD (10 decimals), m and mInstr (3 decimals) of every blob of the track.
void SaveManyInstr(const std::string& path, const TrackVtorichka& track);
// JD times factor (10 decimals) and mInstr (3 decimals) of every blob of the track.
void SaveInstrVO(const std::string& path, const TrackVtorichka& track, double factor);
// The local magnitude of every entry, one per line.
void smI(const std::string& path, const std::vector<TLocPhotoBlob>& entries);

// ---- instrumental-brightness file ----
// Line 1 the value (2 decimals), then per frame "file name:" and its entries
// "N1;N2;V1;V2;V3" separated by TABs.
void sInstrMag(const std::string& path, double value, const std::vector<TFrameBrightnes>& frames);
// Fills value and the caller's frames in place (existing records are overwritten and
// the list is resized to the file's frames); a missing or empty file changes nothing.
void lInstrMag(const std::string& path, double& value, std::vector<TFrameBrightnes>& frames);
// Entries of one frame from the text after its ":".
void PutInstrMag(const std::string& text, TFrameBrightnes& frame);

// ---- variable-star light curves of local photometry (date = MJD day + fraction) ----
// Date, magnitude, magnitude error and the frame's file name; the title line
// (label, Mag, ErrMag, PathFit) only when asked for.
void sVarSLightCurvesVO(const std::string& path, const std::vector<TLocPhotoBlob>& entries, const std::string& label,
                        bool withTitle);
// Title (label, Mag), then date and magnitude.
void sVarSLightCurvesVE(const std::string& path, const std::vector<TLocPhotoBlob>& entries, const std::string& label);
// Reads date and magnitude back into the caller's entries (resized to the file's
// lines); the other members of the entries are not touched.
void lVarSLightCurvesVO(const std::string& path, bool withTitle, std::vector<TLocPhotoBlob>& entries);

// ---- light-curve report head ----
// XML head of a light-curve report ("Note" with fifteen children). Returns true when
// the file could NOT be saved, false when it was.
bool sHeadLightCurve(const std::string& path, const TPorogs& settings, const THeadBlobs& frame, const TLocPhotoBlob& star,
                     const TLocPhotoBlob& comparison, const TLCTask& task, TReportVS& report);

}  // namespace vastrelUtils
