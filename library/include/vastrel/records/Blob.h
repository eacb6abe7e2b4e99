#pragma once
// What the processing finds and measures: one detection (blob) on one frame, a frame
// with its blobs, a track with its header, the plate constants of a frame, and the
// small records the catalogue and report readers fill. Plain value types whose copies
// are deep. Blob members are named after the object-list columns that carry them.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/text/Enums.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/Porogs.h"

// One blob. Not packed: it owns texts and a list.
struct TRecLabelPervichka_File {
    int32_t code = 0;  // BlobCode
    double X_bf = 0;   // position on the base frame, pixels
    double Y_bf = 0;
    double X_f = 0;  // position, pixels
    double Y_f = 0;
    int32_t xP = 0;  // peak pixel
    int32_t yP = 0;
    int32_t fitting_model = 0;  // TTypeBlob
    uint8_t ByteFlag = 0;
    int32_t fitting_iter = 0;
    int32_t FrameNo = 0;  // the iF column as read (from 1)
    int32_t iF = 0;       // frame index from 0
    int32_t BlobNo = 0;
    int32_t iB = 0;  // blob index
    int32_t Spare1 = 0;
    int32_t id_stroke = -1;
    std::vector<int32_t> Links;
    double SNRafit = 0;
    double SNRasegm = 0;
    double SNRpeak = 0;
    double FWHM = 0;
    double SigFit = 0;
    double RMSFit = 0;
    double SNcorrnotnorm = 0;
    double corrnorm = 0;
    double Exc = 0;
    double Angle = 0;
    double Length = 0;
    double Width = 0;
    double Radius = 0;
    double A = 0;
    double Asegm = 0;
    double Astrob = 0;
    double mInstr = 0;
    double mInstr1000 = 0;
    int32_t date = 0;  // integral MJD; date + time is the MJD
    double time = 0;   // fraction of the day
    int32_t bjd = 0;
    double time_bjd = 0;
    double RA = 0;  // degrees
    double DE = 0;  // degrees
    double ha = 0;
    double m = 0;
    double ra_ref = -1;
    double de_ref = -1;
    double m_ref = -1;
    double ra_astrocat = -1;
    double de_astrocat = -1;
    double m_astrocat = -1;
    double ra_photocat = -1;
    double de_photocat = -1;
    double m_photocat = -1;
    int32_t id_ic = 0;
    int32_t id_astro = 0;
    int32_t id_photo = 0;
    int32_t astrometric_star = 0;
    std::string filtr = "R";
    std::string mjdText;
    std::string QVTID;
    double SpareD1 = 0;
    double mEnsemble = 0;
    double SpareD2 = 0;
    double SpareD3 = 0;
    double mInstrComp = 0;
    double SpareD4 = 0;
    double SpareD5 = 0;
    std::string Note2;
    std::string KNAME;
    std::string MTYPE = "DIF";
    std::string CNAME = "ENSEMBLE";
    std::string CHART = "na";
    double Range = 0;  // range that reduces mInstr to mInstr1000
    // Local photometry of a variable-star blob.
    std::string NAME;
    double mI = 0;
    double mCheck = 0;
    double mRef = 0;
    double ErrMag = 0;
    // 1 while the point is kept; the desktop plot window sets 0 for a point the user
    // removed, and the conversion task then lists it among the left-out measurements.
    uint8_t Kept = 1;

    bool operator==(const TRecLabelPervichka_File&) const = default;
};

// One frame with its blobs.
struct THeadBlobs {
    TFitHead Head;
    std::vector<TRecLabelPervichka_File> Blobs;
};

// One blob of local photometry with its frame.
struct TLocPhotoBlob {
    TFitHead Head;
    TRecLabelPervichka_File Blob;
};

// A motion-fit block of a track header: four coefficients, four lists, seven values.
struct TTrackResid {
    double C1 = 0;
    double C2 = 0;
    double C3 = 0;
    double C4 = 0;
    std::vector<double> L1;
    std::vector<double> L2;
    std::vector<double> L3;
    std::vector<double> L4;
    double T1 = 0;
    double T2 = 0;
    double T3 = 0;
    double T4 = 0;
    double T5 = 0;
    double T6 = 0;
    double T7 = 0;
    bool operator==(const TTrackResid&) const = default;
};

// Track header.
struct THeadTrVtor {
    std::string ObjectName;
    std::string NORAD;
    std::string MPCChecker;
    std::string Text4;
    std::string Text5;
    std::string Text6;
    std::string Telescope = "telescope";
    std::string Observatory = "observatory";
    std::string ReferenceFrame = "ICRF";
    std::string Text10;
    double D11 = 0;
    double D12 = 0;
    double D13 = 0;
    double X0 = 0;  // pixels
    double Y0 = 0;
    double Vx = 0;  // pixels per frame
    double Vy = 0;
    double D18 = 0;
    double D19 = 0;
    TTrackResid Resid1;  // T5, T6, T7: V_ra, V_de, V
    TTrackResid Resid2;  // T1, T2, T3: DispX, DispY, DispXY; T6, T7: LymX, LymY
    double LymXY = 0;
    double m_m = 0;
    double m_rms = 0;
    double PA = 0;  // degrees
    double D26 = 0;
    double Angle_rms = 0;
    double Length_rms = 0;
    double D29 = 0;
    double D30 = 0;
    double D31 = 0;
    double D32 = 0;
    double D33 = 0;
    double D34 = 0;
    double D35 = 0;
    double D36 = 0;
    double D37 = 0;
    double D38 = 0;
    double D39 = 0;
    double D40 = 0;
    double FindOrb = 999.0;  // arcsec
    int32_t N = 0;
    int32_t RowCount = 0;
    THowMakeTr TrMade = hmSTROB;
    int32_t I45 = 0;
    TMPCReportHeader MPCHeader;
    std::string Text47 = "aavso";
    std::string ResultPath;
    std::string SourcePath;

    // Named values kept inside the motion-fit blocks (arcsec/min and pixels).
    double& V_ra() { return Resid1.T5; }
    double& V_de() { return Resid1.T6; }
    double& V() { return Resid1.T7; }
    double& DispX() { return Resid2.T1; }
    double& DispY() { return Resid2.T2; }
    double& DispXY() { return Resid2.T3; }
    double& LymX() { return Resid2.T6; }
    double& LymY() { return Resid2.T7; }
    double V_ra() const { return Resid1.T5; }
    double V_de() const { return Resid1.T6; }
    double V() const { return Resid1.T7; }
    double DispX() const { return Resid2.T1; }
    double DispY() const { return Resid2.T2; }
    double DispXY() const { return Resid2.T3; }
    double LymX() const { return Resid2.T6; }
    double LymY() const { return Resid2.T7; }
};

// Per-blob values of a track's MPC data; the first is the column m_MPC.
struct TMPCData {
    double m_MPC = 0;
    double V2 = 0;
    double V3 = 0;
    bool operator==(const TMPCData&) const = default;
};

// A track: one object followed over several frames.
struct TrackVtorichka {
    THeadTrVtor Header;
    std::vector<TRecLabelPervichka_File> Blobs;  // one per frame (column NBl)
    std::vector<TMPCData> MPCData;
    std::vector<std::string> Candidates;
    std::vector<std::string> Cast;
};

// Plate constants of a frame.
struct TPlateRec {
    double RA = 0;  // plate centre, degrees
    double DE = 0;
    double CRPIX1 = 0;
    double CRPIX2 = 0;
    uint32_t NAXIS1 = 0;
    uint32_t NAXIS2 = 0;
    std::vector<double> CO1;
    std::vector<double> CO2;
    bool Flag = false;
    bool operator==(const TPlateRec&) const = default;
};

// A variable star of the VSX list.
struct TVSX {
    double X = 0;  // pixels
    double Y = 0;
    double RA2000 = 0;  // degrees
    double Declination2000 = 0;
    double Spare = 0;
    double ProperMotionRA = 0;
    double ProperMotionDec = 0;
    std::string SpectralType;
    std::string Constellation;
    std::string Name;
    std::string AUID;
    std::string VariabilityType;
    std::string MagRange;  // "MinMag-MaxMag"
    std::string Period;
    std::string Category;
    std::string OID;
    bool operator==(const TVSX&) const = default;
};

// A comparison star of a VSP chart, from one tab-separated row.
struct TRecVSP {
    std::string Col2;
    std::string Col3;
    double Col1 = 0;
    double Col5 = 0;
    std::string Col6;
    double Values[11] = {};  // columns seven to seventeen; "Nan" leaves 0
    std::string Extra;
    bool operator==(const TRecVSP&) const = default;
};

// One parsed line of an MPC optical report.
struct TMPCMea {
    std::string Designation;
    std::string Tail;
    int32_t MJDDay = 0;
    double DayFraction = 0;
    double RA = 0;
    double DE = 0;
    double Mag = 0;
    bool operator==(const TMPCMea&) const = default;
};
