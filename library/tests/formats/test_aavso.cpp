// AAVSO extended format reports, each judged by an independent parse in python3.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/formats/Aavso.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/LightCurves.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

// Checks the published layout (seven header lines, the fifteen named fields, a Julian
// date, numeric or "na" numbers) and prints "OBSCODE=<code>" and then each row's fields
// joined by "|". Any breach ends it with a non-zero status.
const char* kParser = R"PY(
import csv, sys
raw = open(sys.argv[1], 'rb').read().decode('ascii')
assert raw.endswith('\n') and '\r' not in raw, 'line ends'
lines = raw[:-1].split('\n')
assert len(lines) >= 7, 'header'
head = lines[:7]
assert head[0] == '#TYPE=Extended', head[0]
assert head[1].startswith('#OBSCODE='), head[1]
assert head[2] == '#SOFTWARE=Orvex', head[2]
assert head[3] == '#DELIM=,', head[3]
assert head[4] == '#DATE=JD', head[4]
assert head[5] == '#OBSTYPE=CCD', head[5]
names = ['NAME','DATE','MAG','MAGERR','FILTER','TRANS','MTYPE','CNAME','CMAG','KNAME','KMAG',
         'AIRMASS','GROUP','CHART','NOTES']
assert head[6] == '#' + ','.join(names), head[6]
print(head[1][1:])
def num_or_na(t):
    if t != 'na':
        float(t)
for row in csv.reader(lines[7:], delimiter=','):
    assert len(row) == 15, row
    assert all(f == f.strip() for f in row), row
    d = dict(zip(names, row))
    jd = float(d['DATE'])
    assert 2400000.5 < jd < 2500000.0, 'not a Julian date: %s' % d['DATE']
    num_or_na(d['MAG'])
    if d['MAGERR'] != 'na':
        assert float(d['MAGERR']) >= 0
    assert d['TRANS'] in ('YES', 'NO')
    assert d['MTYPE'] in ('STD', 'DIF', 'ABS'), d['MTYPE']
    num_or_na(d['CMAG']); num_or_na(d['KMAG']); num_or_na(d['AIRMASS'])
    print('|'.join(row))
)PY";

// The status keeps its initial -1 when python3 could not be started or was ended by a signal;
// otherwise it is the script's exit code, 0 only when every layout check held.
struct Parsed {
    int status = -1;
    std::vector<std::string> lines;
};

// The script is written anew into the test's temporary folder on each call, so a test may parse
// several reports in turn. Both paths are put between single quotes for the shell, so neither may
// hold a single quote itself.
Parsed ParseReport(const TempDir& dir, const std::string& report) {
    const std::string script = dir.file("parse_aavso.py");
    WriteAll(script, kParser);
    Parsed out;
    // Error output is merged into the same pipe, so when an assertion in the script fails its
    // message ends up as the last of the lines, which the tests print through got.lines.back().
    FILE* p = ::popen(("/usr/bin/python3 '" + script + "' '" + report + "' 2>&1").c_str(), "r");
    if (!p) return out;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // pclose waits for the shell and gives a wait status, not an exit code, so it has to be taken
    // apart before it can be compared with 0.
    const int st = ::pclose(p);
    out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // The text is cut at each newline and empty lines in between are kept. Output ending in a
    // newline leaves start equal to the size, so no empty line is added at the end; a last line
    // without a newline is still taken.
    size_t start = 0;
    for (size_t pos; (pos = text.find('\n', start)) != std::string::npos; start = pos + 1)
        out.lines.push_back(text.substr(start, pos - start));
    if (start < text.size()) out.lines.push_back(text.substr(start));
    return out;
}

// The date is a whole Modified Julian Date and the time a fraction of a day. The report adds
// 2400000.5 to their sum: day 60000 with 0.25 is expected as 2460000.7500000. The expected
// magnitude error is 1 / snr, so an snr of 20 gives 0.0500.
TRecLabelPervichka_File Blob(int day, double frac, double mag, double snr) {
    TRecLabelPervichka_File b;
    b.date = day;
    b.time = frac;
    b.mEnsemble = mag;
    b.SNRpeak = snr;
    b.filtr = "V";
    b.KNAME = "000-BBC-123";
    b.CHART = "X12345AB";
    return b;
}

// The KNAME and CHART that Blob fills in stay set here, but the local form of sAAVSO is expected
// to print the check star of the comparison lists and the chart of its argument, so a row showing
// either of these values would be wrong.
TLocPhotoBlob Local(const std::string& name, int day, double frac, double mag, double snr) {
    TLocPhotoBlob e;
    e.Blob = Blob(day, frac, mag, snr);
    vu::LocNAME(e.Blob) = name;
    return e;
}

// Only the two members that end up in a row are set: the name goes to KNAME and the magnitude to
// KMAG.
TLocPhotoBlob Comparison(const std::string& kname, double mCheck) {
    TLocPhotoBlob e;
    e.Blob.KNAME = kname;
    vu::LocMCheck(e.Blob) = mCheck;
    return e;
}

}  // namespace

// Covers the track form of sAAVSO: one row for each blob, in list order, with the observer code
// taken from the first track.
TEST(AavsoTracks, RowsFollowTracksAndBlobsWithJulianDates) {
    TempDir dir;
    const std::string path = dir.file("rpt-aavso.txt");
    TrackVtorichka first;
    first.Header.ObjectName = "SS CYG";
    first.Header.Text47 = "ABC";
    // The three SNR values cover an error of 1 / 20 = 0.0500, none at all for 0, and 1 / 8 =
    // 0.1250. A time of 0.5 carries the Julian date over to the next whole number,
    // 2460001.0000000.
    first.Blobs = {Blob(60000, 0.25, 12.3456, 20), Blob(60000, 0.5, 12.4, 0), Blob(60001, 0.125, 12.5, 8)};
    // Only this blob sets an MTYPE; the others leave it at its default and are expected as DIF.
    first.Blobs[2].filtr = "TG";
    first.Blobs[2].MTYPE = "STD";
    // A track without blobs between two filled ones must neither add a row nor stop the tracks
    // after it.
    TrackVtorichka empty;
    empty.Header.ObjectName = "EMPTY";
    TrackVtorichka second;
    second.Header.ObjectName = "RR LYR";
    second.Header.Text47 = "not used";
    // 59999 + 0.75 + 2400000.5 = 2460000.25 is earlier than all the rows of the first track, yet
    // it is expected last: rows are not sorted by date.
    second.Blobs = {Blob(59999, 0.75, 7.1, 100)};
    vu::sAAVSO(path, std::vector<TrackVtorichka>{first, empty, second});

    const Parsed got = ParseReport(dir, path);
    // A fatal check, since the lines of a failed parse hold an error message and comparing them
    // with the rows would only hide the cause.
    ASSERT_EQ(got.status, 0) << (got.lines.empty() ? "" : got.lines.back());
    const std::vector<std::string> expected = {
        "OBSCODE=ABC",
        "SS CYG|2460000.7500000|12.346|0.0500|V|NO|DIF|ENSEMBLE|na|000-BBC-123|na|na|na|X12345AB|na",
        // An SNR of 0 gives no error estimate.
        "SS CYG|2460001.0000000|12.400|na|V|NO|DIF|ENSEMBLE|na|000-BBC-123|na|na|na|X12345AB|na",
        "SS CYG|2460001.6250000|12.500|0.1250|TG|NO|STD|ENSEMBLE|na|000-BBC-123|na|na|na|X12345AB|na",
        "RR LYR|2460000.2500000|7.100|0.0100|V|NO|DIF|ENSEMBLE|na|000-BBC-123|na|na|na|X12345AB|na",
    };
    EXPECT_EQ(got.lines, expected);
}

// A magnitude the input lacks (not a number) is the format's "na", never 0.000.
TEST(AavsoTracks, AMissingMagnitudeIsNa) {
    TempDir dir;
    const std::string path = dir.file("rpt-aavso.txt");
    TrackVtorichka t;
    t.Header.ObjectName = "SS CYG";
    t.Header.Text47 = "ABC";
    // The second blob has a true magnitude of 0, which has to stay 0.000, so a writer cannot use
    // zero as its mark for a missing value. The SNR is known in both, so the error is 0.0500 even
    // beside an "na" magnitude.
    t.Blobs = {Blob(60000, 0.25, std::nan(""), 20), Blob(60000, 0.5, 0.0, 20)};
    vu::sAAVSO(path, std::vector<TrackVtorichka>{t});
    const Parsed got = ParseReport(dir, path);
    ASSERT_EQ(got.status, 0) << (got.lines.empty() ? "" : got.lines.back());
    const std::vector<std::string> expected = {
        "OBSCODE=ABC",
        "SS CYG|2460000.7500000|na|0.0500|V|NO|DIF|ENSEMBLE|na|000-BBC-123|na|na|na|X12345AB|na",
        "SS CYG|2460001.0000000|0.000|0.0500|V|NO|DIF|ENSEMBLE|na|000-BBC-123|na|na|na|X12345AB|na",
    };
    EXPECT_EQ(got.lines, expected);
}

TEST(AavsoTracks, NoRowsGiveTheHeaderAlone) {
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<TrackVtorichka> tracks;
        std::string obscode;
    };
    // The observer code is read from the first track even when that track gives no rows; with no
    // track to read it from, the header says "aavso".
    TrackVtorichka blobless;
    blobless.Header.Text47 = "XYZ";
    const Case cases[] = {
        {"no tracks", {}, "OBSCODE=aavso"},
        {"tracks without blobs", {blobless, TrackVtorichka{}}, "OBSCODE=XYZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("rpt.txt");
        vu::sAAVSO(path, c.tracks);
        const Parsed got = ParseReport(dir, path);
        ASSERT_EQ(got.status, 0);
        // The parser prints one line for the header and one for each row, so a single line means
        // there were no rows.
        EXPECT_EQ(got.lines, std::vector<std::string>{c.obscode});
        // The fifteen characters are the fourteen of the first header line and its newline,
        // compared here on the raw bytes without the parser.
        EXPECT_EQ(ReadAll(path).substr(0, 15), "#TYPE=Extended\n");
    }
}

TEST(AavsoLocalPhotometry, DatesAreJulianAndCheckStarsComeFromTheirLists) {
    TempDir dir;
    const std::string path = dir.file("rpt-local.txt");
    // The third object falls at 60000 + 0.75 + 2400000.5 = 2460001.25, and its SNR of 4 gives an
    // error of 0.2500.
    const std::vector<TLocPhotoBlob> objects = {Local("V0471 CAS", 60000, 0.25, 12.3456, 20),
                                                Local("V0471 CAS", 60000, 0.5, 12.4, 0),
                                                Local("V0471 CAS", 60000, 0.75, 12.5, 4)};
    // List i belongs to object i, and only the first entry of a list counts: "other" and its
    // magnitude of 1 must not show up in any row.
    const std::vector<std::vector<TLocPhotoBlob>> comparisons = {
        {Comparison("K-FIRST", 11.2345), Comparison("other", 1)},
        {Comparison("K-SECOND", 11.5)},
        {}};
    vu::sAAVSO(path, "OBS1", "Rc", "STD", objects, comparisons, "CHART7");

    const Parsed got = ParseReport(dir, path);
    ASSERT_EQ(got.status, 0) << (got.lines.empty() ? "" : got.lines.back());
    const std::vector<std::string> expected = {
        "OBSCODE=OBS1",
        "V0471 CAS|2460000.7500000|12.346|0.0500|Rc|NO|STD|ENSEMBLE|na|K-FIRST|11.235|na|na|CHART7|na",
        // The check-star name always comes from the first list, its magnitude from list i.
        "V0471 CAS|2460001.0000000|12.400|na|Rc|NO|STD|ENSEMBLE|na|K-FIRST|11.500|na|na|CHART7|na",
        // An empty comparison list has no check-star magnitude.
        "V0471 CAS|2460001.2500000|12.500|0.2500|Rc|NO|STD|ENSEMBLE|na|K-FIRST|na|na|na|CHART7|na",
    };
    EXPECT_EQ(got.lines, expected);

    // Fewer comparison lists than objects, none at all included.
    vu::sAAVSO(path, "OBS1", "V", "DIF", objects, {}, "na");
    const Parsed none = ParseReport(dir, path);
    ASSERT_EQ(none.status, 0);
    // The OBSCODE line and one row for each of the three objects: missing comparison lists must
    // not drop any.
    ASSERT_EQ(none.lines.size(), 4u);
    // Without any list the check-star name is left empty, hence the two bars side by side, while
    // its magnitude becomes "na".
    EXPECT_EQ(none.lines[1], "V0471 CAS|2460000.7500000|12.346|0.0500|V|NO|DIF|ENSEMBLE|na||na|na|na|na|na");
}

TEST(AavsoWrite, AFailedWriteIsReportedAndKeepsTheOldReport) {
    TempDir dir;
    TrackVtorichka tr;
    tr.Header.ObjectName = "SS CYG";
    tr.Blobs = {Blob(60000, 0.25, 12, 10)};
    const std::vector<TrackVtorichka> tracks{tr};

    // A folder that does not exist.
    try {
        // Reaching the next line means that nothing was thrown. That is recorded without ending
        // the test, so the part on the unwritable folder still runs.
        vu::sAAVSO(dir.file("no-such-folder/rpt.txt"), tracks);
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        // The exception carries code 7 and, as its comment, the path just as the caller gave it.
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_EQ(e.getComment(), dir.file("no-such-folder/rpt.txt"));
    }

    // A folder that may not be written: the old report must survive. Root ignores modes,
    // so the writer runs in a child that gives root up.
    const std::string sub = dir.file("reports");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string path = sub + "/rpt.txt";
    WriteAll(path, "old report\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The file itself stays writable for its owner while the folder refuses new entries. An
    // ordinary user's child could therefore still overwrite the report in place, and the code 7
    // expected from it comes from the folder alone.
    ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
    // The child may run as another user, who needs to pass through the outer folder to reach the
    // report at all.
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // The group is given up first, because a process that has given up root may no longer
        // change it. Exit status 2 tells a failure to do so apart from a wrong result of the
        // writer.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(2);
        int code = 0;
        try {
            vu::sAAVSO(path, tracks);
        } catch (const VastrelException& e) {
            code = e.getCode();
        } catch (...) {
            code = -1;
        }
        // The child leaves at once, without going back into the test framework or running the
        // destructor of dir, which the parent still uses. Status 0 means code 7 was thrown; a
        // write that succeeded leaves code at 0 and so ends with 1.
        _exit(code == 7 ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ::chmod(sub.c_str(), 0755);
    // The folder was made writable again just above, before this check can end the test. A child
    // ended by a signal has no exit status to read and fails here.
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(ReadAll(path), "old report\n");

    // Where it can be written, the new report replaces the old one whole.
    vu::sAAVSO(path, tracks);
    const std::string now = ReadAll(path);
    EXPECT_EQ(now.find("old report"), std::string::npos);
    // The row is compared as raw text with its commas: magnitude 12 has three decimals and the SNR
    // of 10 gives 0.1000.
    EXPECT_NE(now.find("SS CYG,2460000.7500000,12.000,0.1000,"), std::string::npos);
}
