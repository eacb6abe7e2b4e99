/*
 * Reads and writes binary FITS tables whose rows have the field layout of a C++ record, driven by
 * a declaration text. fill_HDU parses that text into column arrays and a row size, which
 * checkLayout, createTable and swap_all_bytes rely on, so it has to run before them. A read takes
 * one of two paths: readFitsTable demands the exact declared layout, while cutFitsTable_by_name
 * first copies the named columns into a temporary table of that layout. Both then fetch raw rows
 * and swap them to host order. A write goes through push_data and writeFitsTable.
 */
#include "FitTable.h"

#include <fitsio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "vastrel/fits/FitsOpen.h"
#include "vastrel/io/Log.h"
#include "vastrel/files/Paths.h"
#include "vastrel/files/Replace.h"
#include "vastrel/text/Text.h"

// The order and types here must follow the fields of TBlobTable, since rows are copied into it as
// bytes. The 33 doubles and 10 ints make a row of 33 * 8 + 10 * 4 = 304 bytes. fill_HDU compares
// the sum with sizeof, which catches a missing field but not two swapped fields of equal width.
const char text_TBlobTable[] =
    "int code; //code\n"
    "double x_base; //x coordinate on base frame\n"
    "double y_base; //y coordinate on base frame\n"
    "double x; //x\n"
    "double y; //y\n"
    "int xP; //x peak\n"
    "int yP; //y peak\n"
    "int fitting_model; //fitting model (0-circular, 1-stroke, 2-plateau, 6-triangles)\n"
    "int fitting_iter; //number of fitting iterations\n"
    "int id_stroke; //reference to the stroke number\n"
    "double snr_fitting_a; //ratio of amplitude fitting amplitude to standard deviation of the background\n"
    "double snr_segment_a; //ratio of amplitude A2 to standard deviation of the background\n"
    "double snr_peak; //ratio of peak brightnes to standard deviation of the background\n"
    "double fwhm; //half width\n"
    "double sigma; //sigma shape\n"
    "double fitting_error; //fittingerror\n"
    "double snr_corrunnorm; //unnormalized correlation response\n"
    "double corrnorm; //normalized correlation response\n"
    "double eccentricity; //segment eccentricity\n"
    "double angle; //segment angle\n"
    "double length; //segment length\n"
    "double width; //segment width\n"
    "double radius; //segment radius (average distance of points on the contour)\n"
    "double fitting_a; //fitting amplitude\n"
    "double segment_a; //segment amplitude (the sum of the brightness of the pixels in the segment)\n"
    "double strobe_a; //strobe amplitude (the sum of the brightness of the pixels in the strobe)\n"
    "double ra; //right ascension measurement\n"
    "double ha; //hour angle measurement\n"
    "double de; //declination measurement\n"
    "double m; //magnitude measurement\n"
    "double ra_ref; //right ascension catalog\n"
    "double de_ref; //declination catalog\n"
    "double m_ref; //magnitude catalog\n"
    "double ra_astrocat; //right ascension catalog\n"
    "double de_astrocat; //declination catalog\n"
    "double m_astrocat; //magnitude catalog\n"
    "double ra_photocat; //right ascension catalog\n"
    "double de_photocat; //declination catalog\n"
    "double m_photocat; //magnitude catalog\n"
    "int id_ic; //reference to the internal catalog number\n"
    "int id_astro; //reference to the astrometric catalog number\n"
    "int id_photo; //reference to the photometric catalog number\n"
    "int astrometric_star; //astrometric star (0-no, 1-yes)\n";

// The names are looked up in the source table, while their order here sets the offsets in
// TTableReport: 13 doubles and one int, 13 * 8 + 4 = 108 bytes. A line without a comment gives an
// empty TUNIT.
const char text_TableReport[] =
    "double x;\n"
    "double y;\n"
    "double ra;\n"
    "double de;\n"
    "double m;\n"
    "double ra_ref; //right ascension catalog\n"
    "double de_ref; //declination catalog\n"
    "double m_ref; //magnitude catalog\n"
    "double ra_photocat; //right ascension catalog\n"
    "double de_photocat; //declination catalog\n"
    "double m_photocat; //magnitude catalog\n"
    "double snr_peak;\n"
    "double fwhm;\n"
    "int astrometric_star;\n";

namespace {

// Passed as the last row to mean "to the end"; the readers lower it to the table's row count.
constexpr int64_t kLastRow = 2147483647;

// What a type word of a declaration stands for: the TFORM to write, the bytes it takes in a row,
// and the type code checkLayout compares with the file. "int" carries TLONG because that is the
// code CFITSIO gives for a "J" column, even though the field has 4 bytes.
struct TypeWord {
    const char* word;
    const char* form;
    int width;
    int code;
};
// "%ldA" of 32 gives the text column's form.
const TypeWord kTypes[] = {
    {"double", "1D", 8, TDOUBLE}, {"float", "1E", 4, TFLOAT},        {"int", "1J", 4, TLONG},
    {"bool", "1X", 1, TBYTE},     {"std::string", "32A", 32, TSTRING},
};

// The newline is left out because read_struct_data has already split the text at newlines.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The result still points into the caller's text, so it must be copied before that text goes away.
std::string_view capped(std::string_view s, size_t most) { return s.substr(0, std::min(s.size(), most)); }

// ffrprt prints the status together with CFITSIO's stacked messages; a status of 0 prints nothing,
// so callers may pass their result unchecked.
void report(int status) {
    if (status != 0) ffrprt(stderr, status);
}

// A table that cannot be read: the file and what is wrong with it (the key, when one
// is to blame), then CFITSIO's report of the status.
void reportTable(const std::string& fileName, const std::string& what, int status) {
    std::fprintf(stderr, "tolvane: the table %s cannot be read: %s\n", fileName.c_str(), what.c_str());
    report(status);
}

// ffgerr gives only the short text of the code, for example "CFITSIO status 104, could not open
// the named file", and leaves the message stack for a later report.
std::string statusText(int status) {
    char text[FLEN_STATUS] = "";
    ffgerr(status, text);
    return "CFITSIO status " + std::to_string(status) + ", " + text;
}

// Closes a file without losing an earlier status.
void closeFile(fitsfile* fp, int& status) {
    // A file that was not opened has nothing to close, so error paths may call this with a null
    // pointer.
    if (!fp) return;
    int closeStatus = 0;
    ffclos(fp, &closeStatus);
    // A failed close becomes the result when nothing failed before it. This matters for a written
    // file, whose last buffered blocks may reach the disk only at the close.
    if (status == 0) status = closeStatus;
}

// The column arrays in the form CFITSIO takes them.
std::vector<char*> cStrings(std::vector<std::string>& texts) {
    // The pointers lead into the strings themselves, so `texts` must outlive the result and not be
    // changed while it is in use.
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    return out;
}

// A binary table of the declared columns. CFITSIO cuts a TUNIT text at 68 characters;
// longer comments are written again whole, continued over several cards.
void createTable(fitsfile* fp, int64_t rows, std::vector<std::string>& names, std::vector<std::string>& forms,
                 std::vector<std::string>& units, const char* extname, int* status) {
    std::vector<char*> ttype = cStrings(names), tform = cStrings(forms), tunit = cStrings(units);
    // On an empty file CFITSIO puts an empty primary array first, so the table becomes the second
    // HDU, the one openTable moves to.
    ffcrtb(fp, BINARY_TBL, rows, int(names.size()), ttype.data(), tform.data(), tunit.data(), extname, status);
    bool longStrings = false;
    for (size_t c = 0; c < units.size() && *status == 0; ++c) {
        // 68 characters is what fits between the quotes of one 80-character card. The comment of
        // snr_fitting_a has 76, so TUNIT11 is written again; the 61 of snr_segment_a fit and are
        // left alone.
        if (units[c].size() <= 68) continue;
        // The keyword announcing long strings is needed once per header, ahead of the first
        // continued value.
        if (!longStrings) ffplsw(fp, status);
        longStrings = true;
        const std::string key = "TUNIT" + std::to_string(c + 1);
        // An update rather than a plain write, so the shortened card is replaced and the key does
        // not appear twice.
        ffukls(fp, key.c_str(), units[c].c_str(), "physical unit of field", status);
    }
}

}  // namespace

template <typename T>
fittable<T>::fittable() = default;

template <typename T>
fittable<T>::~fittable() = default;

template <typename T>
int fittable<T>::read_struct_data(const std::string& decl, int64_t lines, std::vector<std::string>& names,
                                  std::vector<std::string>& forms, std::vector<int>& types,
                                  std::vector<std::string>& units, std::vector<int>& widths, int& status) {
    // The output vectors must already hold `lines` elements, because they are filled by index. For
    // "double fwhm; //half width" the steps below give type "double", name "fwhm" and unit "half
    // width".
    status = 0;
    size_t pos = 0;
    for (int64_t i = 0; i < lines && pos <= decl.size(); ++i) {
        // Without a closing newline find returns npos, which is cut to the end of the text; pos
        // then passes the end and stops the loop.
        const size_t eol = std::min(decl.find('\n', pos), decl.size());
        const std::string_view line(decl.data() + pos, eol - pos);
        pos = eol + 1;
        // "TYPE NAME; //COMMENT": the name runs to the semicolon, the comment from "//".
        size_t k = 0;
        while (k < line.size() && isSpace(line[k])) ++k;
        size_t e = k;
        while (e < line.size() && !isSpace(line[e])) ++e;
        const std::string type(capped(line.substr(k, e - k), 127));
        k = e;
        while (k < line.size() && isSpace(line[k])) ++k;
        // Without a semicolon the name takes the rest of the line. Spaces before a semicolon stay
        // part of the name.
        e = std::min(line.find(';', k), line.size());
        names[i] = std::string(capped(line.substr(k, e - k), 255));
        // Stopping at the line's end keeps the substr below within range, as it throws for a start
        // beyond the end.
        k = std::min(e + 1, line.size());
        while (k < line.size() && isSpace(line[k])) ++k;
        units[i] = line.substr(k).starts_with("//") ? std::string(capped(line.substr(k + 2), 1023)) : std::string();

        const TypeWord* known = nullptr;
        // The match is exact, including letter case.
        for (const TypeWord& t : kTypes)
            if (type == t.word) known = &t;
        if (known) {
            forms[i] = known->form;
            widths[i] = known->width;
            types[i] = known->code;
        } else {
            std::fputs("Error: unknown datatype\n", stderr);
            // Parsing goes on after an unknown word, so each such word is logged. The entry's
            // form, width and code stay as the caller set them, and the error travels through
            // `status`, not through the return value.
            status = BAD_TFORM_DTYPE;
            vastrelUtils::slog(logPath, type);
        }
    }
    return 0;
}

template <typename T>
int fittable<T>::fill_HDU(const std::string& decl) {
    declaration = decl;
    // A column is counted per newline, so a last line without one would not become a column.
    columnCount = std::count(declaration.begin(), declaration.end(), '\n');
    const auto n = static_cast<size_t>(columnCount);
    columnNames.assign(n, {});
    columnForms.assign(n, {});
    columnUnits.assign(n, {});
    columnWidths.assign(n, 0);
    columnTypes.assign(n, 0);
    int status = 0;
    read_struct_data(declaration, columnCount, columnNames, columnForms, columnTypes, columnUnits, columnWidths,
                     status);
    // Reset first, so that a second call on the same object does not add to the old sum.
    rowSize = 0;
    for (int w : columnWidths) rowSize += w;
    // Rows are copied byte for byte into records: the two must be the same size.
    if (status == 0 && rowSize != int(sizeof(T))) status = BAD_ROW_WIDTH;
    return status;
}

namespace {

// Rows first..last of an open table, raw, one library call per row through one buffer.
// A row that cannot be read ends the read with its status; the records read so far stay.
template <typename T>
int readRows(fitsfile* fp, int64_t firstRow, int64_t lastRow, int rowSize, std::vector<T>& records) {
    // The records come out in file byte order; the caller has to run swap_all_bytes over them.
    // rowSize must equal sizeof(T), which fill_HDU has checked, or the memcpy below would not fit
    // the buffer.
    int status = 0;
    long width = 0;
    ffgkyj(fp, "NAXIS1", &width, nullptr, &status);
    // A table of another layout would be read as garbage.
    if (status == 0 && width != rowSize) status = BAD_ROW_WIDTH;
    // An empty range is no error and leaves `records` as it was.
    if (status != 0 || lastRow < firstRow) return status;
    // Grown row by row rather than sized from the header, which may claim more rows
    // than the file holds.
    records.clear();
    // Room for at most 65536 records is set aside up front; a longer table makes the vector grow
    // as rows really arrive.
    records.reserve(static_cast<size_t>(std::min<int64_t>(lastRow - firstRow + 1, 1 << 16)));
    std::vector<unsigned char> row(static_cast<size_t>(rowSize));
    for (int64_t r = firstRow; r <= lastRow; ++r) {
        // ffgtbb takes bytes as stored, with no type conversion, scaling or byte swap. Rows and
        // byte positions count from 1.
        if (ffgtbb(fp, r, 1, rowSize, row.data(), &status)) break;
        T record;
        std::memcpy(&record, row.data(), sizeof(T));
        records.push_back(record);
    }
    return status;
}

// Opens a file read-only at its second HDU, whatever its name, and counts its rows. On
// failure the error is reported with the file and the file closed; fp is then null.
int openTable(const std::string& fileName, fitsfile*& fp, int64_t& rowCount) {
    int status = 0;
    LONGLONG rows = 0;
    LONGLONG width = 0, headStart = 0, dataStart = 0, dataEnd = 0;
    // Reports before closing and captures `status` by reference, so it must be set before the
    // call. Callers of openTable need no cleanup after a failure.
    auto fail = [&](const std::string& what) {
        reportTable(fileName, what, status);
        closeFile(fp, status);
        fp = nullptr;
        return status;
    };
    // Every header is checked on its raw cards before CFITSIO reads it.
    if (vastrelUtils::FitsOpenDisk(&fp, fileName, READONLY, &status)) {
        // With no open file left, the close inside fail does nothing.
        fp = nullptr;
        return fail(statusText(status));
    }
    // Moving past the last HDU yields END_OF_FILE, which here means that the file has only its
    // primary HDU.
    if (vastrelUtils::FitsMoveToHdu(fp, 2, &status))
        return fail(status == END_OF_FILE ? std::string("it holds no table (no second HDU)") : statusText(status));
    if (ffgnrwll(fp, &rows, &status) || ffgkyjj(fp, "NAXIS1", &width, nullptr, &status) ||
        ffghadll(fp, &headStart, &dataStart, &dataEnd, &status))
        return fail(statusText(status));
    // The rows must be in the file: a copy of the table (the report tables' path) would be
    // made as long as the header claims, filling the disk.
    long long bytes = 0, end = 0;
    // The product and the sum are checked for overflow, since a huge NAXIS2 could otherwise wrap
    // to a small end. With data starting at byte 5760, 100 rows of 304 bytes end at 36160, and the
    // file must be at least that long.
    if (rows < 0 || width < 0 || __builtin_mul_overflow(rows, width, &bytes) ||
        __builtin_add_overflow(dataStart, bytes, &end) || end > fp->Fptr->filesize) {
        // CFITSIO has seen no error at this point, so a status is set by hand; otherwise fail
        // would return 0. The message is built while fp is still open, before fail closes it.
        status = READ_ERROR;
        return fail("NAXIS2 = " + std::to_string(rows) + " rows of NAXIS1 = " + std::to_string(width) +
                    " bytes, but the file ends " + std::to_string(fp->Fptr->filesize - dataStart) +
                    " bytes after the table's start (cut short?)");
    }
    rowCount = rows;
    return 0;
}

// Whether the open table holds the declared columns, in their order, as raw rows: the
// type and count of each TFORMn, and no scaling (TSCALn, TZEROn), which raw rows would
// not apply. A table of another layout of the same width would be read as made-up values.
int checkLayout(fitsfile* fp, const std::string& fileName, int rowSize, const std::vector<std::string>& names,
                const std::vector<std::string>& forms, const std::vector<int>& types) {
    // On failure the file stays open and closing it is the caller's task. The checks go from the
    // row width to the column count to each column, so the first mismatch is the one reported.
    int status = 0, columns = 0;
    long width = 0;
    if (ffgkyj(fp, "NAXIS1", &width, nullptr, &status) == 0 && width != rowSize) {
        status = BAD_ROW_WIDTH;
        reportTable(fileName,
                    "NAXIS1 = " + std::to_string(width) + " bytes a row, the table reader expects " +
                        std::to_string(rowSize),
                    status);
        return status;
    }
    if (ffgncl(fp, &columns, &status)) {
        reportTable(fileName, statusText(status), status);
        return status;
    }
    if (columns != int(names.size())) {
        status = BAD_TFIELDS;
        reportTable(fileName,
                    "TFIELDS = " + std::to_string(columns) + ", the table reader expects " +
                        std::to_string(names.size()) + " columns",
                    status);
        return status;
    }
    for (int c = 1; c <= columns; ++c) {
        // CFITSIO numbers columns from 1, the declaration arrays from 0.
        const auto k = size_t(c - 1);
        int type = 0;
        long repeat = 0, width = 0;
        if (ffgtcl(fp, c, &type, &repeat, &width, &status)) {
            reportTable(fileName, "TFORM" + std::to_string(c) + ": " + statusText(status), status);
            return status;
        }
        // A bit column ("1X") is read as its byte.
        const int expected = types[k] == TBYTE ? TBIT : types[k];
        const long expectedRepeat = types[k] == TSTRING ? 32 : 1;
        // Equal widths are not enough: for a declared "1J", a "1E" column also takes 4 bytes but
        // is refused, as its bits would be read as an integer.
        if (type != expected || repeat != expectedRepeat) {
            char form[FLEN_VALUE] = "";
            // A status of its own, so that a failure to fetch the form for the message leaves
            // `form` empty and does not disturb the result.
            int s = 0;
            ffgkys(fp, ("TFORM" + std::to_string(c)).c_str(), form, nullptr, &s);
            status = BAD_TFORM;
            reportTable(fileName,
                        "TFORM" + std::to_string(c) + " = '" + form + "', the column " + names[k] + " is '" +
                            forms[k] + "'",
                        status);
            return status;
        }
        for (const char* scaling : {"TSCAL", "TZERO"}) {
            const std::string key = scaling + std::to_string(c);
            double v = 0;
            // Most tables lack these keys, so the lookup has its own status and KEY_NO_EXIST
            // counts as unscaled.
            int s = 0;
            ffgkyd(fp, key.c_str(), &v, nullptr, &s);
            // The second letter tells the keys apart: a factor of 1 (TSCAL) or an offset of 0
            // (TZERO) changes nothing and is accepted.
            const double none = scaling[1] == 'S' ? 1.0 : 0.0;
            if (s == KEY_NO_EXIST || (s == 0 && v == none)) continue;
            status = s ? s : BAD_TFORM;
            reportTable(fileName, key + " scales the column " + names[k] + ", which is read as stored", status);
            return status;
        }
    }
    return 0;
}

}  // namespace

template <typename T>
int fittable<T>::readFitsTable(const std::string& fileName, const std::string& decl, int64_t firstRow,
                               int64_t lastRow) {
    fitsfile* fp = nullptr;
    int status = openTable(fileName, fp, rowCount);
    if (status != 0) return status;
    // Must come before checkLayout, which compares the file with the arrays filled here.
    const int parse = fill_HDU(decl);
    if (parse != 0) {
        closeFile(fp, status);
        return parse;
    }
    status = checkLayout(fp, fileName, rowSize, columnNames, columnForms, columnTypes);
    if (status != 0) {
        closeFile(fp, status);
        return status;
    }
    records.clear();
    // A table without rows is a success with empty `records`.
    if (rowCount >= 1) {
        status = readRows(fp, firstRow, std::min(lastRow, rowCount), rowSize, records);
        // Runs even when readRows stopped early, so the rows that were read are in host order too.
        swap_all_bytes(int64_t(records.size()));
    }
    if (status != 0) reportTable(fileName, "its rows: " + statusText(status), status);
    closeFile(fp, status);
    return status;
}

template <typename T>
int fittable<T>::cutFitsTable_by_name(const std::string& sourceFile, const std::string& tmpFile,
                                      const std::string& decl, const char* table, int64_t firstRow,
                                      int64_t lastRow) {
    tableName = table;
    // The declaration is parsed before any file is opened, so a bad one needs no cleanup.
    const int parse = fill_HDU(decl);
    if (parse != 0) return parse;
    fitsfile* in = nullptr;
    int status = openTable(sourceFile, in, rowCount);
    if (status != 0) return status;
    records.clear();
    // With no rows to copy, the temporary file is not created at all.
    if (rowCount < 1) {
        closeFile(in, status);
        return status;
    }
    fitsfile* out = nullptr;
    // The name is taken literally, without CFITSIO's extended file name syntax, and creation fails
    // if the file already exists.
    if (ffdkinit(&out, tmpFile.c_str(), &status)) {
        report(status);
        closeFile(in, status);
        return status;
    }
    createTable(out, rowCount, columnNames, columnForms, columnUnits, tableName, &status);
    for (int64_t j = 1; j <= columnCount && status == 0; ++j) {
        const std::string& name = columnNames[size_t(j - 1)];
        int sourceColumn = 0;
        // ffgcno wants a non-const char pointer, hence the temporary string, which lives until the
        // call is over.
        if (ffgcno(in, CASEINSEN, std::string(name).data(), &sourceColumn, &status)) {
            reportTable(sourceFile, "no column " + name + " (" + statusText(status) + ")", status);
            break;
        }
        // The 0 tells CFITSIO to fill the existing column j instead of inserting one. The output
        // thus keeps the declared order: astrometric_star lands in column 14, at byte offset 104,
        // wherever the source has it.
        if (ffcpcl(in, out, sourceColumn, int(j), 0, &status))
            reportTable(sourceFile, "the column " + name + ": " + statusText(status), status);
    }
    if (status == 0) {
        // Rows come from the copy, whose layout createTable took from the same declaration, so
        // checkLayout is not run on this path.
        status = readRows(out, firstRow, std::min(lastRow, rowCount), rowSize, records);
        swap_all_bytes(int64_t(records.size()));
        if (status != 0) reportTable(sourceFile, "its rows: " + statusText(status), status);
    }
    closeFile(out, status);
    closeFile(in, status);
    return status;
}

template <typename T>
int fittable<T>::push_data(const std::vector<T>& data, const std::string& decl, const char* table) {
    // A copy, so the caller's vector keeps its host byte order when writeFitsTable swaps the
    // records in place.
    records = data;
    rowCount = int64_t(records.size());
    tableName = table;
    return fill_HDU(decl);
}

template <typename T>
int fittable<T>::writeFitsTable(const std::string& fileName) {
    if (rowCount < 1) return -1;
    fitsfile* fp = nullptr;
    int status = 0;
    if (ffdkinit(&fp, fileName.c_str(), &status)) {
        vastrelUtils::slog(logPath, "Fail fits_create_diskfile, status = " + vastrelUtils::IntToStr(status));
        report(status);
        return status;
    }
    createTable(fp, rowCount, columnNames, columnForms, columnUnits, tableName, &status);
    // Swaps in place before the first row goes out. Writing the same object again would swap back
    // to host order, so call push_data anew before each write.
    swap_all_bytes(rowCount);
    std::vector<unsigned char> row(static_cast<size_t>(rowSize));
    for (int64_t r = 1; r <= rowCount && status == 0; ++r) {
        std::memcpy(row.data(), &records[size_t(r - 1)], sizeof(T));
        ffptbb(fp, r, 1, rowSize, row.data(), &status);
    }
    closeFile(fp, status);
    // Comes after the close, so that a failure of the close is reported as well.
    report(status);
    return status;
}

// FITS rows are big-endian; the same reversal turns them into host records and back.
template <typename T>
int fittable<T>::swap_all_bytes(int64_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        // A count larger than the vector is cut down, which keeps the loop inside the records.
        count = std::min<int64_t>(count, int64_t(records.size()));
        auto* bytes = reinterpret_cast<unsigned char*>(records.data());
        for (int64_t i = 0; i < count; ++i) {
            unsigned char* field = bytes + i * rowSize;
            for (int width : columnWidths) {
                // One-byte and 32-byte text fields have no byte order and are only stepped over. A
                // 4-byte int 1 is stored as 00 00 00 01 and becomes 01 00 00 00.
                if (width == 8 || width == 4 || width == 2) std::reverse(field, field + width);
                field += width;
            }
        }
    }
    return 0;
}

// The member functions are defined here and not in the header, so another record type needs its
// own line in this place, or its users will not link.
template class fittable<TBlobTable>;
template class fittable<TTableReport>;

int readFITSTable(std::vector<TBlobTable>& records, const std::string& fileName, const std::string& logPath) {
    fittable<TBlobTable> table;
    table.logPath = logPath;
    const int status = table.readFitsTable(fileName, text_TBlobTable, 1, kLastRow);
    // The records are handed over only after a full success, so rows read before an error are
    // dropped with `table`.
    if (status == 0) records = std::move(table.records);
    return status;
}

int readFITSTable(std::vector<TTableReport>& records, const std::string& fileName) {
    fittable<TTableReport> table;
    const std::string tmp = fileName + ".tmp";
    const int status = table.cutFitsTable_by_name(fileName, tmp, text_TableReport, "TTableReport", 1, kLastRow);
    // Runs whatever the status; cutFitsTable_by_name has closed the file by then on each of its
    // paths.
    vastrelUtils::deletefile(tmp);
    if (status == 0) records = std::move(table.records);
    return status;
}

int writeFITSTable(const std::vector<TBlobTable>& records, const std::string& fileName, const std::string& logPath) {
    if (records.empty()) return -1;
    fittable<TBlobTable> table;
    table.logPath = logPath;
    // Checks the layout before the replacement file is begun, so a mismatch leaves the disk
    // untouched.
    int status = table.push_data(records, text_TBlobTable, "TBlobTable");
    if (status != 0) return status;
    // A new file beside the old one, renamed over it once it is whole on the disk.
    vastrelUtils::FileReplacement out(fileName);
    if (!out.opened()) {
        report(FILE_NOT_CREATED);
        vastrelUtils::slog(logPath, "Fail to create a file beside " + fileName + ", status = " +
                                        vastrelUtils::IntToStr(FILE_NOT_CREATED));
        return FILE_NOT_CREATED;
    }
    out.releaseName();  // CFITSIO creates the file itself
    status = table.writeFitsTable(out.tempPath());
    // The commit is tried only after a complete write and close; its failure is turned into a
    // CFITSIO status, so callers get one kind of error code.
    if (status == 0 && !out.commit()) {
        status = FILE_NOT_CREATED;
        report(status);
    }
    return status;
}
