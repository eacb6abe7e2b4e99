// FITS binary tables of processing results: tables written by astropy read field for
// field, our tables checked by fitsverify and astropy, the reduced read by column
// name, and the failures (empty, primary only, unknown types, left-over files, a write
// that cannot finish).
#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FitTable.h"
#include "SyntheticFrame.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// The byte offset and kind of every column of a declaration.
struct Field {
    std::string name;
    bool isInt;
    size_t offset;
};

std::vector<Field> FieldsOf(const std::string& declaration) {
    std::vector<Field> fields;
    size_t offset = 0, pos = 0;
    while (pos < declaration.size()) {
        const size_t eol = declaration.find('\n', pos);
        const std::string line = declaration.substr(pos, eol - pos);
        pos = eol + 1;
        const bool isInt = line.rfind("int ", 0) == 0;
        const size_t start = line.find(' ') + 1;
        fields.push_back({line.substr(start, line.find(';') - start), isInt, offset});
        offset += isInt ? 4 : 8;
    }
    return fields;
}

// The value that the writers of these tests put in column c of row r.
double DoubleValue(size_t r, size_t c) { return double(r) * 1000.5 + double(c) * 0.125 - 3.0; }
int32_t IntValue(size_t r, size_t c) { return int32_t(r) * 100 - int32_t(c) * 7; }

template <typename T>
T PatternRecord(size_t r, const std::string& declaration) {
    T record;
    const std::vector<Field> fields = FieldsOf(declaration);
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (size_t c = 0; c < fields.size(); ++c) {
        if (fields[c].isInt) {
            const int32_t v = IntValue(r, c);
            std::memcpy(bytes + fields[c].offset, &v, 4);
        } else {
            const double v = DoubleValue(r, c);
            std::memcpy(bytes + fields[c].offset, &v, 8);
        }
    }
    return record;
}

// A field of a packed record, copied: a reference to it may be misaligned.
template <typename T>
T Value(T v) {
    return v;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

std::string Python(const orvextest::TempDir& dir, const std::string& script, const std::string& args) {
    const std::string file = dir.file("script.py"), out = dir.file("python.out");
    orvextest::WriteAll(file, script);
    const int rc = orvextest::RunTool("/usr/bin/python3 " + orvextest::ShellQuote(file) + " " + args + " >" +
                                      orvextest::ShellQuote(out) + " 2>&1");
    std::string text = orvextest::ReadAll(out);
    if (rc != 0) text += "(exit " + std::to_string(rc) + ")";
    return text;
}

// Writes a table with astropy: the columns of a declaration in the order given by
// `order` (indices into it), names in upper case where `upper` says so, extra columns
// after them, values by the pattern of the column's place in the declaration.
const char* kAstropyWriter = R"(
import sys, numpy as np
from astropy.io import fits
decl = open(sys.argv[1]).read().splitlines()
out, rows, extname = sys.argv[2], int(sys.argv[3]), sys.argv[4]
order = [int(i) for i in sys.argv[5].split(',')] if len(sys.argv) > 5 and sys.argv[5] else range(len(decl))
upper = sys.argv[6] == '1' if len(sys.argv) > 6 else False
cols = []
for k, c in enumerate(order):
    typ, rest = decl[c].split(' ', 1)
    name = rest.split(';')[0]
    if upper and k % 2 == 0:
        name = name.upper()
    if typ == 'int':
        cols.append(fits.Column(name=name, format='J', array=np.array([r * 100 - c * 7 for r in range(rows)], dtype='>i4')))
    else:
        cols.append(fits.Column(name=name, format='D', array=np.array([r * 1000.5 + c * 0.125 - 3.0 for r in range(rows)], dtype='>f8')))
if len(sys.argv) > 5:
    cols.append(fits.Column(name='extra_d', format='D', array=np.full(rows, 7.5)))
    cols.append(fits.Column(name='extra_j', format='J', array=np.full(rows, 9, dtype='>i4')))
fits.BinTableHDU.from_columns(cols, name=extname).writeto(out, overwrite=True)
)";

std::string WriteWithAstropy(const orvextest::TempDir& dir, const std::string& declaration, const std::string& out,
                             int rows, const std::string& extname, const std::string& order = "",
                             bool upper = false) {
    const std::string declFile = dir.file("decl.txt");
    orvextest::WriteAll(declFile, declaration);
    std::string args = orvextest::ShellQuote(declFile) + " " + orvextest::ShellQuote(out) + " " +
                       std::to_string(rows) + " " + extname;
    if (!order.empty()) args += " " + order + (upper ? " 1" : " 0");
    return Python(dir, kAstropyWriter, args);
}

TEST(FitTable, DeclarationTexts) {
    const std::string blob = text_TBlobTable, report = text_TableReport;
    EXPECT_EQ(blob.size(), 1997u);
    EXPECT_EQ(report.size(), 343u);
    EXPECT_EQ(std::count(blob.begin(), blob.end(), '\n'), 43);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 14);

    fittable<TBlobTable> b;
    ASSERT_EQ(b.fill_HDU(text_TBlobTable), 0);
    EXPECT_EQ(b.columnCount, 43);
    EXPECT_EQ(b.rowSize, 304);
    EXPECT_EQ(b.columnNames[26], "ra");
    EXPECT_EQ(b.columnForms[26], "1D");
    EXPECT_EQ(b.columnUnits[26], "right ascension measurement");
    EXPECT_EQ(b.columnForms[42], "1J");
    EXPECT_EQ(b.columnTypes[42], TLONG);
    EXPECT_EQ(b.columnTypes[0], TLONG);
    EXPECT_EQ(b.columnTypes[1], TDOUBLE);
    EXPECT_EQ(b.columnUnits[7], "fitting model (0-circular, 1-stroke, 2-plateau, 6-triangles)");
    // The declared fields sit where the record has them.
    const std::vector<Field> fields = FieldsOf(text_TBlobTable);
    EXPECT_EQ(fields[26].offset, offsetof(TBlobTable, ra));
    EXPECT_EQ(fields[30].offset, offsetof(TBlobTable, ra_ref));
    EXPECT_EQ(fields[42].offset, offsetof(TBlobTable, astrometric_star));

    fittable<TTableReport> r;
    ASSERT_EQ(r.fill_HDU(text_TableReport), 0);
    EXPECT_EQ(r.rowSize, 108);
    EXPECT_EQ(r.columnNames[0], "x");
    EXPECT_EQ(r.columnUnits[0], "");
    EXPECT_EQ(r.columnUnits[5], "right ascension catalog");
    EXPECT_EQ(r.columnNames[13], "astrometric_star");
    EXPECT_EQ(FieldsOf(text_TableReport)[12].offset, offsetof(TTableReport, fwhm));

    // Every type word of the declaration language.
    struct Case {
        std::string line;
        std::string name, form, unit;
        int width, type;
    };
    const Case cases[] = {
        {"double x;\n", "x", "1D", "", 8, TDOUBLE},
        {"float f; //a float\n", "f", "1E", "a float", 4, TFLOAT},
        {"int n; //count\n", "n", "1J", "count", 4, TLONG},
        {"bool ok; //yes or no\n", "ok", "1X", "yes or no", 1, TBYTE},
        {"std::string s; //text\n", "s", "32A", "text", 32, TSTRING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fittable<TTableReport> t;
        t.fill_HDU(c.line);
        ASSERT_EQ(t.columnCount, 1);
        EXPECT_EQ(t.columnNames[0], c.name);
        EXPECT_EQ(t.columnForms[0], c.form);
        EXPECT_EQ(t.columnUnits[0], c.unit);
        EXPECT_EQ(t.columnWidths[0], c.width);
        EXPECT_EQ(t.columnTypes[0], c.type);
        EXPECT_EQ(t.rowSize, c.width);
    }
}

TEST(FitTable, UnknownTypeWord) {
    orvextest::TempDir dir;
    const std::string log = dir.file("table.log");
    fittable<TTableReport> t;
    t.logPath = log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.fill_HDU("double x;\nlong y; //c\ndouble z;\n"), 262);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: unknown datatype\n");
    EXPECT_NE(orvextest::ReadAll(log).find(" long\n"), std::string::npos);
    EXPECT_EQ(t.columnForms[1], "");
    EXPECT_EQ(t.columnWidths[1], 0);
    EXPECT_EQ(t.columnNames[2], "z");  // parsing goes on after it

    // Reading a real table with such a declaration fails with the same status.
    const std::string file = dir.file("t.tableblob");
    std::vector<TBlobTable> rows(2);
    ASSERT_EQ(writeFITSTable(rows, file, ""), 0);
    fittable<TBlobTable> reader;
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader.readFitsTable(file, "int code;\nDouble x;\n", 1, 10), 262);
    testing::internal::GetCapturedStderr();
}

TEST(FitTable, ReadsAstropyTableFieldForField) {
    orvextest::TempDir dir;
    const std::string file = dir.file("frame.tableblob");
    ASSERT_EQ(WriteWithAstropy(dir, text_TBlobTable, file, 25, "OBJECTS"), "");
    std::vector<TBlobTable> rows;
    ASSERT_EQ(readFITSTable(rows, file, ""), 0);
    ASSERT_EQ(rows.size(), 25u);
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_TRUE(SameBytes(rows[r], PatternRecord<TBlobTable>(r, text_TBlobTable)));
    }
    EXPECT_EQ(Value(rows[3].code), IntValue(3, 0));
    EXPECT_EQ(Value(rows[3].ra), DoubleValue(3, 26));
    EXPECT_EQ(Value(rows[24].astrometric_star), IntValue(24, 42));
}

TEST(FitTable, WrittenTablePassesFitsverifyAndAstropy) {
    orvextest::TempDir dir;
    const std::string file = dir.file("written.tableblob");
    std::vector<TBlobTable> rows;
    for (size_t r = 0; r < 40; ++r) rows.push_back(PatternRecord<TBlobTable>(r, text_TBlobTable));
    const std::vector<TBlobTable> kept = rows;
    ASSERT_EQ(writeFITSTable(rows, file, ""), 0);
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_TRUE(SameBytes(rows[r], kept[r]));  // input untouched

    // fitsverify 4.20 overflows a buffer when it lists units as long as these; its quiet
    // form checks everything without the listing.
    const std::string verdict = dir.file("fitsverify.txt");
    orvextest::RunTool("fitsverify -q " + orvextest::ShellQuote(file) + " >" + orvextest::ShellQuote(verdict) + " 2>&1");
    EXPECT_EQ(orvextest::ReadAll(verdict).rfind("verification OK: " + file, 0), 0u) << orvextest::ReadAll(verdict);

    const std::string declFile = dir.file("decl.txt");
    orvextest::WriteAll(declFile, text_TBlobTable);
    const std::string check = R"(
import sys, numpy as np
from astropy.io import fits
decl = open(sys.argv[2]).read().splitlines()
errors = []
with fits.open(sys.argv[1]) as f:
    h, d = f[1].header, f[1].data
    if h['EXTNAME'] != 'TBlobTable': errors.append('EXTNAME ' + h['EXTNAME'])
    if h['TFIELDS'] != len(decl) or h['NAXIS1'] != 304 or h['NAXIS2'] != 40: errors.append('shape')
    for c, line in enumerate(decl):
        typ, rest = line.split(' ', 1)
        name, _, comment = rest.partition(';')
        comment = comment.strip()
        unit = comment[2:] if comment.startswith('//') else ''
        n = str(c + 1)
        if h['TTYPE' + n] != name: errors.append('TTYPE' + n)
        if h['TFORM' + n] != ('1J' if typ == 'int' else '1D'): errors.append('TFORM' + n)
        if h.get('TUNIT' + n, '') != unit: errors.append('TUNIT' + n + ' ' + repr(h.get('TUNIT' + n)))
        if typ == 'int':
            want = np.array([r * 100 - c * 7 for r in range(40)])
        else:
            want = np.array([r * 1000.5 + c * 0.125 - 3.0 for r in range(40)])
        if not np.array_equal(d[name], want): errors.append('values of ' + name)
print('\n'.join(errors))
)";
    EXPECT_EQ(Python(dir, check, orvextest::ShellQuote(file) + " " + orvextest::ShellQuote(declFile)), "\n");

    std::vector<TBlobTable> back;
    ASSERT_EQ(readFITSTable(back, file, ""), 0);
    ASSERT_EQ(back.size(), kept.size());
    for (size_t r = 0; r < back.size(); ++r) EXPECT_TRUE(SameBytes(back[r], kept[r])) << "row " << r;
}

TEST(FitTable, EmptyTableAndPrimaryOnly) {
    orvextest::TempDir dir;
    const std::string empty = dir.file("empty.tableblob");
    ASSERT_EQ(WriteWithAstropy(dir, text_TBlobTable, empty, 0, "TBlobTable"), "");
    std::vector<TBlobTable> rows(3);
    EXPECT_EQ(readFITSTable(rows, empty, ""), 0);
    EXPECT_TRUE(rows.empty());
    std::vector<TTableReport> reduced(2);
    EXPECT_EQ(readFITSTable(reduced, empty), 0);
    EXPECT_TRUE(reduced.empty());
    EXPECT_FALSE(fs::exists(empty + ".tmp"));

    const std::string primary = dir.file("primary.fits");
    orvextest::SynthFrame f;
    f.width = 4;
    f.height = 4;
    ASSERT_EQ(orvextest::WriteSyntheticFrame(primary, f), 0);
    rows.assign(2, PatternRecord<TBlobTable>(5, text_TBlobTable));
    testing::internal::CaptureStderr();
    EXPECT_EQ(readFITSTable(rows, primary, ""), END_OF_FILE);
    EXPECT_EQ(readFITSTable(reduced, primary), END_OF_FILE);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(SameBytes(rows[1], PatternRecord<TBlobTable>(5, text_TBlobTable)));
    EXPECT_EQ(reduced.size(), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(readFITSTable(rows, dir.file("missing.tableblob"), ""), FILE_NOT_OPENED);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rows.size(), 2u);
}

// The reduced read takes its 14 columns by name, in any order and letter case, from a
// table that also holds others.
TEST(FitTable, ReducedReadByName) {
    orvextest::TempDir dir;
    const std::string file = dir.file("shuffled.tableblob");
    ASSERT_EQ(WriteWithAstropy(dir, text_TableReport, file, 12, "Whatever", "13,5,0,12,1,7,6,2,11,3,10,4,9,8", true),
              "");
    std::vector<TTableReport> rows;
    ASSERT_EQ(readFITSTable(rows, file), 0);
    ASSERT_EQ(rows.size(), 12u);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_TRUE(SameBytes(rows[r], PatternRecord<TTableReport>(r, text_TableReport))) << "row " << r;
    EXPECT_FALSE(fs::exists(file + ".tmp"));

    // A full table of our own serves as well.
    const std::string own = dir.file("own.tableblob");
    std::vector<TBlobTable> blobs(3);
    blobs[2].ra = 12.5;
    blobs[2].astrometric_star = 1;
    blobs[1].m_photocat = 14.25;
    ASSERT_EQ(writeFITSTable(blobs, own, ""), 0);
    ASSERT_EQ(readFITSTable(rows, own), 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Value(rows[2].ra), 12.5);
    EXPECT_EQ(Value(rows[2].astrometric_star), 1);
    EXPECT_EQ(Value(rows[1].m_photocat), 14.25);
    EXPECT_EQ(Value(rows[0].ra_ref), -1);

    // A left-over temporary file fails one read, which removes it; the next succeeds.
    orvextest::WriteAll(own + ".tmp", "left over");
    rows.assign(1, TTableReport());
    testing::internal::CaptureStderr();
    EXPECT_NE(readFITSTable(rows, own), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_FALSE(fs::exists(own + ".tmp"));
    EXPECT_EQ(readFITSTable(rows, own), 0);
    EXPECT_EQ(rows.size(), 3u);

    // A source without one of the columns fails.
    const std::string partial = dir.file("partial.tableblob");
    ASSERT_EQ(WriteWithAstropy(dir, text_TableReport, partial, 2, "T", "0,1,2,3,4,5,6,7,8,9,10,11,12"), "");
    testing::internal::CaptureStderr();
    EXPECT_NE(readFITSTable(rows, partial), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(partial + ".tmp"));
}

// Tables that do not hold what their header says are refused rather than misread.
TEST(FitTable, RowsOfAnotherWidthOrMissingRows) {
    orvextest::TempDir dir;
    const std::string narrow = dir.file("narrow.tableblob");
    ASSERT_EQ(WriteWithAstropy(dir, text_TableReport, narrow, 4, "TBlobTable"), "");
    std::vector<TBlobTable> rows(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(readFITSTable(rows, narrow, ""), BAD_ROW_WIDTH);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rows.size(), 1u);

    // A header that claims two thousand million rows over a file of three (the card is
    // edited in place: CFITSIO itself would grow the file to match).
    const std::string lying = dir.file("lying.tableblob");
    ASSERT_EQ(writeFITSTable(std::vector<TBlobTable>(3), lying, ""), 0);
    std::string bytes = orvextest::ReadAll(lying);
    const size_t card = bytes.find("NAXIS2  = ");
    ASSERT_NE(card, std::string::npos);
    bytes.replace(card + 10, 20, "          2000000000");
    orvextest::WriteAll(lying, bytes);
    testing::internal::CaptureStderr();
    EXPECT_NE(readFITSTable(rows, lying, ""), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rows.size(), 1u);

    // The same lie in a report table, which is read through a copy: refused before a copy
    // as long as the header claims is made (a child with a 1 MB file size limit would be
    // killed writing it).
    const std::string lyingReport = dir.file("lying-report.table");
    ASSERT_EQ(WriteWithAstropy(dir, text_TableReport, lyingReport, 3, "TTableReport"), "");
    bytes = orvextest::ReadAll(lyingReport);
    const size_t reportCard = bytes.find("NAXIS2  = ");
    ASSERT_NE(reportCard, std::string::npos);
    bytes.replace(reportCard + 10, 20, "          2000000000");
    orvextest::WriteAll(lyingReport, bytes);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::fclose(stderr);
        std::vector<TTableReport> report;
        ::_exit(readFITSTable(report, lyingReport) != 0 && report.empty() ? 3 : 0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 3);
    EXPECT_FALSE(fs::exists(lyingReport + ".tmp"));
}

TEST(FitTable, WriterReplacesOnlyWhenComplete) {
    orvextest::TempDir dir;
    const std::string file = dir.file("frame.tableblob");
    std::vector<TBlobTable> first(2);
    first[0].x = 1;
    ASSERT_EQ(writeFITSTable(first, file, ""), 0);
    const std::string before = orvextest::ReadAll(file);

    // Nothing to write: -1, and the file stays.
    EXPECT_EQ(writeFITSTable({}, file, ""), -1);
    EXPECT_EQ(orvextest::ReadAll(file), before);
    EXPECT_EQ(writeFITSTable({}, dir.file("none.tableblob"), ""), -1);
    EXPECT_FALSE(fs::exists(dir.file("none.tableblob")));

    // A write that runs out of room (a file size limit in a child) leaves the old file.
    std::vector<TBlobTable> big(2000);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::fclose(stderr);
        ::_exit(writeFITSTable(big, file, "") != 0 ? 3 : 0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 3);
    EXPECT_EQ(orvextest::ReadAll(file), before);

    // A complete write replaces it.
    big[1999].de = -45.5;
    ASSERT_EQ(writeFITSTable(big, file, ""), 0);
    std::vector<TBlobTable> back;
    ASSERT_EQ(readFITSTable(back, file, ""), 0);
    ASSERT_EQ(back.size(), 2000u);
    EXPECT_EQ(Value(back[1999].de), -45.5);

    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"frame.tableblob"});
}

TEST(FitTable, FailedCreateIsLogged) {
    orvextest::TempDir dir;
    const std::string log = dir.file("write.log");
    testing::internal::CaptureStderr();
    const int status = writeFITSTable(std::vector<TBlobTable>(1), dir.file("no-folder/frame.tableblob"), log);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_NE(orvextest::ReadAll(log).find("Fail to create a file beside " + dir.file("no-folder/frame.tableblob") +
                                           ", status = " + std::to_string(status)),
              std::string::npos);
}

}  // namespace

namespace {

// Our own table of three rows with the raw value field of a card rewritten, or the card
// replaced whole when `card` is given.
std::string EditedTable(const orvextest::TempDir& dir, const std::string& name, const std::string& key,
                        const std::string& value, const std::string& card = "") {
    const std::string file = dir.file(name);
    std::vector<TBlobTable> rows;
    for (size_t r = 0; r < 3; ++r) rows.push_back(PatternRecord<TBlobTable>(r, text_TBlobTable));
    EXPECT_EQ(writeFITSTable(rows, file, ""), 0);
    std::string bytes = orvextest::ReadAll(file);
    const size_t at = bytes.find(key + std::string(8 - key.size(), ' ') + "=", 2880);
    EXPECT_NE(at, std::string::npos) << key;
    if (!card.empty())
        bytes.replace(at, 80, card + std::string(80 - card.size(), ' '));
    else
        bytes.replace(at + 10, value.size(), value);
    orvextest::WriteAll(file, bytes);
    return file;
}

}  // namespace

// A table that cannot be read as its layout declares is refused with a status and a line
// on standard error naming the file and what is wrong (the key, when one is to blame),
// never read into made-up values and never a crash inside CFITSIO: a column name of 70
// characters (CFITSIO copies TTYPEn into a 70-byte buffer unchecked: "buffer overflow
// detected", found by fuzzing), a table cut short, a column of another type of the same
// width, a scaled column, a number that is none.
TEST(FitTable, TablesThatCannotBeReadAsDeclaredAreRefusedNamingTheFileAndKey) {
    orvextest::TempDir dir;
    const std::string regressions = ORVEX_SOURCE_DIR "/fuzz/regressions/tolvane/";
    const std::string cut = dir.file("cut.tableblob");
    {
        std::vector<TBlobTable> rows(3);
        ASSERT_EQ(writeFITSTable(rows, cut, ""), 0);
        // The rows' block is the file's last: two rows of three are left.
        fs::resize_file(cut, fs::file_size(cut) - 2880 + 304 * 2);
    }
    struct Case {
        std::string name;
        std::string file;
        std::string says;  // after "tolvane: the table FILE cannot be read: "
        bool reducedFails;  // the reduced read takes the columns it needs by name
    };
    const Case cases[] = {
        {"TTYPE1 of 70 characters", regressions + "ttype1-70-characters-overflow", "CFITSIO status 207", true},
        {"TTYPE1 of 70 high bytes", regressions + "ttype1-70-high-bytes-overflow", "CFITSIO status 207", true},
        {"cut short", cut, "NAXIS2 = 3 rows of NAXIS1 = 304 bytes, but the file ends 608 bytes after", true},
        {"an int column stored as float", EditedTable(dir, "float.tableblob", "TFORM1", "'1E      '"),
         "TFORM1 = '1E', the column code is '1J'", false},
        {"a scaled column", EditedTable(dir, "scaled.tableblob", "TUNIT2", "", "TSCAL2  =                  2.5"),
         "TSCAL2 scales the column x_base, which is read as stored", false},
        {"a row count that is no number", EditedTable(dir, "nan.tableblob", "NAXIS2", "                 abc"),
         "CFITSIO status", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TBlobTable> rows(2, PatternRecord<TBlobTable>(7, text_TBlobTable));
        testing::internal::CaptureStderr();
        EXPECT_NE(readFITSTable(rows, c.file, ""), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("tolvane: the table " + c.file + " cannot be read: " + c.says), std::string::npos) << err;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_TRUE(SameBytes(rows[1], PatternRecord<TBlobTable>(7, text_TBlobTable)));

        std::vector<TTableReport> reduced(1);
        testing::internal::CaptureStderr();
        const int status = readFITSTable(reduced, c.file);
        const std::string reducedErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status != 0, c.reducedFails) << reducedErr;
        if (c.reducedFails) {
            EXPECT_NE(reducedErr.find("tolvane: the table " + c.file + " cannot be read: "), std::string::npos)
                << reducedErr;
            EXPECT_EQ(reduced.size(), 1u);
        }
        EXPECT_FALSE(fs::exists(c.file + ".tmp"));
    }
}
