#pragma once
// What a run of the built mezlar needs, made fresh by each test: a program folder with
// mezlar and the product folder "orvex" beside it, a series folder with a user
// configuration (unless told otherwise) and a work folder for the task, data and result
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/formats/ObjectList.h"

namespace mezlartest {

// A user configuration naming the header keys of the plate centre and of the time, as
// real ones do.
inline const char* kConf =
    "<?xml version=\"1.0\"?>\n<root>\n<Version>1</Version>\n"
    "<HeaderSettings><headerKeys>"
    "<RA><string>CRVAL1</string></RA><DE><string>CRVAL2</string></DE>"
    "<ObservationDate><string>DATE-OBS</string></ObservationDate>"
    "<ObservationTime><string>DATE-OBS</string></ObservationTime>"
    "<ExposureTime><string>EXPTIME</string></ExposureTime>"
    "</headerKeys></HeaderSettings>\n</root>\n";

struct ProgramFolder {
    orvextest::TempDir dir;
    std::string prog, series, work, exe, log;
    explicit ProgramFolder(bool withConf = true) {
        namespace fs = std::filesystem;
        prog = dir.file("prog");
        series = dir.file("series");
        work = dir.file("work");
        fs::create_directories(prog + "/orvex/logs");
        fs::create_directories(series + "/vastrel/logs");
        fs::create_directories(work);
        orvextest::WriteAll(prog + "/orvex/orvex.xml", "<?xml version=\"1.0\"?>\n<root></root>\n");
        if (withConf) orvextest::WriteAll(series + "/vastrel/series.conf", kConf);
        exe = prog + "/mezlar";
        fs::create_symlink(std::string(ORVEX_BINARY_DIR) + "/bin/mezlar", exe);
        log = prog + "/orvex/logs/mezlar.log";
    }
    std::string task() const { return work + "/" + vastrelUtils::MezlarTaskFile; }
    std::string data() const { return work + "/" + vastrelUtils::MezlarDataFile; }
    std::string result() const { return work + "/" + vastrelUtils::MezlarResultFile; }
    // The marks mode's log in the series.
    std::string frameLog() const { return series + "/vastrel/logs/mezlar.log"; }

    // Tasks that hand their data and result back into this folder.
    vastrelUtils::TMezlarPeakTask peakTask(const std::string& frame) const {
        vastrelUtils::TMezlarPeakTask t;
        t.Frame = frame;
        t.Data = data();
        t.Code = result();
        return t;
    }
    vastrelUtils::TMezlarTracksTask tracksTask(const std::string& base) const {
        vastrelUtils::TMezlarTracksTask t;
        t.FrameBase = base;
        t.Data = data();
        t.Code = result();
        t.HeaderLine = vastrelUtils::getHeadTrack();
        return t;
    }
    // Marks with casts are written as forecast marks, the others by X and Y.
    vastrelUtils::TMezlarMarksTask marksTask(const std::string& frame,
                                             const std::vector<vastrelUtils::TMezlarMark>& marks) const {
        vastrelUtils::TMezlarMarksTask t;
        t.Frame = frame;
        t.SearchPeak = 5;
        t.LevelSNR = 3.0;
        t.Gamma = 0.8;
        t.Forecast = true;
        t.Marks = marks;
        t.Data = data();
        t.Code = result();
        return t;
    }

    // The exit status of mezlar with these arguments.
    int run(const std::vector<std::string>& args) const {
        std::string cmd = orvextest::ShellQuote(exe);
        for (const std::string& a : args) cmd += " " + orvextest::ShellQuote(a);
        return orvextest::RunTool(cmd + " 2>" + orvextest::ShellQuote(dir.file("stderr.txt")));
    }
    // Writes the task and runs mode marks.
    int runMarks(const vastrelUtils::TMezlarMarksTask& t) const {
        EXPECT_TRUE(vastrelUtils::WriteMarksTask(task(), t));
        return run({task(), "marks"});
    }

    std::vector<vastrelUtils::TMezlarResult> results() const {
        std::vector<vastrelUtils::TMezlarResult> r;
        std::string error;
        EXPECT_TRUE(vastrelUtils::ReadMezlarResults(result(), r, error)) << error;
        return r;
    }
    vastrelUtils::TMezlarMarksData rows() const {
        vastrelUtils::TMezlarMarksData d;
        std::string error;
        EXPECT_TRUE(vastrelUtils::ReadMarksData(data(), d, error)) << error;
        return d;
    }
};

}  // namespace mezlartest
