// Table pages of the report: the main parameters at three rejection levels with the
// distributions over residual classes, the per-frame table, the quantiles, the objects
// of the largest residual and the list of measurements.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Report.h"
#include "pdf/pdfObject.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// Used by pagesOf as both the step and the largest count, so the last page takes whatever is left
// over.
constexpr int kRowsPerPage = 35;
// The two tables of worst objects must fit on one page each: drawUnderTitle sets the lower edge at
// 703 minus the table height, so more rows than this would push it below y = 40.
constexpr size_t kTopRows = 38;

// Counts and frame numbers: whole numbers as a text stream writes them.
std::string plain(double value) { return toGeneralString(value); }

// Residuals and central angles stay in degrees through the calculations and become arcseconds as a
// cell is written: 0.0005 degrees is shown as 1.8.
std::string asec(double degrees) { return toString(degrees * 3600, 3); }

// One table of the distribution over classes of absolute residual: the "All objects"
// column, then a class below each limit and one at or above the last.
Table classTable(statistic& values, const std::vector<double>& limits, const std::vector<std::string>& labels,
                 size_t objectCount) {
    // Each inner list is a column, the first one holding the row headings, so the table grows
    // sideways by a column per class. `labels` needs one entry more than `limits`, because the
    // loop also reads labels[limits.size()] for the open class.
    Table table = {{"", "ObjectCount", "Percentile"}, {"All objects", toString(double(objectCount), 0), "100"}};
    const double all = double(objectCount);
    double lower = 0;
    for (size_t k = 0; k <= limits.size(); ++k) {
        // Limits of 1 and 2 give the classes [0, 1), [1, 2) and [2, infinity).
        const double upper = k < limits.size() ? limits[k] : std::numeric_limits<double>::infinity();
        const double count = double(values.getCountInRangeDeviationAbs(lower, upper));
        // The share is taken of `objectCount`, not of the sum of the classes: 30 of 120 objects
        // give 25. A NaN residual falls in no class, so the classes can add up to less than 100.
        table.push_back({labels[k], toString(count, 0), toString(count / all * 100, 3)});
        // Moving the lower bound up keeps the classes apart: the column labelled "< 2" counts
        // values from 1 up to 2, without those already counted below 1.
        lower = upper;
    }
    return table;
}

// Rows of objects, 35 a page: `drawPage(first, count, pageIndex)` for each page.
template <typename DrawPage>
void pagesOf(size_t rows, DrawPage drawPage) {
    // 80 rows make calls with (0, 35, 0), (35, 35, 1) and (70, 10, 2). With no rows the callback
    // does not run, so no page is begun.
    for (size_t first = 0, page = 0; first < rows; first += kRowsPerPage, ++page)
        drawPage(first, std::min<size_t>(kRowsPerPage, rows - first), page);
}

// The header texts as the first cell of each column.
Table headed(const std::vector<std::string>& headers, size_t rows) {
    Table table;
    for (const std::string& h : headers) {
        table.emplace_back();
        // One place more than the data rows, for the header text itself.
        table.back().reserve(rows + 1);
        table.back().push_back(h);
    }
    return table;
}

}  // namespace

// Works out one column of figures for each rejection level from the objects kept at that level,
// saves the columns as a data file and draws them on one page with three class tables. The class
// tables use the report's own statistics of the whole series, so rejection does not affect them.
void report::addPage_mainParametersDeviationsAndCriticalValues() {
    // Satellite measurements carry times; star data has none (and a NaN counts as one).
    const bool secondRms = !objects.empty() && objects.front().time != 0;
    // Cells are matched to these labels by position only. A label added, removed or moved here
    // needs the same change in `column` below, including the optional RMS-2 group that sits just
    // before the magnitude RMS.
    std::vector<std::string> labels = {"Objects count",
                                       "Rejection, %",
                                       "Mean of Ra residuals, asec",
                                       "Mean of De residuals, asec",
                                       "Mean of Central Angle residuals, asec",
                                       "Mean of magnitude residuals, m",
                                       "Max. Ra absolute residual, asec",
                                       "Max. De absolute residual, asec",
                                       "Max. Central Angle absolute residual, asec",
                                       "Max. magnitude absolute residual, m",
                                       "Ra residual RMS, asec",
                                       "De residual RMS, asec",
                                       "Central Angle RMS, asec"};
    if (secondRms)
        labels.insert(labels.end(), {"Ra residual RMS-2, asec", "De residual RMS-2, asec", "Central Angle RMS-2, asec"});
    labels.push_back("Magnitude RMS, m");

    Table main = {labels};
    // Here q is the percentage kept, and the table shows 100 - q: rejections of 0, 5 and 10
    // percent.
    for (const uint32_t q : {100u, 95u, 90u}) {
        // For 100 objects, q = 95 gives the 95th smallest absolute central angle and q = 100 the
        // largest one.
        const double critical = statCAM.getQuantileAbs(q);
        // One mask drawn from the central angle serves all four quantities, so Ra, De and
        // magnitude figures of a column describe the same objects, even where one of those
        // residuals is large by itself.
        const std::vector<bool> kept = frameObject::getFlages_rejectByCAM(objects, critical);
        statistic ca(frameObject::getCAMStatistic(objects, kept));
        statistic ra(frameObject::getRaDevStatistic(objects, kept));
        statistic de(frameObject::getDecDevStatistic(objects, kept));
        statistic mag(frameObject::getMagDevStatistic(objects, kept));
        std::vector<std::string> column = {
            toString(double(ca.getRowsCount()), 0), toString(100.0 - q, 0),
            asec(ra.getAverValue()),                asec(de.getAverValue()),
            asec(ca.getAverValue()),                toString(mag.getAverValue(), 3),
            asec(ra.getMaxDeviationAbs()),          asec(de.getMaxDeviationAbs()),
            asec(ca.getMaxDeviationAbs()),          toString(mag.getMaxDeviationAbs(), 3),
            asec(ra.getStandardDeviation()),        asec(de.getStandardDeviation()),
            asec(ca.getStandardDeviation())};
        // The standard deviation measures spread about the mean, getRMS spread about zero, both
        // with divisor n - 1. Residuals 1, 2, 3 give 1 for the first and sqrt(14 / 2), about 2.65,
        // for the second, so a gap between the two rows shows a systematic offset.
        if (secondRms) column.insert(column.end(), {asec(ra.getRMS()), asec(de.getRMS()), asec(ca.getRMS())});
        column.push_back(toString(mag.getStandardDeviation(), 3));
        main.push_back(std::move(column));
    }

    // The main table again, a line per column, every cell followed by a tab.
    reportDataFile file(reportPath + "statisticRejection.dat");
    for (const auto& column : main) {
        std::string line;
        for (const std::string& cell : column) line += cell + "\t";
        line += "\n";
        file.put(line);
    }
    // The argument is evaluated first, so the file is already closed when it is noted.
    _noteDataFile("statisticRejection.dat", file.close());

    const size_t n = objects.size();
    // The limits are in degrees because the residuals they are compared with are.
    const std::vector<double> arcsec = {1 / 3600.0, 2 / 3600.0, 3 / 3600.0, 4 / 3600.0};
    // Adds the arcsecond mark, turning |ResRa| < 1 into |ResRa| < 1". The list is taken by value,
    // so the lambda edits its own copy. Magnitude labels carry their "m" already and do not pass
    // through here.
    const auto quoted = [](std::vector<std::string> labels) {
        for (std::string& l : labels) l += "\"";
        return labels;
    };
    const Table byRa = classTable(
        statRa, arcsec,
        quoted({"|ResRa| < 1", "|ResRa| < 2", "|ResRa| < 3", "|ResRa| < 4", "|ResRa| >= 4"}), n);
    const Table byDec = classTable(
        statDec, arcsec,
        quoted({"|ResDe| < 1", "|ResDe| < 2", "|ResDe| < 3", "|ResDe| < 4", "|ResDe| >= 4"}), n);
    // Five limits need six labels, the last one for the open class.
    const Table byMag = classTable(statMag, {0.25, 0.5, 0.75, 1, 1.5},
                                   {"|res| < 0.25m", "|res| < 0.5m", "|res| < 0.75m", "|res| < 1m", "|res| < 1.5m",
                                    "|res| >= 1.5m"},
                                   n);

    // _nextTable is called in separate statements so that the numbers follow the order of the
    // tables on the page; inside a single expression the order of the calls could be left open.
    const pdfObject mainTitle(_nextTable() + ". The main statistical parameters of regression model");
    const pdfObject raTitle(_nextTable() + ". Distribution of measurements with critical residual values by Ra");
    const pdfObject decTitle(_nextTable() + ". Distribution of measurements with critical residual values by De");
    const pdfObject magTitle(_nextTable() +
                             ". Distribution of measurements with critical residual values by Magnitude");
    newpage();
    mainTitle.draw(&pdf, 40, 720);
    // The three RMS-2 rows make the table taller, so its y is 60 lower to keep it clear of the
    // title at 720.
    pdfObject(main, false).draw(&pdf, 40, secondRms ? 415 : 475);
    raTitle.draw(&pdf, 40, 375);
    pdfObject(byRa, false).draw(&pdf, 40, 315);
    decTitle.draw(&pdf, 40, 275);
    pdfObject(byDec, false).draw(&pdf, 40, 215);
    magTitle.draw(&pdf, 40, 175);
    pdfObject(byMag, false).draw(&pdf, 40, 115);
}

// Prints one row per frame of the series, including frames that have no objects. Objects are first
// grouped by frame, then each page builds the statistics of its own frames.
void report::addPages_tableMainStatisticParametersByFrames() {
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    const size_t frames = static_cast<size_t>(std::max(seriesInfo.framesCount, 0));
    const pdfObject title(_nextTable() + ". The main statistical parameters of regression model by frames");

    // The objects of each frame, in object order: one pass instead of a mask per frame.
    std::vector<std::vector<const frameObject*>> byFrame(frames);
    // Objects whose index lies outside the series are left out of this table. The lists hold
    // pointers into `objects`, so that vector must not be resized while they are in use.
    for (const frameObject& o : objects)
        if (o.frameIndex >= 0 && static_cast<size_t>(o.frameIndex) < frames)
            byFrame[static_cast<size_t>(o.frameIndex)].push_back(&o);

    pagesOf(frames, [&](size_t first, size_t count, size_t page) {
        Table table = headed({"fN  ", "objs  ", "Max|ResRa|", "Max|ResDe|", "ResRa  ", "ResDe ", "RMSRa  ",
                              "RMSDe  ", "RMSCA", "FWHM"},
                             count);
        for (size_t i = first; i < first + count; ++i) {
            const std::vector<const frameObject*>& mine = byFrame[i];
            std::vector<double> angles, fwhm;
            for (const frameObject* o : mine) {
                angles.push_back(o->centerAngle);
                fwhm.push_back(o->fwhm);
            }
            // An empty frame gives a count of 0 and zeros in the other figures. With a single
            // object the standard deviations are 0/0, that is NaN.
            statistic ca(angles);
            statistic ra(frameObject::getRaDevStatistic(mine));
            statistic de(frameObject::getDecDevStatistic(mine));
            statistic width(fwhm);
            // Frames are indexed from 0 but numbered from 1. The cells stand in header order, and
            // the loop below runs to the number of headers, so both lists must keep the same
            // length.
            const std::string cells[] = {plain(double(i + 1)),        plain(double(ca.getRowsCount())),
                                         asec(ra.getMaxDeviationAbs()), asec(de.getMaxDeviationAbs()),
                                         asec(ra.getAverValue()),       asec(de.getAverValue()),
                                         asec(ra.getStandardDeviation()), asec(de.getStandardDeviation()),
                                         asec(ca.getStandardDeviation()), toString(width.getAverValue(), 3)};
            for (size_t c = 0; c < table.size(); ++c) table[c].push_back(cells[c]);
        }
        newpage();
        if (page == 0) title.draw(&pdf, 40, 720);
        const pdfObject block(table, false);
        // Subtracting the height fixes the upper edge at 710, so a short last page starts as high
        // as a full one.
        block.draw(&pdf, 40, 710 - block.getHeight());
    });
}

void report::addPages_tablesQuantiles() {
    std::vector<uint32_t> percents;
    // Steps of 1 up to 5, then of 5: 1, 2, 3, 4, 5, 10, 15 and so on to 95. With the 99 added
    // after the loop that makes 24 rows.
    for (uint32_t p = 1; p <= 95; p += p < 5 ? 1 : 5) percents.push_back(p);
    percents.push_back(99);

    Table absolute = headed({"Probability", "|ResRa|, asec", "|ResDe|, asec", "|CentreAngle|, asec", "|ResMag|, m"},
                            percents.size());
    Table signedTable =
        headed({"Probability", "ResRa, asec", "ResDe, asec", "CentreAngle, asec", "ResMag, m"}, percents.size());
    for (const uint32_t p : percents) {
        const std::string probability = toString(p / 100.0, 2);
        // Absolute quantiles come from the separate list of absolute values and leave the signed
        // residuals as they are.
        const std::string a[] = {probability, asec(statRa.getQuantileAbs(p)), asec(statDec.getQuantileAbs(p)),
                                 asec(statCAM.getQuantileAbs(p)), toString(statMag.getQuantileAbs(p), 3)};
        // getQuantile sorts the signed residuals in place, so after this the report's statistics
        // no longer list them in object order and must not be paired with `objects` by index.
        const std::string s[] = {probability, asec(statRa.getQuantile(p)), asec(statDec.getQuantile(p)),
                                 asec(statCAM.getQuantile(p)), toString(statMag.getQuantile(p), 3)};
        for (size_t c = 0; c < 5; ++c) {
            absolute[c].push_back(a[c]);
            signedTable[c].push_back(s[c]);
        }
    }
    const pdfObject absoluteTitle(_nextTable() + ". The quantiles of absolute residual distribution");
    const pdfObject signedTitle(_nextTable() + ". The quantiles of residual distribution");
    newpage();
    // A fixed y is enough here, as the number of rows does not depend on the data.
    pdfObject(absolute, false).draw(&pdf, 40, 280);
    absoluteTitle.draw(&pdf, 40, 720);
    newpage();
    pdfObject(signedTable, false).draw(&pdf, 40, 280);
    signedTitle.draw(&pdf, 40, 720);
}

namespace {

// The objects of the largest absolute central angle, largest first: the first `count` of
// the order sortByCenterAngelMod gives (objects of equal angle in no particular order).
std::vector<frameObject> worstObjects(std::vector<frameObject> copy, size_t count) {
    // Without this limit a series shorter than `count` would put the middle iterator of
    // partial_sort past the end.
    count = std::min(count, copy.size());
    // Only the first `count` places are put in order; what follows them is unsorted and is cut off
    // below.
    std::partial_sort(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(count), copy.end(),
                      [](const frameObject& a, const frameObject& b) {
                          const double ka = std::fabs(a.centerAngle), kb = std::fabs(b.centerAngle);
                          // NaN angles go last and count as equal to each other, which keeps the
                          // comparison a valid ordering.
                          return std::isnan(kb) ? !std::isnan(ka) : ka > kb;
                      });
    copy.resize(count);
    return copy;
}

// The table of the worst objects: two columns that `place` fills for object i, then the
// residuals and the signed central angle.
template <typename Place>
Table worstTable(const std::vector<frameObject>& worst, const std::vector<std::string>& headers, Place place) {
    // Nothing is masked out, so ra[i] and de[i] belong to worst[i].
    const std::vector<bool> all(worst.size(), true);
    const std::vector<double> ra = frameObject::getRaDevStatistic(worst, all);
    const std::vector<double> de = frameObject::getDecDevStatistic(worst, all);
    Table table = headed(headers, worst.size());
    for (size_t i = 0; i < worst.size(); ++i) {
        const auto [first, second] = place(i, worst[i]);
        const std::string cells[] = {first, second, asec(ra[i]), asec(de[i]), asec(worst[i].centerAngle)};
        // Five cells are written whatever the caller passes, so `headers` must have five entries.
        for (size_t c = 0; c < 5; ++c) table[c].push_back(cells[c]);
    }
    return table;
}

// A table of the worst objects hangs from the line under its title: a short one is not
// left at the foot of the page, and a full one (38 rows) still stands at y = 40.
void drawUnderTitle(PDF& pdf, const pdfObject& table) {
    constexpr int kTop = 703;
    table.draw(&pdf, 40, kTop - table.getHeight());
}

}  // namespace

// Lists the worst objects with their place in the frame, for finding residuals that depend on
// position. The sort works on a copy, so `objects` keeps its order.
void report::addPage_tableTopDeviationXY() {
    const Table table = worstTable(worstObjects(objects, kTopRows),
                                   {"X, px", "Y, px", "ResRa, asec", "ResDec, asec", "CentreAngle, asec"},
                                   [](size_t, const frameObject& o) {
                                       return std::pair(toString(o.x, 2), toString(o.y, 2));
                                   });
    const pdfObject title(_nextTable() + ". Stars with the maximum residual sorted by the Central Angle");
    newpage();
    title.draw(&pdf, 40, 720);
    drawUnderTitle(pdf, pdfObject(table, true));
}

// Lists the worst measurements with their time. The first cell joins the rank by residual with the
// position in `objects`.
void report::addPage_tableTopDeviationTime() {
    // Each measurement keeps its number in time order through the sort.
    std::vector<frameObject> numbered = objects;
    // frameIndex is borrowed to carry the position, and only in this local copy; the real frame
    // indices in `objects` stay untouched.
    for (size_t k = 0; k < numbered.size(); ++k) numbered[k].frameIndex = static_cast<int>(k + 1);
    const Table table = worstTable(
        worstObjects(std::move(numbered), kTopRows),
        {"Number", "Time, day", "ResRa, asec", "ResDe, asec", "CentreAngle, asec"}, [](size_t i, const frameObject& o) {
            // If the third largest residual belongs to the 120th measurement, the cell reads "3
            // (120)".
            return std::pair(toString(double(i + 1), 0) + " (" + toString(o.frameIndex, 0) + ")", toString(o.time, 4));
        });
    const pdfObject title(_nextTable() + ". Measurements with the maximum residual sorted by the Central Angle");
    newpage();
    title.draw(&pdf, 40, 720);
    drawUnderTitle(pdf, pdfObject(table, true));
}

// Prints every object in its stored order, with each observed value beside its reference value.
void report::addPages_tableMeasData() {
    const pdfObject title(_nextTable() + ". The measurements. Observations and reference values.");
    const pdfObject start("Start date: " + seriesInfo.startDate);
    pagesOf(objects.size(), [&](size_t first, size_t count, size_t page) {
        Table table = headed({"N  ", "Date, day", "ObsRa, deg", "RefRa, deg", "ObsDe, deg", "RefDe, deg", "ObsMag, m",
                              "RefMag, m"},
                             count);
        for (size_t i = first; i < first + count; ++i) {
            const frameObject& o = objects[i];
            // Numbering runs on across pages: the second page has first = 35 and starts with 36.
            const std::string cells[] = {plain(double(i + 1)), toString(o.time, 6),   toString(o.ra, 8),
                                         toString(o.raRef, 8), toString(o.dec, 8),    toString(o.decRef, 8),
                                         toString(o.mag, 3),   toString(o.magRef, 3)};
            for (size_t c = 0; c < table.size(); ++c) table[c].push_back(cells[c]);
        }
        newpage();
        // The title and start date stand on the first page only, yet the tables of later pages
        // hang from the same height, 705.
        if (page == 0) {
            title.draw(&pdf, 40, 730);
            start.draw(&pdf, 40, 712);
        }
        const pdfObject block(table, false);
        block.draw(&pdf, 40, 705 - block.getHeight());
    });
}
