/*
 * Reads and writes the small text files that carry plate constants and the input and output of
 * separate fitting modules. The readers find values by line position, so each depends on the exact
 * line order of its format. Plate readers give back a default record when lines are missing, and
 * the result readers append to the caller's vectors. Parameter files go through one helper that
 * removes the old file before writing, while plate files are written directly.
 */
#include "vastrel/formats/PlateFiles.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

// Room for count more lines after the first `from` of the list.
bool HasLines(const std::vector<std::string>& lines, std::size_t from, int count) {
    // The order of the tests matters: the sizes are unsigned, so the subtraction would wrap around
    // if the list were shorter than from, and a negative count would turn huge in the cast. With 5
    // lines and from = 3, a count of 2 passes and 3 does not.
    return count >= 0 && lines.size() >= from && lines.size() - from >= static_cast<std::size_t>(count);
}

// Replaces the file with the lines; the old file goes first, so a write that fails leaves
// no stale parameter file for a module to run on. Nothing is reported.
void ReplaceParameterFile(const std::string& path, const std::vector<std::string>& lines) {
    deletefile(path);
    rewrite(path, lines);
}

// Puts a TAB between fields and none after the last. The flag is needed because testing for an
// empty line would lose the TAB after an empty first field.
std::string Tabbed(std::initializer_list<std::string> fields) {
    std::string line;
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) line += '\t';
        line += f;
        first = false;
    }
    return line;
}

}  // namespace

// Writes the layout lAstroPlate reads: row count, RA, DE, then one CO1 and CO2 pair per line. If
// the vectors differ in length, the surplus is left out and the count gives the rows really
// written.
void sAstroPlate(const std::string& path, TPlateRec plate) {
    const std::size_t rows = std::min(plate.CO1.size(), plate.CO2.size());
    std::vector<std::string> lines{IntToStr(static_cast<int>(rows)), FloatToStr(plate.RA), FloatToStr(plate.DE)};
    for (std::size_t i = 0; i < rows; ++i) lines.push_back(FloatToStr(plate.CO1[i]) + "\t" + FloatToStr(plate.CO2[i]));
    Write(path, lines);
}

TPlateRec lAstroPlate(const std::string& path) {
    const std::vector<std::string> lines = ReadFromFile(path);
    if (lines.size() < 3) return {};
    const int n = CStrToI(lines[0]);
    // Checked before the vectors are sized, so a wrong count in the file causes neither a huge
    // allocation nor a read past the last line.
    if (!HasLines(lines, 3, n)) return {};
    TPlateRec plate;
    plate.RA = CStrToD(lines[1]);
    plate.DE = CStrToD(lines[2]);
    plate.CO1.resize(static_cast<std::size_t>(n));
    plate.CO2.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < plate.CO1.size(); ++i) {
        const std::vector<std::string> f = split("\t", lines[i + 3], true);
        // One short row rejects the whole plate, so a caller does not get constants that are
        // partly zero.
        if (f.size() < 2) return {};
        plate.CO1[i] = CStrToD(f[0]);
        plate.CO2[i] = CStrToD(f[1]);
    }
    return plate;
}

// Reads a layout with fixed places: the count is on the third line, RA on the fifth, DE on the
// seventh, and the rows start on the eighth. The lines between them are not looked at.
TPlateRec LoadArrAstroPlate(const std::string& path) {
    constexpr std::size_t kField = 50;
    const std::vector<std::string> lines = ReadFromFile(path);
    if (lines.size() < 7) return {};
    const int n = CStrToI(lines[2]);
    if (!HasLines(lines, 7, n)) return {};
    TPlateRec plate;
    plate.RA = CStrToD(lines[4]);
    plate.DE = CStrToD(lines[6]);
    plate.CO1.resize(static_cast<std::size_t>(n));
    plate.CO2.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < plate.CO1.size(); ++i) {
        const std::string& line = lines[i + 7];
        // Without a 51st column there is no second field at all.
        if (line.size() <= kField) return {};
        // Column 0 is skipped; the fields are characters 1 to 50 and 51 to 100, counted from 0.
        // With exactly 51 characters the second substr starts at the end and gives an empty text,
        // while a shorter line would make it throw.
        plate.CO1[i] = CStrToD(line.substr(1, kField));
        plate.CO2[i] = CStrToD(line.substr(1 + kField, kField));
    }
    return plate;
}

void SaveAstroParam(const std::string& path, double RA0, double DE0, double Mx, double My, double PoleRA,
                    double PoleDE, double Focus, double Gamma) {
    Write(path, std::vector<std::string>{"RA0\tDE0\tMx\tMy\tPoleRA\tPoleDE\tFocus\tGamma",
                                         Tabbed({Str9(RA0, 6), Str9(DE0, 6), Str9(Mx, 2), Str9(My, 2),
                                                 Str9(PoleRA, 2), Str9(PoleDE, 2), Str9(Focus, 2), Str9(Gamma, 2)})});
}

// Returns 1 if the solution was read and 0 otherwise. The numbers are gathered in v first, so head
// is unchanged when a line has no '='.
int lIniASTAP(const std::string& path, TFitHead& head) {
    const std::vector<std::string> lines = ReadFromFile(path);
    if (lines.empty() || lines[0] != "PLTSOLVD=T" || lines.size() < 13) return 0;
    // Zero-based line numbers in the order of the assignments below. The highest is 12, hence the
    // minimum of 13 lines. The keyword before '=' is not compared, so the order of lines in the
    // file is what counts.
    constexpr std::array<std::size_t, 6> kLines{3, 4, 9, 10, 11, 12};
    std::array<double, 6> v{};
    for (std::size_t k = 0; k < kLines.size(); ++k) {
        const std::string& line = lines[kLines[k]];
        const auto eq = line.find('=');
        if (eq == std::string::npos) return 0;
        v[k] = CStrToD(line.substr(eq + 1));
    }
    // The header's plate centre is its CRVAL1 / CRVAL2.
    head.RA = v[0];
    head.DE = v[1];
    head.CD1_1 = v[2];
    head.CD1_2 = v[3];
    head.CD2_1 = v[4];
    head.CD2_2 = v[5];
    return 1;
}

// Writes the model, the output path and a title line, then one row per index up to the shortest of
// the three vectors.
void sParamAstroQVT_61(const std::string& path, std::vector<double> Xc, std::vector<double> Xf,
                       std::vector<double> Xw, int model, const std::string& pathOUT) {
    std::vector<std::string> lines{IntToStr(model) + "\t//ModelAPl", pathOUT + "\t//pathOUT", "Xc\tXf\tXw"};
    const std::size_t rows = std::min({Xc.size(), Xf.size(), Xw.size()});
    for (std::size_t i = 0; i < rows; ++i) lines.push_back(Tabbed({FloatToStr(Xc[i]), FloatToStr(Xf[i]), FloatToStr(Xw[i])}));
    ReplaceParameterFile(path, lines);
}

// Skips three lines and takes one number from each line after them. The values are added to what
// the vector already holds, so clear it first if only this file's values are wanted.
void LoadResult61(const std::string& path, std::vector<double>& values) {
    const std::vector<std::string> lines = ReadFromFile(path);
    for (std::size_t i = 3; i < lines.size(); ++i) values.push_back(CStrToD(lines[i]));
}

// Kinds 11 and 22 title the pairs as blob positions, 12 and 21 as catalogue coordinates; the kind
// affects nothing else in the file. All arguments are checked before the file is replaced, so a
// refused call leaves the old one in place.
void MakeParamForALM(const std::string& path, int kind, std::vector<double> first, std::vector<double> second,
                     const TPlateRec& plate, double xCenter, double yCenter, int n, const std::string& pathOUT) {
    std::string titles;
    if (kind == 11 || kind == 22) {
        titles = "xBlob\tyBlob";
    } else if (kind == 12 || kind == 21) {
        titles = "RACat\tDECat";
    } else {
        ThrowErrCode(5, path + ": kind " + IntToStr(kind) + " is none of 11, 12, 21, 22");
    }
    if (n < 0) ThrowErrCode(5, path + ": a negative number of plate constants");
    // The lambda below indexes both constant vectors up to n without a check of its own, so this
    // test has to come first.
    if (static_cast<std::size_t>(n) > plate.CO1.size() || static_cast<std::size_t>(n) > plate.CO2.size()) {
        ThrowErrCode(403, path + ": the plate holds fewer than " + IntToStr(n) + " constants");
    }
    auto constants = [n](const std::vector<double>& c) {
        std::string line;
        for (int i = 0; i < n; ++i) line += Str9(c[static_cast<std::size_t>(i)], 20) + " ";
        return line;
    };
    std::vector<std::string> lines{IntToStr(n) + "\t//ModelAPl",
                                   Str9(xCenter, 3) + "\t//X_center",
                                   Str9(yCenter, 3) + "\t//Y_center",
                                   Str9(plate.RA, 7) + "\t//RA0",
                                   Str9(plate.DE, 7) + "\t//DE0",
                                   pathOUT + "\tpathOUT",
                                   "PlatesHi " + constants(plate.CO1),
                                   "PlatesEt " + constants(plate.CO2),
                                   titles};
    const std::size_t rows = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < rows; ++i) lines.push_back(Str9(first[i], 10) + "\t" + Str9(second[i], 10));
    ReplaceParameterFile(path, lines);
}

// Skips the first line and any line with fewer than two fields. Both values of a row are added
// together, so pairs stay aligned if the vectors had equal lengths before; earlier contents are
// kept.
void lResult_ALM(const std::string& path, std::vector<double>& first, std::vector<double>& second) {
    const std::vector<std::string> lines = ReadFromFile(path);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split("\t", lines[i], true);
        if (f.size() < 2) continue;
        first.push_back(CStrToD(f[0]));
        second.push_back(CStrToD(f[1]));
    }
}

}  // namespace vastrelUtils
