// Residual distributions: over reference magnitude, SNR and frame position for the
// stars of a series, and along the pass for a satellite. Each distribution cuts the
// objects into bins, writes the count, mean and spread of every bin to a data file,
// plots every object with the bin means and their three-sigma bounds, and tables the bins.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Report.h"
#include "pdf/pdfObject.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// The SNR bins reach this number by their own literals: 7 fixed + 12 equal + 1 for the rest = 20.
// A change here needs the same change there, as the loop over `snrBins` runs to this constant: a
// larger value would index past the end, a smaller one would skip the last bins.
constexpr int kAstrometryBins = 20;
// With fewer objects the satellite pages are left out altogether: the builder returns before it
// opens its data file or raises a caption counter.
constexpr size_t kFewestMeasurements = 30;

// Both bounds belong to the bin, so a value exactly on a shared edge is counted in both neighbours
// and the counts of a table can add up to more than its total row.
struct Bin {
    double lower = 0;
    double upper = 0;
};

// The statistics of one bin, residuals in arc seconds.
struct BinFigures {
    size_t count = 0;
    double meanRa = 0, spreadRa = 0;
    double meanDe = 0, spreadDe = 0;
    double meanMag = 0, spreadMag = 0;
    // Shown in the SNR tables alone; the data files do not carry it.
    double meanMagRef = 0;
};

// Ra and Dec residuals arrive in degrees and leave in arc seconds, e.g. a mean of 0.0001 becomes
// 0.36; magnitudes are passed through unscaled. The pointers must still refer to live objects.
BinFigures figuresOf(const std::vector<const frameObject*>& selected) {
    statistic ra(frameObject::getRaDevStatistic(selected));
    statistic de(frameObject::getDecDevStatistic(selected));
    statistic mag(frameObject::getMagDevStatistic(selected));
    std::vector<double> references;
    references.reserve(selected.size());
    for (const frameObject* o : selected) references.push_back(o->magRef);
    BinFigures f;
    f.count = ra.getRowsCount();
    // An empty bin has no mean or spread: not a number, which the tables show as "-"
    // and gnuplot leaves out of the curves.
    if (f.count == 0) {
        f.meanRa = f.spreadRa = f.meanDe = f.spreadDe = f.meanMag = f.spreadMag = f.meanMagRef = NAN;
        return f;
    }
    f.meanRa = ra.getAverValue() * 3600;
    f.spreadRa = ra.getStandardDeviation() * 3600;
    f.meanDe = de.getAverValue() * 3600;
    f.spreadDe = de.getStandardDeviation() * 3600;
    f.meanMag = mag.getAverValue();
    f.spreadMag = mag.getStandardDeviation();
    f.meanMagRef = statistic(references).getAverValue();
    return f;
}

// The objects whose value lies in [lower, upper], in object order (the selection of the
// range masks: both bounds included, NaN never).
std::vector<const frameObject*> within(const std::vector<frameObject>& objects, double frameObject::*field,
                                       const Bin& bin) {
    // The pointers lead into `objects`, so the selection holds only until that vector is resized
    // or sorted again. A bin whose lower bound exceeds its upper one selects nothing, which the
    // SNR bins rely on.
    std::vector<const frameObject*> selected;
    for (const frameObject& o : objects)
        if (bin.lower <= o.*field && o.*field <= bin.upper) selected.push_back(&o);
    return selected;
}

// A data file of bins: the header names each followed by a tab, then one line per bin.
class BinFile {
public:
    // The plots address the columns by number: 1 bin, 2 count, 3 and 4 bounds, 5 and 6 Ra mean and
    // spread, 7 and 8 Dec, 9 and 10 magnitude. The header here and the values in line() must keep
    // that order, or the curves show the wrong figures.
    BinFile(const std::string& path, const std::string& firstName, const std::string& lowerName,
            const std::string& upperName)
        : file_(path) {
        std::string header;
        for (const std::string& name : {firstName, std::string("objCount"), lowerName, upperName,
                                        std::string("averRa"), std::string("stdDevRa"), std::string("averDec"),
                                        std::string("stdDevDec"), std::string("averMag"), std::string("stdDevMag")})
            header += name + "\t";
        file_.put(header + "\n");
    }

    // Bin number, count and bounds as they are given, then the six figures.
    void line(int number, const std::string& lower, const std::string& upper, const BinFigures& f) {
        // The bounds come as text because the callers differ: the astrometry bins pass general
        // numbers, the satellite bins whole measurement indices.
        std::string text = std::to_string(number) + "\t" + std::to_string(f.count) + "\t" + lower + "\t" + upper;
        for (double v : {f.meanRa, f.spreadRa, f.meanDe, f.spreadDe, f.meanMag, f.spreadMag})
            text += "\t" + toGeneralString(v);
        file_.put(text + "\n");
    }
    // Whether the whole file was written.
    bool close() { return file_.close(); }

private:
    // Both builders close it before they add a page, since buffered lines may reach the disk only
    // then and a plot would otherwise read a short file.
    reportDataFile file_;
};

// A figure of a bin table; "-" where the bin has none.
std::string cell(double value, int precision) { return std::isfinite(value) ? toString(value, precision) : "-"; }

// A table of bins with this header row; rows are appended.
Table tableOf(const std::vector<std::string>& headers) {
    // The table is stored by columns: table[c] is column c and its first entry the header, so six
    // headers give six vectors of one cell each.
    Table table;
    for (const std::string& h : headers) table.push_back({h});
    return table;
}

// Spreads one row over the columns, one cell to each. Cells beyond the last column are dropped and
// missing ones leave their columns shorter, so a caller must pass as many cells as there are
// headers, in the same order.
void addRow(Table& table, const std::vector<std::string>& cells) {
    for (size_t c = 0; c < table.size() && c < cells.size(); ++c) table[c].push_back(cells[c]);
}

// The three curves of the bin means and their bounds over a bin file: `mean` and
// `spread` are its columns of one residual.
std::string curves(const std::string& file, int mean, int spread) {
    // Each curve has the middle of the bin bounds as its x. With mean = 5 and spread = 6 the y
    // values are column 5, then $6*3+$5 and -$6*3+$5: a mean of 0.1 with a spread of 0.2 gives
    // bounds at 0.7 and -0.5.
    const std::string m = std::to_string(mean), s = std::to_string(spread);
    const std::string x = "' u (($4+$3)/2):";
    return "'" + file + x + m + " notitle ps 1 lc rgb 'blue' pt 7 w linespoints, " + "'" + file + x + "($" + s +
           "*3+$" + m + ") notitle ps 1 lc rgb '#2c4200' pt 11, " + "'" + file + x + "(-$" + s + "*3+$" + m +
           ") notitle ps 1 lc rgb '#2c4200' pt 9";
}

// Every object of "objsData.dat" as a point (`points`), the zero line, and the curves.
std::string plotLine(const std::string& points, const std::string& file, int mean, int spread) {
    // `points` continues the quoted file name, so it must begin with the closing quote and end
    // with a comma, because the zero line follows it directly as the next plot element.
    return "plot 'objsData.dat" + points + "0 lc rgb 'gray' notitle, " + curves(file, mean, spread);
}

// The text is inserted as it is, so it must not contain a double quote.
std::string quotedSetting(const std::string& setting, const std::string& text) {
    return setting + " \"" + text + "\"";
}

// One page of a distribution: the plot above its table.
struct DistributionPage {
    // The page lists fill this struct by position; a field added or moved here has to be matched
    // in both of them.
    std::vector<std::string> script;
    // A bare file name; _addBinsPage puts the report folder in front.
    std::string png;
    // Both texts start with a full stop because the caption number is placed before them.
    std::string pictureText;
    std::string tableText;
    Table table;
    bool sameColumnWidth = true;
};

}  // namespace

// Fills one data file and its tables for each of magnitude, SNR, X and Y, and adds the six pages
// last, when every file is closed. The files hold the figures of both coordinates; the tables
// split them, with Ra and De for magnitude and SNR, Ra alone for X and De alone for Y.
void report::addPages_distributionsAstrometry() {
    const size_t n = objects.size();
    const auto asecCells = [](const BinFigures& f, bool ra) {
        return std::vector<std::string>{cell(ra ? f.meanRa : f.meanDe, 3), cell(ra ? f.spreadRa : f.spreadDe, 3)};
    };
    // Taken from the statistics over all objects and not summed from the bins, so an object on a
    // shared edge counts once here.
    const auto totals = [&](statistic& residuals) {
        return std::vector<std::string>{toString(double(n), 0), toString(residuals.getAverValue() * 3600, 3),
                                        toString(residuals.getStandardDeviation() * 3600, 3)};
    };
    // Takes the first list by value, so one `head` can serve both the Ra and the De row.
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    BinFile magFile(reportPath + "magBinTable.dat", "MagBinNumber", "minMag", "maxMag");
    BinFile snrFile(reportPath + "snrBinTable.dat", "SnrBinNumber", "minSnr", "maxSnr");
    BinFile xFile(reportPath + "XBinTable.dat", "XBinNumber", "minX", "maxX");
    BinFile yFile(reportPath + "YBinTable.dat", "YBinNumber", "minY", "maxY");

    const std::vector<std::string> magHeaders = {"Number", "MinMag, m", "MaxMag, m", "Count", "Mean, asec",
                                                 "RMS, asec"};
    // Seven columns against six elsewhere: each SNR row, the total included, must append a mean
    // reference magnitude after the residual cells.
    const std::vector<std::string> snrHeaders = {"Number",     "MinSNR",       "MaxSNR",    "Count      ",
                                                 "Mean, asec", "RMS, asec   ", "MeanMag, m"};
    Table magRa = tableOf(magHeaders), magDe = tableOf(magHeaders);
    Table snrRa = tableOf(snrHeaders), snrDe = tableOf(snrHeaders);
    Table xTable = tableOf({"Number", "MinX, px", "MaxX, px", "Count", "Mean, asec", "RMS, asec"});
    Table yTable = tableOf({"Number", "MinY, px", "MaxY, px", "Count", "Mean, asec", "RMS, asec"});

    // Returns a copy, so a statistic that sorts its values leaves the objects in their order.
    const auto values = [&](double frameObject::*field) {
        std::vector<double> v;
        v.reserve(n);
        for (const frameObject& o : objects) v.push_back(o.*field);
        return v;
    };

    // Reference magnitude: 20 equal bins between the 2 % and the 98 % quantile, the outer
    // bounds moved out to the extremes.
    statistic magnitudes(values(&frameObject::magRef));
    // The two quantiles also bound the x axis of the magnitude plots, so objects outside them
    // count in the outer bins but are not drawn.
    const double q2 = magnitudes.getQuantile(2), q98 = magnitudes.getQuantile(98);
    std::vector<Bin> magBins(kAstrometryBins);
    for (int i = 0; i < kAstrometryBins; ++i) {
        // With quantiles 8 and 14 the width is 0.3: the first bin is [8, 8.3] and the last [13.7,
        // 14]. Extremes of 6.5 and 15.2 then stretch these two to [6.5, 8.3] and [13.7, 15.2],
        // while the inner edges stay.
        const double w = (q98 - q2) / kAstrometryBins;
        magBins[size_t(i)] = {q2 + i * w, q2 + (i + 1) * w};
    }
    magBins.front().lower = minValues.magRef;
    magBins.back().upper = maxValues.magRef;
    for (int k = 1; k <= kAstrometryBins; ++k) {
        const Bin& b = magBins[size_t(k - 1)];
        const BinFigures f = figuresOf(within(objects, &frameObject::magRef, b));
        const std::vector<std::string> head = {toString(k, 0), toString(b.lower, 3), toString(b.upper, 3),
                                               toString(double(f.count), 0)};
        addRow(magRa, join(head, asecCells(f, true)));
        addRow(magDe, join(head, asecCells(f, false)));
        magFile.line(k, toGeneralString(b.lower), toGeneralString(b.upper), f);
    }
    // A failed write does not stop the builder; the name is kept for the caller and the pages are
    // still added.
    _noteDataFile("magBinTable.dat", magFile.close());
    const std::vector<std::string> magTotal = {"Total: ", toString(minValues.magRef, 3),
                                               toString(maxValues.magRef, 3)};
    addRow(magRa, join(magTotal, totals(statRa)));
    addRow(magDe, join(magTotal, totals(statDec)));

    // SNR: seven fixed bins up to 50, twelve equal ones up to the 95 % quantile (running
    // downwards, and empty, when it lies below 50), and the rest up to the largest.
    std::vector<Bin> snrBins = {{0, 3}, {3, 5}, {5, 8}, {8, 10}, {10, 15}, {15, 25}, {25, 50}};
    statistic snrs(values(&frameObject::snr));
    const double q95 = snrs.getQuantile(95);
    // A 95 % quantile of 170 gives a step of 10 and the bins [50, 60] to [160, 170]. One of 38
    // gives a step of -1 and bins such as [50, 49], which no value can satisfy.
    const double step = (q95 - 50) / 12;
    while (snrBins.size() < 19) snrBins.push_back({snrBins.back().upper, snrBins.back().upper + step});
    snrBins.push_back({q95, maxValues.snr});
    for (int k = 1; k <= kAstrometryBins; ++k) {
        const Bin& b = snrBins[size_t(k - 1)];
        const BinFigures f = figuresOf(within(objects, &frameObject::snr, b));
        const std::vector<std::string> head = {toString(k, 0), toString(b.lower, 0), toString(b.upper, 0),
                                               toString(double(f.count), 0)};
        addRow(snrRa, join(join(head, asecCells(f, true)), {cell(f.meanMagRef, 3)}));
        addRow(snrDe, join(join(head, asecCells(f, false)), {cell(f.meanMagRef, 3)}));
        snrFile.line(k, toGeneralString(b.lower), toGeneralString(b.upper), f);
    }
    _noteDataFile("snrBinTable.dat", snrFile.close());
    // A statistic of its own: the quantiles above left `magnitudes` sorted, and the mean
    // is taken in object order.
    const std::string meanMagRef = toString(statistic(values(&frameObject::magRef)).getAverValue(), 3);
    // The half added before rounding to a whole number lifts a fractional maximum to the next one:
    // 812.3 is shown as 813. The lower end is a fixed 0, not the smallest SNR.
    const std::vector<std::string> snrTotal = {"Total: ", toString(0, 0), toString(maxValues.snr + 0.5, 0)};
    addRow(snrRa, join(join(snrTotal, totals(statRa)), {meanMagRef}));
    addRow(snrDe, join(join(snrTotal, totals(statDec)), {meanMagRef}));

    // X and Y: 20 equal bins over the extremes; the tables show bounds to the pixel.
    const auto positionBins = [&](double frameObject::*field, Table& table, BinFile& file, const char* name,
                                  bool ra) {
        // Closes the file it is given, so each BinFile can go through this only once.
        const double low = minValues.*field, w = (maxValues.*field - low) / kAstrometryBins;
        for (int k = 1; k <= kAstrometryBins; ++k) {
            const Bin b = {low + (k - 1) * w, low + k * w};
            const BinFigures f = figuresOf(within(objects, field, b));
            // The added half rounds fractional bounds up: with extremes 0.2 and 1000.2 the width
            // is 50, and the third bin, [100.2, 150.2], is shown as 101 and 151. The file below
            // gets the unrounded bounds.
            addRow(table, join({toString(k, 0), toString(b.lower + 0.5, 0), toString(b.upper + 0.5, 0),
                                toString(double(f.count), 0)},
                               asecCells(f, ra)));
            file.line(k, toGeneralString(b.lower), toGeneralString(b.upper), f);
        }
        _noteDataFile(name, file.close());
    };
    positionBins(&frameObject::x, xTable, xFile, "XBinTable.dat", true);
    positionBins(&frameObject::y, yTable, yFile, "YBinTable.dat", false);
    addRow(xTable, join({"Total: ", toString(0, 0), toString(maxValues.x + 0.5, 0)}, totals(statRa)));
    addRow(yTable, join({"Total: ", toString(0, 0), toString(maxValues.y + 0.5, 0)}, totals(statDec)));

    const auto script = [](const std::string& xLabel, const std::string& yLabel, double from, double to, bool log,
                           const std::string& plot) {
        // The limits go through toString so that the script has a decimal point whatever the
        // process locale.
        std::vector<std::string> lines = {quotedSetting("set xlabel", xLabel), quotedSetting("set ylabel", yLabel),
                                          "set xrange [" + toString(from, 6) + ":" + toString(to, 6) + "]"};
        // A logarithmic axis needs positive limits, so `from` must be above zero when `log` is
        // set. On such an axis the tic step is a factor: each tic is twice the one before.
        if (log) lines.insert(lines.end(), {"set logscale x", "set xtics 2"});
        lines.push_back("set grid xtics ytics mytics");
        // The plot command comes last because gnuplot applies the settings in force when it draws.
        lines.push_back(plot);
        return lines;
    };
    const std::string ra = "Ra residual, asec", de = "De residual, asec";
    const std::string dots = " notitle lc rgb 'black'  w d, ";
    // These column numbers of "objsData.dat" must follow the order in which that file is written:
    // 9 and 10 serve as the Ra and De residuals, over 2 for magnitude, 13 for SNR, 11 for X and 12
    // for Y.
    const DistributionPage pages[] = {
        {script("Magnitude, m", ra, q2, q98, false, plotLine("' u 2:9" + dots, "magBinTable.dat", 5, 6)),
         "Mag_RaDeviation.png", ". Dependence of Ra residuals from stellar magnitude",
         ". Average residual and RMS of Ra in the stellar magnitude ranges", magRa, true},
        {script("Magnitude, m", de, q2, q98, false, plotLine("' u 2:10" + dots, "magBinTable.dat", 7, 8)),
         "Mag_DecDeviation.png", ". Dependence of De residuals from stellar magnitude",
         ". Average residual and RMS of De in the stellar magnitude ranges", magDe, true},
        {script("SNR", ra, minValues.snr, q95, true, plotLine("' u 13:9" + dots, "snrBinTable.dat", 5, 6)),
         "Snr_RaDeviation.png", ". Dependence of Ra residuals from Signal-to-noise ratio",
         ". Average residuals and RMS of Ra in the SNR ranges", snrRa, false},
        {script("SNR", de, minValues.snr, q95, true, plotLine("' u 13:10" + dots, "snrBinTable.dat", 7, 8)),
         "Snr_DecDeviation.png", ". Dependence of De residuals from Signal-to-noise ratio",
         ". Average residuals and RMS of De in the SNR ranges", snrDe, false},
        {script("X, px", ra, minValues.x, maxValues.x, false, plotLine("' u 11:9" + dots, "XBinTable.dat", 5, 6)),
         "X_RaDeviation.png", ". Dependence of Ra residuals from X coordinate",
         ". Average residuals and error of Ra in the X coordinate ranges", xTable, true},
        {script("Y, px", de, minValues.y, maxValues.y, false, plotLine("' u 12:10" + dots, "YBinTable.dat", 7, 8)),
         "Y_DecDeviation.png", ". Dependence of De residuals from Y coordinate",
         ". Average residuals and error of De in the Y coordinate ranges", yTable, true},
    };
    for (const DistributionPage& p : pages)
        _addBinsPage(p.script, p.png, p.pictureText, p.tableText, p.table, p.sameColumnWidth, false);
}

// Works on positions in `objects`, not on time values. The objects must already be in ascending
// time, as _calcIntervals requires and nothing here sorts them, and "objsData.dat" must have been
// written in that same order, because the plots use its row number as x.
void report::addPages_distributionsSatellite() {
    const size_t n = objects.size();
    if (n < kFewestMeasurements) return;
    BinFile file(reportPath + "timeBinTable.dat", "TimeBinNumber", "minTime", "maxTime");

    // Bins of consecutive measurements, cut at the large gaps of the pass.
    std::vector<double> times;
    times.reserve(n);
    for (const frameObject& o : objects) times.push_back(o.time);
    std::vector<int> starts, ends, firsts, lasts;
    // A gap more than three times the one before starts a new group: after gaps of 0.001 and 0.001
    // day, one of 0.004 cuts. The second call then merges or splits the groups until there are 10
    // to 20.
    _calcIntervals(times, 3, starts, ends);
    _recalcIntervals(10, 20, starts, ends, firsts, lasts);
    const size_t bins = firsts.size();

    // Each measurement joins the first bin that encloses its index.
    std::vector<std::vector<const frameObject*>> members(bins);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < bins; ++k) {
            if (firsts[k] <= int(i) && int(i) <= lasts[k]) {
                members[k].push_back(&objects[i]);
                // Leaving at the first match keeps a measurement from being counted twice should
                // two groups share an index.
                break;
            }
        }
    }

    const std::vector<std::string> asecHeaders = {"Number", "MinTime, day", "MaxTime, day", "Count", "Mean, asec",
                                                  "RMS, asec"};
    Table ra = tableOf(asecHeaders), de = tableOf(asecHeaders);
    Table mag = tableOf({"Number", "MinTime, day", "MaxTime, day", "Count", "Mean, m", "RMS, m"});
    for (size_t k = 0; k < bins; ++k) {
        // Start values that the first member is meant to replace, which holds while times lie
        // strictly between them. The objects need not be in time order for this search.
        double earliest = 65525.0, latest = -65525.0;
        for (const frameObject* o : members[k]) {
            if (o->time > latest) latest = o->time;
            if (o->time < earliest) earliest = o->time;
        }
        const BinFigures f = figuresOf(members[k]);
        // Indices are shown counted from one: the first bin with indices 0 to 24 is labelled "1 [1
        // - 25]". The data file keeps them counted from zero.
        const std::string label = toString(double(k + 1), 0) + " [" + toString(firsts[k] + 1, 0) + " - " +
                                  toString(lasts[k] + 1, 0) + "]";
        const std::vector<std::string> head = {label, toString(earliest, 5), toString(latest, 5),
                                               toString(double(f.count), 0)};
        const auto row = [&head](double mean, double spread) {
            std::vector<std::string> cells = head;
            cells.push_back(cell(mean, 3));
            cells.push_back(cell(spread, 3));
            return cells;
        };
        addRow(ra, row(f.meanRa, f.spreadRa));
        addRow(de, row(f.meanDe, f.spreadDe));
        addRow(mag, row(f.meanMag, f.spreadMag));
        // The bound columns receive the first and last index, not times, so that the curves share
        // the measurement-number axis: a bin of indices 20 to 39 has its mean drawn at 29.5.
        file.line(int(k + 1), std::to_string(firsts[k]), std::to_string(lasts[k]), f);
    }
    _noteDataFile("timeBinTable.dat", file.close());
    const auto total = [&](double mean, double spread) {
        return std::vector<std::string>{"Total: ",           toString(minValues.time, 5), toString(maxValues.time, 5),
                                        toString(double(n), 0), toString(mean, 3),           toString(spread, 3)};
    };
    addRow(ra, total(statRa.getAverValue() * 3600, statRa.getStandardDeviation() * 3600));
    addRow(de, total(statDec.getAverValue() * 3600, statDec.getStandardDeviation() * 3600));
    // Magnitudes are not angles, so the factor 3600 of the two rows above is absent.
    addRow(mag, total(statMag.getAverValue(), statMag.getStandardDeviation()));

    // Row numbers run from 0 to n - 1, so the axis up to n holds every measurement.
    const auto script = [n](const std::string& yLabel, const std::string& plot) {
        return std::vector<std::string>{quotedSetting("set xlabel", "Measurement number"),
                                        quotedSetting("set ylabel", yLabel),
                                        "set xrange [0:" + std::to_string(n) + "]", "set grid xtics ytics mytics",
                                        plot};
    };
    const std::string points = " notitle lc rgb 'dark-grey' pt 7 ps 0.5, ";
    // x is gnuplot's row number $0; y is column 9, 10 or 4 of "objsData.dat", each paired with the
    // mean and spread columns of the same residual in the bin file.
    const DistributionPage pages[] = {
        {script("Ra residual, asec", plotLine("' u ($0):9" + points, "timeBinTable.dat", 5, 6)),
         "time_RaDeviation.png", ". Dependence of Ra residuals from observation time",
         ". Average residual and RMS of Ra in the observation time ranges", ra, true},
        {script("De residual, asec", plotLine("' u ($0):10" + points, "timeBinTable.dat", 7, 8)),
         "time_DecDeviation.png", ". Dependence of De residuals from observation time",
         ". Average residual and RMS of De in the observation time ranges", de, true},
        {script("Mag residual, m", plotLine("' u ($0):4" + points, "timeBinTable.dat", 9, 10)),
         "time_MagDeviation.png", ". Dependence of magnitude residuals from observation time",
         ". Average residual and RMS of magnitude in the observation time ranges", mag, true},
    };
    // The number of bins varies from series to series, so the table hangs under its caption
    // instead of standing at the foot of the page.
    for (const DistributionPage& p : pages)
        _addBinsPage(p.script, p.png, p.pictureText, p.tableText, p.table, p.sameColumnWidth, true);
}

// Builds the captions, plot and table first and opens the page afterwards. An exception thrown
// while they are built therefore leaves the current page as it was, though the caption counters
// may already be raised.
void report::_addBinsPage(const std::vector<std::string>& script, const std::string& png,
                          const std::string& pictureText, const std::string& tableText, const Table& bins,
                          bool sameColumnWidth, bool hanging) {
    const pdfObject pictureCaption(_nextPicture() + pictureText);
    const pdfObject tableCaption(_nextTable() + tableText);
    const pdfObject plot(script, reportPath + png, 740, 450);
    const pdfObject table(bins, sameColumnWidth);
    // Must come before the draw calls, which would otherwise put everything on the preceding page.
    newpage();
    plot.draw(&pdf, 40, 440);
    // The y given is the table's lower edge: a hanging table 150 high is drawn at 250 so that its
    // top meets 400.
    table.draw(&pdf, 60, hanging ? 400 - table.getHeight() : 40);
    pictureCaption.draw(&pdf, 40, 755);
    // The caption sits 10 above a hanging table. A standing one starts at 40 and has to stay below
    // a height of 385 to clear its caption at 425.
    tableCaption.draw(&pdf, 40, hanging ? 410 : 425);
}
