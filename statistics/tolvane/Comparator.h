#pragma once
// Comparison of the per-frame accuracy figures of a series with reference figures.
//
// A frame's figures are the spread of its Ra and Dec residuals and the RMS of its
// central angles, in arc seconds. They are written to a statistic data file (which a
// later run can take as its reference), handed to the outside test-data saver, and
// compared with the reference file's figures in a comparison data file with flags.
// Names match when the reference name begins with the frame name.
#include <string>
#include <vector>

#include "FrameObject.h"

class comparator {
public:
    // Figures, reference figures, flags or thresholds of one frame: one value for the Ra
    // residuals, one for the Dec residuals, one for the central angles.
    struct StatisticParameters {
        std::string frameName;
        double raValue = 0;
        double decValue = 0;
        double caValue = 0;
    };

    // Reference lines read at the most.
    static constexpr size_t kMaxReferenceLines = 100000;

    comparator(const std::string& referencePath, const std::string& outputPath, std::vector<std::string> frameNames,
               const StatisticParameters& eps, const StatisticParameters& minDev,
               const std::vector<frameObject>& objects);
    ~comparator();

    void initialize(const std::string& referencePath, const std::string& outputPath,
                    std::vector<std::string> frameNames, const StatisticParameters& eps,
                    const StatisticParameters& minDev, const std::vector<frameObject>& objects);

    // The largest number of figures of one frame found worse than the reference (0 to 3).
    int getCompareCode();
    // A line per frame; after each line three calls of the test-data saver, made also
    // when the file cannot be written. The writers are true when the whole file was
    // written and closed.
    bool writeStatisticDataToFile(const std::string& path);
    bool writeStatisticDataToFile();
    bool writeCompareDataToFile(const std::string& path);
    bool writeCompareDataToFile();

protected:
    void _setup();
    void _calcCenterAngleModule();
    void _loadValidData(const std::string& referencePath);
    void _calcMainStatistics();
    void _initAllFitsList();
    void _doCompare();

    std::vector<frameObject> objects;
    std::string outputPath;
    std::vector<std::string> frameNames;
    std::vector<std::string> referenceNames;
    std::vector<std::string> allFrameNames;
    StatisticParameters epsParameters;
    StatisticParameters minDevParameters;
    std::vector<StatisticParameters> obsParameters;
    std::vector<StatisticParameters> validParameters;
    std::vector<StatisticParameters> compareFlags;
    bool compared = false;
    int compareCode = 0;
};
