/*
 * Reads and writes the text files around a plate: parameter files with a header followed by star
 * lines, and the saved plate record. The readers share one length check and one routine for the
 * five leading numbers. The two conversion loaders run the same code and differ only in the pair
 * of star fields they fill. An empty parameter file is not an error here: it leaves the caller's
 * header values and stars as they were.
 */
#include "measure/astrometry/PlateRecordFiles.h"

#include <algorithm>
#include <cstddef>

#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

constexpr std::size_t kFieldWidth = 50;

// A constant right-aligned in its 50 characters with at least one blank before it.
std::string NumberField(double value) {
    // The first guess gives the decimals whatever the plain text of the value leaves free: a text
    // of 6 characters asks for 44. The result can still fill the field, so the loop below gives up
    // one decimal at a time until a blank fits.
    int decimals = std::max(0, static_cast<int>(kFieldWidth) - GetValueLength(value));
    std::string text = Str9(value, decimals);
    while (text.size() >= kFieldWidth && decimals > 0) text = Str9(value, --decimals);
    // A text of 20 characters gets 30 blanks. One that still has 50 or more without decimals gets
    // a single blank, so two constants on a line never run together, though the field grows wider.
    const std::size_t blanks = text.size() < kFieldWidth ? kFieldWidth - text.size() : 1;
    return std::string(blanks, ' ') + text;
}

// The value of a header line: the text before its first TAB.
std::string HeaderValue(const std::string& line) { return line.substr(0, line.find('\t')); }

std::vector<std::string> Fields(const std::string& line) { return split("\t", line, true); }

// The lines of a parameter file; a file shorter than its header is refused.
std::vector<std::string> ParameterLines(const std::string& path, std::size_t header) {
    std::vector<std::string> lines = ReadFromFile(path);
    // An empty list passes on purpose, and callers must test for it before they index the header.
    if (!lines.empty() && lines.size() < header) {
        ThrowErrCode(5, path + ": " + std::to_string(lines.size()) + " lines, the header needs " +
                            std::to_string(header));
    }
    return lines;
}

// Indexes the first five lines unchecked, so callers must have passed them through the length
// check and excluded an empty file.
void ReadHeadNumbers(const std::vector<std::string>& lines, int& value, double& a, double& b, double& c,
                     double& d) {
    value = CStrToI(HeaderValue(lines[0]));
    a = CStrToD(HeaderValue(lines[1]));
    b = CStrToD(HeaderValue(lines[2]));
    c = CStrToD(HeaderValue(lines[3]));
    d = CStrToD(HeaderValue(lines[4]));
}

// Appends a star per star line of a conversion file, its first two fields set by `set`.
template <typename Set>
void LoadConversion(const std::string& path, int& value, double& a, double& b, double& c, double& d,
                    std::string& text, std::vector<TStarsRec>& stars, TPlateRec& plate, Set set) {
    std::vector<std::string> lines;
    loadParamsInputData(path, value, a, b, c, d, text, plate, lines);
    // Stars begin at the tenth line. The header check asks for only 8, so a file of 8 or 9 lines
    // is accepted and yields no stars.
    for (std::size_t k = 9; k < lines.size(); ++k) {
        const std::vector<std::string> f = Fields(lines[k]);
        // Lines without two fields, such as blank ones, are skipped and leave no gap in the star
        // list.
        if (f.size() < 2) continue;
        TStarsRec star;
        set(star, CStrToD(f[0]), CStrToD(f[1]));
        stars.push_back(star);
    }
}

}  // namespace

int GetValueLength(double value) { return static_cast<int>(FloatToStr(value).size()); }

// Writes seven header lines and then one line per constant pair, so a count of 3 gives 10 lines.
// Both refusals come before the write.
void SavePlateRec(const std::string& path, int count, const TPlateRec& plate) {
    // This must precede the cast, which would turn -1 into a huge unsigned number.
    if (count < 0) ThrowErrCode(5, path + ": a negative number of plate constants");
    const auto n = static_cast<std::size_t>(count);
    if (n > plate.CO1.size() || n > plate.CO2.size()) {
        ThrowErrCode(403, path + ": the plate holds fewer than " + std::to_string(count) + " constants");
    }
    std::vector<std::string> lines{"# 1", "Model", IntToStr(count), "RA0", Str9(plate.RA, 20), "DE0", Str9(plate.DE, 20)};
    for (std::size_t i = 0; i < n; ++i) lines.push_back(NumberField(plate.CO1[i]) + NumberField(plate.CO2[i]));
    Write(path, lines);
}

// The first word is a label and is dropped: "A 1.5 2.5" gives {1.5, 2.5}. A line with no further
// words gives an empty list.
std::vector<double> readPlates(const std::string& line) {
    const std::vector<std::string> words = split(" ", line, false);
    std::vector<double> values;
    for (std::size_t i = 1; i < words.size(); ++i) values.push_back(CStrToD(words[i]));
    return values;
}

void loadParamsInputData(const std::string& path, int& value, double& a, double& b, double& c, double& d,
                         std::string& text, TPlateRec& plate, std::vector<std::string>& lines) {
    std::vector<std::string> read = ParameterLines(path, 8);
    if (!read.empty()) {
        ReadHeadNumbers(read, value, a, b, c, d);
        text = HeaderValue(read[5]);
        plate.CO1 = readPlates(read[6]);
        plate.CO2 = readPlates(read[7]);
    }
    // The header stays in the returned lines, so callers index them by their place in the file.
    // For an empty file the list is emptied too.
    lines = std::move(read);
}

// Stars are appended to whatever the caller's list already holds.
void loadParamsRaDEToXY(const std::string& path, int& value, double& a, double& b, double& c, double& d,
                        std::string& text, std::vector<TStarsRec>& stars, TPlateRec& plate) {
    LoadConversion(path, value, a, b, c, d, text, stars, plate, [](TStarsRec& s, double u, double v) {
        s.RA = u;
        s.DE = v;
    });
}

void loadParamsXYToRaDE(const std::string& path, int& value, double& a, double& b, double& c, double& d,
                        std::string& text, std::vector<TStarsRec>& stars, TPlateRec& plate) {
    LoadConversion(path, value, a, b, c, d, text, stars, plate, [](TStarsRec& s, double u, double v) {
        s.X = u;
        s.Y = v;
    });
}

// Collects the usable star lines first and then sizes the star list to match, replacing its length
// instead of appending. Stars begin at the ninth line and need at least five fields.
int loadParamAstroQVT(const std::string& path, int& value, double& a, double& b, double& c, double& d,
                      std::string& text, std::vector<TStarsRec>& stars, bool& useErrors) {
    const std::vector<std::string> lines = ParameterLines(path, 7);
    if (lines.empty()) return 0;
    std::vector<std::vector<std::string>> starLines;
    for (std::size_t k = 8; k < lines.size(); ++k) {
        std::vector<std::string> f = Fields(lines[k]);
        if (f.size() >= 5) starLines.push_back(std::move(f));
    }
    ReadHeadNumbers(lines, value, a, b, c, d);
    // The header only permits the use of errors; the star lines below can still withdraw it.
    useErrors = HeaderValue(lines[5]) == "true";
    text = HeaderValue(lines[6]);
    stars.resize(starLines.size());
    for (std::size_t i = 0; i < starLines.size(); ++i) {
        const std::vector<std::string>& f = starLines[i];
        TStarsRec& s = stars[i];
        s.X = CStrToD(f[0]);
        s.Y = CStrToD(f[1]);
        s.RA = CStrToD(f[2]);
        s.DE = CStrToD(f[3]);
        s.Mag = CStrToD(f[4]);
        if (f.size() >= 7) {
            // The file's errors are scaled down by a thousand: 250 is stored as 0.25.
            s.ErrX = CStrToD(f[5]) / 1000;
            s.ErrY = CStrToD(f[6]) / 1000;
        } else {
            // One star without both errors switches them off for the whole list, and no later star
            // switches them on again.
            useErrors = false;
        }
    }
    return 0;
}

}  // namespace vastrelUtils
