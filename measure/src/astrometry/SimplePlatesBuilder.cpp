/*
 * Fits a polynomial in one variable to given points and evaluates such polynomials, each driven by
 * a parameter file. The file-driven build reads the points, checks the coefficient count, fits,
 * and saves the coefficients, the termination code and a result entry. The file-driven evaluation
 * reads stored coefficients and writes one value per x. Parameter files that are refused end as a
 * FAIL entry in the result file and do not reach the caller as exceptions.
 */
#include "measure/astrometry/SimplePlatesBuilder.h"

#include <charconv>
#include <cstddef>
#include <ios>

#include "ap.h"
#include "measure/astrometry/PlateRecordFiles.h"
#include "measure/astrometry/SimpleReduction.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/text/Text.h"

namespace SimplePlatesBuilderNs {

namespace {

std::vector<std::string> Fields(const std::string& line) { return vastrelUtils::split("\t", line, true); }
std::string FirstField(const std::string& line) { return line.substr(0, line.find('\t')); }

// The attribute is a promise to the compiler: it holds only while ThrowErrCode throws on every
// call.
[[noreturn]] void Refuse(const std::string& path, const std::string& why) { vastrelUtils::ThrowErrCode(5, path + ": " + why); }

// "%.20g" free of the locale.
std::string General20(double v) {
    char buf[64];
    // to_chars writes no terminating zero, so the string is built from the range it reports.
    const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 20);
    return ec == std::errc() ? std::string(buf, p) : std::string();
}

std::string Describe(const VastrelException& e) { return std::string(e.what()) + ": " + e.getComment(); }

// The polynomial of the count's degree on the coefficients, -1 for a count without one.
double ValueByCount(int count, const std::vector<double>& c, double x) {
    // The count is one more than the degree: 4 coefficients make a cubic, 6 a fifth-degree
    // polynomial. No model exists for 5.
    switch (count) {
        case 2: return SimpleReduction::LinearReductionModel(c, x);
        case 3: return SimpleReduction::QuadraticReductionModel(c, x);
        case 4: return SimpleReduction::CubicReductionModel(c, x);
        case 6: return SimpleReduction::FifthReductionModel(c, x);
        default: return -1;
    }
}

}  // namespace

// Only CO1 is filled, since there is a single polynomial. The code starts at -1 and is then set by
// the fit.
TPlateRec SimplePlatesBuilder::BuildPlates(int count, const std::vector<double>& x, const std::vector<double>& y,
                                           const std::vector<double>& sigma, int& code) {
    code = -1;
    const auto fit = SimpleReduction::MakeReductionFit(count);
    int iterations = -1;
    TPlateRec plate;
    // The fit takes the y values before the x values; both are lists of doubles, so a swap would
    // compile unnoticed.
    plate.CO1 = fit->CalculateSimple(&y, &x, code, iterations, &sigma);
    return plate;
}

std::vector<double> SimplePlatesBuilder::Calculate(const TPlateRec& plate, const std::vector<double>& x) {
    std::vector<double> values;
    values.reserve(x.size());
    for (double v : x) values.push_back(SimpleReduction::ReductionValue(plate.CO1, v));
    return values;
}

void SimplePlatesBuilder::SavePlateRec(const std::string& path, int count, const TPlateRec& plate) {
    // Has to come before the casts below, which would turn a negative count into a huge one.
    if (count < 0) vastrelUtils::ThrowErrCode(5, path + ": a negative number of coefficients");
    if (static_cast<std::size_t>(count) > plate.CO1.size()) {
        vastrelUtils::ThrowErrCode(403, path + ": the plate holds fewer than " + std::to_string(count) + " coefficients");
    }
    // Three header lines and then one line per coefficient: a count of 3 gives a file of 6 lines.
    std::vector<std::string> lines{"# 1", "Model", vastrelUtils::IntToStr(count)};
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        lines.push_back(vastrelUtils::Format(vastrelUtils::Str9(plate.CO1[i], 35), std::ios_base::right, 50));
    }
    vastrelUtils::Write(path, lines);
}

// Points are gathered in local lists first, so a refused line leaves the caller's values alone.
// They are then appended to what the caller's lists already hold.
void SimplePlatesBuilder::loadplatesParams(const std::string& path, int& count, std::string& name,
                                           std::vector<double>& x, std::vector<double>& y,
                                           std::vector<double>& sigma) {
    const std::vector<std::string> lines = vastrelUtils::ReadFromFile(path);
    // An empty file returns silently with nothing set, so a caller that needs a count must test
    // for this case itself.
    if (lines.empty()) return;
    if (lines.size() < 2) Refuse(path, "a fit parameter file needs its count and output name");
    std::vector<double> xs, ys, sigmas;
    // Points begin at the fourth line; the third is not read.
    for (std::size_t k = 3; k < lines.size(); ++k) {
        const std::vector<std::string> f = Fields(lines[k]);
        if (f.size() < 2) Refuse(path, "line " + std::to_string(k + 1) + " holds no y and x");
        // The file gives y first and x second.
        ys.push_back(vastrelUtils::CStrToD(f[0]));
        xs.push_back(vastrelUtils::CStrToD(f[1]));
        // A sigma is taken only from a line of exactly three fields; otherwise the point gets 1.
        sigmas.push_back(f.size() == 3 ? vastrelUtils::CStrToD(f[2]) : 1.0);
    }
    count = vastrelUtils::CStrToI(FirstField(lines[0]));
    name = FirstField(lines[1]);
    x.insert(x.end(), xs.begin(), xs.end());
    y.insert(y.end(), ys.begin(), ys.end());
    sigma.insert(sigma.end(), sigmas.begin(), sigmas.end());
}

void SimplePlatesBuilder::loadParamsInputData(const std::string& path, int& count, std::string& name,
                                              TPlateRec& plate, std::vector<std::string>& lines) {
    std::vector<std::string> read = vastrelUtils::ReadFromFile(path);
    // Unlike loadplatesParams, this refuses an empty file as well, because the third line is read
    // without a further test.
    if (read.size() < 3) Refuse(path, "an evaluation parameter file needs its count, output name and coefficients");
    count = vastrelUtils::CStrToI(FirstField(read[0]));
    name = FirstField(read[1]);
    plate.CO1 = vastrelUtils::readPlates(read[2]);
    lines = std::move(read);
}

void SimplePlatesBuilder::loadParamsXToX(const std::string& path, int& count, std::string& name,
                                         std::vector<double>& x, TPlateRec& plate) {
    std::vector<std::string> lines;
    loadParamsInputData(path, count, name, plate, lines);
    // The x values begin at the sixth line, so a file of 3 to 5 lines is accepted and adds none.
    for (std::size_t k = 5; k < lines.size(); ++k) x.push_back(vastrelUtils::CStrToD(FirstField(lines[k])));
}

TPlateRec SimplePlatesBuilder::BuildPlates(const std::string& parameterPath, const std::string& comment,
                                           const std::string& resultPath) {
    // Every refusal goes through here: it records the reason as a FAIL entry and hands back an
    // empty plate.
    auto fail = [&](const std::string& why) {
        writeResFile(resultPath, comment, why);
        return TPlateRec();
    };
    // Without a line the file sets no count to build with.
    if (vastrelUtils::ReadFromFile(parameterPath).empty()) {
        // An empty list can mean a file without lines or no file at all; the existence test picks
        // code 2 or code 1 accordingly.
        return fail(vastrelUtils::GetTextCode(vastrelUtils::FileExists(parameterPath) ? 2 : 1) + ": " + parameterPath);
    }
    int fileCount = 0;
    std::string fileName;
    std::vector<double> x, y, sigma;
    try {
        loadplatesParams(parameterPath, fileCount, fileName, x, y, sigma);
    } catch (const VastrelException& e) {
        return fail(Describe(e));
    }
    // The members change only after the whole file has been read, so a refused file leaves those
    // of the previous run.
    count = fileCount;
    name = fileName;
    // Checked before the fit, so that the count reported as wrong is the one from the file.
    if (!SimpleReduction::IsReductionCount(count)) {
        return fail(vastrelUtils::GetTextCode(5) + ": " + parameterPath + ": coefficient count " +
                    std::to_string(count) + " is none of 2, 3, 4, 6");
    }
    int code = -1;
    TPlateRec plate;
    try {
        plate = BuildPlates(count, x, y, sigma, code);
    } catch (const alglib::ap_error& e) {
        return fail(vastrelUtils::GetTextCode(5) + ": " + parameterPath + ": " + e.msg);
    }
    SavePlateRec(name, count, plate);
    // There is one fit and so one code, which fills both the X and the Y entry of the XML.
    writeResFaceFile(name + ".xml", code, code);
    // Written last, so an exception while saving leaves no OK entry behind.
    writeResFile(resultPath, comment, "");
    return plate;
}

// Works on locals throughout and leaves the members count and name unchanged.
void SimplePlatesBuilder::Calculate(const std::string& parameterPath, const std::string& comment,
                                    const std::string& resultPath) {
    int fileCount = 0;
    std::string fileName;
    std::vector<double> x;
    TPlateRec plate;
    try {
        loadParamsXToX(parameterPath, fileCount, fileName, x, plate);
    } catch (const VastrelException& e) {
        writeResFile(resultPath, comment, Describe(e));
        return;
    }
    const bool known = SimpleReduction::IsReductionCount(fileCount);
    // Guards the evaluation against a short list: a count of 4 with 3 coefficients is refused. A
    // count without a polynomial is not refused here; each of its values is written as -1.
    if (known && plate.CO1.size() < static_cast<std::size_t>(fileCount)) {
        writeResFile(resultPath, comment,
                     vastrelUtils::GetTextCode(5) + ": " + parameterPath + ": " + std::to_string(plate.CO1.size()) +
                         " coefficients for a count of " + std::to_string(fileCount));
        return;
    }
    // The output starts with a heading line, so the value of the first x stands on the second
    // line.
    std::vector<std::string> lines{"Xf'"};
    for (double v : x) lines.push_back(General20(ValueByCount(fileCount, plate.CO1, v)));
    // A failed write is recorded like a refused file, so OK below is reached only after the values
    // were written without an exception.
    try {
        vastrelUtils::Write(fileName, lines);
    } catch (const VastrelException& e) {
        writeResFile(resultPath, comment, Describe(e));
        return;
    }
    writeResFile(resultPath, comment, "");
}

}  // namespace SimplePlatesBuilderNs
