// quessel converting one measurement file: every readable input format into every
// output format, the output name and folder, and the failures it reports.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "QuesselRun.h"
#include "SyntheticFrame.h"
#include "WriterTrials.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "vastrel/formats/Mea.h"
#include "vastrel/formats/Mpc.h"
#include "vastrel/formats/Tdm.h"
#include "vastrel/formats/Telegram.h"

using namespace quesseltest;
using orvextest::TempDir;
namespace fs = std::filesystem;

namespace {

// Marks a value that an output format does not carry and a tolerance that is not to be compared.
// NaN is unequal even to itself, so the tests ask std::isnan and never compare with ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One measured position as the fixture files give it.
struct Point {
    std::string name;
    int h, mi;
    double s;  // UTC on 2021-03-14
    int rah, ram;
    double ras;
    // Kept apart from the degrees because an int of 0 has no sign: a declination between -1 and 0
    // degrees could not be written otherwise.
    char sign;
    int ded, dem;
    double des;
    double mag;

    // eraCal2jd splits the Julian date into the constant 2400000.5 and the MJD at 0h, and only the
    // latter is used. The day is MJD 59287, so the first point, 75907.12 s into it, gives about
    // 59287.878555.
    double Mjd() const {
        double djm0 = 0, djm = 0;
        eraCal2jd(2021, 3, 14, &djm0, &djm);
        return djm + (h * 3600 + mi * 60 + s) / 86400.0;
    }
    // Degrees, from hours: 8h 13m 49.63s is 8.230453 h, and times 15 that is 123.456792.
    double Ra() const { return (rah + ram / 60.0 + ras / 3600.0) * 15.0; }
    // The sign applies to the whole sum, not to the degrees alone: -5 30 0.44 is -5.500122, not
    // -4.499878.
    double De() const { return (sign == '-' ? -1 : 1) * (ded + dem / 60.0 + des / 3600.0); }
};

// Points of one object must stand together, because the file builders open a new block whenever
// the name changes. Two points of one object and one of another exercise both a block with several
// lines and a change of block. The first point also supplies the designation and the time of the
// automatic output name, and the arc seconds below 1 show whether leading zeros are kept.
const std::vector<Point> kPoints = {
    {"25544", 21, 5, 7.12, 8, 13, 49.63, '-', 5, 30, 0.44, 12.3},
    {"25544", 21, 5, 17.12, 8, 13, 50.63, '-', 5, 30, 10.87, 12.4},
    {"43013", 21, 6, 7.12, 9, 13, 49.63, '+', 15, 30, 0.25, 11.5},
};

// The overload is picked by the argument's type, so the conversion in f has to agree with it: a %f
// form for a double, a %d form for an int. A mismatch would be undefined behaviour in snprintf.
// Text longer than 63 characters is cut.
std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
std::string Fmt(const char* f, int v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Seconds with two decimals, written with or without the point.
std::string Sec(double s, bool point) {
    // Padding to five characters puts the point at index 2 for every value below 100, which is
    // what the erase relies on: 7.12 becomes "07.12" and then "0712". Without the padding "7.12"
    // would lose its first decimal instead of the point.
    std::string t = Fmt("%05.2f", s);
    if (!point) t.erase(2, 1);
    return t;
}

// One header line, then a line of seven fields for each point with the name repeated, so this
// format needs no blocks and no closing word. The telescope MEATEL differs from the TEL that the
// tests expect in the output.
std::string MeaFile() {
    std::string x = "MEATEL 2000.0 UTC\n";
    for (const auto& p : kPoints) {
        // Sec gives two decimals and the "00" behind it extends them to four. The first point
        // becomes "25544   140321 2105071200 0813496300 -0530004400 001 12.3".
        x += p.name + "   140321 " + Fmt("%02d", p.h) + Fmt("%02d", p.mi) + Sec(p.s, false) + "00 " +
             Fmt("%02d", p.rah) + Fmt("%02d", p.ram) + Sec(p.ras, false) + "00 " + std::string(1, p.sign) +
             Fmt("%02d", p.ded) + Fmt("%02d", p.dem) + Sec(p.des, false) + "00 001 " + Fmt("%.1f", p.mag) + "\n";
    }
    return x;
}

// Each object gets a header line with observatory, telescope and designation, then its
// measurements, then END. The variable open holds the name of the block being written and is empty
// before the first.
std::string TelegramFile() {
    std::string x;
    std::string open;
    for (const auto& p : kPoints) {
        if (p.name != open) {
            if (!open.empty()) x += "END\n\n";
            x += "TGOBS TGTEL " + p.name + "\n";
            open = p.name;
        }
        // The magnitude goes in as tenths in three digits joined to the "001". It is rounded
        // because a product such as 12.3 * 10 may fall just below the whole number, and a plain
        // cast would then lose a tenth. The first point becomes "140321 21050712 08134963
        // -05300044 001123".
        x += "140321 " + Fmt("%02d", p.h) + Fmt("%02d", p.mi) + Sec(p.s, false) + " " + Fmt("%02d", p.rah) +
             Fmt("%02d", p.ram) + Sec(p.ras, false) + " " + std::string(1, p.sign) + Fmt("%02d", p.ded) +
             Fmt("%02d", p.dem) + Sec(p.des, false) + " 001" + Fmt("%03d", static_cast<int>(std::lround(p.mag * 10))) +
             "\n";
    }
    return x + "END\n";
}

// Every object gets its own metadata and data block, and every point three lines that share one
// epoch. The angles are decimal degrees here, unlike the sexagesimal fields of the other builders.
std::string TdmFile() {
    std::string x = "CCSDS_TDM_VERS = 1.0\nCREATION_DATE = 2021-03-15T00:00:00\nORIGINATOR = TDMOBS\n";
    std::string open;
    for (size_t i = 0; i < kPoints.size(); ++i) {
        const auto& p = kPoints[i];
        if (p.name != open) {
            if (!open.empty()) x += "DATA_STOP\n";
            // TDMTEL and EME2000 are deliberately not the values expected in a converted file (TEL
            // and ICRF), so a header copied through from the input would show up in the checks.
            x += "META_START\nTIME_SYSTEM = UTC\nPARTICIPANT_1 = TDMTEL\nPARTICIPANT_2 = " + p.name +
                 "\nMODE = SEQUENTIAL\nPATH = 2,1\nANGLE_TYPE = RADEC\nREFERENCE_FRAME = EME2000\nMETA_STOP\n"
                 "DATA_START\n";
            open = p.name;
        }
        // The width of 8 with five decimals keeps two digits before the point: 7.12 is written as
        // "07.12000", giving "2021-03-14T21:05:07.12000".
        const std::string epoch =
            "2021-03-14T" + Fmt("%02d", p.h) + ":" + Fmt("%02d", p.mi) + ":" + Fmt("%08.5f", p.s);
        // Seven decimals of a degree are steps of 0.00036 arcsec, finer than the 0.001 arcsec
        // allowed when a TDM is compared.
        x += "ANGLE_1 = " + epoch + " " + Fmt("%.7f", p.Ra()) + "\n";
        x += "ANGLE_2 = " + epoch + " " + Fmt("%.7f", p.De()) + "\n";
        x += "MAG = " + epoch + " " + Fmt("%.4f", p.mag) + "\n";
    }
    return x + "DATA_STOP\n";
}

// The plain layout that is also read as "voved": six lines of preamble, then blocks closed by END,
// with colons in both angles and no "#VOVED" line. The object line carries two names, and the
// tests expect the first of them in the output.
std::string BlockFile() {
    std::string x = "MEASUREMENTS\nBLOCKTEL\nline 3\nline 4\nline 5\nline 6\n";
    std::string open;
    for (const auto& p : kPoints) {
        if (p.name != open) {
            if (!open.empty()) x += "END\n";
            x += p.name + " ALT" + p.name + "\n";
            open = p.name;
        }
        x += "14.03.2021 " + Fmt("%02d", p.h) + ":" + Fmt("%02d", p.mi) + ":" + Sec(p.s, true) + " x " +
             Fmt("%02d", p.rah) + ":" + Fmt("%02d", p.ram) + ":" + Sec(p.ras, true) + " " +
             std::string(1, p.sign) + Fmt("%02d", p.ded) + ":" + Fmt("%02d", p.dem) + ":" + Sec(p.des, true) +
             " x " + Fmt("%.1f", p.mag) + "\n";
    }
    return x + "END\n";
}

// The VOVED report as its writer lays it out (points between the declination's fields,
// hundredths of the seconds of arc), read as the format "voved".
std::string VovedFile() {
    // Unlike BlockFile, no line closes a block; the next running number begins the following one.
    std::string x = "Measurements\nVOVEDTEL\nconversion\n";
    std::string open;
    int number = 0;
    for (const auto& p : kPoints) {
        if (p.name != open) {
            // VovedRecs depends on this order when it reads a report back: the "#VOVED" line,
            // directly after it the names, then the column titles, then the measurements.
            x += std::to_string(++number) + "\n\n#VOVED   #INTER\n" + p.name + " " + p.name +
                 "\n   Data        UT           CU           DE      RMS  m\n";
            open = p.name;
        }
        x += "14.03.2021 " + Fmt("%02d", p.h) + ":" + Fmt("%02d", p.mi) + ":" + Sec(p.s, true) + "  " +
             Fmt("%02d", p.rah) + ":" + Fmt("%02d", p.ram) + ":" + Sec(p.ras, true) + " " + std::string(1, p.sign) +
             Fmt("%02d", p.ded) + "." + Fmt("%02d", p.dem) + "." + Sec(p.des, true) + " 001 " + Fmt("%04.1f", p.mag) +
             "\n";
    }
    return x;
}

struct Input {
    // Goes into the task's inputformat as it stands, so two entries may share one format while
    // their texts differ in layout.
    std::string format;
    std::string file;
    std::function<std::string()> text;
};

// The first entry has to stay a readable, complete input, since PrepareQuesselRun takes kInputs[0]
// for all the disk tests. "voved" is listed twice to cover both of its layouts.
const std::vector<Input> kInputs = {
    {"mea", "obs.mea", MeaFile},
    {"telegram", "obs.tel", TelegramFile},
    {"tdm", "obs.tdm", TdmFile},
    {"voved", "obs.blk", BlockFile},
    {"voved", "obs.vov", VovedFile},
};

// A position read back from an output file; NaN where the format does not carry it.
struct Rec {
    std::string name;
    double mjd = kNaN;
    double ra = kNaN;
    double de = kNaN;
    double mag = kNaN;
};

// Flattens the tracks into one list in the order of the file, because the tests match records to
// kPoints by index. A blob keeps day and fraction apart, and their sum is the MJD. For an MPC
// report the designation is taken from another header field than for the rest.
std::vector<Rec> FromTracks(const std::vector<TrackVtorichka>& tracks, bool mpc) {
    std::vector<Rec> out;
    for (const auto& t : tracks)
        for (const auto& b : t.Blobs)
            out.push_back({mpc ? t.Header.MPCChecker : t.Header.ObjectName, b.date + b.time, b.RA, b.DE, b.m});
    return out;
}

// Independent reading of the XML tracking message and the AAVSO rows, by Debian's python.
const char* kPyReader = R"PY(
import csv, sys, datetime
import xml.etree.ElementTree as ET
fmt, path = sys.argv[1], sys.argv[2]
def mjd(text):
    d = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%f")
    return (d - datetime.datetime(1858, 11, 17)).total_seconds() / 86400.0
if fmt == "tdm.xml":
    for seg in ET.parse(path).getroot().iter("segment"):
        name = seg.find("metadata/PARTICIPANT_2").text
        cur = {}
        for obs in seg.iter("observation"):
            for child in obs:
                if child.tag == "EPOCH":
                    cur["t"] = mjd(child.text)
                else:
                    cur[child.tag] = float(child.text)
            if "MAG" in cur:
                print(name, repr(cur["t"]), repr(cur["ANGLE_1"]), repr(cur["ANGLE_2"]), repr(cur["MAG"]))
                cur = {}
else:
    rows = [l for l in open(path) if not l.startswith("#") and l.strip()]
    for row in csv.reader(rows):
        assert len(row) == 15, row
        print(row[0], repr(float(row[1]) - 2400000.5), "nan nan", "nan" if row[2] == "na" else row[2])
)PY";

// Runs the script on the report and turns each printed line of five words into a record. The
// script is written to the test folder itself and not to "out", whose files the tests count.
std::vector<Rec> ByPython(const TempDir& dir, const std::string& fmt, const std::string& path) {
    const std::string script = dir.file("reader.py");
    orvextest::WriteAll(script, kPyReader);
    const RunOutcome run = RunProgram("/usr/bin/python3", {script, fmt, path});
    // Not fatal: a script that stopped early also leaves fewer records, so the caller's count of
    // points fails as well.
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::vector<Rec> out;
    std::istringstream in(run.out);
    in.imbue(std::locale::classic());
    // Read as words and converted with std::stod, because the script prints "nan" for values an
    // AAVSO row lacks, and stream extraction into a double does not accept that word.
    std::string name, t, ra, de, mag;
    while (in >> name >> t >> ra >> de >> mag) out.push_back({name, std::stod(t), std::stod(ra), std::stod(de),
                                                                std::stod(mag)});
    return out;
}

// "DD.MM.YYYY" and "HH:MM:SS.ss" of the VOVED report.
double DateTimeMjd(const std::string& date, const std::string& time) {
    // Works by fixed positions, so both texts need two-digit fields: "14.03.2021" gives day 14 at
    // 0, month 3 at 3 and year 2021 at 6. A shorter date would make substr throw, which is why
    // VovedRecs first checks for ten characters.
    double djm0 = 0, djm = 0;
    eraCal2jd(std::stoi(date.substr(6, 4)), std::stoi(date.substr(3, 2)), std::stoi(date.substr(0, 2)), &djm0, &djm);
    return djm + (std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 + std::stod(time.substr(6))) /
                     86400.0;
}

double Sexagesimal(std::string text, char sep) {
    double sign = 1;
    // The sign is taken off before the numbers are read, so that "-00" degrees still gives a
    // negative angle.
    if (text[0] == '-' || text[0] == '+') {
        sign = text[0] == '-' ? -1 : 1;
        text.erase(0, 1);
    }
    for (char& c : text)
        if (c == sep) c = ' ';
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double a = 0, b = 0, c = 0, d = 0;
    in >> a >> b >> c;
    // "DD.MM.SS.ss": the last two pieces are the seconds and their decimals.
    if (in >> d) c += d / 100.0;
    return sign * (a + b / 60.0 + c / 3600.0);
}

// Parses the report by itself instead of calling the library's reader, so a mistake shared by
// writer and reader cannot hide. A name stays in force for all lines up to the next "#VOVED".
std::vector<Rec> VovedRecs(const std::string& path) {
    std::vector<Rec> out;
    const auto lines = Lines(orvextest::ReadAll(path));
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("#VOVED", 0) == 0 && i + 1 < lines.size()) {
            std::istringstream n(lines[i + 1]);
            n >> name;
            // Together with the loop's own increment this lands three lines past the marker, on
            // the first measurement.
            i += 2;  // names and column titles
            continue;
        }
        std::istringstream in(lines[i]);
        std::string date, time, ra, de, rms, mag;
        // Running numbers, blank lines and the preamble have fewer than six words and drop out
        // here. A damaged measurement is dropped too, and shows as a wrong number of records in
        // the test.
        if (!(in >> date >> time >> ra >> de >> rms >> mag) || date.size() != 10) continue;
        out.push_back({name, DateTimeMjd(date, time), Sexagesimal(ra, ':') * 15.0, Sexagesimal(de, '.'),
                       std::stod(mag)});
    }
    return out;
}

// The first line is skipped as the heading. The others need six numbers and then the name, and
// only the first two numbers, Julian date and magnitude, are kept.
std::vector<Rec> MagRecs(const std::string& path) {
    std::vector<Rec> out;
    const auto lines = Lines(orvextest::ReadAll(path));
    for (size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        in.imbue(std::locale::classic());
        double jd = 0, m = 0, a = 0, b = 0, c = 0, d = 0;
        std::string name;
        // Turns the Julian date into an MJD. A double near 2459288 has steps of about 5e-10 day,
        // or 0.04 ms, which the extra 1e-9 day in the comparison covers.
        if (in >> jd >> m >> a >> b >> c >> d >> name) out.push_back({name, jd - 2400000.5, kNaN, kNaN, m});
    }
    return out;
}

// Tells a header such as "COD C57" from an observation by a capital first, a space in fourth place
// and a length under 80. A shortened observation that does not look like this still reaches the
// check for 80 characters. The cast is needed because std::isupper is undefined for negative char
// values.
bool IsMpcHeader(const std::string& line) {
    return line.size() >= 4 && line.size() < 80 && line[3] == ' ' && std::isupper(static_cast<unsigned char>(line[0]));
}

struct Precision {
    double seconds;    // of time
    double arcsec;     // of both angles
    double magnitude;  // NaN: not compared
};

// The tolerances sit just above half of the last written digit. For hundredths of a second that is
// 0.005 s of time, and in right ascension 0.075 arcsec, since 0.01 s there is 0.15 arcsec; tenths
// of a magnitude give 0.05. The 0.44 s for MPC fits a day with five decimals, whose half step is
// 0.432 s. An unlisted format silently gets the last line.
Precision PrecisionOf(const std::string& fmt) {
    if (fmt == "mea") return {0.001, 0.002, 0.01};
    if (fmt == "telegram" || fmt == "voved") return {0.006, 0.08, 0.051};
    if (fmt == "tdm" || fmt == "tdm.xml") return {0.0001, 0.001, 0.0001};
    if (fmt == "mpc") return {0.44, 0.08, 0.051};
    if (fmt == "mag") return {0.005, kNaN, 0.0001};
    return {0.005, kNaN, kNaN};  // aavso
}

// Formats the library can read are checked through its own readers, the others through the parsers
// above. Whatever is not named here goes to the Python script, which treats everything but
// "tdm.xml" as AAVSO rows.
std::vector<Rec> ReadOutput(const TempDir& dir, const std::string& fmt, const std::string& path) {
    namespace vu = vastrelUtils;
    if (fmt == "mea") return FromTracks(vu::plMEATrack(path, ""), false);
    if (fmt == "telegram") return FromTracks(vu::lTelegramma(path), false);
    if (fmt == "tdm") return FromTracks(vu::lTDM(path), false);
    if (fmt == "mpc") return FromTracks(vu::lMPC(path), true);
    if (fmt == "voved") return VovedRecs(path);
    if (fmt == "mag") return MagRecs(path);
    return ByPython(dir, fmt, path);
}

// Each entry serves as the task's output format and, with a dot in front, as the file extension. A
// new one needs its branch in ReadOutput and in PrecisionOf, or it will be read and compared as an
// AAVSO report.
const std::vector<std::string> kOutputs = {"mea", "telegram", "tdm", "voved", "mpc", "tdm.xml", "mag", "aavso"};

// The common starting point of the tests, which then change single fields. It only names the
// folder "out" and does not create it, and it leaves autoname at the task's default, under which
// the automatic name is used.
Task SingleTask(const TempDir& dir, const std::string& in, const std::string& out, const std::string& file) {
    Task t;
    // An observatory code, which an MPC report needs and no configuration gives here.
    t.originator = "C57";
    t.inputformat = in;
    t.outputformat = out;
    t.path_in = dir.file(file);
    t.out_dir = dir.file("out");
    t.outputextension = "." + out;
    return t;
}

}  // namespace

// Each of the 40 pairs runs in a folder of its own, so one report cannot be taken for another's.
// The records read back are compared with kPoints, not with the input text, which keeps the
// expected values the same for all pairs.
TEST(QuesselConvert, EveryReadableInputIntoEveryOutput) {
    for (const auto& input : kInputs) {
        for (const auto& out : kOutputs) {
            SCOPED_TRACE(input.format + " -> " + out);
            TempDir dir;
            // Has to exist before the run: with a missing output folder the report would land
            // beside the input instead.
            fs::create_directory(dir.file("out"));
            orvextest::WriteAll(dir.file(input.file), input.text());
            const TFuncRes r = RunTask(dir, SingleTask(dir, input.format, out, input.file));
            // Automatic name: telescope of the task, designation, first time, filter (none).
            const std::string expected = dir.file("out") + "/TEL-25544-2021-03-14T21-05-07-." + out;
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.text, "OK");
            // No input format carries the ensemble magnitude that the AAVSO report needs:
            // the report says "na" and the result says so.
            EXPECT_EQ(r.comment, out != "aavso" ? expected
                                                : expected + ";MAG \"na\" in 3 rows of " + expected +
                                                      ": the input carries no ensemble magnitude");
            ASSERT_EQ(FilesUnder(dir.file("out")), std::vector<std::string>{fs::path(expected).filename().string()});

            const std::vector<Rec> got = ReadOutput(dir, out, expected);
            // Fatal on purpose, since the loop below indexes kPoints with the position in got.
            ASSERT_EQ(got.size(), kPoints.size());
            const Precision p = PrecisionOf(out);
            for (size_t i = 0; i < got.size(); ++i) {
                SCOPED_TRACE(i);
                const Point& w = kPoints[i];
                EXPECT_EQ(got[i].name, w.name);
                // Seconds are turned into days, and 1e-9 day (about 0.09 ms) is added for rounding
                // in the double arithmetic. The angles get the same small allowance in degrees.
                EXPECT_NEAR(got[i].mjd, w.Mjd(), p.seconds / 86400.0 + 1e-9);
                if (!std::isnan(p.arcsec)) {
                    EXPECT_NEAR(got[i].ra, w.Ra(), p.arcsec / 3600.0 + 1e-9);
                    EXPECT_NEAR(got[i].de, w.De(), p.arcsec / 3600.0 + 1e-9);
                }
                if (!std::isnan(p.magnitude)) {
                    EXPECT_NEAR(got[i].mag, w.mag, p.magnitude + 1e-9);
                }
                // The magnitude tolerance of this format is NaN, so the comparison above is
                // skipped; this makes sure the rows really say "na", which the script prints as
                // "nan".
                if (out == "aavso") {
                    EXPECT_TRUE(std::isnan(got[i].mag));
                }
            }

            const auto lines = Lines(orvextest::ReadAll(expected));
            if (out == "mpc") {
                int observations = 0;
                for (const auto& l : lines) {
                    if (IsMpcHeader(l)) continue;
                    EXPECT_EQ(l.size(), 80u) << "[" << l << "]";
                    ++observations;
                }
                EXPECT_EQ(observations, 3);
            }
            // The task's observatory, telescope and reference frame replace the file's own.
            if (out == "telegram") {
                EXPECT_EQ(lines.at(0), "C57 TEL 25544");
            }
            if (out == "mea") {
                EXPECT_EQ(lines.at(0), "TEL 2000.0 UTC");
            }
            if (out == "tdm") {
                // Two tracks are expected because kPoints holds two objects. The second one is
                // examined, which shows that the replaced names reach every block and not just the
                // first.
                const auto back = vastrelUtils::lTDM(expected);
                ASSERT_EQ(back.size(), 2u);
                EXPECT_EQ(back[1].Header.Observatory, "C57");
                EXPECT_EQ(back[1].Header.Telescope, "TEL");
                EXPECT_NE(orvextest::ReadAll(expected).find("REFERENCE_FRAME = ICRF\n"), std::string::npos);
            }
        }
    }
}

// Each case runs one MEA to MPC conversion and checks the path in the result, the file itself and
// that no other file appeared.
TEST(QuesselConvert, OutputNameAndFolder) {
    struct Case {
        const char* what;
        std::string file;        // input, inside the test folder
        std::string out_dir;     // relative to the test folder; "" keeps the task's empty
        bool bareInput = false;  // path_in without folder, run in the test folder
        std::string autoname = "true";
        // Put in place of "25544" throughout the MEA text, so the name reaches the program through
        // the input file and not through the task.
        std::string designation = "25544";
        std::string telescope = "TEL";
        std::string expected;    // output, relative to the test folder
    };
    // The five cases with automatic naming off keep the input's name and change only its last
    // extension, so obs.v1.mea becomes obs.v1.mpc. In the automatic names a slash or backslash
    // turns into "_", and in ".." the second dot does too: "../../up" becomes ".__.__up", which
    // names no parent folder.
    const std::vector<Case> cases = {
        {"existing folder, own name", "obs.mea", "out", false, "false", "25544", "TEL", "out/obs.mpc"},
        {"existing folder with slash", "obs.mea", "out/", false, "false", "25544", "TEL", "out/obs.mpc"},
        {"missing folder: beside the input", "in/obs.v1.mea", "no/such", false, "false", "25544", "TEL",
         "in/obs.v1.mpc"},
        {"empty folder: beside the input", "in/obs.mea", "", false, "false", "25544", "TEL", "in/obs.mpc"},
        {"bare input name: current folder", "obs.mea", "", true, "false", "25544", "TEL", "obs.mpc"},
        {"automatic name", "obs.mea", "out", false, "true", "25544", "TEL", "out/TEL-25544-2021-03-14T21-05-07-.mpc"},
        {"designation with separators", "obs.mea", "out", false, "true", "C/2020\\F3", "TEL",
         "out/TEL-C_2020_F3-2021-03-14T21-05-07-.mpc"},
        {"designation climbing up", "obs.mea", "out", false, "true", "../../up", "TEL",
         "out/TEL-.__.__up-2021-03-14T21-05-07-.mpc"},
        {"telescope with a separator", "obs.mea", "out", false, "true", "25544", "Zeiss 600 / 2",
         "out/Zeiss 600 _ 2-25544-2021-03-14T21-05-07-.mpc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Results are compared as text, and a process sees its current folder with links resolved.
        // Resolving the test folder first keeps both spellings equal when the temporary path
        // contains a link.
        const fs::path root = fs::canonical(dir.path());
        fs::create_directories(root / "out");
        fs::create_directories((root / c.file).parent_path());
        std::string mea = MeaFile();
        // The search resumes behind the inserted text. Otherwise the cases that replace "25544"
        // with itself would find the same place forever.
        for (size_t at = 0; (at = mea.find("25544", at)) != std::string::npos; at += c.designation.size())
            mea.replace(at, 5, c.designation);
        orvextest::WriteAll((root / c.file).string(), mea);
        Task t;
        t.inputformat = "mea";
        t.outputformat = "mpc";
        t.path_in = c.bareInput ? c.file : (root / c.file).string();
        t.out_dir = c.out_dir.empty() ? "" : (root / c.out_dir).string();
        t.outputextension = ".mpc";
        t.autoname = c.autoname;
        t.PARTICIPANT_1 = c.telescope;
        t.originator = "C57";
        // The third argument is the folder to run in; it is given only for the bare file name,
        // which has meaning only relative to that folder.
        const TFuncRes r = RunTask(dir, t, c.bareInput ? root.string() : "");
        EXPECT_EQ(r.code, 0) << r.text << " " << r.comment;
        EXPECT_EQ(r.comment, (root / c.expected).string());
        EXPECT_TRUE(fs::is_regular_file(root / c.expected));
        // Nothing else was written anywhere in the test folder.
        std::vector<std::string> want = {c.file, c.expected, "task.result", "task.xml"};
        // The order of the input and output names changes from case to case, so the list is sorted
        // to match the listing. It includes task.xml and task.result, which RunTask leaves in the
        // folder.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(FilesUnder(root.string()), want);
    }
}

TEST(QuesselConvert, FailuresAreReportedAndWriteNothing) {
    struct Case {
        const char* what;
        // Spoils one thing in a task and folder that would otherwise convert without error, so the
        // reported failure can be put down to that one change.
        std::function<void(const TempDir&, Task&)> setup;
        int code;
        std::string text;
        // A function, because the expected text usually contains the path of a test folder that is
        // created only when the case runs.
        std::function<std::string(const TempDir&)> comment;
    };
    // Both helpers return functions that capture by value, as they run long after this call. The
    // one here keeps only the pointer, so it must be given a string literal or something that
    // lives as long.
    auto path = [](const char* name) { return [name](const TempDir& d) { return d.file(name); }; };
    auto fixed = [](std::string s) { return [s](const TempDir&) { return s; }; };
    const std::string readError = "file reading error, check format is correct";
    std::vector<Case> cases = {
        {"input format in upper case", [](const TempDir&, Task& t) { t.inputformat = "MEA"; }, -1,
         "unknown input format", fixed("format_in")},
        {"empty input format", [](const TempDir&, Task& t) { t.inputformat = ""; }, -1, "unknown input format",
         fixed("format_in")},
        {"output format unknown", [](const TempDir&, Task& t) { t.outputformat = "MPC"; }, -2,
         "unknown output format", fixed("format_out")},
        {"missing input file", [](const TempDir& d, Task& t) { t.path_in = d.file("none.mea"); }, 4,
         "File does not exist", path("none.mea")},
        {"input is a folder", [](const TempDir& d, Task& t) { t.path_in = d.file("out"); }, 4,
         "File does not exist", path("out")},
        {"file of another format", [](const TempDir& d, Task&) { orvextest::WriteAll(d.file("obs.mea"), TdmFile()); },
         -1, readError,
         [](const TempDir& d) {
             return d.file("obs.mea") + ": line 2: not a measurement of seven fields: CREATION_DATE = 2021-03-15T00:00:00";
         }},
        {"an empty input", [](const TempDir& d, Task&) { orvextest::WriteAll(d.file("obs.mea"), ""); }, -1, readError,
         path("obs.mea")},
        {"a FITS frame as input",
         [](const TempDir& d, Task&) {
             orvextest::SynthFrame f;
             f.width = 16;
             f.height = 16;
             // ASSERT leaves only this lambda, not the test. The case would go on with whatever
             // file is there.
             ASSERT_EQ(orvextest::WriteSyntheticFrame(d.file("obs.mea"), f), 0);
         },
         -1, readError, path("obs.mea")},
        {"damaged telegram line",
         [](const TempDir& d, Task& t) {
             orvextest::WriteAll(d.file("obs.mea"), "O T 25544\n1403 21050712 08134963 -05300000 001123\nEND\n");
             t.inputformat = "telegram";
         },
         -1, readError,
         [](const TempDir& d) {
             return d.file("obs.mea") + ": line 2: date '1403' is not six digits DDMMYY: "
                                        "1403 21050712 08134963 -05300000 001123";
         }},
        {"output is the input, same text",
         [](const TempDir& d, Task& t) {
             // Writing into the input's folder, under its name and with the extension .mea, makes
             // the output path identical to path_in.
             t.out_dir = d.str();
             t.outputformat = "mea";
             t.outputextension = ".mea";
         },
         -3, "input file = output file",
         [](const TempDir& d) { return d.file("obs.mea") + " = " + d.file("obs.mea"); }},
        {"output is the input through ./",
         [](const TempDir& d, Task& t) {
             // The same file under a different spelling, which comparing the two path texts would
             // miss. The message keeps the spelling as the task gave it.
             t.out_dir = d.str() + "/./";
             t.outputformat = "mea";
             t.outputextension = ".mea";
         },
         -3, "input file = output file",
         [](const TempDir& d) { return d.file("obs.mea") + " = " + d.str() + "/./obs.mea"; }},
        {"output is a hard link of the input",
         [](const TempDir& d, Task& t) {
             // Two separate names for one file: neither the text of the paths nor resolving them
             // shows it, only the identity of the file does. Writing through the link could
             // destroy the input.
             fs::create_hard_link(d.file("obs.mea"), d.file("out/obs.mea"));
             t.outputformat = "mea";
             t.outputextension = ".mea";
         },
         -3, "input file = output file",
         [](const TempDir& d) { return d.file("obs.mea") + " = " + d.file("out") + "/obs.mea"; }},
        {"writer cannot open the output", [](const TempDir& d, Task&) { fs::create_directory(d.file("out/obs.mpc")); },
         7, "Error opening file", path("out/obs.mpc")},
    };
    // Every writer's failure reaches the result file, not only the MPC writer's.
    for (const char* fmt : {"mea", "telegram", "tdm", "voved", "tdm.xml", "mag", "aavso"}) {
        cases.push_back({"writer cannot open the output",
                         [fmt](const TempDir& d, Task& t) {
                             // The same blocked name works for every format, because only
                             // outputformat changes here and the extension stays ".mpc" from
                             // SingleTask.
                             fs::create_directory(d.file("out/obs.mpc"));
                             t.outputformat = fmt;
                         },
                         7, "Error opening file", path("out/obs.mpc")});
    }
    // Telegrams whose date is no day (letters, zeros) once gave an MPC report of MJD 0; a
    // TDM cut inside its last angle or with angles "abc" and "1e999", and a MEA file cut
    // inside a line, were converted as if whole.
    const struct {
        const char* file;
        const char* format;
        const char* why;
    } badInputs[] = {
        {"telegram-garbage.txt", "telegram",
         ": line 2: date 'aaaaaa' is not six digits DDMMYY: aaaaaa bbbbbbbb cccccccc dddddddd eeeeee"},
        {"telegram-zero-date.txt", "telegram",
         ": line 2: date '000000': month 0 is not 1 to 12: 000000 00000000 00000000 +00000000 001000"},
        {"tdm-cut-mid-line.tdm", "tdm", ": the file ends inside the data block of line 15 (no DATA_STOP): it was cut"},
        {"tdm-unreadable-angles.tdm", "tdm", ": line 16: ANGLE_1 value 'abc' is no number"},
        {"mea-cut-mid-line.mea", "mea",
         ": line 3: not a measurement of seven fields: 91234   060424 2217465000 1229233522 -032"},
    };
    for (const auto& bad : badInputs) {
        cases.push_back({bad.file,
                         [bad](const TempDir& d, Task& t) {
                             // The loop has already written a good obs.mea, and copy_file reports
                             // an error for an existing target unless told to overwrite.
                             fs::copy_file(std::string(ORVEX_SOURCE_DIR "/library/tests/data/bad-inputs/") + bad.file,
                                           d.file("obs.mea"), fs::copy_options::overwrite_existing);
                             t.inputformat = bad.format;
                         },
                         -1, readError, [bad](const TempDir& d) { return d.file("obs.mea") + bad.why; }});
    }
    // These formats can be written but not read. They share code -1 with an unknown input format,
    // so the text and the comment are what tells the two apart.
    for (const char* fmt : {"mpc", "tdm.xml", "mag", "aavso"}) {
        cases.push_back({"input format without a reader",
                         [fmt](const TempDir&, Task& t) { t.inputformat = fmt; }, -1, "input format cannot be read",
                         fixed(fmt)});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir.file("out"));
        orvextest::WriteAll(dir.file("obs.mea"), MeaFile());
        Task t = SingleTask(dir, "mea", "mpc", "obs.mea");
        // Gives the output the fixed name obs.mpc, on which the blocked and the same-file cases
        // depend.
        t.autoname = "false";
        c.setup(dir, t);
        // Taken after setup, so that files the case itself puts there count as present before the
        // run and only the program's own changes show.
        const std::string before = orvextest::ReadAll(dir.file("obs.mea"));
        const auto filesBefore = FilesUnder(dir.str());
        std::string err;
        const TFuncRes r = RunTask(dir, t, "", &err);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.comment, c.comment(dir));
        // The result file is not the only place that says so.
        EXPECT_EQ(err, "quessel: code " + std::to_string(c.code) + ", " + c.text + ": " + c.comment(dir) + "\n");
        EXPECT_EQ(orvextest::ReadAll(dir.file("obs.mea")), before);
        auto filesAfter = FilesUnder(dir.str());
        // The task and result files come from running the task, not from the conversion, and are
        // left out of the comparison.
        filesAfter.erase(std::remove(filesAfter.begin(), filesAfter.end(), "task.result"), filesAfter.end());
        filesAfter.erase(std::remove(filesAfter.begin(), filesAfter.end(), "task.xml"), filesAfter.end());
        EXPECT_EQ(filesAfter, filesBefore);
    }

    // An input that cannot be opened for reading; root reads any file, so the run gives
    // root up.
    TempDir dir;
    // The run under another user must be able to enter this folder and create the result file and
    // err.txt in it.
    fs::permissions(dir.str(), fs::perms::all);
    orvextest::WriteAll(dir.file("obs.mea"), MeaFile());
    fs::permissions(dir.file("obs.mea"), fs::perms::none);
    Task t = SingleTask(dir, "mea", "mpc", "obs.mea");
    // This run does not go through RunTask, so the result path is set and the task written by
    // hand.
    t.path_res = dir.file("task.result");
    orvextest::WriteAll(dir.file("task.xml"), t.Xml());
    const std::string err = dir.file("err.txt");
    // The expected status is 0 although the conversion fails: a failure that could be put into the
    // result file is reported there and on standard error, not by the exit status.
    EXPECT_EQ(orvextest::RunUnprivileged([&] {
                  return orvextest::RunTool(orvextest::ShellQuote(kQuessel) + " " +
                                            orvextest::ShellQuote(dir.file("task.xml")) + " 2>" +
                                            orvextest::ShellQuote(err));
              }),
              0);
    const auto r = vastrelUtils::lArrResXML(t.path_res);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, -1);
    EXPECT_EQ(r[0].comment, dir.file("obs.mea"));
    EXPECT_EQ(orvextest::ReadAll(err), "quessel: code -1, " + readError + ": " + dir.file("obs.mea") + "\n");
}

TEST(QuesselConvert, CommandLineAndUnreadableTasks) {
    TempDir dir;
    // A program folder of its own, so that its log lands in the test folder.
    const std::string program = dir.file("quessel");
    // Started through this link, the program names its log after the link's path, which the checks
    // below look for.
    fs::create_symlink(kQuessel, program);
    const std::string log = program + ".log";
    orvextest::WriteAll(dir.file("obs.mea"), MeaFile());
    Task good = SingleTask(dir, "mea", "mpc", "obs.mea");
    good.out_dir = dir.str();
    good.path_res = dir.file("good.result");
    orvextest::WriteAll(dir.file("good.xml"), good.Xml());
    // The root element is never closed, so this is not well-formed XML.
    orvextest::WriteAll(dir.file("broken.xml"), "<quessels><inputformat>mea</inputformat>");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string logged;  // tail of the log line, "" when nothing is logged
    };
    const std::vector<Case> cases = {
        {"no argument", {}, "Code=7//Error opening file//Error opening file"},
        {"two arguments", {dir.file("good.xml"), dir.file("good.xml")}, "Code=7//Error opening file//Error opening file"},
        {"missing task", {dir.file("none.xml")}, "Code=7//Error opening file//" + dir.file("none.xml")},
        {"broken task", {dir.file("broken.xml")}, "Code=7//Error opening file//" + dir.file("broken.xml")},
        {"good task", {dir.file("good.xml")}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Log and result of the previous case are removed, so whatever exists after the run was
        // made by it.
        fs::remove(log);
        fs::remove(good.path_res);
        const RunOutcome run = RunProgram(program, c.args);
        // The status is 0 for an unreadable task as well; the log and standard error carry the
        // failure.
        EXPECT_EQ(run.exitCode, 0);
        if (c.logged.empty()) {
            EXPECT_EQ(run.err, "");
            EXPECT_FALSE(fs::exists(log));
            const auto r = vastrelUtils::lArrResXML(good.path_res);
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].code, 0);
        } else {
            // The result's path is written inside the task, so a task that was not read leaves
            // nowhere to put a result. Two arguments count as none, even when both name a good
            // task.
            EXPECT_FALSE(fs::exists(good.path_res));
            const std::string said = c.args.size() == 1 ? c.args[0] : "no task file given";
            EXPECT_EQ(run.err, "quessel: code 7, Error opening file: " + said + "\n");
            const auto lines = Lines(orvextest::ReadAll(log));
            ASSERT_EQ(lines.size(), 1u);
            const std::string& line = lines[0];
            // Both sizes are unsigned, so without this check the subtraction below would wrap
            // around for a line that is too short.
            ASSERT_GE(line.size(), c.logged.size());
            EXPECT_EQ(line.substr(line.size() - c.logged.size()), c.logged) << line;
        }
    }
}

// An MPC report made from one converted file names the observatory of the series the
// file lies in (its user configuration) or the one the task names as its originator;
// without either it is not written, rather than written for the geocentre ("500").
TEST(QuesselConvert, TheMpcReportsObservatoryCodeComesFromTheConfigurationOrTheTask) {
    const std::string conf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n  <Version>1.0</Version>\n  <ReportSettings>\n"
        "    <MPCReport>\n      <MPCcode>K12</MPCcode>\n      <OBS>A. Observer</OBS>\n      <NET>Gaia DR3</NET>\n"
        "    </MPCReport>\n  </ReportSettings>\n</root>\n";
    // The cases fix the search: a .conf beside the input, or in a folder "vastrel" up to two
    // folders above it. From series/reports/night that reaches series/vastrel, while from a/b/c
    // the one at the top is three up and is not used. A code in the task wins over the configured
    // one.
    struct Case {
        const char* what;
        std::string input;  // below the test folder
        std::string conf;   // below the test folder; "" for none
        // Counts as a code only when it has the form of one: "C57" and "G96" are taken, "My
        // observatory" and "OBS" are passed over.
        std::string originator;
        std::string code;   // "" when nothing may be written
        bool observer;      // the configuration's OBS and NET lines
    } cases[] = {
        {"a configuration beside the file", "series/obs.mea", "series/night.conf", "My observatory", "K12", true},
        {"the series' configuration two folders up", "series/reports/night/obs.mea", "series/vastrel/s.conf",
         "My observatory", "K12", true},
        {"the task's code before the configuration's", "series/obs.mea", "series/vastrel/s.conf", "G96", "G96", true},
        {"the task's code alone", "x/y/obs.mea", "", "C57", "C57", false},
        {"neither", "series/reports/obs.mea", "", "My observatory", "", false},
        {"three letters are no code", "x/y/obs.mea", "", "OBS", "", false},
        {"a configuration three folders up is no series'", "a/b/c/obs.mea", "vastrel/s.conf", "My observatory", "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path root = fs::canonical(dir.path());
        fs::create_directories((root / c.input).parent_path());
        orvextest::WriteAll((root / c.input).string(), MeaFile());
        if (!c.conf.empty()) {
            fs::create_directories((root / c.conf).parent_path());
            orvextest::WriteAll((root / c.conf).string(), conf);
        }
        fs::create_directories(root / "out");
        Task t = SingleTask(dir, "mea", "mpc", c.input);
        // Replaces the path from SingleTask with the resolved one, so that the folders searched
        // and the path quoted in the failure match the text compared below.
        t.path_in = (root / c.input).string();
        t.out_dir = (root / "out").string();
        t.autoname = "false";
        t.originator = c.originator;
        const TFuncRes r = RunTask(dir, t);
        const std::string report = (root / "out" / "obs.mpc").string();
        if (c.code.empty()) {
            EXPECT_EQ(r.code, 5);
            EXPECT_EQ(r.text, "Failed to read parameter");
            EXPECT_NE(r.comment.find("no observatory code for the MPC report of " + t.path_in), std::string::npos)
                << r.comment;
            EXPECT_FALSE(fs::exists(report));
            continue;
        }
        EXPECT_EQ(r.code, 0) << r.comment;
        const auto lines = Lines(orvextest::ReadAll(report));
        int observations = 0;
        for (const auto& l : lines) {
            if (IsMpcHeader(l)) continue;
            ASSERT_EQ(l.size(), 80u) << "[" << l << "]";
            // The code fills the last three of the 80 columns, which start at index 77. The fatal
            // length check before it keeps substr within the line.
            EXPECT_EQ(l.substr(77), c.code) << l;
            ++observations;
        }
        EXPECT_EQ(observations, 3);
        EXPECT_EQ(lines.at(0), "COD " + c.code);
        // Compares two truth values, so the line must be there with a configuration and must be
        // absent without one. It is expected even when the code came from the task.
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "OBS A. Observer") != lines.end(), c.observer);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "NET Gaia DR3") != lines.end(), c.observer);
    }
}

namespace {

// A conversion into the folder "out", where an earlier run left its report and result.
struct QuesselWriterRun {
    // Report and result both lie in "out", the folder that the disk tests fill up, and command is
    // the shell line that starts the conversion.
    std::string output, result, command;
};

const std::string kEarlierReport = "an earlier report\n";
const std::string kEarlierResult = "<?xml version=\"1.0\" ?>\n<ResultsList />\n";

// Order matters only in that all of this precedes the run: the input, the two earlier files, then
// the task that points to them. The caller starts the command itself, on a full disk or under
// tracing.
QuesselWriterRun PrepareQuesselRun(const TempDir& dir, const std::string& out) {
    fs::create_directory(dir.file("out"));
    const Input& input = kInputs[0];
    orvextest::WriteAll(dir.file(input.file), input.text());
    Task t = SingleTask(dir, input.format, out, input.file);
    QuesselWriterRun w;
    // Has to equal the automatic name of the first point of kPoints. Otherwise the program would
    // write a second file, and the earlier report would survive for the wrong reason.
    w.output = dir.file("out") + "/TEL-25544-2021-03-14T21-05-07-." + out;
    w.result = dir.file("out") + "/task.result";
    t.path_res = w.result;
    orvextest::WriteAll(w.output, kEarlierReport);
    orvextest::WriteAll(w.result, kEarlierResult);
    orvextest::WriteAll(dir.file("task.xml"), t.Xml());
    // Standard error goes outside "out", so the messages can still be written when that folder has
    // no room left.
    w.command = orvextest::ShellQuote(kQuessel) + " " + orvextest::ShellQuote(dir.file("task.xml")) + " 2>" +
                orvextest::ShellQuote(dir.file("stderr.txt"));
    return w;
}

// Counts the records only; their values are checked in the conversion test. A report cut short
// gives fewer than three and so does not pass as whole.
bool WholeReport(const TempDir& dir, const std::string& out, const std::string& path) {
    return ReadOutput(dir, out, path).size() == kPoints.size();
}

}  // namespace

// On a full disk each report is the earlier one or a whole new one, and the failure is
// said: code 7 naming the report in the result file, or, when the result file cannot be
// written either, on standard error with exit status 1. With room the run succeeds.
TEST(QuesselWrites, AFullDiskKeepsTheEarlierReportAndSaysSo) {
    for (const std::string& out : kOutputs) {
        // No room at all, one block of 4096 bytes, and 1 MiB, which is ample for three points. The
        // middle size may end either way, so the checks follow what the program reported.
        for (const long freeBytes : {0L, 4096L, 1L << 20}) {
            SCOPED_TRACE(out + ", " + std::to_string(freeBytes) + " bytes free");
            TempDir dir;
            const QuesselWriterRun w = PrepareQuesselRun(dir, out);
            const int status = orvextest::RunOnFullDisk(dir.file("out"), freeBytes, w.command);
            // Statuses from 250 up are the helper's way of saying that it could not set up the
            // disk, and are not results of the program.
            ASSERT_LT(status, 250) << "no full file system could be made";
            const std::string err = orvextest::ReadAll(dir.file("stderr.txt"));
            // Anything but the exact earlier text counts as new, so even an emptied file is caught
            // by the check for a whole report.
            const bool newReport = orvextest::ReadAll(w.output) != kEarlierReport;
            if (newReport) {
                EXPECT_TRUE(WholeReport(dir, out, w.output));
            }
            if (freeBytes == 0) {
                EXPECT_EQ(status, 1);
            }
            if (status != 0) {
                EXPECT_EQ(status, 1);
                // After the report's own failure, said as every failure is.
                const std::string unwritten = "quessel: result file cannot be written: " + w.result + "\n";
                ASSERT_GE(err.size(), unwritten.size()) << err;
                // Only the end is compared, because a message about the report may stand before
                // it.
                EXPECT_EQ(err.substr(err.size() - unwritten.size()), unwritten);
                EXPECT_EQ(orvextest::ReadAll(w.result), kEarlierResult);
                continue;
            }
            const auto r = vastrelUtils::lArrResXML(w.result);
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(err, r[0].code == 0 ? std::string()
                                          : "quessel: code " + std::to_string(r[0].code) + ", " + r[0].text + ": " +
                                                r[0].comment + "\n");
            if (freeBytes == 1L << 20) {
                EXPECT_EQ(r[0].code, 0);
            }
            if (r[0].code != 0) {
                EXPECT_EQ(r[0].code, 7);
                EXPECT_NE(r[0].comment.find(w.output), std::string::npos) << r[0].comment;
                // A reported failure must go with an untouched earlier report, and a success with
                // a new one; a mix would mean the result file says the wrong thing.
                EXPECT_FALSE(newReport);
            } else {
                EXPECT_TRUE(newReport);
            }
            // A leftover partial file whose name begins like the report's would make this two.
            EXPECT_EQ(orvextest::NamesStartingWith(dir.file("out"), "TEL").size(), 1u);
        }
    }
}

// Killed as it renames the new report into place, the earlier report stays; every report
// and result it renames into place was on the disk first, and its folder after.
TEST(QuesselWrites, AKillBeforeTheRenameKeepsTheEarlierReportAndEveryRenameIsFlushed) {
    for (const std::string& out : kOutputs) {
        SCOPED_TRACE(out);
        {
            TempDir dir;
            const QuesselWriterRun w = PrepareQuesselRun(dir, out);
            // Naming the report's path makes the helper kill the program at the rename onto it;
            // 128 + SIGKILL is how a shell reports that death. The earlier result must survive
            // too, because the result is written only after the report.
            EXPECT_EQ(orvextest::RunTraced(w.command, w.output).status, 128 + SIGKILL);
            EXPECT_EQ(orvextest::ReadAll(w.output), kEarlierReport);
            EXPECT_EQ(orvextest::ReadAll(w.result), kEarlierResult);
        }
        // A fresh folder, so nothing left by the killed run can affect the complete one.
        TempDir dir;
        const QuesselWriterRun w = PrepareQuesselRun(dir, out);
        const auto run = orvextest::RunTraced(w.command);
        ASSERT_EQ(run.status, 0) << orvextest::ReadAll(dir.file("stderr.txt"));
        EXPECT_TRUE(WholeReport(dir, out, w.output));
        // An empty text means that no rename onto this path lacked its flushes; otherwise it says
        // what was wrong and appears in the failure message.
        EXPECT_EQ(orvextest::UnflushedRenames(run, w.output), "");
        EXPECT_EQ(orvextest::UnflushedRenames(run, w.result), "");
    }
}
