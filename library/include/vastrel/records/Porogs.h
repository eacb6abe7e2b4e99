#pragma once
// The settings record of the processing library, TPorogs, with every default.
//
// A program builds one with the default constructor, lets the configuration loader fill
// it once, and then only reads it. The defaults live in the member initialisers, so a
// section reader that starts a fresh sub-record (TFitt{}, TVO{} ...) gets exactly the
// defaults the whole record starts with.
//
// Members called spare... have no configuration key and no name of their own; they are
// carried and copied with their defaults. Members without a configured default start at
// zero, false or the first value of their enumeration.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/text/Enums.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/text/Text.h"

// ---------------------------------------------------------------------------------------
// Folders, file names, prefixes and module paths

// Folder names. Root is the series result folder; Cosm to Stacked are its sub-folders;
// ProductLogs and ProductConf lie in the product folder. The loader turns them into paths.
struct TSubfolders {
    std::string Root = "vastrel";
    std::string Cosm = "cosm";
    std::string DataPO = "dataPO";
    std::string DataVO = "dataVO";
    std::string Data = "data";
    std::string MFits = "mfits";
    std::string Logs = "logs";
    std::string LightCurves = "lightcurves";
    std::string LcTasks = "lctasks";
    std::string Tmp = "tmp";
    std::string Reports = "reports";
    std::string TempUnpack = "temp-unpack";
    std::string Pack = "pack";
    std::string StackTmp = "stack_tmp";
    std::string Stacked = "stacked";
    std::string Product = "orvex";
    std::string ProductLogs = "logs";
    std::string ProductConf = "conf";

    bool operator==(const TSubfolders&) const = default;
};

// Default names of the result files.
struct TOutput {
    std::string ProcessLog = "process.log";
    std::string LightCurveList = "obj-lightcurve-qvt.txt";
    std::string ComparisonStarList = "obj-aavso-vsp.txt";
    std::string VarStarList = "obj-varstars-vsx.txt";
    std::string AsteroidList = "obj-asteroids-qvt.txt";
    std::string AsteroidMpcList = "obj-asteroids-mpc.txt";
    std::string SatelliteList = "obj-satellites-qvt.txt";
    std::string SatelliteCatList = "obj-satellites-cat.txt";
    std::string MpcAutoReport = "rpt-asteroids-mpc-auto.txt";
    std::string RepresentativeFile = "representative.bin";
    std::string VKIndFile = "VKInd.txt";

    bool operator==(const TOutput&) const = default;
};

// Prefixes and extensions of frame and result files.
struct TExtension {
    std::string StepPrefix = "STEP-";  // processed frames
    std::string QvtPrefix = "FQVT-";   // second frame-name prefix
    std::string StepSuperPrefix = "STEP-SUPER-";
    std::string PixObjExt = ".pixobj";
    std::string FittingBlobExt = ".fittingblob";
    std::string BinExt = ".bin";
    std::string TableBlobExt = ".tableblob";
    std::string HotExt = ".hot";
    std::string ColdExt = ".cold";
    std::string ResultExt = ".result";
    std::string WcsXmlExt = ".wcsxml";

    bool operator==(const TExtension&) const = default;
};

// Paths of the outside modules and tools. The shared profile fills them (key = member
// name, except JavaPath, DunmerePath, FindOrbPath and SparePath); the loader gives some
// of the empty ones its own defaults. Only DunmerePath has a default here.
struct TExe {
    std::string FittingQVTPath;
    std::string FastQVTPath;
    std::string HoughQVTPath;
    std::string HoughGSOPath;
    std::string HoughMOSKPath;
    std::string MakeCropPath;
    std::string CosmQVTPath;
    std::string VKQVTPath;
    std::string VOQVTPath;
    std::string StackingPath;
    std::string RavikQVTPath;
    std::string LocalPhotometryPath;
    std::string SkyIdentPath;
    std::string FHFQVTPath;
    std::string QVTPath;
    std::string AstrometryNetPath;
    std::string ZolvixPath;
    std::string JavaPath;
    std::string OpticalPolynomPath;
    std::string DunmerePath = "dunmere.jar";
    std::string AstapCliPath;
    std::string FindOrbPath;
    std::string SparePath;

    bool operator==(const TExe&) const = default;
};

// For each header value, the FITS keywords to try, in order.
struct THeaderKeys {
    std::vector<std::string> ExposureTime;
    std::vector<std::string> ObservationDate;
    std::vector<std::string> ObservationTime;
    std::vector<std::string> Telescope;
    std::vector<std::string> Filter;
    std::vector<std::string> RA;
    std::vector<std::string> DE;
    std::vector<std::string> FocalLength;
    std::vector<std::string> PixelWidth;
    std::vector<std::string> PixelHeight;
    std::vector<std::string> Temperature;
    std::vector<std::string> ImageType;
    std::vector<std::string> Aperture;
    std::vector<std::string> Instrument;
    std::vector<std::string> Altitude;
    std::vector<std::string> Latitude;
    std::vector<std::string> Longitude;
    std::vector<std::string> Observer;
    std::vector<std::string> XBIN;
    std::vector<std::string> YBIN;

    bool operator==(const THeaderKeys&) const = default;
};

// Filter names and, per filter, the spellings a FITS header may use for it.
struct TFiltersID {
    std::vector<std::string> Filters;
    std::vector<std::vector<std::string>> Spellings;

    bool operator==(const TFiltersID&) const = default;
};

// Input of the current task.
struct TInput {
    std::string ProcessingType;
    std::string IDFrame;
    std::string ConfigVastrelPath;  // the user configuration in use
    std::string SeriePath;
    std::string FitPath;
    std::string BlobPath;
    std::string LogPath;
    std::string PIDPath;
    std::string ResPath;
    std::string PixObjPath;   // pixel-object file of the automatic frame processing
    std::string HotPixPath;   // hot-pixel list of the bad-pixel detection
    std::string ColdPixPath;  // cold-pixel list of the bad-pixel detection
    std::string TaskPath;
    std::string DebugFolder;  // folder of the diagnostic overlays
    std::string WorkFolder;   // set by the measurement program; home of the stored FFT plans
    std::string InputText16;  // spare
    std::string PastPath;
    std::vector<std::string> FitsList;
    std::vector<std::string> SubtractList;
    bool DetectBadPix = false;
    bool DontCreateTmp = true;  // no diagnostic files unless a developer asks for them
    std::string DebugPrefix;

    bool operator==(const TInput&) const = default;
};

// Header lines of an MPC optical report; one line per non-empty text, in member order.
struct TMPCReportHeader {
    std::string COD = "500";
    std::string CON;
    std::string OBS;
    std::string MEA;
    std::string COM;
    std::string TEL;
    std::string ACK;
    std::string AC2;
    std::string NET;
    bool IsMagnitudeValueToReport = true;
    bool IsImprovedAccuracy = false;

    bool operator==(const TMPCReportHeader&) const = default;
};

struct TMPC {
    TMPCReportHeader Header;
    std::string NumberingTracksInZoneMask1;
    std::string NumberingTracksInZoneMask2;

    bool operator==(const TMPC&) const = default;
};

// ---------------------------------------------------------------------------------------
// Basic, calibration, detection and identification sections

struct TBasicSettings {
    double PixelWidth = 0;   // millimetres (the loader divides values above 1 by 1000)
    double PixelHeight = 0;  // millimetres
    double FocalLength = 0;
    double PixelScale = 0;
    std::string Telescope = "telescope";
    std::string Filter;  // default filter of the header reader
    std::string Observatory = "observatory";
    bool UseBinningFromHeader = false;
    double Latitude = 0;   // degrees
    double Longitude = 0;  // degrees
    double Altitude = 0;   // metres
    bool SiteKnown = false;

    bool operator==(const TBasicSettings&) const = default;
};

// On-line service mode.
struct TUlmast {
    double WaitLastFrameTime = 3.0;
    double QuidanceError = 0.2;
    int32_t SubseriesCount = 0;
    bool AddDate = false;
    bool AddObject = false;
    bool AddFilter = false;
    bool AddRADE = false;
    bool AddCamera = false;
    bool SaveTableBlob = false;
    bool spareFlag = true;
    int32_t IsSeriesFormed = 0;  // 1 or 0
    TTypeNextFormation WaitLastFrame = nfByTime;

    bool operator==(const TUlmast&) const = default;
};

// Master-frame calibration.
struct TMasterFrame {
    bool UseMasterBias = false;
    bool UseMasterDark = false;
    bool UseMasterDarkFlat = false;
    bool UseMasterFlat = false;
    bool UseFHF = true;
    bool UseCommonFolder = false;
    std::vector<std::string> ProcessingRawBias;
    std::vector<std::string> ProcessingRawDark;
    std::vector<std::string> ProcessingRawDarkFlat;
    std::vector<std::string> ProcessingRawFlat;
    std::string ProcessingRawFolder;
    bool IgnoreTimeFactor = false;
    bool ExposureAutoDetermination = false;
    bool HorizontalBandsFilter = false;
    int32_t BinningCoefficient = 0;
    int32_t MedianWindow = 0;

    bool operator==(const TMasterFrame&) const = default;
};

// Light curves and apertures.
struct TCurves {
    std::string InstrBrightFolderPath;
    TApertureSize SetApertureSize = asByRadius;
    double ApertureSize = 5.0;
    double ApertureSizeByFWHM = 1.5;
    bool spareFlag = false;
    std::string AAVSOCode = "CODEAAVSO";

    bool operator==(const TCurves&) const = default;
};

// Intra-frame detection.
struct TFitt {
    TModeFitting FittingType = mfAuto;
    double HotPixels = 0;
    double NegativePixels = 0;
    std::vector<TStrobe> DoNotSelectStarsOnFrame;
    std::vector<TStrobe> AreaWithBadImages;
    bool IsDetect = false;
    bool spareFlag = false;
    // border = "BorderXY", sigma = "BackgroundRejectionLevel"
    TStatThresh StatThresh{5, 5, 3.0};
    int32_t DetectionAtEqualityPixels = 3;
    double kBrightForPlato = 0.7;
    double snrPeakStrokeStar = 3.0;
    double snrPeakPointObject = 2.5;
    double CorrelationResponse = 2.5;
    double SNRPeakPreDetection = 7.0;
    int32_t PeakCountLimit = 500;        // peaks that detection keeps
    double combineRadius = 2.0;
    double PeaksOnLineThreshold = 2.0;   // check for peaks on one line
    double SameBrightThreshold = 3.0;    // check for pairs of equally bright peaks
    double threshRMSContourPlato = 1.0;
    double threshRMSContour = 1.0;
    double BrightnessDifference = 5.0;
    int32_t A3StrobeSize = 5;
    int32_t spareInt = 300;
    int32_t ContourStep = 5;             // initial half size of the contour growth
    bool SingleSegmentsFlag = false;     // which list single segments go to

    bool operator==(const TFitt&) const = default;
};

// Developer fitting settings ("develop-fitting.xml").
struct TDevFitting {
    bool ModelingMode = false;
    bool always_use_automatic_frame_type = false;
    bool useAALM = true;
    int32_t ALM_iter = 30;
    double ALM_epsf = 0.0001;
    double ALM_epsg = 1e-7;
    double ALM_epsx = 0.001;
    double ALM_scaleA = 100.0;
    double ALM_scaleXY = 1.0;
    double ALM_scaleS = 1.0;
    TModelFitting ModelType = mdPixel;
    double spareReal1 = 2.5;
    int32_t numIterAP = 1;
    int32_t percentAP = 20;
    int32_t minCountPixAP = 10;
    double nSkoAP = 10.0;
    double spareReal2 = 10000.0;
    int32_t MinStrobeSize = 31;
    TTypeCalcUnderGroundBlob PadCalculation = ugAverage;
    double StrobeSizeCoefficient = 2.0;
    // Size of the Gaussian super-object of the correlation frame, in sigmas.
    double CorrSigmaFactor = 6.0;
    double spareReal3 = 5.0;
    double spareReal4 = 30.0;
    int32_t FrameSegmentationDW = 8000;
    int32_t FrameSegmentationDH = 8000;
    int32_t FrameSegmentationCover = 70;
    int32_t spareInt1 = 500;
    int32_t segment_corrframe = 1000;
    int16_t alm_iter_long = 20;
    // The background plate keeps only positive pixels; no configuration key sets it.
    bool PositiveOnlyPlate = false;
    double TrExenNotDurnal = 0.8;
    double LevGetHightPix = 3.0;
    double LevSeparateNoiseSignalPix = 3.0;
    TTriangleModelType TriangleModelType = tmAnalytic;
    int32_t useAnaliticMatchedFilter = 0;  // 1 or 0
    int32_t spareInt2 = 50;
    double spareReal5 = 0.001;
    double spareReal6 = 0.001;
    double spareReal7 = 0.001;
    bool useRadon = true;
    double DeltaXSection = 1.0;
    double K_Length = 0.7;
    double K_SKO = 2.0;
    double FTestAlfa = 0.01;
    int32_t NumIter = 3;
    int32_t NumPixelsStrip = 3;
    bool FTest = true;
    bool Section = false;
    bool CetnterOld = false;
    bool Fitting = true;
    bool CenterHist = true;

    bool operator==(const TDevFitting&) const = default;
};

// Thresholds of the system's own difference-frame detector.
struct TQVTDIntraframeThresh {
    double sigmaFit = 1.0;
    double nSigmaNegative = 5.0;
    int32_t filter = 2;  // "CorrCircle" 0, "Gauss" 1, anything else 2
    double threshLengthSegment = 50.0;
    int32_t numberMedianFrames = 5;
    int32_t numberSkipFrames = 0;
    int32_t threshNumPixSegment = 300;

    bool operator==(const TQVTDIntraframeThresh&) const = default;
};

// Catalogues and astrometric identification.
struct TAstro {
    TSeliNetStarCat INetAstrometric = iNoCat;
    TSeliNetStarCat INetPhotometric = iNoCat;
    double StarsRejectionThreshold = 0;
    int16_t AstrometryReductionDegree = 0;
    int16_t PlateConstantsCount = 0;  // 3, 10 or 21 for degree 1, 3 or 5
    std::string spareText;
    int32_t MarksFromFrame = 0;
    int32_t PercentOfMatching = 0;
    double StarsResearch = 0;
    double DifferentBetweenAngles = 0;
    double CriticalSNR3forMeasurements = 0;
    double DistanceTo3DVertex = 0;
    int32_t FragmentsNumber = 4;
    double MinPixelScale = 1.0;
    double MaxPixelScale = 180.0;
    int32_t XCropInitialAstro = 1;
    int32_t YCropInitialAstro = 1;
    bool use_astrometry_net = false;

    bool operator==(const TAstro&) const = default;
};

// ---------------------------------------------------------------------------------------
// Groups carried with defaults that no reader fills

struct TPhotometryReserve {
    int32_t spareInt1 = 300;
    int32_t spareInt2 = 30;
    double spareReal1 = 5.0;
    double spareReal2 = 2.0;
    double spareReal3 = 0;
    double spareReal4 = 0;
    double spareReal5 = 0;
    double spareReal6 = 0;
    double spareReal7 = 10.0;
    double spareReal8 = 7.0;
    double spareReal9 = 2.0;
    double spareReal10 = 0.05;
    double spareReal11 = 2.0;
    double spareReal12 = 0.03;
    int32_t spareInt3 = 3;
    int32_t spareInt4 = 0;
    int32_t spareInt5 = 0;
    int32_t spareInt6 = 50;
    int32_t spareInt7 = 25;
    int32_t spareInt8 = 10;
    bool spareFlag1 = true;
    bool spareFlag2 = false;
    bool spareFlag3 = false;
    bool spareFlag4 = true;
    bool spareFlag5 = true;
    bool spareFlag6 = false;
    bool spareFlag7 = true;
    int32_t spareInt9 = 4;
    bool spareFlag8 = false;
    std::string spareText;
    int32_t spareInt10 = 400;
    int32_t spareInt11 = 0;
    double spareReal13 = 1.5;
    double spareReal14 = 5.0;
    double spareReal15 = 0.1;
    double spareReal16 = 2.0;
    double spareReal17 = 40.0;
    double spareReal18 = 1.5;
    int32_t spareInt12 = 5000000;
    bool spareFlag9 = false;

    bool operator==(const TPhotometryReserve&) const = default;
};

// Developer settings of local photometry (member names are the keys of their reader).
struct TDevPhoto {
    bool useWL = false;
    bool useSyntFrame = false;
    bool usePemrWeight = false;
    bool useRawFrame = false;
    bool useFracPix = true;
    std::string nameWL;
    int64_t levelWL = 0;
    std::vector<int32_t> deletelevelWL;
    double levelBracAnomalInWin = 5.0;
    double dUT1 = 0.215;
    bool RejectPixelsBySNR = true;
    bool RejectPixelsBySMR = true;
    bool RejectPixelsByModelDeviation = true;
    double SNRForPixelsRejection = 1.0;
    double SMRForPixelsRejection = 1.0;
    double ModelDeviationForPixelsRejection = 10.0;
    int32_t minNoisePix = 50;
    int32_t numSubPixSquare = 10;
    int32_t numSubPixSuper = 9;
    int32_t nMatrSuper = 5;
    double addInner = 15.0;
    double addOuter = 20.0;
    double thresMinDistCheckStar = 5.0;
    double thresRSearchVSXBlob = 10.0;

    bool operator==(const TDevPhoto&) const = default;
};

// ---------------------------------------------------------------------------------------
// Inter-frame, satellite and stacking sections

// Inter-frame detection of asteroids.
struct TVO {
    double ThresholdFSignificance = 0.0;
    double VelocityPointThreshold2 = 0;
    double VelocityPointThreshold3 = 0;
    TSpeedLimit TypeSpeedLimit = slVisibleMotion;  // unit of speedlimit
    std::string spareText;
    bool only_stroke = true;
    bool allow_plato = true;
    double speedlimit = 200.0;              // maximum speed of a track
    double confstrobe = 10.0;               // residual for the second strobe
    double rms_angle = 20.0;                // RMS of the blob angles of a track
    double corr_meaangle_traangle = 360.0;  // agreement of measured and trajectory angle
    double snr_segment = 0.0;
    double snr_peak = 0.0;
    double dispersion_xy = 1.25;   // XY variance of a track
    double dispersion_mag = 1.5;   // magnitude variance of a track
    double spareReal1 = 0.85;
    double spareReal2 = 0.0;
    double spareReal3 = 0.0;
    double spareReal4 = 0.0;
    double MinSpeed = 0.0;  // minimum speed of a track
    bool DoDetectionHough = false;
    bool DoDetectionSlow = false;
    bool DoDetectionFast = false;
    bool use_find_orb = false;  // use the outside orbit program
    double DispersionThresholdsSumResid = 0;
    double DispersionThresholdsResid = 0;
    double DispersionThresholdsMagnitudeDisp = 0;
    double ThresholdSNR3segment = 0;
    double mpc_load_mag = 25.0;
    double mpc_ident_angle = 15.0;
    double thresh_find_orb = 1.0;  // residual threshold in RA and Dec for the orbit program
    double spareReal5 = 1000.0;
    std::string MakeTracksOnFrames;

    bool operator==(const TVO&) const = default;
};

// One satellite element set in the three-line form.
struct TTLEstr {
    std::string Line0;  // name line
    std::string Line1;
    std::string Line2;

    bool operator==(const TTLEstr&) const = default;
};

// Inter-frame detection of satellites.
struct TInterFrameSatellites {
    bool DoDetectionGEO = false;
    bool DoDetectionLEO = false;
    double deltaSpeedSat = 5.0;
    double VelocityFast = 200.0;
    double maxSpeedHough = 30.0;
    double minSpeedHough = 2.0;
    double identification_radius_leo = 4.0;
    double identification_radius_geo = 6.0;
    std::vector<TTLEstr> TLEs;

    bool operator==(const TInterFrameSatellites&) const = default;
};

// Developer settings of inter-frame processing.
struct TDevVO {
    double Threshold_Matching_DelNear = 0;
    double Threshold_Disp_DelNear = 0;
    double spareReal1 = 0.8;
    double spareReal2 = 0.8;
    double spareReal3 = 2.0;
    double spareReal4 = 0.6;
    int32_t spareInt1 = 4;
    int32_t spareInt2 = 6;
    int32_t spareInt3 = 3;
    int32_t spareInt4 = 5;
    int32_t corr_response_checkframes = 5;
    double corr_response_threshold = 0.45;
    double timewait_ravik_perframe_second = 90.0;
    std::string spareText;
    int32_t spareInt5 = 100;
    int32_t spareInt6 = 50;
    double spareReal5 = 2.0;
    double spareReal6 = 3.0;
    double spareReal7 = 5.0;
    double spareReal8 = 20.0;
    double spareReal9 = 2.0;
    double spareReal10 = 3.5;
    double spareReal11 = 0.1;
    double MinAllowMaxVHok = 20.0;
    double spareReal12 = 0.4;
    double RMSForLengthBlobs = 10.0;  // RMS for the length of blobs
    double spareReal13 = 0.3;
    double KoefLengthOfBlob = 4.0;            // coefficient of the blob length
    double ResidualAngleDublTrack = 2.0;      // for deleting duplicate tracks
    double ResidualVelocityDublTrack = 10.0;  // for deleting duplicate tracks
    double ResidualPositionDublTrack = 10.0;  // for deleting duplicate tracks
    double spareReal14 = 22.5;
    int32_t NumFramesForTie = 3;           // frames to tie a track
    int32_t NumFramesForRejectBranch = 2;  // frames to reject a branch
    double spareReal15 = 7.0;
    double spareReal16 = 10.0;
    int64_t spareInt7 = 10;
    double subseries_coefficient = 5.0;
    double TrPersentRES = 0.2;
    double TrMinRES = 5.0;
    double identification_radius = 3.0;
    double threshDiurnalSeria = 3.0;
    double threshPersentMotionGroup = 0.05;
    double threshMinMotionGroup = 1.0;
    bool identify_with_catalog = true;
    double TrDispXTrack = 2.0;
    double TrDispXYTrack = 3.0;
    double TrRMSBlesk = 2.0;
    double freshTLEdays = 7.0;
    bool use_two_frames_for_mpc = true;
    bool brac_all_ic = false;
    int32_t spareInt8 = 50;
    int32_t spareInt9 = 2;

    bool operator==(const TDevVO&) const = default;
};

// Immovable-object catalogue.
struct TInterFrameIC {
    std::string MakeICFromFrames;
    double RadiusOfFixidity = 2.0;
    double DmThreshold = 2.0;

    bool operator==(const TInterFrameIC&) const = default;
};

struct TStackingReserve {
    int32_t spareInt = 3;
    double spareReal1 = 0.25;
    double spareReal2 = 0.5;
    double spareReal3 = 0.1;

    bool operator==(const TStackingReserve&) const = default;
};

// Automatic frame stacking.
struct TStacking {
    bool run_stacking = true;
    bool subseries_autodetermination = true;
    bool search_objects = false;
    bool useAllFrames = true;
    double subseries_time_coefficient = 5.0;
    int32_t userSubseries = 3;
    bool spareFlag = false;
    int32_t rangeX = 5;
    int32_t rangeY = 5;
    bool horizon_request = true;
    double pa = 0.0;
    double velocity = 0.0;
    double rms_x = 0.5;
    double rms_xy = 0.7;
    double rms_m = 1.0;
    double snr_peak = 3.0;
    int32_t spareInt1 = 9;
    int32_t spareInt2 = 20;
    int32_t spareInt3 = 2;
    int32_t spareInt4 = 25;
    double spareReal1 = 5.0;
    double spareReal2 = 0.0;
    double spareReal3 = 999.0;

    bool operator==(const TStacking&) const = default;
};

// ---------------------------------------------------------------------------------------

struct TPorogs {
    TSubfolders Subfolders;
    TOutput Output;
    TExtension Extension;
    TExe Exe;
    TBasicSettings BasicSettings;
    TFiltersID FiltersID;
    THeaderKeys HeaderKeys;
    TUlmast Ulmast;
    TInput Input;
    TMPC MPC;
    TMasterFrame MasterFrame;
    TCurves Curves;
    TFitt Fitt;
    TDevFitting DevFitting;
    TQVTDIntraframeThresh QVTDIntraframeThresh;
    int32_t HandCropSize = 100;  // width and height of the hand-measurement crop
    bool HandCropFlag = false;   // spare
    TAstro Astro;
    TPhotometryReserve PhotometryReserve;
    TDevPhoto DevPhoto;
    TVO VO;
    TInterFrameSatellites InterFrameSatellites;
    TDevVO DevVO;
    TInterFrameIC InterFrameIC;
    TStackingReserve StackingReserve;
    TStacking Stacking;
    bool StackingFlag = true;  // spare
    std::string Version;       // of the user configuration
    TService Service = svUnknown;

    // Out of line: the record is large and copied in many places.
    TPorogs();
    TPorogs(const TPorogs&);
    TPorogs(TPorogs&&) noexcept;
    TPorogs& operator=(const TPorogs&);
    TPorogs& operator=(TPorogs&&) noexcept;
    ~TPorogs();

    bool operator==(const TPorogs&) const = default;
};
