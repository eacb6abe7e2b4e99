#pragma once
// The header of one frame as the processing library uses it.
//
// Every value that a header reader fills has an "unset" marker (-1 for numbers, -100 for
// sky angles and the site's latitude and longitude, "HeadNone" for texts). SetHeadNil
// stores the markers; a reader then fills a value only while it still holds its marker,
// so of several keywords for one value the first one found wins. A default-built record
// holds zeros and empty texts instead, not the markers.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/text/Enums.h"
#include "vastrel/text/Text.h"

// Observatory site. `known` says the site came from the frame header.
struct TObsSite {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double altitude = 0;
    bool known = false;

    bool operator==(const TObsSite&) const = default;
};

// Summary statistics of the blobs of one frame. The FITS key of each member is named
// beside it; RawMath, RawSTD and Extra have none.
struct THeadBlob {
    double SigFit = -1.0;       // "SIGMBLOB"
    double FwhmMath = -1.0;     // "FWHMBLOB"
    double FwhmSTD = -1.0;      // "FwhmSTD"
    double Ecentricity = -1.0;  // "Ecentric"
    double Width = -1.0;        // "MeanWid"
    double Length = -1.0;       // "MeanLen"
    double Angle = -1.0;        // "MeanFi"
    double ANGELM = -1.0;       // "ANGELM", read but never written
    double StepMath = -1.0;     // "MEAN-ADU"
    double StepSTD = -1.0;      // "RMS-ADU"
    double RawMath = -1.0;
    double RawSTD = -1.0;
    double RMSFit = -1.0;     // "RMSFit"
    double RMSFitSTD = -1.0;  // "RMSFtSTD"
    double Extra = 1.0;
    // The readers always set it; point images until then.
    TTypeFrame TypeFrame = tfDiurnal;  // "TypeFram"

    bool operator==(const THeadBlob&) const = default;
};

// Named strips of a frame: one rectangle per name ("M", "K", "T", "N" when present).
struct TKMTN {
    std::vector<TStrobe> Strobes;
    std::vector<std::string> Names;

    bool operator==(const TKMTN&) const = default;
};

// The 3 x 3 TFORMS table: Row1 = TFORMS11..13, Row2 = TFORMS21..23, Row3 = TFORMS31..33.
struct TForms123 {
    std::vector<double> Row1;
    std::vector<double> Row2;
    std::vector<double> Row3;

    bool operator==(const TForms123&) const = default;
};

struct TFitHead {
    int32_t Status = 0;  // FITS library status of open, read and close
    std::string FileName;
    std::string FitsFileName;
    std::string ASTROCAT;
    std::string PHOTOCAT;
    std::string QVTID;
    std::string ORG_F_EX;
    std::string FrameName;  // overlay label: step prefix + QVTID, set by the measurement code
    int32_t NAXIS1 = 0;
    int32_t NAXIS2 = 0;
    int32_t XBIN = 0;
    int32_t YBIN = 0;
    int32_t BITPIX = 0;
    int32_t SNAPSHOT = 0;
    TObsSite ObsSite;
    double Aperture = 0;
    double Temperature = 0;
    double BZERO = 0;
    double BSCALE = 0;
    double ExposureTime = 0;  // seconds
    double RA = 0;            // degrees
    double DE = 0;            // degrees
    double FocalLength = 0;
    double PixelWidth = 0;   // millimetres
    double PixelHeight = 0;  // millimetres
    double FOVRA = 0;
    double FOVDE = 0;
    // Calendar form of the mid-exposure instant.
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t Day = 0;
    int32_t Hour = 0;
    int32_t Minute = 0;
    double Second = 0;
    int32_t MJDDay = 0;
    double DayFraction = 0;       // mid-exposure
    double StartDayFraction = 0;  // exposure start
    // Why the header gives no mid-exposure instant (a key missing, or a date, time or
    // exposure that is none), naming the key and its value; empty when it gives one.
    std::string ObservationTimeFault;
    // Why the header gives no exposure (ExposureTime is then 0): no key, or a value that
    // is none; empty when it gives one.
    std::string ExposureTimeFault;
    std::string FilterClean;
    std::string Filter;
    std::string FilterCat;
    std::string CREATOR;
    std::string ORIGIN;
    std::string Observer;
    std::string TelescopeClean;
    std::string Telescope;
    std::string Instrument;
    std::string OBJECT;
    std::string SWOWNER;  // read only by the desktop header reader
    std::string ImageType;
    double CRPIX1 = 0;
    double CRPIX2 = 0;
    double CROTA = 0;
    double CD1_1 = 0;
    double CD1_2 = 0;
    double CD2_1 = 0;
    double CD2_2 = 0;
    double LIMIT_M = 0;
    double RMS_RA_S = -1.0;
    double RMS_DE_S = -1.0;
    int32_t DirCPl = 0;
    int32_t CountCO = 0;  // length of CO1 (and of CO2)
    int32_t IC_POS = -1;
    std::vector<double> PPM;  // PPM1_1, PPM1_2
    std::vector<double> CO1;  // plate constants CO1_1, CO1_2, ...
    std::vector<double> CO2;  // plate constants CO2_1, CO2_2, ...
    // For a frame without plate constants: the plate its WCS gave (CO1, CO2 and the
    // centre RA, DE then come from it), or why it gave none; empty without a WCS.
    std::string PlateNote;
    std::string TYPPLATE;
    std::string Ametry;
    THeadBlob HeadBlob;
    TKMTN KMTN;
    TForms123 Forms;
    double SHIFTX = -1.0;
    double SHIFTY = -1.0;
    std::vector<std::string> Records;  // every header card, in header order

    bool operator==(const TFitHead&) const = default;
};

namespace vastrelUtils {

// Stores the unset markers into every value a header reader fills. The times, the
// status, the file names, the plate constants, the raw records, the strips, the form
// table and the blob statistics keep what they hold. PPM becomes exactly {-1, -1}.
void SetHeadNil(TFitHead& head);

// The site to use: the preferred one when it is known; otherwise the fallback, except
// that a fallback at exactly (0, 0, 0) gives the zero site marked unknown.
TObsSite SelectObsSite(const TObsSite& preferred, const TObsSite& fallback);

}  // namespace vastrelUtils
