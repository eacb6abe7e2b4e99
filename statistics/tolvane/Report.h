#pragma once
// The statistics report of one series: the objects with their central angles, the
// residual statistics over all of them, the per-field ranges, and one PDF document.
//
// The constructor draws the main page and writes "objsData.dat" into the report folder;
// the page builders then add their pages in the order the program calls them, each
// numbering its captions from the report's counters; writeToFile writes the PDF. Data
// files for gnuplot are written into the report folder, and gnuplot runs there, so
// scripts name those files without the folder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FrameObject.h"
#include "Statistic.h"
#include "pdf/PDF.h"

class report {
public:
    // Title, subtitle and the lines under them on the first page.
    struct SeriesInfo {
        std::string title;
        std::string subtitle;
        int32_t framesCount = 0;
        int32_t frameWidth = 0;
        int32_t frameHeight = 0;
        std::string startDate;
        std::vector<std::string> infoLines;
    };

    // reportPath ends in a path separator.
    report(const std::string& reportPath, const SeriesInfo& info, const std::vector<frameObject>& objects);
    ~report();
    report(const report&) = delete;
    report& operator=(const report&) = delete;

    // Closes the current page and starts the next, numbered at its foot.
    void newpage();

    // False when the file could not be written; the reason is then in writeMessage().
    bool writeToFile(const std::string& path);
    // "report.pdf" in the report folder.
    bool writeToFile();
    const std::string& writeMessage() const { return _writeMessage; }
    // False when the constructor could not write "objsData.dat", which the plots read.
    bool allObjectsDataWritten() const { return _allObjectsDataWritten; }
    // The name of the first data file of the report folder that the page builders could
    // not write whole; empty while every one was.
    const std::string& unwrittenDataFile() const { return _unwrittenDataFile; }

    // Page builders. Errors of the connection to gnuplot (GnuplotException) pass out of
    // them and end the building of the report.
    void addPage_mainParametersDeviationsAndCriticalValues();
    void addPages_tableMainStatisticParametersByFrames();
    void addPages_tablesQuantiles();
    void addPage_tableTopDeviationXY();
    void addPage_tableTopDeviationTime();
    void addPages_tableMeasData();
    // Histograms of the Ra and Dec residuals on one page.
    void addPage_deviationsHistograms();
    // "sectorBinTable.dat" over 20 x 20 cells of the frame and two vector diagrams.
    void addPages_twoDimensionalDeviations();
    void addPages_distributionsAstrometry();
    void addPages_distributionsSatellite();

protected:
    void _setup();
    void initialize(const std::string& reportPath, const SeriesInfo& info, const std::vector<frameObject>& objects);
    void _calcMinMaxValues();
    void _calcMainStatistics();
    void _createMainPage();
    void _writeTable_allObjectsData();
    void _sortByTime();
    void _sortByCenterAngelMod();
    void _calcCenterAngleModule();

    // Splits an ascending series into groups of consecutive indices (first, last) at gaps
    // larger than `ratio` times the gap before them; a last group of one or two values is
    // merged into the one before.
    static void _calcIntervals(const std::vector<double>& values, double ratio, std::vector<int>& starts,
                               std::vector<int>& ends);
    // Merges or splits groups until their number lies in [minCount, maxCount]. Needs at
    // least one group and minCount <= maxCount.
    static void _recalcIntervals(int minCount, int maxCount, std::vector<int> starts, std::vector<int> ends,
                                 std::vector<int>& outStarts, std::vector<int>& outEnds);

    // A page of a plot of 740 x 450 pixels over the table of its bins, each captioned; the
    // table stands on y = 40, or with `hanging` hangs from y = 400.
    void _addBinsPage(const std::vector<std::string>& script, const std::string& png, const std::string& pictureText,
                      const std::string& tableText, const std::vector<std::vector<std::string>>& table,
                      bool sameColumnWidth, bool hanging);

    // Keeps the name of a data file that was not written whole (the first one only).
    void _noteDataFile(const std::string& name, bool written);

    // The caption number of the next table or picture (the counter is raised).
    std::string _nextTable();
    std::string _nextPicture();

    SeriesInfo seriesInfo;
    std::string reportPath;
    std::vector<frameObject> objects;
    bool sortedByCenterAngle = false;
    bool sortedByTime = false;
    frameObject minValues;
    frameObject maxValues;
    statistic statRa;
    statistic statDec;
    statistic statCAM;
    statistic statMag;
    PDF pdf;
    int tableCounter = 0;
    int pictureCounter = 0;
    int pageCounter = 1;

private:
    bool _allObjectsDataWritten = false;
    std::string _unwrittenDataFile;
    std::string _writeMessage;
};

// A data file of the report folder, written in pieces: whether every piece reached it is
// known when it is closed.
class reportDataFile {
public:
    explicit reportDataFile(const std::string& path);
    ~reportDataFile();
    reportDataFile(const reportDataFile&) = delete;
    reportDataFile& operator=(const reportDataFile&) = delete;

    void put(const std::string& text);
    // True when the file was opened, every piece written and the file closed; a second
    // call gives the first one's answer.
    bool close();

private:
    std::FILE* file_;
    bool whole_;
};

// The number in fixed-point notation with `precision` decimals ("%.*f"), whatever the
// process locale.
std::string toString(double value, int precision);
// The number as a default text stream writes it ("%g": six significant digits).
std::string toGeneralString(double value);
