// scripts/demo as a user runs it, on the programs of this build: the sample survey is
// measured, reported and packed, and every output agrees with the sample's truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "TruthFile.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::ShellQuote;
using orvextest::WriteAll;
using truthtest::Row;

namespace {

// Runs the demo on FOLDER with the programs of a build (this one by default); its exit
// status.
int RunDemo(const std::string& folder, const orvextest::TempDir& logs, const std::string& build = ORVEX_BINARY_DIR) {
    // The command changes into the source folder first because scripts/demo is named relative to
    // it. Both streams go to fixed names in `logs`, so a second run overwrites the first one's
    // text; a test has to read stderr.txt and stdout.txt before it runs the demo again.
    return orvextest::RunTool("cd " + ShellQuote(ORVEX_SOURCE_DIR) + " && BUILD_DIR=" + ShellQuote(build) +
                              " scripts/demo " + ShellQuote(folder) + " >" + ShellQuote(logs.file("stdout.txt")) +
                              " 2>" + ShellQuote(logs.file("stderr.txt")));
}

// A line break at the end of the text adds no empty last line: "a\nb\n" gives two lines, and an
// empty file gives none.
std::vector<std::string> Lines(const std::string& path) { return truthtest::Split(ReadAll(path), '\n'); }

// The value after the label on the demo's line that starts with it.
// The path printed after the label; a line break in the demo's folder stays inside it.
std::string Printed(const std::string& stdoutText, const std::string& label, const std::string& folder) {
    // `start` moves from one line start to the next, so a label counts only at the beginning of a
    // line and not where the same words stand in mid-line.
    for (size_t start = 0; start < stdoutText.size();) {
        // On a last line without a line break find gives npos; the minimum turns that into the end
        // of the text, and `start = end + 1` then ends the loop.
        const size_t end = std::min(stdoutText.find('\n', start), stdoutText.size());
        if (stdoutText.compare(start, label.size(), label) == 0) {
            size_t at = stdoutText.find_first_not_of(' ', start + label.size());
            // With nothing but blanks after the label the search stops at the line break itself
            // (at == end) or runs off the text (npos); both mean an empty value.
            if (at == std::string::npos || at >= end) return "";
            std::string value;
            // Cutting at the next line break would lose the rest of a folder name that contains
            // one. A value that begins with the folder takes that part whole, and the search for
            // the break starts behind it: with folder "/t/a\nb", the text "/t/a\nb/x.pdf\n" gives
            // "/t/a\nb/x.pdf" and not "/t/a".
            if (stdoutText.compare(at, folder.size(), folder) == 0) {
                value = folder;
                at += folder.size();
            }
            return value + stdoutText.substr(at, std::min(stdoutText.find('\n', at), stdoutText.size()) - at);
        }
        start = end + 1;
    }
    // A label that is not there gives the same empty string as an empty value; the callers' checks
    // for an existing or an expected path fail on it.
    return "";
}

// Time and angles are held in the units of the truth rows, seconds from 1970 and degrees, so that
// they can be compared without further conversion.
struct MpcObservation {
    std::string designation, code;
    double seconds = 0;  // from 1970
    double ra = 0, de = 0;
};

// One observation line of the MPC's 80-column format, read by its columns.
MpcObservation ReadMpcLine(const std::string& line) {
    // The offsets count from 0, so the format's columns 16 to 32 are substr(15, 17). The line must
    // have its 80 characters: substr throws when it starts beyond the end of a shorter one.
    MpcObservation o;
    o.designation = line.substr(0, 12);
    // The designation stands at the right of its field, so "     DEMO001" becomes "DEMO001".
    // Blanks behind it would stay and make the comparison with the truth's id fail.
    o.designation.erase(0, o.designation.find_first_not_of(' '));
    int y = 0, mo = 0, h = 0, m = 0, d = 0, dm = 0;
    double day = 0, s = 0, ds = 0;
    EXPECT_EQ(std::sscanf(line.substr(15, 17).c_str(), "%d %d %lf", &y, &mo, &day), 3) << line;
    // The day carries the time as its fraction and counts from 1, hence the - 1: day 2.25 lies
    // 1.25 days, or 108000 seconds, after the start of the month.
    o.seconds = (double(truthtest::DaysFromCivil(y, mo, 1)) + day - 1) * 86400;
    EXPECT_EQ(std::sscanf(line.substr(32, 12).c_str(), "%d %d %lf", &h, &m, &s), 3) << line;
    // Hours to degrees, 15 to the hour: 12 29 00.0 is 12.48333 hours, which is 187.25 degrees.
    o.ra = (h + m / 60.0 + s / 3600) * 15;
    const std::string dec = line.substr(44, 12);
    // The sign is skipped here and taken from its own character below, since an integer read from
    // "-00" is plain 0 and would lose it. "-03 15 00" gives -(3 + 15/60) = -3.25.
    EXPECT_EQ(std::sscanf(dec.c_str() + 1, "%d %d %lf", &d, &dm, &ds), 3) << line;
    o.de = (dec[0] == '-' ? -1 : 1) * (d + dm / 60.0 + ds / 3600);
    o.code = line.substr(77, 3);
    return o;
}

}  // namespace

// The demo runs twice on one folder: first without the marker file, where it must refuse, then
// with it. The blocks after the second run read that run's printed text and files and do not
// change them, so they do not depend on each other's order.
TEST(Demo, MeasuresReportsAndPacksTheSampleAsItTrulyIs) {
    orvextest::TempDir top;
    // A blank, ";", "&", letters beyond ASCII and a line break in the path, as users'
    // folders have: the programs write such paths into XML, where "&" becomes "&amp;" and
    // the line break "&#x0A;".
    const std::string folder = top.file("demo folder; R&D \xC3\xA9t\xC3\xA9\nsecond line");
    fs::create_directories(folder);
    WriteAll(folder + "/notes.txt", "mine\n");

    {
        SCOPED_TRACE("a folder with other things and no demo marker is refused and left alone");
        EXPECT_NE(RunDemo(folder, top), 0);
        EXPECT_NE(ReadAll(top.file("stderr.txt")).find("is no demo's folder"), std::string::npos)
            << ReadAll(top.file("stderr.txt"));
        // The comparison is with the complete list of names, so a marker or a half-made output
        // left behind by the refused run fails it too.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"notes.txt"});
    }

    // An earlier demo's folder: its outputs are replaced, the user's file stays.
    WriteAll(folder + "/.orvex-demo", "");
    // A report from an earlier run, under a name the new run does not make. If the demo merely
    // wrote over its outputs, this file would survive and the check below would find it.
    fs::create_directories(folder + "/reports");
    WriteAll(folder + "/reports/stale.mpc", "old\n");
    // Everything further down reads what this run made, so a failure ends the test here, with both
    // streams of the demo shown.
    ASSERT_EQ(RunDemo(folder, top), 0) << ReadAll(top.file("stderr.txt")) << ReadAll(top.file("stdout.txt"));
    EXPECT_EQ(ReadAll(folder + "/notes.txt"), "mine\n");
    EXPECT_FALSE(fs::exists(folder + "/reports/stale.mpc"));

    const std::string printed = ReadAll(top.file("stdout.txt"));
    const std::vector<Row> truth = truthtest::ReadTruth(folder + "/truth.txt");
    const std::vector<Row> asteroid = truthtest::RowsOf(truth, "asteroid");
    const std::vector<Row> satellite = truthtest::RowsOf(truth, "satellite");
    // The blocks below use front(), back() and [0] and pair measurements with truth rows by index,
    // so the counts have to hold before they start.
    ASSERT_EQ(asteroid.size(), 6u);
    ASSERT_EQ(satellite.size(), 6u);

    {
        SCOPED_TRACE("the MPC report: 80 columns, the asteroid's six positions and times");
        const std::string mpc = Printed(printed, "MPC report", folder);
        ASSERT_TRUE(fs::exists(mpc)) << printed;
        EXPECT_NE(printed.find("The MPC report:\n" + ReadAll(mpc)), std::string::npos) << printed;
        std::vector<MpcObservation> obs;
        for (const std::string& line : Lines(mpc)) {
            // Header lines are a three-letter keyword and its text.
            if (line.size() >= 4 && line[3] == ' ' && std::all_of(line.begin(), line.begin() + 3, ::isupper)) continue;
            // A line of the wrong length is reported here but kept from ReadMpcLine, which would
            // throw on a short one; the count of observations then fails as well.
            EXPECT_EQ(line.size(), 80u) << "[" << line << "]";
            if (line.size() == 80) obs.push_back(ReadMpcLine(line));
        }
        EXPECT_NE(ReadAll(mpc).find("COD 000\n"), std::string::npos);
        ASSERT_EQ(obs.size(), asteroid.size());
        for (size_t i = 0; i < obs.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(asteroid[i].frame));
            EXPECT_EQ(obs[i].designation, asteroid[i].id);
            EXPECT_EQ(obs[i].code, "000");
            double dra = 0, dde = 0;
            // Offsets scales the right ascension by cos(declination), so 0.2 arcseconds is the
            // same length on the sky along both axes, about 0.13 pixel at 1.5 arcseconds per
            // pixel.
            truthtest::Offsets(asteroid[i].ra, asteroid[i].de, obs[i].ra, obs[i].de, dra, dde);
            EXPECT_LE(std::fabs(dra), 0.2);
            EXPECT_LE(std::fabs(dde), 0.2);
            // At about 3 arcseconds a minute the asteroid moves 0.05 arcseconds in this one
            // second, well inside the position tolerance.
            EXPECT_LE(std::fabs(obs[i].seconds - truthtest::IsoSeconds(asteroid[i].midTime)), 1.0);
        }
        // Rate and direction of the motion from the first position to the last.
        const MpcObservation &a = obs.front(), &b = obs.back();
        const Row &ta = asteroid.front(), &tb = asteroid.back();
        // Arcseconds per second of time. The first and last middles are 5 * 180 = 900 seconds
        // apart, in which the asteroid moves about 45 arcseconds; the 1 percent allowed below is
        // then about 0.45 arcseconds over the whole path.
        const double rate = truthtest::Separation(a.ra, a.de, b.ra, b.de) / (b.seconds - a.seconds);
        const double trueRate = truthtest::Separation(ta.ra, ta.de, tb.ra, tb.de) /
                                (truthtest::IsoSeconds(tb.midTime) - truthtest::IsoSeconds(ta.midTime));
        EXPECT_NEAR(rate * 60, 3.0, 0.5) << "about 3 arcseconds a minute";
        EXPECT_LE(std::fabs(rate / trueRate - 1), 0.01) << rate << " " << trueRate;
        double dpa = truthtest::PositionAngle(a.ra, a.de, b.ra, b.de) -
                     truthtest::PositionAngle(ta.ra, ta.de, tb.ra, tb.de);
        // Both angles lie in 0 to 360, so two directions close to north can differ by nearly a
        // full turn: 359.9 - 0.1 = 359.8 becomes -0.2 here. Half a degree over 45 arcseconds is
        // about 0.4 arcseconds sideways.
        dpa = std::remainder(dpa, 360.0);
        EXPECT_LE(std::fabs(dpa), 0.5);
    }

    {
        SCOPED_TRACE("the TDM file: the satellite's NORAD number and one angle pair per frame");
        const std::string tdm = Printed(printed, "TDM file", folder);
        ASSERT_TRUE(fs::exists(tdm)) << printed;
        const std::vector<std::string> lines = Lines(tdm);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "PARTICIPANT_2 = " + satellite[0].id), lines.end());
        struct Angle {
            std::string epoch;
            double value;
        };
        // The two angles are collected in separate lists, in file order. Entry i of both has to
        // belong to frame i, which the equal epochs, compared as text, and the time check confirm.
        std::vector<Angle> ra, de;
        for (const std::string& line : lines) {
            char epoch[64] = "";
            double v = 0;
            // The result is 2 only when the keyword matches and both the epoch and the value were
            // read; an ANGLE_2 line stops at the digit and gives 0. The width 63 leaves room for
            // the terminating zero.
            if (std::sscanf(line.c_str(), "ANGLE_1 = %63s %lf", epoch, &v) == 2) ra.push_back({epoch, v});
            if (std::sscanf(line.c_str(), "ANGLE_2 = %63s %lf", epoch, &v) == 2) de.push_back({epoch, v});
        }
        ASSERT_EQ(ra.size(), satellite.size());
        ASSERT_EQ(de.size(), satellite.size());
        for (size_t i = 0; i < ra.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(satellite[i].frame));
            EXPECT_EQ(ra[i].epoch, de[i].epoch);
            EXPECT_LE(std::fabs(truthtest::IsoSeconds(ra[i].epoch) - truthtest::IsoSeconds(satellite[i].midTime)), 1.0);
            double dra = 0, dde = 0;
            truthtest::Offsets(satellite[i].ra, satellite[i].de, ra[i].value, de[i].value, dra, dde);
            // The satellite trails 30 to 40 pixels in 30 seconds, that is 1.5 to 2 arcseconds per
            // second. Half an arcsecond of position is therefore a closer check than the one
            // second allowed for the epoch.
            EXPECT_LE(std::hypot(dra, dde), 0.5) << dra << " " << dde;
        }
    }

    {
        SCOPED_TRACE("the packed frames: funpack gives back every frame's pixels");
        const std::string packed = Printed(printed, "Packed frames", folder);
        ASSERT_EQ(packed, folder + "/packed");
        int frames = 0;
        // The asteroid's rows serve as the list of frames, one row to a frame. The satellite's
        // rows name the same files and would unpack them a second time.
        for (const Row& r : asteroid) {
            const std::string name = fs::path(r.file).filename().string();
            SCOPED_TRACE(name);
            const std::string out = top.file("unpacked-" + name);
            ASSERT_EQ(orvextest::RunTool("funpack -O " + ShellQuote(out) + " " + ShellQuote(packed + "/" + name + ".fz")),
                      0);
            const Matrix2D<double> original = orvextest::ReadImageDirect(folder + "/" + r.file);
            const Matrix2D<double> restored = orvextest::ReadImageDirect(out);
            ASSERT_EQ(original.rows, 1024u);
            ASSERT_EQ(original.cols, 1024u);
            // The sizes are settled before std::equal, which reads as many pixels from the
            // restored frame as the original has and does not check that they exist.
            ASSERT_EQ(restored.rows, original.rows);
            ASSERT_EQ(restored.cols, original.cols);
            // The pixels must be equal exactly, so packing that loses even a little of a frame
            // fails here.
            EXPECT_TRUE(std::equal(original.data, original.data + original.size(), restored.data));
            ++frames;
        }
        EXPECT_EQ(frames, 6);
    }

    {
        SCOPED_TRACE("the astrometry report: a sound PDF whose residuals are those of the stars' tables");
        std::string pdf = Printed(printed, "Astrometry report", folder);
        // The printed line goes on after the path with a remark in brackets. Without the remark
        // find gives npos and the whole value is kept.
        pdf = pdf.substr(0, pdf.find(" (reference stars"));
        ASSERT_EQ(pdf, folder + "/reports/astrometry/allStars.pdf") << printed;
        for (const std::string& report : {pdf, folder + "/reports/astrometry/refStars.pdf"}) {
            SCOPED_TRACE(report);
            // qpdf ends with a status other than 0 for warnings as well as errors, so 0 means that
            // it found neither.
            EXPECT_EQ(orvextest::RunTool("qpdf --check " + ShellQuote(report) + " >" + ShellQuote(top.file("qpdf.txt"))), 0)
                << ReadAll(top.file("qpdf.txt"));
        }
        // The spreads of the Ra (times cos Dec) and Dec residuals of every star of the
        // tables against its catalogue place, by astropy.
        const std::string script = top.file("residuals.py");
        // Rows without a positive ra_photocat are left out. ddof=1 gives the spread about the mean
        // with n - 1 in the divisor. The count and both spreads go to the file named by the second
        // argument, where the sscanf below reads them.
        WriteAll(script,
                 "import sys, glob, numpy as np\n"
                 "from astropy.io import fits\n"
                 "ra, de = [], []\n"
                 "for f in sorted(glob.glob(sys.argv[1] + '/vastrel/dataPO/*/*.tableblob')):\n"
                 "    t = fits.getdata(f, 1)\n"
                 "    t = t[t['ra_photocat'] > 0]\n"
                 "    ra += list((t['ra'] - t['ra_photocat']) * np.cos(np.radians(t['de_photocat'])) * 3600)\n"
                 "    de += list((t['de'] - t['de_photocat']) * 3600)\n"
                 "open(sys.argv[2], 'w').write('%d %.6f %.6f' % (len(ra), np.std(ra, ddof=1), np.std(de, ddof=1)))\n");
        ASSERT_EQ(orvextest::RunPython({script, folder + "/survey/series1", top.file("residuals.txt")}), 0);
        int stars = 0;
        double raRms = 0, deRms = 0;
        ASSERT_EQ(std::sscanf(ReadAll(top.file("residuals.txt")).c_str(), "%d %lf %lf", &stars, &raRms, &deRms), 3);
        // Hundreds of stars a frame, measured: their residuals are small but not nil.
        EXPECT_GE(stars, 6 * 150);
        // A spread of zero would mean that the tables repeat the catalogue places instead of
        // measurements. The lower bounds also state what the ratios further down need, a divisor
        // that is not zero.
        EXPECT_GT(raRms, 0.005);
        EXPECT_GT(deRms, 0.005);
        EXPECT_LT(raRms, 0.3);
        EXPECT_LT(deRms, 0.3);
        const std::vector<std::string> main = Lines(folder + "/reports/astrometry/allStars/statisticRejection.dat");
        // The first line holds the labels and the second the values, separated by tabs; the labels
        // are checked beside the values so that a shifted column is noticed.
        ASSERT_GE(main.size(), 2u);
        const std::vector<std::string> labels = truthtest::Split(main[0], '\t'), all = truthtest::Split(main[1], '\t');
        ASSERT_GE(all.size(), 12u);
        EXPECT_EQ(labels.at(0), "Objects count");
        EXPECT_EQ(std::stoi(all.at(0)), stars);
        EXPECT_EQ(labels.at(10), "Ra residual RMS, asec");
        EXPECT_EQ(labels.at(11), "De residual RMS, asec");
        // The ratio makes the tolerance relative: with a spread of 0.05 arcseconds from astropy,
        // the report may say 0.045 to 0.055.
        EXPECT_LE(std::fabs(std::stod(all.at(10)) / raRms - 1), 0.1) << all.at(10) << " " << raRms;
        EXPECT_LE(std::fabs(std::stod(all.at(11)) / deRms - 1), 0.1) << all.at(11) << " " << deRms;
        // The picture is made only when the variable names a folder for it; an ordinary run needs
        // no pdftoppm.
        if (const char* shots = std::getenv("ORVEX_SCREENSHOT_DIR")) {
            // The report's main table, as a reader of the PDF sees it.
            EXPECT_EQ(orvextest::RunTool("pdftoppm -png -r 80 -f 2 -l 2 -singlefile -x 40 -y 50 -W 420 -H 305 " +
                                         ShellQuote(pdf) + " " + ShellQuote(std::string(shots) + "/tolvane-demo")),
                      0);
        }
    }

    {
        SCOPED_TRACE("the satellite report: its six measured positions against the truth");
        const std::string pdf = Printed(printed, "Satellite report", folder);
        ASSERT_EQ(pdf, folder + "/reports/satellite/report.pdf") << printed;
        EXPECT_EQ(orvextest::RunTool("qpdf --check " + ShellQuote(pdf) + " >" + ShellQuote(top.file("qpdf.txt"))), 0)
            << ReadAll(top.file("qpdf.txt"));
        const std::vector<std::string> main = Lines(folder + "/reports/satellite/statisticRejection.dat");
        ASSERT_GE(main.size(), 2u);
        const std::vector<std::string> all = truthtest::Split(main[1], '\t');
        ASSERT_GE(all.size(), 12u);
        // One position per frame, so the count cell is 6. Cells 10 and 11 below are the places
        // whose labels were checked in the astrometry report's table of the same name.
        EXPECT_EQ(all.at(0), "6");
        EXPECT_GT(std::stod(all.at(10)), 0);
        EXPECT_LT(std::stod(all.at(10)), 0.5);
        EXPECT_LT(std::stod(all.at(11)), 0.5);
    }

    {
        SCOPED_TRACE("how to open the series in peerlux and sivrant");
        EXPECT_NE(printed.find(folder + "/bin/peerlux "), std::string::npos) << printed;
        // The line break at the end matters: peerlux is given the series folder, sivrant the
        // folder above it, and without the break "/survey" would also match the start of
        // "/survey/series1".
        EXPECT_NE(printed.find("folder " + folder + "/survey/series1\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find(folder + "/bin/sivrant "), std::string::npos) << printed;
        EXPECT_NE(printed.find("folder " + folder + "/survey\n"), std::string::npos) << printed;
    }

    {
        SCOPED_TRACE("astropy's WCS of each frame puts the true sky positions on the true pixels");
        const std::string script = top.file("wcs.py");
        // Truth lines with "#" are skipped and the first one left names the columns. The origin 0
        // given to all_world2pix makes astropy count pixels from 0, as the truth does; with 1 both
        // axes would be off by a whole pixel. The script writes the largest deviation along either
        // axis.
        WriteAll(script,
                 "import sys, warnings\n"
                 "from astropy.io import fits\n"
                 "from astropy.wcs import WCS\n"
                 "warnings.simplefilter('ignore')\n"
                 "folder, out = sys.argv[1], sys.argv[2]\n"
                 "rows = [l.rstrip('\\n').split('\\t') for l in open(folder + '/truth.txt') if not l.startswith('#')]\n"
                 "head, worst = rows[0], 0.0\n"
                 "for r in rows[1:]:\n"
                 "    d = dict(zip(head, r))\n"
                 "    w = WCS(fits.getheader(folder + '/' + d['file']))\n"
                 "    x, y = w.all_world2pix(float(d['ra']), float(d['de']), 0)\n"
                 "    worst = max(worst, abs(float(x) - float(d['x'])), abs(float(y) - float(d['y'])))\n"
                 "open(out, 'w').write(repr(worst))\n");
        ASSERT_EQ(orvextest::RunPython({script, folder, top.file("worst.txt")}), 0);
        EXPECT_LT(std::stod(ReadAll(top.file("worst.txt"))), 0.01);
    }
}

// A result code other than 0 stops the demo at that step, with the result on standard
// error and a non-zero exit status. The sample is written by the real generator, then
// its third frame is cut short, so mezlar itself reports the frame as unreadable (950).
TEST(Demo, StopsAtTheFirstResultThatIsNotZero) {
    orvextest::TempDir top;
    const std::string build = top.file("build");
    fs::create_directories(build + "/bin");
    // samplesurvey is not among the links, because a wrapper script takes its name below.
    for (const char* p : {"mezlar", "quessel", "zembra", "orvexconfigcli", "tolvane"})
        fs::create_symlink(std::string(ORVEX_BINARY_DIR) + "/bin/" + p, build + "/bin/" + p);
    // The wrapper runs the real generator, passes on its status if it fails, and then empties the
    // third frame. The generator looks for its programs beside its own executable, so it still
    // finds those of the real build and not this folder.
    WriteAll(build + "/bin/samplesurvey",
             "#!/bin/sh\n" + ShellQuote(std::string(ORVEX_BINARY_DIR) + "/bin/samplesurvey") +
                 " \"$1\" || exit\n: > \"$1/survey/series1/STEP-0003.fits\"\n");
    fs::permissions(build + "/bin/samplesurvey", fs::perms::owner_all);
    const std::string folder = top.file("demo");

    EXPECT_NE(RunDemo(folder, top, build), 0);
    const std::string err = ReadAll(top.file("stderr.txt"));
    EXPECT_NE(err.find("mezlar marks on frame 3 failed"), std::string::npos) << err;
    EXPECT_NE(err.find("code 950"), std::string::npos) << err;
    // The frames before it were measured; nothing after it ran.
    EXPECT_TRUE(fs::exists(folder + "/work/marks-2/mezlar.data"));
    // Frame 2's marks exist and frame 4's do not, so the loop over the frames ended at the
    // failure; the missing tracks and reports show that the later steps did not start either.
    EXPECT_FALSE(fs::exists(folder + "/work/marks-4"));
    EXPECT_FALSE(fs::exists(folder + "/work/tracks"));
    EXPECT_FALSE(fs::exists(folder + "/reports"));
    EXPECT_EQ(ReadAll(top.file("stdout.txt")).find("The MPC report:"), std::string::npos);
}
