/*
 * Turns a list of measured objects into a report: a PDF with a title page, four deviation
 * statistics and a tab-separated table of the objects. Construction does the whole preparation in
 * a fixed order, from ranges through central angles and statistics to time sorting, the title page
 * and the table; writeToFile later saves the PDF. Page, table and picture counters are shared by
 * whatever adds pages afterwards. The data file writer remembers its first failure and reports it
 * on close. The two interval methods work on index groups alone and touch no report state.
 */
#include "Report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "pdf/pdfObject.h"

namespace {

// Fixed notation needs at most 309 integer digits; general notation far less.
std::string charsOf(double value, std::chars_format format, int precision) {
    char buffer[400];
    // to_chars ignores the locale, so the decimal sign is always a point, and it writes no
    // terminator, hence the string is built from the end pointer. A result that does not fit gives
    // an empty string.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (ec != std::errc()) return {};
    return std::string(buffer, end);
}

// The fields that the per-field ranges cover: every double of an object.
constexpr double frameObject::*kRangeFields[] = {
    &frameObject::x,      &frameObject::y,   &frameObject::time,        &frameObject::raRef,
    &frameObject::decRef, &frameObject::ra,  &frameObject::dec,         &frameObject::centerAngle,
    &frameObject::magRef, &frameObject::mag, &frameObject::snr,         &frameObject::fwhm};

}  // namespace

std::string toString(double value, int precision) {
    return charsOf(value, std::chars_format::fixed, std::max(precision, 0));
}

// Six significant digits, with an exponent where that is shorter: 1234567 becomes 1.23457e+06.
std::string toGeneralString(double value) { return charsOf(value, std::chars_format::general, 6); }

report::report(const std::string& reportPath, const SeriesInfo& info, const std::vector<frameObject>& objects) {
    _setup();
    initialize(reportPath, info, objects);
}

report::~report() = default;

void report::_setup() {
    reportPath.clear();
    seriesInfo = SeriesInfo();
    objects.clear();
    sortedByCenterAngle = false;
    sortedByTime = false;
    minValues = frameObject();
    maxValues = frameObject();
    statRa = statistic();
    statDec = statistic();
    statCAM = statistic();
    statMag = statistic();
    pdf = PDF();
    tableCounter = 0;
    pictureCounter = 0;
    // The title page counts as page 1 and bears no number; newpage increments first, so the first
    // number drawn is 2.
    pageCounter = 1;
    _allObjectsDataWritten = false;
    _unwrittenDataFile.clear();
    _writeMessage.clear();
}

void report::initialize(const std::string& path, const SeriesInfo& info, const std::vector<frameObject>& list) {
    reportPath = path;
    seriesInfo = info;
    objects = list;
    pdf.setFont(PDF::TIMES_ROMAN, 12);
    // The ranges are taken before the central angles exist: their centerAngle fields
    // describe the objects as given.
    _calcMinMaxValues();
    // Must precede the table, which writes centerAngle for each object.
    _calcCenterAngleModule();
    _calcMainStatistics();
    _sortByTime();
    _createMainPage();
    _writeTable_allObjectsData();
}

void report::_calcMinMaxValues() {
    // Starting from the opposite extremes lets the first object replace both ends. With no objects
    // the range stays inverted, minimum above maximum, and a NaN field never changes it because
    // its comparisons are false.
    minValues = frameObject(std::numeric_limits<double>::max());
    maxValues = frameObject(std::numeric_limits<double>::lowest());
    for (const frameObject& o : objects) {
        for (double frameObject::*field : kRangeFields) {
            if (o.*field < minValues.*field) minValues.*field = o.*field;
            if (o.*field > maxValues.*field) maxValues.*field = o.*field;
        }
    }
}

void report::_calcMainStatistics() {
    const std::vector<bool> all(objects.size(), true);
    statRa.initialize(frameObject::getRaDevStatistic(objects, all));
    statDec.initialize(frameObject::getDecDevStatistic(objects, all));
    statCAM.initialize(frameObject::getCAMStatistic(objects, all));
    statMag.initialize(frameObject::getMagDevStatistic(objects, all));
    for (statistic* s : {&statRa, &statDec, &statCAM, &statMag}) s->calcAllStatisticParameters();
}

void report::_calcCenterAngleModule() {
    for (frameObject& o : objects) o.calcCenterAngleModule();
}

void report::_sortByTime() {
    frameObject::sortByTime(objects);
    sortedByTime = true;
    sortedByCenterAngle = false;
}

void report::_sortByCenterAngelMod() {
    frameObject::sortByCenterAngelMod(objects);
    sortedByCenterAngle = true;
    sortedByTime = false;
}

void report::_createMainPage() {
    const pdfObject title(seriesInfo.title);
    title.draw(&pdf, 300 - title.getWidth() / 2, 720);
    const pdfObject subtitle(seriesInfo.subtitle);
    subtitle.draw(&pdf, 300 - subtitle.getWidth() / 2, 700);
    for (size_t n = 0; n < seriesInfo.infoLines.size(); ++n)
        pdfObject(seriesInfo.infoLines[n]).draw(&pdf, 50, 650 - 20 * static_cast<int>(n));
}

void report::newpage() {
    pdf.newPage();
    pdf.setFont(PDF::TIMES_ROMAN, 12);
    ++pageCounter;
    pdfObject(std::to_string(pageCounter)).draw(&pdf, 580, 18);
}

std::string report::_nextTable() { return "Table " + std::to_string(++tableCounter); }

std::string report::_nextPicture() { return "Picture " + std::to_string(++pictureCounter); }

void report::_noteDataFile(const std::string& name, bool written) {
    // Only the first failed name is kept; later failures do not replace it.
    if (!written && _unwrittenDataFile.empty()) _unwrittenDataFile = name;
}

void report::_writeTable_allObjectsData() {
    // The folder and file name are simply joined, so reportPath has to end with a separator.
    reportDataFile file(reportPath + "objsData.dat");
    const std::vector<bool> all(objects.size(), true);
    // With every object selected, entry i of these lists is taken to belong to objects[i]; sorting
    // objects between here and the loop would break that pairing.
    const std::vector<double> ra = frameObject::getRaDevStatistic(objects, all);
    const std::vector<double> dec = frameObject::getDecDevStatistic(objects, all);
    const std::vector<double> mag = frameObject::getMagDevStatistic(objects, all);

    // These fifteen column names must keep the order of the frame index and the fourteen field
    // calls below.
    file.put("frameID\tcatM\tobsM\tobsM-catM\tcatRa\tcatDec\tobsRa\tobsDec\tobsRa-catRa\t"
             "obsDe-catDe\tX\tY\tSNR\tCAM\ttime\n");
    std::string line;
    for (size_t i = 0; i < objects.size(); ++i) {
        const frameObject& o = objects[i];
        line = std::to_string(o.frameIndex);
        const auto field = [&line](double value, int precision) {
            line += '\t';
            line += toString(value, precision);
        };
        field(o.magRef, 3);
        field(o.mag, 3);
        field(mag[i], 3);
        field(o.raRef, 12);
        field(o.decRef, 12);
        field(o.ra, 12);
        field(o.dec, 12);
        // Position deviations are scaled by 3600, so 0.001 is written as 3.6.
        field(ra[i] * 3600, 12);
        field(dec[i] * 3600, 12);
        field(o.x, 5);
        field(o.y, 5);
        field(o.snr, 5);
        field(o.centerAngle, 12);
        field(o.time, 12);
        line += '\n';
        file.put(line);
    }
    _allObjectsDataWritten = file.close();
}

// whole_ is initialized from file_, so file_ must be declared before it in the class. A failed
// open makes put do nothing and close return false.
reportDataFile::reportDataFile(const std::string& path) : file_(std::fopen(path.c_str(), "w")), whole_(file_ != nullptr) {}

reportDataFile::~reportDataFile() { close(); }

void reportDataFile::put(const std::string& text) {
    // After one short write the rest is dropped, since the file is already known to be incomplete.
    if (file_ == nullptr || !whole_) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) whole_ = false;
}

bool reportDataFile::close() {
    if (file_ == nullptr) return whole_;
    // Buffered text may reach the disk only here, so a full disk can show up as late as this.
    // Clearing file_ makes a second call, such as the destructor's, just repeat the result.
    if (std::fclose(file_) != 0) whole_ = false;
    file_ = nullptr;
    return whole_;
}

bool report::writeToFile(const std::string& path) {
    _writeMessage.clear();
    return pdf.writeToFile(path, _writeMessage);
}

bool report::writeToFile() { return writeToFile(reportPath + "report.pdf"); }

// ---- groups of consecutive indices ----

void report::_calcIntervals(const std::vector<double>& values, double ratio, std::vector<int>& starts,
                            std::vector<int>& ends) {
    // Groups are inclusive index ranges, cut where a gap exceeds ratio times the gap before it.
    // For 0, 1, 2, 10, 11, 12 and ratio 3, the gap 8 after index 2 exceeds 3, giving 0-2 and 3-5.
    // Empty input gives one group from 0 to -1.
    const int n = static_cast<int>(values.size());
    starts.assign(1, 0);
    ends.assign(1, n - 1);
    if (n <= 2) return;
    for (int i = 1; i <= n - 2; ++i) {
        const double gap = values[i + 1] - values[i];
        const double before = values[i] - values[i - 1];
        // After two equal values the previous gap is 0, so any positive gap cuts.
        if (gap > ratio * before && (n - 1) - starts.back() > 1) {
            ends.back() = i;
            starts.push_back(i + 1);
            ends.push_back(n - 1);
        }
    }
    // A last group of one or two indices joins its predecessor: 0, 1, 2, 10, 11 with ratio 3 ends
    // as the single group 0-4.
    if (ends.back() - starts.back() <= 1 && starts.size() >= 2) {
        starts.pop_back();
        ends.pop_back();
        ends.back() = n - 1;
    }
}

void report::_recalcIntervals(int minCount, int maxCount, std::vector<int> starts, std::vector<int> ends,
                              std::vector<int>& outStarts, std::vector<int>& outEnds) {
    // Merges or splits one step at a time until the count lies in range. minCount must not exceed
    // maxCount, or merging and halving would alternate endlessly, and maxCount must be at least 1.
    for (;;) {
        const int count = static_cast<int>(starts.size());
        if (count >= minCount && count <= maxCount) break;
        if (count > maxCount) {
            // The adjacent pair with the smallest summed length becomes one group.
            size_t best = 1;
            int bestLength = std::numeric_limits<int>::max();
            for (size_t k = 1; k < starts.size(); ++k) {
                const int length = (ends[k - 1] - starts[k - 1]) + (ends[k] - starts[k]);
                // On a tie the earliest pair wins. Groups 0-1, 2-3, 4-9 have pair sums 2 and 6, so
                // the first two become 0-3.
                if (length < bestLength) {
                    bestLength = length;
                    best = k;
                }
            }
            ends[best - 1] = ends[best];
            starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(best));
            ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(best));
            continue;
        }
        if (count == 1) {
            // A single group, taken to start at index 0, is cut evenly in one go. For 0-9 and
            // minCount 3, m is 3.33 and the groups are 0-2, 3-5 and 6-9.
            const double m = double(ends[0] + 1) / minCount;
            starts.resize(static_cast<size_t>(minCount));
            ends.resize(static_cast<size_t>(minCount));
            for (int i = 0; i < minCount; ++i) {
                starts[static_cast<size_t>(i)] = static_cast<int>(std::trunc(i * m));
                ends[static_cast<size_t>(i)] = static_cast<int>(std::trunc((i + 1) * m - 1));
            }
            break;
        }
        // The longest group is halved; groups of a single index cannot be split, and when
        // every group is one index wide the number of groups stays below minCount.
        int longest = -1, longestLength = 0;
        for (size_t k = 0; k < starts.size(); ++k) {
            const int length = ends[k] - starts[k];
            if (length > longestLength) {
                longestLength = length;
                longest = static_cast<int>(k);
            }
        }
        if (longest < 0) break;
        const size_t k = static_cast<size_t>(longest);
        // Group 4-8 has length 4 and mid 6, giving 4-6 and 7-8; the left half gets the extra
        // index.
        const int mid = static_cast<int>(std::trunc(starts[k] + longestLength * 0.5));
        // The old end is saved because the next line overwrites it.
        const int end = ends[k];
        ends[k] = mid;
        starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(k + 1), mid + 1);
        ends.insert(ends.begin() + static_cast<std::ptrdiff_t>(k + 1), end);
    }
    // The work was done on copies, so a caller may pass the same vectors as input and output.
    outStarts = starts;
    outEnds = ends;
}
