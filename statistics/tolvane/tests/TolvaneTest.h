#pragma once
// Helpers for the tolvane tests: the built program run with captured output, a window
// into the program object, configuration files and series folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Program.h"
#include "SyntheticFrame.h"
#include "TempDir.h"

namespace tolvanetest {

inline const std::string kTolvane = ORVEX_BINARY_DIR "/bin/tolvane";

struct RunOutcome {
    int exitCode = -1;
    std::string out;  // standard output
};

// Runs the built tolvane with these arguments; its standard output is kept in a file
// of `scratch`.
inline RunOutcome RunTolvane(const orvextest::TempDir& scratch, const std::vector<std::string>& args) {
    std::string cmd = orvextest::ShellQuote(kTolvane);
    for (const auto& a : args) cmd += " " + orvextest::ShellQuote(a);
    const std::string outFile = scratch.file("tolvane.stdout");
    RunOutcome run;
    run.exitCode = orvextest::RunTool(cmd + " >" + orvextest::ShellQuote(outFile) + " 2>/dev/null");
    run.out = orvextest::ReadAll(outFile);
    std::filesystem::remove(outFile);
    return run;
}

inline std::string Expected(int code) {
    return "tolvane version: 0.200804\nError code: " + std::to_string(code) + "\n";
}

// The program object with its state open to the tests.
class programProbe : public program {
public:
    using program::program;
    using program::_getSatelliteData;
    using program::_getSeriesInfo;
    using program::_getStarsData;
    using program::_getStarsData_table;
    using program::_pairSatelliteTracks;
    using program::_scanSeriesPath;
    using program::config;
    using program::errorCode;
    using program::frames;
    using program::maxDe;
    using program::maxRa;
    using program::minDe;
    using program::minRa;
    using program::startDate;
};

// The report with its state open to the tests.
class reportProbe : public report {
public:
    using report::report;
    using report::_calcIntervals;
    using report::_recalcIntervals;
    using report::maxValues;
    using report::minValues;
    using report::objects;
    using report::pageCounter;
    using report::pdf;
    using report::pictureCounter;
    using report::statCAM;
    using report::statDec;
    using report::statMag;
    using report::statRa;
    using report::tableCounter;
};

// A configuration file: the root element with these children, in order, written as
// they are given (the values are not escaped).
inline std::string ConfigXml(const std::string& root, const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<" + root + ">\n";
    for (const auto& [k, v] : keys) x += "  <" + k + ">" + v + "</" + k + ">\n";
    return x + "</" + root + ">\n";
}

inline std::vector<std::pair<std::string, std::string>> ComparatorKeys() {
    return {{"framesCountMax", "10"},       {"starsCountMax", "1000"},  {"compJustCreateStatistic", "false"},
            {"compJustReffStars", "true"}, {"epsRaRMS", "0.1"},        {"epsDecRMS", "0.2"},
            {"epsCARMS", "0.3"},           {"minRaDev", "0.05"},       {"minDecDev", "0.06"},
            {"minCADev", "0.07"}};
}

// A frame of the series as the processing leaves it: plate keys, catalogue names and
// its QVTID.
inline orvextest::SynthFrame SeriesFrame(const std::string& qvtId) {
    orvextest::SynthFrame f;
    f.width = 64;
    f.height = 48;
    f.noise = 0;
    f.SetKey("QVTID", qvtId);
    f.SetKey("FLTR-CAT", "Rc");
    f.SetKey("ASTROCAT", "UCAC4");
    f.SetKey("PHOTOCAT", "APASS");
    f.withPlate = true;
    f.plate.co1 = {1e-5, 2e-8, 3e-9, 4e-12, 5e-12, 6e-12};
    f.plate.co2 = {-2e-8, 1e-5, 3e-9, 4e-12, 5e-12, 6e-12};
    return f;
}

}  // namespace tolvanetest
