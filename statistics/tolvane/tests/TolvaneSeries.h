#pragma once
// A processed series as the report modes read it: STEP-*.fit frames with QVTID and plate
// keys, and per frame the table of its stars at vastrel/dataPO/QVTID/QVTID.tableblob,
// whose measured positions lie off the catalogue ones by residuals of a known spread.
// Also: the built tolvane run with a chosen PATH and both output streams kept, a gnuplot
// that records its scripts before the real one draws them, and MEA files.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FitTable.h"
#include "TolvaneTest.h"
#include "vastrel/formats/Mea.h"

namespace tolvanetest {

struct SeriesOptions {
    int frames = 5;
    int starsPerFrame = 40;
    int width = 400;
    int height = 300;
    double sigmaArcsec = 0.3;  // spread of the Ra and Dec residuals
    uint32_t seed = 7;
    int astropyFrame = 2;  // the frame whose table astropy writes; -1 for none
};

// A few frames of our writer only.
inline SeriesOptions Small(int frames) {
    SeriesOptions o;
    o.frames = frames;
    o.astropyFrame = -1;
    return o;
}

inline std::string QvtId(int frame) {
    char id[16];
    std::snprintf(id, sizeof id, "Q%04d", frame + 1);
    return id;
}

inline std::string TablePath(const std::string& series, const std::string& qvtId) {
    return series + "/vastrel/dataPO/" + qvtId + "/" + qvtId + ".tableblob";
}

// The stars of one frame: every third one is an astrometric reference star.
inline std::vector<TBlobTable> FrameStars(int frame, const SeriesOptions& o) {
    std::mt19937 random(o.seed + static_cast<uint32_t>(frame) * 7919u);
    std::uniform_real_distribution<double> xs(5, o.width - 5), ys(5, o.height - 5), mags(9, 15), snrs(4, 200);
    std::normal_distribution<double> residual(0, o.sigmaArcsec), magResidual(0, 0.05);
    std::vector<TBlobTable> stars(static_cast<size_t>(o.starsPerFrame));
    for (size_t k = 0; k < stars.size(); ++k) {
        TBlobTable& s = stars[k];
        s.x = xs(random);
        s.y = ys(random);
        const double raCat = 150 + (s.x - o.width / 2.0) * 2e-4;
        const double deCat = 30 + (s.y - o.height / 2.0) * 2e-4;
        s.ra_photocat = raCat;
        s.de_photocat = deCat;
        s.m_photocat = mags(random);
        s.ra = raCat + residual(random) / 3600 / std::cos(deCat / 57.29577951308232);
        s.de = deCat + residual(random) / 3600;
        s.m = s.m_photocat + magResidual(random);
        s.snr_peak = snrs(random);
        s.fwhm = 2.0 + 0.01 * double(k);
        if (k % 3 == 0) {
            s.astrometric_star = 1;
            s.ra_ref = raCat + 0.05 / 3600;
            s.de_ref = deCat - 0.05 / 3600;
            s.m_ref = s.m_photocat + 0.1;
        }
    }
    return stars;
}

// A table read and written anew by astropy, under another EXTNAME.
inline std::string RewriteWithAstropy(const std::string& path) {
    const std::string script = path + ".py", out = path + ".out";
    orvextest::WriteAll(script, R"(
import os, sys
from astropy.io import fits
with fits.open(sys.argv[1]) as f:
    hdu = fits.BinTableHDU.from_columns(f[1].columns, name='OBJECTS')
hdu.writeto(sys.argv[1] + '.new')
os.replace(sys.argv[1] + '.new', sys.argv[1])
)");
    const int rc = orvextest::RunTool("/usr/bin/python3 " + orvextest::ShellQuote(script) + " " +
                                      orvextest::ShellQuote(path) + " >" + orvextest::ShellQuote(out) + " 2>&1");
    std::string text = orvextest::ReadAll(out);
    std::filesystem::remove(script);
    std::filesystem::remove(out);
    return rc == 0 ? std::string() : text + "(exit " + std::to_string(rc) + ")";
}

inline void WriteTable(const std::string& series, const std::string& qvtId, const std::vector<TBlobTable>& stars) {
    std::filesystem::create_directories(series + "/vastrel/dataPO/" + qvtId);
    ASSERT_EQ(writeFITSTable(stars, TablePath(series, qvtId), ""), 0);
}

inline void WriteFrame(const std::string& series, int frame, const SeriesOptions& o) {
    orvextest::SynthFrame f = SeriesFrame(QvtId(frame));
    f.width = o.width;
    f.height = o.height;
    ASSERT_EQ(orvextest::WriteSyntheticFrame(series + "/STEP-" + QvtId(frame).substr(1) + ".fit", f), 0);
}

// Frames and tables of a whole series in `series` (created).
inline void WriteSeries(const std::string& series, const SeriesOptions& o = {}) {
    std::filesystem::create_directories(series);
    for (int frame = 0; frame < o.frames; ++frame) {
        WriteFrame(series, frame, o);
        WriteTable(series, QvtId(frame), FrameStars(frame, o));
        if (frame == o.astropyFrame) {
            ASSERT_EQ(RewriteWithAstropy(TablePath(series, QvtId(frame))), "");
        }
    }
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with these arguments; `path` replaces PATH when not empty.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& path = "") {
    const std::string base = "/tmp/tolvane-run-" + std::to_string(::getpid());
    ProgramRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!path.empty()) ::setenv("PATH", path.c_str(), 1);
        if (!std::freopen((base + ".out").c_str(), "w", stdout) || !std::freopen((base + ".err").c_str(), "w", stderr))
            ::_exit(126);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = orvextest::ReadAll(base + ".out");
    run.err = orvextest::ReadAll(base + ".err");
    std::filesystem::remove(base + ".out");
    std::filesystem::remove(base + ".err");
    return run;
}

inline ProgramRun RunTolvane(const std::vector<std::string>& args, const std::string& path = "") {
    std::vector<std::string> all = {kTolvane};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, path);
}

// A folder holding "gnuplot": it appends every script it gets to `log` (a line
// "#plot" before each) and hands it to the real gnuplot, in the folder it was started in.
inline std::string RecordingGnuplot(const orvextest::TempDir& dir, const std::string& log) {
    const std::string folder = dir.file("gnuplot-bin");
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/gnuplot";
    orvextest::WriteAll(program, "#!/bin/sh\necho '#plot' >>" + orvextest::ShellQuote(log) + "\ntee -a " +
                                     orvextest::ShellQuote(log) + " | /usr/bin/gnuplot\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec);
    return folder;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    return fields;
}

// The scripts a recording gnuplot got, one list of lines per plot.
inline std::vector<std::vector<std::string>> RecordedScripts(const std::string& log) {
    std::vector<std::vector<std::string>> scripts;
    for (const std::string& line : Lines(orvextest::ReadAll(log))) {
        if (line == "#plot")
            scripts.emplace_back();
        else if (!scripts.empty())
            scripts.back().push_back(line);
    }
    return scripts;
}

// One measurement of a MEA file.
struct MeaPoint {
    int mjd;
    int second;  // of the day
    double ra;   // degrees
    double de;
    double mag;
};

inline void WriteMea(const std::string& path, const std::string& name, const std::vector<MeaPoint>& points) {
    TrackVtorichka track;
    track.Header.ObjectName = name;
    track.Header.Telescope = "T1";
    for (const MeaPoint& p : points) {
        TRecLabelPervichka_File b;
        b.date = p.mjd;
        b.time = p.second / 86400.0;
        b.RA = p.ra;
        b.DE = p.de;
        b.m = p.mag;
        track.Blobs.push_back(b);
    }
    vastrelUtils::sMEA(path, {track});
}

// A pass in "ref.mea" and "mea.mea" of `folder` (ending in "/"): 5 reference points and
// 7 measured ones, 3 of which fall on reference times (the second, the fourth, and the
// fifth, which lies on the next day).
inline void WritePass(const std::string& folder) {
    WriteMea(folder + "ref.mea", "SAT1",
             {{60436, 3600, 10.5, 20.25, 8.5},
              {60436, 3610, 10.6, 20.35, 8.6},
              {60436, 3620, 10.7, 20.45, 8.7},
              {60436, 3630, 10.8, 20.55, 8.8},
              {60437, 100, 11.0, 21.0, 9.0}});
    WriteMea(folder + "mea.mea", "SAT1",
             {{60436, 3605, 1, 1, 1},
              {60436, 3610, 10.601, 20.351, 8.65},
              {60436, 3615, 1, 1, 1},
              {60436, 3630, 10.802, 20.552, 8.85},
              {60436, 3640, 1, 1, 1},
              {60437, 100, 11.003, 21.003, 9.05},
              {60437, 200, 1, 1, 1}});
}

}  // namespace tolvanetest
