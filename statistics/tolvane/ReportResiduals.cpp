// Residual histograms and the vector diagrams of residuals over the frame.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Report.h"
#include "pdf/pdfObject.h"

namespace {

constexpr int kCells = 20;  // cells along each axis of the frame

// One histogram script over column `column` of "objsData.dat". Bins are centred on
// whole multiples of the width, so each spans one width (truncating toward zero would
// give the bin at 0 two widths); the axis reaches `halfBins` widths each side of zero,
// less half a bin.
std::vector<std::string> histogramScript(const std::string& xLabel, const std::string& width, double halfBins,
                                         int column) {
    const std::string extent = toString(halfBins, 6);
    return {
        "set xlabel \"" + xLabel + "\"",
        "set ylabel \"Objects count\"",
        "width=" + width,
        "bin(x, s) = s*floor(x/s + 0.5)",
        "set boxwidth (width * 0.85)",
        "set xrange [(-width * " + extent + " + width / 2.0):(width * " + extent + " - width / 2.0)]",
        "plot 'objsData.dat' u (bin($" + std::to_string(column) +
            ",width)):(1.0) s f w boxes fs solid 0.8 notitle lc rgb '#2c4200'",
    };
}

// Half the axis in bins: 8 as a rule (7.5 bins each side), more when the largest
// residual `largest` (arc seconds) lies further out, so that no object falls off the
// axis. One spare bin covers the rounding of the written width.
double histogramHalfBins(double width, double largest) {
    constexpr double kUsual = 8;
    constexpr double kMost = 1e9;  // beyond this the bins are too narrow to draw anyway
    if (!(width > 0) || !std::isfinite(largest)) return kUsual;
    const double outer = std::floor(largest / width + 0.5) + 2;
    return std::min(std::max(kUsual, outer), kMost);
}

// The value of a number as toString wrote it.
double written(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// One vector-diagram script; `columns` picks the arrow and colour columns of
// "sectorBinTable.dat".
std::vector<std::string> diagramScript(double mlp1, double mlp2, int frameWidth, int frameHeight,
                                       const std::string& columns) {
    return {
        "set xlabel \"X, px\"",
        "set ylabel \"Y, px\"",
        "set cblabel \"Residual, asec\"",
        "set palette defined (0 \"black\", 5 \"red\")",
        "mlp1=" + toString(mlp1, 6),
        "mlp2=" + toString(mlp2, 6),
        "set xrange [0:" + std::to_string(frameWidth) + "]",
        "set yrange [0:" + std::to_string(frameHeight) + "]",
        "plot 'sectorBinTable.dat' u " + columns + "with vectors head filled lt 3 lc palette notitle",
    };
}

// `length` pixels of arrow for `residual` arc seconds; 0 when there is nothing to scale.
double scaleFactor(int length, double residual) { return residual > 0 ? length / residual : 0; }

// The objects of one cell, in object order.
struct Cell {
    std::vector<double> ra;   // residuals, degrees
    std::vector<double> dec;
    double worstRa = 0;  // residuals and |central angle| of the worst object
    double worstDec = 0;
    double worstAngle = -1;
};

// The cell indices along one axis whose closed span [k * size, (k + 1) * size] holds v:
// one, or two when v lies on a shared edge.
void spans(double v, int size, int& first, int& last) {
    first = 1;
    last = 0;
    if (!(v >= 0)) return;
    if (size <= 0) {
        // Every cell is the single line 0.
        if (v == 0) first = 0, last = kCells - 1;
        return;
    }
    const double guess = std::floor(v / size);
    if (guess > kCells) return;
    const int k = static_cast<int>(guess);
    for (int c = k - 1; c <= k + 1; ++c) {
        if (c < 0 || c >= kCells) continue;
        if (double(c) * size <= v && v <= double(c + 1) * size) {
            if (first > last) first = c;
            last = c;
        }
    }
}

}  // namespace

void report::addPage_deviationsHistograms() {
    const double maxRa = statRa.getMaxDeviationAbs();
    const double maxDec = statDec.getMaxDeviationAbs();
    const double q96Ra = statRa.getQuantileAbs(96);
    const double q96Dec = statDec.getQuantileAbs(96);
    // A bin is an eighth of the 96 % quantile; close maxima share one width.
    double raWidth = q96Ra * 0.125 * 3600;
    double decWidth = q96Dec * 0.125 * 3600;
    if (0.15 * maxRa > std::fabs(maxRa - maxDec)) raWidth = decWidth = (q96Ra + q96Dec) / 2 * 0.125 * 3600;

    const pdfObject raCaption(_nextPicture() + ". Histogram of Ra residuals");
    const pdfObject decCaption(_nextPicture() + ". Histogram of De residuals");
    // gnuplot bins with the width as written, so the axis is reckoned with it too.
    const std::string raText = toString(raWidth, 6), decText = toString(decWidth, 6);
    const double raHalf = histogramHalfBins(written(raText), maxRa * 3600);
    const double decHalf = histogramHalfBins(written(decText), maxDec * 3600);
    const pdfObject raPlot(histogramScript("Ra residual, asec", raText, raHalf, 9),
                           reportPath + "RaDeviation_count.png", 700, 400);
    const pdfObject decPlot(histogramScript("De residual, asec", decText, decHalf, 10),
                            reportPath + "DecDeviation_count.png", 700, 400);
    newpage();
    raPlot.draw(&pdf, 40, 430);
    decPlot.draw(&pdf, 40, 110);
    raCaption.draw(&pdf, 40, 720);
    decCaption.draw(&pdf, 40, 400);
}

void report::addPages_twoDimensionalDeviations() {
    const int cellWidth = seriesInfo.frameWidth / kCells;
    const int cellHeight = seriesInfo.frameHeight / kCells;

    // One pass over the objects: an object on a shared edge joins every cell whose
    // closed bounds hold it, and each cell keeps its objects in object order.
    std::vector<Cell> cells(kCells * kCells);
    for (const frameObject& o : objects) {
        int i0, i1, j0, j1;
        spans(o.x, cellWidth, i0, i1);
        spans(o.y, cellHeight, j0, j1);
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                Cell& cell = cells[static_cast<size_t>(j * kCells + i)];
                cell.ra.push_back(o.raResidual());
                cell.dec.push_back(o.decResidual());
                // The first of equal angles stays the worst.
                if (std::fabs(o.centerAngle) > cell.worstAngle || cell.ra.size() == 1) {
                    cell.worstAngle = std::fabs(o.centerAngle);
                    cell.worstRa = cell.ra.back();
                    cell.worstDec = cell.dec.back();
                }
            }
        }
    }

    double maxAver = 0;
    reportDataFile table(reportPath + "sectorBinTable.dat");
    table.put("sectorRa\tsectorDec\tmaxRaDev\tmaxDecDev\tmaxCAM\taverRaDev\taverDecDev\taverRaDecDev\t\n");
    for (int j = 0; j < kCells; ++j) {
        for (int i = 0; i < kCells; ++i) {
            Cell& cell = cells[static_cast<size_t>(j * kCells + i)];
            if (cell.ra.empty() || cell.dec.empty()) continue;
            const double averRa = statistic(cell.ra).getAverValue();
            const double averDec = statistic(cell.dec).getAverValue();
            const double aver = std::sqrt(averRa * averRa + averDec * averDec);
            if (aver > maxAver) maxAver = aver;
            const double left = double(i) * cellWidth, right = double(i + 1) * cellWidth;
            const double bottom = double(j) * cellHeight, top = double(j + 1) * cellHeight;
            std::string line;
            for (double v : {(left + right) / 2, (bottom + top) / 2, cell.worstRa * 3600, cell.worstDec * 3600,
                             cell.worstAngle * 3600, averRa * 3600, averDec * 3600, aver * 3600}) {
                if (!line.empty()) line += '\t';
                line += toGeneralString(v);
            }
            line += '\n';
            table.put(line);
        }
    }
    _noteDataFile("sectorBinTable.dat", table.close());

    const int w30 = seriesInfo.frameWidth / 30;
    const int h30 = seriesInfo.frameHeight / 30;
    const double maxRa = statRa.getMaxDeviationAbs();
    const double maxDec = statDec.getMaxDeviationAbs();
    const double worst = std::sqrt(maxRa * maxRa + maxDec * maxDec) * 3600;

    const std::string grid = ". Vector diagram of position residuals. ";
    const std::string cellsText = " in " + std::to_string(kCells) + "x" + std::to_string(kCells) + " cells";
    const pdfObject averCaption(_nextPicture() + grid + "Binned residual" + cellsText);
    const pdfObject maxCaption(_nextPicture() + grid + "Maximum residual" + cellsText);
    const pdfObject averPlot(diagramScript(scaleFactor(w30, maxAver * 3600), scaleFactor(h30, maxAver * 3600),
                                           seriesInfo.frameWidth, seriesInfo.frameHeight,
                                           "1:2:($6*mlp1):($7*mlp2):8 "),
                             reportPath + "Ra_DecAver.png", 780, 700);
    const pdfObject maxPlot(diagramScript(scaleFactor(w30, worst), scaleFactor(h30, worst), seriesInfo.frameWidth,
                                          seriesInfo.frameHeight, "1:2:($3*mlp1):($4*mlp2):5"),
                            reportPath + "Ra_DecMax.png", 780, 700);
    newpage();
    averPlot.draw(&pdf, 40, 220);
    averCaption.draw(&pdf, 40, 720);
    newpage();
    maxPlot.draw(&pdf, 40, 220);
    maxCaption.draw(&pdf, 40, 720);
}
