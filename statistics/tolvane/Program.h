#pragma once
// One run of tolvane: configuration, series scan and the step of the configured mode.
// Every failure ends up as a result code in errorCode (see README, "tolvane").
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Comparator.h"
#include "Report.h"
#include "vastrel/records/Blob.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/Porogs.h"

class TiXmlElement;

namespace vastrelUtils {
class StagedFiles;
}

// Result codes of a run.
namespace tolvaneCode {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t WrongArgumentCount = 100;
inline constexpr int32_t ConfigNotAFile = 101;
inline constexpr int32_t ConfigNotXml = 102;
inline constexpr int32_t ConfigNoRoot = 103;
inline constexpr int32_t ConfigUnknownRoot = 104;
inline constexpr int32_t ConfigKeyMissing = 105;
inline constexpr int32_t SeriesFolderEmpty = 110;
inline constexpr int32_t NoFrames = 111;
inline constexpr int32_t NoObjects = 112;
// A frame's star table is there but cannot be read.
inline constexpr int32_t TableUnreadable = 113;
inline constexpr int32_t OutputFolder = 120;
inline constexpr int32_t NoReference = 121;
// A report's PDF or one of its data files could not be written, or could not take the
// place of the earlier one.
inline constexpr int32_t ReportNotWritten = 122;
// gnuplot could not be found, started or waited for.
inline constexpr int32_t Gnuplot = 130;
// 200 + the comparator's compare code.
inline constexpr int32_t CompareBase = 200;
inline constexpr int32_t ReferenceMeaUnreadable = 2011;
inline constexpr int32_t MeasuredMeaUnreadable = 2012;
inline constexpr int32_t ReferenceMeaNoTrack = 2013;
inline constexpr int32_t MeasuredMeaNoTrack = 2014;
inline constexpr int32_t MeaNoMeasurement = 2015;
}  // namespace tolvaneCode

inline constexpr const char* kTolvaneVersion = "0.200804";

class program {
public:
    struct Config {
        int32_t mode = 0;  // 1 astrometry, 2 satellite, 3 comparator
        std::string seriesPath;
        std::string reportPath;
        int32_t framesCountMax = 500;
        int32_t starsCountMax = 1000000;
        bool reportAllStar = true;
        bool reportRefStar = true;
        double strobMinRa = 0;
        double strobMaxRa = 360;
        double strobMinDe = -90;
        double strobMaxDe = 90;
        bool withoutStrob = false;  // read and kept; the strob window applies regardless
        std::string etalonMea;
        std::string measurementMea;
        std::string referencePath;
        std::string comparatorPath;
        bool compJustCreateStatistic = false;
        bool compJustReffStars = false;
        comparator::StatisticParameters epsParameters;
        comparator::StatisticParameters minDevParameters;
    };

    struct FitInfo {
        int32_t index = 0;
        std::string qvtId;
        TFitHead head;
        std::string path;
        std::string name;  // file name without its "STEP-"
    };

    program(const std::string& configPath, const std::string& seriesPath, const std::string& outputPath);
    program(const std::string& configPath, const std::string& seriesPath, const std::string& referencePath,
            const std::string& outputPath);
    ~program();

    program(const program&) = delete;
    program& operator=(const program&) = delete;

    void initialize(const std::string& configPath, const std::string& seriesPath, const std::string& outputPath);
    void initialize(const std::string& configPath, const std::string& seriesPath, const std::string& referencePath,
                    const std::string& outputPath);

    int32_t process();

protected:
    void _setup();
    void _loadConfig(const std::string& configPath);
    void _loadConfigAstrometry(TiXmlElement* root);
    void _loadConfigSatellite(TiXmlElement* root);
    void _loadConfigComparator(TiXmlElement* root);
    void _scanSeriesPath(const std::string& seriesPath);
    // The header and filter keys of the series' user configuration, when it has one.
    void _loadHeaderSettings(const std::string& seriesPath);
    report::SeriesInfo _getSeriesInfo() const;

    // Stars of the frames' tables inside the window: all stars with a photometric
    // catalogue position, or the astrometric reference stars. Sets 112 when none, 113
    // (and gives nothing) when a table that is there cannot be read.
    std::vector<frameObject> _getStarsData(bool referenceOnly);
    // Standard error of a run without stars: where the tables were looked for and what
    // each frame lacked.
    void _explainNoStars(const std::vector<std::string>& notes) const;
    // The first track of the reference MEA file paired by time with the first track of
    // the measured one; sets startDate, or 2011 to 2015.
    std::vector<frameObject> _getSatelliteData(const std::string& seriesPath);
    // The pairing of _getSatelliteData over tracks already read.
    std::vector<frameObject> _pairSatelliteTracks(const std::vector<TrackVtorichka>& reference,
                                                  const std::vector<TrackVtorichka>& measured);
    // Objects of a text table (a flag, eleven values a row); sets no code.
    std::vector<frameObject> _getStarsData_table(const std::string& path, bool referenceOnly);
    void _getMeanOrbitData(const std::string& path);
    void _processAstrometry();
    void _processSatellite();
    void _processComparator();

    // The reference range of the collected objects grows by this one.
    void _extendRange(const frameObject& object);
    // Builds one report in the staging folder: its data files and pictures, and its PDF
    // named as pdfPath's file; `folder` and pdfPath are where they will stand, which the
    // messages name. Sets 122 when a file cannot be written and 130 when gnuplot fails;
    // false in both cases.
    bool _buildReport(const vastrelUtils::StagedFiles& stage, const std::string& folder,
                      const report::SeriesInfo& info, const std::vector<frameObject>& objects, void (*pages)(report&),
                      const std::string& pdfPath);
    // Puts a built report in place of the earlier one; 122 naming the file when it cannot.
    bool _commitReport(vastrelUtils::StagedFiles& stage, const std::string& folder);
    // A staging folder for a report in `folder`; 122 when none can be made.
    bool _stageReport(std::unique_ptr<vastrelUtils::StagedFiles>& stage, const std::string& name,
                      const std::string& folder);

    Config config;
    int32_t errorCode = 0;
    std::vector<FitInfo> frames;
    std::string startDate;
    double minRa = 999;
    double maxRa = -999;
    double minDe = 999;
    double maxDe = -999;

private:
    TPorogs headerSettings_;
    bool headerSettingsRead_ = false;
};

// Entry functions: build a program for the paths, process it, return its result code.
int statisticReport(const std::string& configPath, const std::string& seriesPath, const std::string& outputPath);
int statisticComparator(const std::string& configPath, const std::string& seriesPath,
                        const std::string& referencePath, const std::string& outputPath);

// Creates the folder and every missing parent (mode 0755); true when it is a folder
// afterwards. A path naming anything but a folder gives false.
bool makePath(const std::string& path);

// The child element named `key` of `element`: 1 when there is none; otherwise 0, with
// `text` set to the element's text (empty when it has none).
int scanNodeXML(TiXmlElement* element, const std::string& key, std::string& text);
