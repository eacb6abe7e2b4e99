#pragma once
// Task-parameter files of the outside processing modules: detection and preprocessing,
// track search, plate solving and sky identification, catalogue queries, MPC loading,
// format conversion, storage transfer and frame statistics.
//
// Every writer builds one small XML document (the declaration `<?xml version="1.0" ?>`
// alone, a root fixed per file, the elements in a fixed order) and replaces the file at
// its first argument in one go. Values are written as given: paths are not checked or
// made absolute. Unless its comment says otherwise a writer returns 0 when the file was
// written and 1 when it could not be (missing folder, no rights, a failed write).
//
// Readers take the document's first element as the root whatever its name; a missing or
// empty element leaves its target as it was. Numbers are read as the C library reads
// them (digits up to the first other character; 0 without a number).
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/records/Task.h"
#include "vastrel/sky/Sky.h"

namespace vastrelUtils {

// ---- detection and preprocessing ----

// The peak list of the fitting step: one peak at (X, Y).
int sThresPeakXML(const std::string& path, int32_t X, int32_t Y);
// The fitting task of one frame; the frames to subtract follow the frame in FitsList.
int sParamFittXML(const std::string& path, const std::string& IDFrame, bool DetectBadPix,
                  const std::string& ConfigVastrelPath, const std::string& fitFrame,
                  const std::vector<std::string>& subtractFrames, const std::string& LogPath,
                  const std::string& ResPath, const std::string& SeriePath);
// The intra-frame processing task of one frame (processing type "PO").
int sThresIntraXML(const std::string& path, const std::string& ConfigVastrelPath, const std::string& ResPath,
                   const std::string& LogPath, const std::string& PIDPath, const std::string& frame);
// The inter-frame processing task of a series. One trailing "/" of SeriePath is dropped.
int sThresInterXML(const std::string& path, const std::string& ProcessingType, const std::string& SeriePath,
                   const std::string& ConfigVastrelPath, const std::string& PastPath, const std::string& ResPath,
                   const std::string& LogPath, const std::string& PIDPath, const std::vector<std::string>& frames,
                   const std::string& TaskPath);
// The cosmetic task: the frames, the master frames to build and which of them to use.
int sThresCosmetic(const std::string& path, const std::string& ConfigVastrelPath, const std::string& ProcessingType,
                   const std::string& AddMask, const std::string& PathRes, const std::string& PIDPath,
                   const std::string& PathFHF, const std::string& PathLog, const std::string& OutPutFolder,
                   double NSigm, int32_t winFHF5, const std::vector<std::string>& frames,
                   const std::vector<std::string>& biasFrames, const std::vector<std::string>& darkFrames,
                   const std::vector<std::string>& darkFlatFrames, const std::vector<std::string>& flatFrames,
                   bool DeleteTMP, const std::string& CommonFolder, bool UseBias, bool UseDark, bool UseDarkFlat,
                   bool UseFlat, bool UseFHF, bool UseCommonFolder, int32_t BinningCoefficient,
                   bool SpecifiedMasterFrames, bool HorizontalBandsFilter);
// The settings of the inverse-median filter step; true when written.
bool SaveThresholdFHF(const std::string& path, const std::string& frameIn, const std::string& frameOut,
                      int32_t InversMedianWindow, int32_t Binning, bool HorizontalBandsFilter,
                      const std::string& resPath);
// Reads an intra-frame task back. The string texts of every FitsList are appended to
// `frames` (a string without text as an empty text); a missing or broken file changes
// nothing.
void LThresIntraXML(const std::string& path, std::vector<std::string>& frames, std::string& ConfigVastrelPath,
                    std::string& ResPath, std::string& LogPath);

// ---- track search ----

int SaveThreshHough(const std::string& path, const std::string& pathConf, const std::string& ResPath,
                    const std::string& LogPath, const std::string& OutPathIndex, const std::string& OutPathStrobes,
                    int32_t width, int32_t height, int32_t threshNBlob, double minimumVelo, double maximumVelo,
                    double position_disp, double shine_disp, const std::vector<std::string>& blobFiles);
int SaveThreshHoughGSO(const std::string& path, const std::string& pathConf, const std::string& LogPath,
                       const std::string& ResPath, const std::string& OutPath, int32_t Thres_window,
                       double v_ra_min, double v_ra_max, double v_de_min, double v_de_max, double position_disp,
                       double shine_disp, double Mx, const std::vector<std::string>& blobFiles);
// The satellite search: the site, the pairs of objects sharing one element set
// (firstOfPair[i];secondOfPair[i]), the prior-orbit file when it can be read, and one
// Blobs entry per frame with blobFiles[k]. Throws VastrelException 5 when blobFiles is
// shorter than frames or secondOfPair shorter than firstOfPair; nothing is written then.
int sThresHoughMOSK(const std::string& path, const std::string& OutPathDir, const std::string& LogPath,
                    const std::string& ResPath, const std::string& proirOrbitTLEPath, int32_t appereance_threshold,
                    const TObsSite& site, const std::vector<std::string>& blobFiles,
                    const std::vector<THeadBlobs>& frames, const std::vector<int32_t>& firstOfPair,
                    const std::vector<int32_t>& secondOfPair);
// 0 when read; 1 for a missing or broken file or one without a root (record untouched).
// The blob files are appended; NumFr is not read.
int LoadThreshHough(const std::string& path, TInputHough& hough);
// A missing or broken file gives the record as made (Mx 1.2).
TParamHoughGSO LoadThreshHoughGSO(const std::string& path);

// ---- plate solving, sky identification, catalogue queries ----

int sParamSkyIdentXML(const std::string& path, const std::string& SeriePath, const std::string& IDFrame,
                      const std::string& ConfigVastrelPath, const std::string& FitPath, const std::string& BlobPath,
                      const std::string& LogPath, const std::string& PIDPath, const std::string& ResPath);
int sThresPatternAstrometryNetXML(const std::string& path, const std::string& frame, const std::string& Language,
                                  const std::string& ConfigAstrometryPath, const std::string& ConfigVastrelPath,
                                  const std::string& ResPath, const std::string& LogPath,
                                  const std::string& SeriePath);
// Scales in arcseconds per pixel.
int sAstrometryNetSettings(const std::string& path, const std::string& WCSPath, double ScaleLower,
                           double ScaleUpper);
int sZolvixSettings(const std::string& path, const std::string& BlobPath, const std::string& FitPath,
                    const std::string& WCSPath, const std::string& LogPath, const std::string& ResPath,
                    double ScaleLower, double ScaleUpper, int32_t NAXIS1, int32_t NAXIS2, double CRVAL1,
                    double CRVAL2, double Radius);
int sThresGetiNetXML(const std::string& path, double RA0, double DE0, double FOV, double VLim, double DATEOBS,
                     const std::string& TypeCat, const std::string& TypeMag, const std::string& Pathcat,
                     const std::string& PathRes, const std::string& PathOut, const std::string& PathLog);
// The plate solution as WCS values, each with its comment.
int sWCSXML(const std::string& path, const TAstroData& astro);
// The task of the satellite checker.
int sDunmere(const std::string& path, const std::string& date, const std::string& OutputPath,
             const std::string& ResPath, const std::string& LogPath, double alphaZero, double deltaZero,
             double radius, double latitude, double longitude, double altitude);

// ---- MPC loading, conversion, storage, frame statistics ----

// One Frame entry per frame (calendar date of its MJD day, mid-exposure fraction, centre,
// FOV), then the configuration path, limiting magnitude and observatory code of the
// settings record.
int sParamMPC1(const std::string& path, const TPorogs& porogs, const std::vector<THeadBlobs>& frames, double FOV,
               bool sendMPC2, const std::string& MPC1Path, const std::string& ResPath, const std::string& LogPath);
// True when written.
bool SaveParamMultiformat(const std::string& path, const std::string& inputFile, const std::string& outputFile,
                          bool ToGrayscale, const std::string& ConfigVastrelPath, const std::string& ResPath,
                          const std::string& LogPath, const std::string& HeaderPath);
int sStorageUpDownLoad(const std::string& path, const std::string& Mode, const std::string& TaskType,
                       const std::string& LocalFileName, const std::string& LogPath, const std::string& ResPath,
                       const std::string& IDuser, const std::string& IDproject, const std::string& IDseria,
                       const std::string& FileName, bool LocalStorage, const std::string& PathStorage);
// The blob statistics of a frame. Throws VastrelException 6 with the folder when the
// folder of the path does not exist; a bare file name goes into the current folder.
int sHeadParams(const std::string& path, const THeadBlob& blob);
// Reads them back; a missing or broken file gives the record's defaults (-1, 1.0, DIURNAL).
THeadBlob lBlobHead(const std::string& path);

}  // namespace vastrelUtils
