#pragma once
// The utility unit of the desktop front ends: text and number routines that never follow
// the user's locale, file searches, and the records in which the series plot viewer keeps
// a survey. Free of Qt: the task service and the plug-ins link the formatting routines.
//
// Other programs compare the texts of PointFormat ... DeToDmsStr, so their rounding,
// padding and carries are exact. Only SetPointDateTimeFormats (and
// SetDefaultFormatSettings) change anything beyond their results: the process-wide
// default format settings.
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"

// A text that is not a number of the asked kind.
class EConvertError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Separators and date and time formats, as the date, time and number conversions use
// them. Format letters (any case): y year (yy two digits, yyyy four), m month (minutes
// right after an h), d day, h hour, n minute, s second, z milliseconds (zzz three
// digits); doubled letters pad to two digits; "/" stands for DateSeparator, ":" for
// TimeSeparator; text in double quotes is taken as it is.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char DateSeparator = '-';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "d/m/y";
    std::string LongDateFormat = "dd/mm/yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    bool operator==(const TFormatSettings&) const = default;
};

using Tmy1ArrayDbl = std::vector<double>;
using Tmy1ArrayInt = std::vector<int32_t>;
using Tmy1ArrayStr = std::vector<std::string>;

// One FITS file found by ListFitsFiles.
struct TFindFit {
    std::string FileName;  // the search folder, "/" and the path below it
    std::string Folder;    // the folder handed to the search, unchanged
    bool operator==(const TFindFit&) const = default;
};
using TArrFindFit = std::vector<TFindFit>;

// Reference values of one point; 0 where there is none.
struct TInterBlob {
    double m_MPC = 0;
    double CatRa = 0;  // degrees
    double CatDe = 0;
    double MpcRa = 0;
    double MpcDe = 0;
    bool operator==(const TInterBlob&) const = default;
};
using TArrInterBlob = std::vector<TInterBlob>;

// A point is the library's measurement record: the object list's "iF" is FrameNo, the
// frame index iF, the time of day time, the MJD of 0 h date, the "mjd" text mjdText.
using TArrLabelPervichka_FILE = std::vector<TRecLabelPervichka_File>;

// One object of an object list with its points.
struct TrackOrvex {
    std::string Name;
    std::string Norad;
    std::string MpcChecker;
    double Angle_rms = 0;
    double Length_rms = 0;
    double m_m = 0;
    double m_rms = 0;
    double DispX = 0;
    double DispY = 0;
    double DispXY = 0;
    double LymX = 0;
    double LymY = 0;
    double LymXY = 0;
    double PA = 0;
    double X0 = 0;
    double Y0 = 0;
    double Vx = 0;
    double Vy = 0;
    double V_ra = 0;
    double V_de = 0;
    double V = 0;
    int32_t N = 0;
    int32_t PointCount = 0;
    int32_t TrMade = 0;
    std::string Telescope;
    std::string Observatory;
    std::string Filter;
    TArrLabelPervichka_FILE Points;
    TArrInterBlob Refs;  // one per point, same index
    bool operator==(const TrackOrvex&) const = default;
};
using TListOfTracks = std::vector<TrackOrvex>;

// One series: the contents of one object list file.
struct TSeriaTrackOrvex {
    TListOfTracks Tracks;
    std::string Path;  // the object list; identifies the series
    int32_t Age = -1;  // the list's modification time when read; -1 when unknown
    bool operator==(const TSeriaTrackOrvex&) const = default;
};
using TSurveyTrackOrvex = std::vector<TSeriaTrackOrvex>;

// ---- format settings ----

// A copy of the process-wide defaults.
TFormatSettings DefaultFormatSettings();
void SetDefaultFormatSettings(const TFormatSettings& settings);
// The defaults with "." as decimal separator; the defaults stay as they are.
TFormatSettings PointFormat();
// Decimal ".", date "-", time ":", dates "YYYY-MM-DD", times "hh:mm:ss.zzz".
void SetPointDateTimeFormats();

// printf-style formatting whose numbers always take "." ("%.2d" pads with zeros).
std::string FormatPoint(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatFloatPoint(const char* format, double value);

// Local date and time of an instant in the settings' short date and long time formats.
std::string DateToStr(std::chrono::system_clock::time_point when, const TFormatSettings& settings);
std::string TimeToStr(std::chrono::system_clock::time_point when, const TFormatSettings& settings);
std::string FormatDateTimeText(const std::string& format, std::chrono::system_clock::time_point when,
                               const TFormatSettings& settings);

// ---- numbers and coordinates ----

// Fixed-point text with `decimals` decimals, zeros in front up to `intDigits` digits
// before the point (the minus sign stays first); nothing is ever cut.
std::string FloatToStrZeroPad(double value, uint16_t intDigits, uint16_t decimals);
// "hh mm ss.ss" of a right ascension in degrees; hours are not reduced modulo 24.
std::string RaToHmsStr(double ra);
// "+dd mm ss.s" of a declination in degrees.
std::string DeToDmsStr(double de);
// Fixed-point text, "." as separator, blanks in front up to `width` characters.
std::string FloatToStrWidth(double value, uint8_t width, uint8_t decimals);

// Mean of values[first..]; 0 for none (also for a first index outside the list).
void ArrayMean(const Tmy1ArrayDbl& values, int32_t first, double& mean);
// Root mean square deviation of values[first..] from `mean` (divisor n); 0 for none.
void ArrayRms(const Tmy1ArrayDbl& values, int32_t first, double mean, double& rms);

// ---- files ----

// Appends the files below `folder` whose names match "*part*ext" (letter case counts),
// whose extension equals ext in any letter case (".*": any file). Sub-folders not
// starting with "." come first, depth first, then the folder's own matches (a matching
// folder is searched too); directory order, nothing sorted.
void FindFilesRecursive(const std::string& folder, Tmy1ArrayStr& list, const std::string& part,
                        const std::string& ext);
// The ".fit", then ".fts", then ".fits" files below the folder.
void ListFitsFiles(const std::string& folder, const std::string& part, TArrFindFit& files);

// ---- texts ----

// "STROB" 0, "SFAST" 1, "HOKVE" 2, "GSOVE" 3, "MOSKH" 4, "HFAST" 5, "HO3VK" 6,
// "MANUA" 7, anything else 8 (exact, case-sensitive).
int32_t StrToTrMade(const std::string& text);
// True when only digits, ".", ",", "E", "e", "-" and "+" remain (false for "").
bool IsNumericText(const std::string& text);
// The pieces between the occurrences of the separator, empty ones kept; none for "".
void SplitBySeparator(const std::string& text, const std::string& separator, Tmy1ArrayStr& pieces);
// The path up to and including its second-to-last "/"; the path itself with fewer.
std::string ParentFolderOf(const std::string& path);
// A decimal 32-bit integer, blanks allowed in front; EConvertError otherwise.
int32_t StrToInt(const std::string& text);
