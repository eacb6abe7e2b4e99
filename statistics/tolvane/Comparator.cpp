#include "Comparator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "Statistic.h"
#include "narsen/TestDataSaver.h"

namespace {

// Marks a figure that has no record in the comparison file.
constexpr double kMissing = -200;
// Characters of a reference line after its three numbers that are skipped.
constexpr std::streamsize kRestOfLine = 7777;

// A record named `name` matches the wanted name when it begins with it.
bool matches(const std::string& name, const std::string& wanted) { return name.starts_with(wanted); }

// The first record, in list order, whose name begins with a wanted name. Names are kept
// sorted, so the records beginning with one name lie side by side: a reference file of
// a hundred thousand lines is searched without a pass over all of it per name.
class FirstMatch {
public:
    explicit FirstMatch(const std::vector<comparator::StatisticParameters>& records) : records_(records) {
        sorted_.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) sorted_.push_back(i);
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [&](size_t a, size_t b) { return records_[a].frameName < records_[b].frameName; });
    }

    const comparator::StatisticParameters* find(const std::string& wanted) const {
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), wanted,
                                   [&](size_t i, const std::string& w) { return records_[i].frameName < w; });
        size_t first = records_.size();
        for (; it != sorted_.end() && matches(records_[*it].frameName, wanted); ++it) first = std::min(first, *it);
        return first < records_.size() ? &records_[first] : nullptr;
    }

private:
    const std::vector<comparator::StatisticParameters>& records_;
    std::vector<size_t> sorted_;
};

// A frame with one object has no spread (0/0): written "nan", whatever its sign bit.
std::string fixed4(double v) {
    if (std::isnan(v)) return "nan";
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(4) << v;
    return out.str();
}

std::string valueText(double v) { return v == kMissing ? "NaN" : fixed4(v); }

std::string flagText(double flag) {
    if (flag == 0) return "0";
    if (flag == 1) return "1";
    if (flag == 10) return "10";
    if (flag == 11) return "1*";
    if (flag == -11) return "0*";
    return "NaN";
}

// One number after any white space, line ends included. "nan" and "inf", as the
// statistic file writes a frame with one object, are numbers too.
bool readNumber(std::istream& in, double& value) {
    in >> std::ws;
    std::string token;
    while (token.size() < 400) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || std::isspace(char(c), std::locale::classic())) break;
        token += char(in.get());
    }
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || end != last || first == last) return false;
    value = v;
    return true;
}

// Ra, Dec and central-angle flags of one frame figure against its reference.
double figureFlag(double o, double r, double eps, double minDev) {
    double flag = (o > r * eps + r && o - r > minDev) ? 1 : 0;
    if (o > r + r * 0.2 && o - r > 0) flag += 10;
    if (flag == 0 && o < r - r * 0.2) flag = -11;
    return flag;
}

}  // namespace

comparator::comparator(const std::string& referencePath, const std::string& outputPath,
                       std::vector<std::string> frameNames, const StatisticParameters& eps,
                       const StatisticParameters& minDev, const std::vector<frameObject>& objects) {
    initialize(referencePath, outputPath, std::move(frameNames), eps, minDev, objects);
}

comparator::~comparator() = default;

void comparator::initialize(const std::string& referencePath, const std::string& output,
                            std::vector<std::string> names, const StatisticParameters& eps,
                            const StatisticParameters& minDev, const std::vector<frameObject>& objs) {
    _setup();
    objects = objs;
    outputPath = output;
    frameNames = std::move(names);
    epsParameters = eps;
    minDevParameters = minDev;
    _loadValidData(referencePath);
    _calcCenterAngleModule();
    _calcMainStatistics();
    _initAllFitsList();
}

void comparator::_setup() {
    objects.clear();
    outputPath.clear();
    frameNames.clear();
    referenceNames.clear();
    allFrameNames.clear();
    epsParameters = StatisticParameters();
    minDevParameters = StatisticParameters();
    obsParameters.clear();
    validParameters.clear();
    compareFlags.clear();
    compared = false;
    compareCode = 0;
}

void comparator::_calcCenterAngleModule() {
    for (frameObject& o : objects) o.calcCenterAngleModule();
}

// Lines "NAME<TAB>RA DEC CA rest": the name runs to the first TAB. A line whose numbers
// cannot be read keeps what was read and ends the reading.
void comparator::_loadValidData(const std::string& referencePath) {
    validParameters.clear();
    referenceNames.clear();
    std::ifstream in(referencePath, std::ios::binary);
    if (!in) return;
    while (validParameters.size() < kMaxReferenceLines) {
        std::string name;
        // A last piece without a TAB is no record.
        if (!std::getline(in, name, '\t') || in.eof()) break;
        StatisticParameters record;
        record.frameName = name;
        const bool complete =
            readNumber(in, record.raValue) && readNumber(in, record.decValue) && readNumber(in, record.caValue);
        validParameters.push_back(record);
        referenceNames.push_back(name);
        if (!complete) break;
        in.ignore(kRestOfLine, '\n');
    }
}

// One pass over the objects gathers each frame's values, in object order, as the
// frame masks would.
void comparator::_calcMainStatistics() {
    const size_t n = frameNames.size();
    obsParameters.assign(n, StatisticParameters());
    std::vector<std::vector<double>> ra(n), dec(n), ca(n);
    for (const frameObject& o : objects) {
        if (o.frameIndex < 0 || size_t(o.frameIndex) >= n) continue;
        const auto f = size_t(o.frameIndex);
        ra[f].push_back(o.raResidual());
        dec[f].push_back(o.decResidual());
        ca[f].push_back(o.centerAngle);
    }
    for (size_t f = 0; f < n; ++f) {
        StatisticParameters& p = obsParameters[f];
        p.frameName = frameNames[f];
        p.raValue = statistic(ra[f]).getStandardDeviation() * 3600;
        p.decValue = statistic(dec[f]).getStandardDeviation() * 3600;
        p.caValue = statistic(ca[f]).getRMS() * 3600;
    }
}

// A reference name is listed unless a name already listed begins it; every beginning
// of the name is looked up rather than every listed name.
void comparator::_initAllFitsList() {
    allFrameNames = frameNames;
    std::unordered_set<std::string_view> listed;
    for (const std::string& name : frameNames) listed.insert(name);
    for (const std::string& name : referenceNames) {
        bool found = false;
        for (size_t k = 0; k <= name.size() && !found; ++k) found = listed.count(std::string_view(name).substr(0, k)) > 0;
        if (found) continue;
        allFrameNames.push_back(name);
        listed.insert(name);
    }
    std::sort(allFrameNames.begin(), allFrameNames.end());
}

void comparator::_doCompare() {
    compareFlags.resize(obsParameters.size());
    const FirstMatch reference(validParameters);
    for (size_t i = 0; i < obsParameters.size(); ++i) {
        const StatisticParameters& o = obsParameters[i];
        const StatisticParameters* r = reference.find(o.frameName);
        if (!r) continue;
        StatisticParameters& flags = compareFlags[i];
        flags.frameName = o.frameName;
        flags.raValue = figureFlag(o.raValue, r->raValue, epsParameters.raValue, minDevParameters.raValue);
        flags.decValue = figureFlag(o.decValue, r->decValue, epsParameters.decValue, minDevParameters.decValue);
        flags.caValue = figureFlag(o.caValue, r->caValue, epsParameters.caValue, minDevParameters.caValue);
        const int worse = (flags.raValue >= 1) + (flags.decValue >= 1) + (flags.caValue >= 1);
        compareCode = std::max(compareCode, worse);
    }
    compared = true;
}

int comparator::getCompareCode() {
    if (!compared) _doCompare();
    return compareCode;
}

namespace {

// Whether every line reached the file and it was closed.
bool Closed(std::ofstream& out) {
    if (!out.is_open()) return false;
    out.close();
    return !out.fail();
}

}  // namespace

bool comparator::writeStatisticDataToFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const StatisticParameters& p : obsParameters) {
        const std::string figures[3] = {fixed4(p.raValue), fixed4(p.decValue), fixed4(p.caValue)};
        if (out) {
            out << p.frameName << '\t' << figures[0] << '\t' << figures[1] << '\t' << figures[2] << '\n';
            out.flush();
        }
        const char* parameterNames[3] = {"param001", "param002", "param003"};
        for (int k = 0; k < 3; ++k) {
            std::string folder = outputPath, group, frame = p.frameName, parameter = parameterNames[k],
                        value = figures[k];
            nsIntgTestDataSaver::saveFrameData(folder, group, frame, parameter, value);
        }
    }
    return Closed(out);
}

bool comparator::writeStatisticDataToFile() { return writeStatisticDataToFile(outputPath + "statisticData.dat"); }

bool comparator::writeCompareDataToFile(const std::string& path) {
    if (!compared) _doCompare();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "FrameID\tFrameName\trmsRa_obs\trmsDe_obs\trmsCA_obs\trmsRa_valid\trmsDe_valid\trmsCA_valid"
           "\tRa_O-C\tDe_O-C\tCA_O-C\tRa_flag\tDe_flag\tCA_flag\n";
    const FirstMatch observed(obsParameters), reference(validParameters), flagged(compareFlags);
    size_t k = 0;
    for (const std::string& name : allFrameNames) {
        const StatisticParameters missing{name, kMissing, kMissing, kMissing};
        const StatisticParameters* found = observed.find(name);
        const StatisticParameters& obs = found ? *found : missing;
        found = reference.find(name);
        const StatisticParameters& valid = found ? *found : missing;
        found = flagged.find(name);
        const StatisticParameters& flags = found ? *found : missing;
        StatisticParameters oc = missing;
        if (obs.caValue != kMissing && valid.caValue != kMissing)
            oc = {name, obs.raValue - valid.raValue, obs.decValue - valid.decValue, obs.caValue - valid.caValue};
        out << ++k << '\t' << name;
        for (const StatisticParameters* p : {&obs, &valid, static_cast<const StatisticParameters*>(&oc)})
            out << '\t' << valueText(p->raValue) << '\t' << valueText(p->decValue) << '\t' << valueText(p->caValue);
        out << '\t' << flagText(flags.raValue) << '\t' << flagText(flags.decValue) << '\t' << flagText(flags.caValue)
            << '\n';
    }
    return Closed(out);
}

bool comparator::writeCompareDataToFile() { return writeCompareDataToFile(outputPath + "compareData.dat"); }
