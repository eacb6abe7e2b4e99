#pragma once
// Developer settings files: fitting ("develop-fitting.xml", written over the settings
// record), astrometry, local photometry, the on-line run and inter-frame processing, and
// the on-line mode's own settings file.
//
// A key the file does not give keeps the value the target had (or the record's default
// where a reader returns a fresh record), so a developer file needs only the keys that
// change.
#include <cstdint>
#include <string>

#include "vastrel/records/Porogs.h"

// Developer settings of astrometric reduction and identification.
struct TDevAstro {
    int32_t timeWaitExternalAstro = 300;  // seconds
    int32_t timeWaitHorizon = 30;         // seconds
    double min_radius_ident_firstiter_pix = 5.0;
    double min_radius_ident_seconditer_pix = 2.0;
    double K_FirstNumAstro = 0;
    double TrResBlesk = 0;
    double PersentMxy = 0;
    double Accuracy_NScale = 0;
    double dist12_measur = 10.0;
    double few_measurements = 7.0;
    double spareReal1 = 2.0;
    double spareReal2 = 0.05;
    double spareReal3 = 2.0;
    double spareReal4 = 0.03;
    int32_t astroIterations = 3;
    int32_t SnailSteps = 0;
    int32_t NumBlUsed = 0;
    int32_t minpair5 = 50;
    int32_t minpair3 = 25;
    int32_t TrMinNumPairFragment = 10;
    bool AutoSetAstroPolinom = true;
    bool useselectRS_near_vastrel = false;
    bool use_new_rademoov = false;
    bool use_triangle_iteration = true;
    bool use_zolvix = true;
    bool GAIA2ASGAIA3 = false;
    bool useDBCatalog = true;
    int32_t spareInt1 = 4;
    bool use_ASTAP = false;
    std::string pathASTAPcat;
    int32_t NBlob_secident = 400;
    double KStar_secident = 1.5;
    double spareReal5 = 5.0;
    double spareReal6 = 0.1;
    double spareReal7 = 2.0;
    double smallFOV = 40.0;
    double enlargeFOV = 1.5;
    int32_t maxAstroStars = 5000000;
    bool saveAccuracy = false;

    bool operator==(const TDevAstro&) const = default;
};

namespace vastrelUtils {

// Writes the keys of the file over `fitt`, `dev` and `DontCreateTmp`. A missing file
// changes nothing; a broken one throws VastrelException 5 with the path. PadCalculation
// and ModelType are always set (-1 when the file lacks them). Always true.
bool lDevelopFitting(const std::string& path, TFitt& fitt, TDevFitting& dev, bool& DontCreateTmp);

// Fresh records from their defaults; a missing or broken file gives the defaults and
// leaves `DontCreateTmp` as it was.
TDevAstro lDevelopAstro(const std::string& path, bool& DontCreateTmp);
// Only keys inside CommonSettings elements count.
TDevPhoto lDevelopLocalPhoto(const std::string& path, bool& DontCreateTmp);

// Settings of the on-line run; a missing or broken file changes nothing.
void lDevelopClon(const std::string& path, bool& DontCreateTmp, int32_t& keep_tle_days, int32_t& MaxTimeWaitInter,
                  int32_t& MinTimeWaitInter, int32_t& TimeWaitCosm, int32_t& TimeWaitPO, int32_t& TimeWaitVO1,
                  int32_t& TimeWaitVO2, int32_t& TimeWaitStack, int32_t& TimeWaitPhoto, int32_t& TimeWaitSpaceTrack,
                  int32_t& TimeWaitVSX, int32_t& AttemptsUpDownloadS3, int32_t& EveryNewFrames,
                  int32_t& NumInterFrames, bool& SaveSegments, bool& SaveFrameLog, bool& Local, bool& iTest,
                  std::string& Path, std::string& PathOutDir2);

// Inter-frame settings over `dev`; false when the file cannot be opened or parsed.
bool ldevelop_interaip(const std::string& path, TDevVO& dev, bool& DontCreateTmp);

// The on-line mode's settings file. A missing file changes nothing. Otherwise the keys
// it gives are read (a broken file gives none) and the stop file and the work folders
// are derived from the processing folder. iTest, when present, lands in `TimeSleep`
// after it. Nothing read here is logged or printed: the file holds account passwords.
void lUlmastXML(const std::string& path, std::string& ProcessingFolderPath, std::string& dbHost,
                std::string& dbPort, std::string& dbName, std::string& dbUser, std::string& dbPassword,
                std::string& stopFilePath, std::string& quarantineFolder, std::string& serviceFolder,
                std::string& tmpFolder, int32_t& TimeSleep, std::string& spaceTrackUser,
                std::string& spaceTrackPassword);

}  // namespace vastrelUtils
