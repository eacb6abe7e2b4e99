// Residual distributions: the bins over magnitude, SNR and frame position with their data
// files, tables, plots and pages; the bins of measurements along a satellite pass; and a
// plot that gnuplot cannot draw. Every plot goes through a recording gnuplot.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../../pdf/tests/PdfTestUtil.h"
#include "TolvaneSeries.h"
#include "pdf/Gnuplot.h"

using namespace tolvanetest;

namespace {

// Runs report pages over made-up stars or passes in a fresh temporary folder and then reads back
// what was left there: the tab-separated bin tables, the PNG files, the PDF text and the gnuplot
// scripts in the log. Stars() and Pass() build input whose bin edges can be worked out by hand, so
// most expected values are literals. The gnuplot path is shared by the whole process, so it is set
// before a test and put back after it. The members depend on their order: log and folder are both
// built from dir.
class Distributions : public testing::Test {
protected:
    void SetUp() override {
        // The path has to be in place before a test body adds pages, because that is when plots
        // are drawn.
        Gnuplot::set_GNUPlotPath(RecordingGnuplot(dir, log));
        std::filesystem::create_directories(folder);
    }
    // The setter is static, so without this reset a later test in the same process would still
    // point into a temporary folder that is gone.
    void TearDown() override { Gnuplot::set_GNUPlotPath("/usr/local/bin/"); }

    // Row 0 is the header, so bin k is rows[k], and columns count from 0. The lines end in a tab,
    // yet Split yields ten fields, with no empty one at the end.
    std::vector<std::vector<std::string>> Rows(const std::string& file) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : Lines(orvextest::ReadAll(folder + file))) rows.push_back(Split(line, '\t'));
        return rows;
    }

    orvextest::TempDir dir;
    const std::string log = dir.file("gnuplot.log");
    // The trailing slash is needed: file names are appended to this string directly.
    const std::string folder = dir.str() + "/report/";
};

std::string G(double v) {
    char text[64];
    // Six significant digits without trailing zeros, so 10.0 gives "10" and 10.4 stays "10.4".
    // Bounds can then be compared with the files as text.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Stars over a 200 x 200 frame: X from 0 to 200 (bins of 10), Y from 0.4 to 200.4,
// reference magnitudes from 9 to 16, SNR from 1 to 40 with one star at exactly 3 and one
// at X = 10.
std::vector<frameObject> Stars() {
    // The fixed seed repeats the same stars on each run, so a failure can be reproduced.
    std::mt19937 random(11);
    // The ranges stay inside the extremes set by hand below, so those few stars alone decide the
    // smallest and largest position and magnitude.
    std::uniform_real_distribution<double> position(1, 199), magnitude(10, 15), snr(1, 40);
    std::normal_distribution<double> residual(0, 0.3);
    std::vector<frameObject> stars(120);
    for (frameObject& o : stars) {
        o.x = position(random);
        o.y = position(random);
        o.magRef = magnitude(random);
        o.mag = o.magRef + residual(random) / 10;
        o.snr = snr(random);
        o.raRef = 150;
        o.decRef = 20;
        // Coordinates are in degrees, so dividing by 3600 makes the spread 0.3 arcseconds.
        o.ra = 150 + residual(random) / 3600;
        o.dec = 20 + residual(random) / 3600;
    }
    stars[0].x = 0;
    stars[1].x = 200;
    stars[2].x = 10;
    // Y starts at 0.4 so that its bin edges are not whole numbers: 200 / 20 = 10 per bin puts the
    // first inner edge at 10.4, which shows how bounds are rounded.
    stars[0].y = 0.4;
    stars[1].y = 200.4;
    stars[3].magRef = 9;
    stars[4].magRef = 16;
    // Exactly on the edge between the SNR bins 0 to 3 and 3 to 5, so it has to be counted in both.
    stars[5].snr = 3;
    return stars;
}

TEST_F(Distributions, AstrometricBinsFilesAndPages) {
    const std::vector<frameObject> stars = Stars();
    report::SeriesInfo info;
    reportProbe r(folder, info, stars);
    r.addPages_distributionsAstrometry();
    EXPECT_EQ(r.pictureCounter, 6);
    EXPECT_EQ(r.tableCounter, 6);
    // The counter holds the number of the next page: it is 1 while nothing has been added, so six
    // pages leave it at 7.
    EXPECT_EQ(r.pageCounter, 7);

    struct File {
        std::string name, first, lower, upper;
    };
    const File files[] = {{"magBinTable.dat", "MagBinNumber", "minMag", "maxMag"},
                          {"snrBinTable.dat", "SnrBinNumber", "minSnr", "maxSnr"},
                          {"XBinTable.dat", "XBinNumber", "minX", "maxX"},
                          {"YBinTable.dat", "YBinNumber", "minY", "maxY"}};
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::vector<std::string> lines = Lines(orvextest::ReadAll(folder + f.name));
        // One header and 20 bins. This has to be an ASSERT, since the loop below indexes up to
        // lines[20].
        ASSERT_EQ(lines.size(), 21u);
        EXPECT_EQ(lines[0], f.first + "\tobjCount\t" + f.lower + "\t" + f.upper +
                                "\taverRa\tstdDevRa\taverDec\tstdDevDec\taverMag\tstdDevMag\t");
        for (size_t k = 1; k <= 20; ++k) {
            const std::vector<std::string> fields = Split(lines[k], '\t');
            ASSERT_EQ(fields.size(), 10u) << lines[k];
            EXPECT_EQ(fields[0], std::to_string(k));
        }
    }

    // Counts of bins with both bounds included, and the mean Ra residual of a bin.
    const auto count = [&](double frameObject::*field, double lower, double upper) {
        size_t n = 0;
        // The comparison adds 1 or 0. A value equal to a shared edge counts for both neighbours,
        // as it does in the tables.
        for (const frameObject& o : stars) n += lower <= o.*field && o.*field <= upper;
        return std::to_string(n);
    };
    const auto x = Rows("XBinTable.dat");
    for (size_t k = 1; k <= 20; ++k) {
        EXPECT_EQ(x[k][2], G(10.0 * double(k - 1)));
        EXPECT_EQ(x[k][1], count(&frameObject::x, 10.0 * double(k - 1), 10.0 * double(k))) << k;
    }
    double sum = 0;
    int inThird = 0;
    for (const frameObject& o : stars) {
        if (20 <= o.x && o.x <= 30) {
            // The residual is in degrees and the table column in arcseconds, hence the factor
            // 3600.
            sum += o.raResidual() * 3600;
            ++inThird;
        }
    }
    // Row 3 covers X from 20 to 30 and column 4 is averRa. The tolerance allows for the digits
    // lost when the mean is written as text.
    EXPECT_NEAR(std::stod(x[3][4]), sum / inThird, 1e-5);
    // The star at X = 10 lies in the first two bins.
    size_t counted = 0;
    for (size_t k = 1; k <= 20; ++k) counted += std::stoul(x[k][1]);
    // With 120 stars, the one counted twice brings the total to at least 121.
    EXPECT_GT(counted, stars.size());

    // Magnitude bins reach out to the extremes; they share their inner bounds.
    const auto mag = Rows("magBinTable.dat");
    EXPECT_EQ(mag[1][2], "9");
    EXPECT_EQ(mag[20][3], "16");
    // Stops at 19 because each step also looks at the next row; the outer bounds are checked just
    // above.
    for (size_t k = 1; k < 20; ++k) EXPECT_EQ(mag[k][3], mag[k + 1][2]);

    // SNR: seven fixed bins; a 95 % quantile below 50 makes bins 8 to 19 run downwards
    // and stay empty; bin 20 from the quantile to the largest SNR.
    const auto snr = Rows("snrBinTable.dat");
    const std::vector<std::pair<std::string, std::string>> fixed = {{"0", "3"},   {"3", "5"},   {"5", "8"},
                                                                    {"8", "10"},  {"10", "15"}, {"15", "25"},
                                                                    {"25", "50"}};
    for (size_t k = 1; k <= 7; ++k) {
        EXPECT_EQ(snr[k][2], fixed[k - 1].first);
        EXPECT_EQ(snr[k][3], fixed[k - 1].second);
    }
    EXPECT_EQ(snr[1][1], count(&frameObject::snr, 0, 3));
    EXPECT_EQ(snr[2][1], count(&frameObject::snr, 3, 5));
    for (size_t k = 8; k <= 19; ++k) {
        // A lower bound above the upper one cannot hold any star, which is why the count is 0 even
        // though stars have SNR values in that region.
        EXPECT_GT(std::stod(snr[k][2]), std::stod(snr[k][3])) << k;
        EXPECT_EQ(snr[k][1], "0");
        // An empty bin has no figures: gnuplot leaves "nan" out of the curves.
        for (size_t c = 4; c < 10; ++c) EXPECT_EQ(snr[k][c], "nan") << k;
    }
    // The SNR values are drawn below 40, so their 95 % quantile cannot reach 50.
    EXPECT_LT(std::stod(snr[20][2]), 50);
    EXPECT_EQ(snr[20][3], G(r.maxValues.snr));

    // Y bounds: the file keeps 10.4, the table shows it plus a half without decimals.
    const auto y = Rows("YBinTable.dat");
    // 0.4 + 10 = 10.4, and the next row starts at the same value.
    EXPECT_EQ(y[1][3], "10.4");
    EXPECT_EQ(y[2][2], "10.4");

    const std::string file = r.pdf.toString();
    struct Page {
        std::string picture, table, png;
    };
    const Page pages[] = {
        {"Picture 1. Dependence of Ra residuals from stellar magnitude",
         "Table 1. Average residual and RMS of Ra in the stellar magnitude ranges", "Mag_RaDeviation.png"},
        {"Picture 2. Dependence of De residuals from stellar magnitude",
         "Table 2. Average residual and RMS of De in the stellar magnitude ranges", "Mag_DecDeviation.png"},
        {"Picture 3. Dependence of Ra residuals from Signal-to-noise ratio",
         "Table 3. Average residuals and RMS of Ra in the SNR ranges", "Snr_RaDeviation.png"},
        {"Picture 4. Dependence of De residuals from Signal-to-noise ratio",
         "Table 4. Average residuals and RMS of De in the SNR ranges", "Snr_DecDeviation.png"},
        {"Picture 5. Dependence of Ra residuals from X coordinate",
         "Table 5. Average residuals and error of Ra in the X coordinate ranges", "X_RaDeviation.png"},
        {"Picture 6. Dependence of De residuals from Y coordinate",
         "Table 6. Average residuals and error of De in the Y coordinate ranges", "Y_DecDeviation.png"},
    };
    for (size_t p = 0; p < 6; ++p) {
        SCOPED_TRACE(pages[p].png);
        const std::string body = pdftest::PageBody(file, p + 1);
        // The last two numbers before Tm are the position of the text, here x = 40, y = 755.
        // Matching both lines together ties the title to its place.
        EXPECT_NE(body.find("1 0 0 1 40 755 Tm\n(" + pages[p].picture + ") Tj"), std::string::npos);
        // The table below has a header, 20 bins and a total: 22 rows of 17 points make 374, so it
        // reaches from 40 up to 414, just under this title at 425.
        EXPECT_NE(body.find("1 0 0 1 40 425 Tm\n(" + pages[p].table + ") Tj"), std::string::npos);
        // The picture is 518 by 315 points, the 740 by 450 pixels of the PNG times 0.7, so it
        // keeps its proportions. From y = 440 it reaches up to 755. Image names run from Img15 on
        // the first page to Img20 on the sixth.
        EXPECT_NE(body.find("q 518 0 0 315 40 440 cm /Img" + std::to_string(15 + p) + " Do Q"), std::string::npos);
        // 22 rows of 17 points from y = 40.
        EXPECT_NE(body.find("\n60 40 "), std::string::npos);
        // The first four bytes of the PNG signature show that a picture was really drawn, not just
        // an empty file created.
        EXPECT_EQ(orvextest::ReadAll(folder + pages[p].png).substr(0, 4), "\x89PNG");
    }
    const std::string yPage = pdftest::PageBody(file, 6);
    EXPECT_NE(yPage.find("(MinY, px) Tj"), std::string::npos);
    // The edge 10.4 plus a half is 10.9, which prints as 11; without the half it would print as
    // 10.
    EXPECT_NE(yPage.find("(11) Tj"), std::string::npos);
    EXPECT_NE(yPage.find("(Total: ) Tj"), std::string::npos);
    EXPECT_NE(yPage.find("(201) Tj"), std::string::npos);  // 200.4 + 0.5
    EXPECT_NE(pdftest::PageBody(file, 3).find("(Count      ) Tj"), std::string::npos);
    // Their table rows show "-" for the mean, the spread and the mean magnitude, not 0.000
    // (so does the spread of a bin of one star).
    for (size_t page : {3u, 4u}) {
        const std::string body = pdftest::PageBody(file, page);
        size_t dashes = 0;
        // Moving on by one character after a match is enough to find the next one, and npos ends
        // the loop.
        for (size_t at = 0; (at = body.find("(-) Tj", at)) != std::string::npos; ++at) ++dashes;
        // Bins 8 to 19 are 12 empty rows with three figures each, so at least 36 dashes. It is a
        // lower limit because a bin with a single star adds another one for its spread.
        EXPECT_GE(dashes, 12u * 3u) << "page " << page;
        EXPECT_EQ(body.find("(0.000) Tj"), std::string::npos) << "page " << page;
    }

    const auto scripts = RecordedScripts(log);
    // One script per plot, in page order, so scripts[3] belongs to page 4.
    ASSERT_EQ(scripts.size(), 6u);
    std::vector<double> magnitudes;
    for (const frameObject& o : stars) magnitudes.push_back(o.magRef);
    statistic quantiles(magnitudes);
    char range[64];
    // The axis runs between the 2 % and 98 % quantiles instead of the extremes 9 and 16. The
    // expected range comes from the same statistic class, so this checks which quantiles are used,
    // not how they are computed.
    std::snprintf(range, sizeof range, "set xrange [%f:%f]", quantiles.getQuantile(2), quantiles.getQuantile(98));
    // The order of the lines matters too. Gnuplot counts columns from 1, so $3 and $4 are the bin
    // bounds and their half sum is its middle; column 5 is the mean Ra residual and $6 its
    // standard deviation, giving marks three deviations above and below the mean.
    EXPECT_EQ(scripts[0], (std::vector<std::string>{
                              "set output",
                              "set terminal unknown",
                              "set terminal png size 740,450",
                              "set output 'Mag_RaDeviation.png'",
                              "set xlabel \"Magnitude, m\"",
                              "set ylabel \"Ra residual, asec\"",
                              range,
                              "set grid xtics ytics mytics",
                              "plot 'objsData.dat' u 2:9 notitle lc rgb 'black'  w d, 0 lc rgb 'gray' notitle, "
                              "'magBinTable.dat' u (($4+$3)/2):5 notitle ps 1 lc rgb 'blue' pt 7 w linespoints, "
                              "'magBinTable.dat' u (($4+$3)/2):($6*3+$5) notitle ps 1 lc rgb '#2c4200' pt 11, "
                              "'magBinTable.dat' u (($4+$3)/2):(-$6*3+$5) notitle ps 1 lc rgb '#2c4200' pt 9",
                          }));
    EXPECT_EQ(scripts[3][7], "set logscale x");
    // On a logarithmic axis the step is a factor, so the ticks double.
    EXPECT_EQ(scripts[3][8], "set xtics 2");
    // The De plots take columns 7 and 8 of the bin table, mean and deviation of De, where the Ra
    // plots take 5 and 6.
    EXPECT_EQ(scripts[3].back(),
              "plot 'objsData.dat' u 13:10 notitle lc rgb 'black'  w d, 0 lc rgb 'gray' notitle, "
              "'snrBinTable.dat' u (($4+$3)/2):7 notitle ps 1 lc rgb 'blue' pt 7 w linespoints, "
              "'snrBinTable.dat' u (($4+$3)/2):($8*3+$7) notitle ps 1 lc rgb '#2c4200' pt 11, "
              "'snrBinTable.dat' u (($4+$3)/2):(-$8*3+$7) notitle ps 1 lc rgb '#2c4200' pt 9");
    // Unlike magnitude, Y is drawn over its whole range, set by stars 0 and 1.
    EXPECT_EQ(scripts[5][6], "set xrange [0.400000:200.400000]");
}

TEST_F(Distributions, PlotThatGnuplotCannotDraw) {
    // No SNR above 0: the logarithmic axis has no range.
    std::vector<frameObject> stars = Stars();
    for (frameObject& o : stars) o.snr = 0;
    reportProbe r(folder, report::SeriesInfo(), stars);
    // Captured only to keep error output out of the test log; the text is dropped, so the test
    // makes no demand on it.
    testing::internal::CaptureStderr();
    r.addPages_distributionsAstrometry();
    testing::internal::GetCapturedStderr();
    // A failed plot does not cost its page: the count is the same as when every picture is drawn.
    EXPECT_EQ(r.pageCounter, 7);
    const std::string file = r.pdf.toString();
    for (size_t p = 1; p <= 6; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const std::string body = pdftest::PageBody(file, p);
        const bool snrPage = p == 3 || p == 4;
        // Compares two truth values, so the picture must be absent on pages 3 and 4 and present on
        // the other four.
        EXPECT_EQ(body.find(" Do Q") == std::string::npos, snrPage);
        EXPECT_NE(body.find("(Picture " + std::to_string(p) + ". "), std::string::npos);
        EXPECT_NE(body.find("(Table " + std::to_string(p) + ". "), std::string::npos);
        EXPECT_NE(body.find("(Total: ) Tj"), std::string::npos);
    }
    ASSERT_TRUE(r.writeToFile(folder + "report.pdf"));
    std::string verdict;
    // Exit code 0 from qpdf means neither errors nor warnings, so the pages without a picture
    // still form a well-built document.
    EXPECT_EQ(pdftest::Run({"qpdf", "--check", folder + "report.pdf"}, &verdict), 0) << verdict;
}

// Measurements of a pass at these times (days), each off by a small residual.
std::vector<frameObject> Pass(const std::vector<double>& times) {
    std::vector<frameObject> pass;
    for (size_t k = 0; k < times.size(); ++k) {
        frameObject o;
        o.time = times[k];
        o.raRef = 10;
        o.decRef = 20;
        // The residual cycles through -2, -1, 0, 1, 2 arcseconds. Ten measurements in a row hold
        // two full cycles, so their mean is 0 within rounding.
        o.ra = 10 + (double(k % 5) - 2) / 3600;
        o.dec = 20 + (double(k % 3) - 1) / 3600;
        o.magRef = 8;
        o.mag = 8 + 0.1 * double(k % 4);
        pass.push_back(o);
    }
    return pass;
}

std::vector<double> Even(size_t n, double step) {
    std::vector<double> t;
    // Times start at 0.25, so Even(100, 0.01) ends at 0.25 + 0.99 = 1.24.
    for (size_t k = 0; k < n; ++k) t.push_back(0.25 + step * double(k));
    return t;
}

TEST_F(Distributions, SatelliteNeedsThirtyMeasurements) {
    // One measurement short of the limit: no page, no picture and no bin file may appear.
    reportProbe few(folder, report::SeriesInfo(), Pass(Even(29, 0.001)));
    few.addPages_distributionsSatellite();
    EXPECT_EQ(few.pageCounter, 1);
    EXPECT_EQ(few.pictureCounter, 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "timeBinTable.dat"));
    few.addPages_tableMeasData();
    // The refused distributions used up no numbers, so the table of measurements becomes page 1
    // and Table 1.
    EXPECT_NE(pdftest::PageBody(few.pdf.toString(), 1).find("(Table 1. The measurements."), std::string::npos);

    reportProbe enough(folder, report::SeriesInfo(), Pass(Even(30, 0.001)));
    enough.addPages_distributionsSatellite();
    EXPECT_EQ(enough.pageCounter, 4);
    EXPECT_EQ(enough.pictureCounter, 3);
    EXPECT_EQ(enough.tableCounter, 3);
    // A header and ten bins, half as many bins as for stars.
    EXPECT_EQ(Lines(orvextest::ReadAll(folder + "timeBinTable.dat")).size(), 11u);
    for (const char* png : {"time_RaDeviation.png", "time_DecDeviation.png", "time_MagDeviation.png"})
        EXPECT_EQ(orvextest::ReadAll(folder + png).substr(0, 4), "\x89PNG") << png;
}

TEST_F(Distributions, SatelliteBinsOfAnEvenPass) {
    reportProbe r(folder, report::SeriesInfo(), Pass(Even(100, 0.01)));
    r.addPages_distributionsSatellite();
    const auto rows = Rows("timeBinTable.dat");
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"TimeBinNumber", "objCount", "minTime", "maxTime", "averRa",
                                                 "stdDevRa", "averDec", "stdDevDec", "averMag", "stdDevMag"}));
    // Checked on the raw line, since the split fields no longer show the closing tab.
    EXPECT_EQ(Lines(orvextest::ReadAll(folder + "timeBinTable.dat"))[0].back(), '\t');
    for (size_t k = 1; k <= 10; ++k) {
        SCOPED_TRACE("bin " + std::to_string(k));
        EXPECT_EQ(rows[k][0], std::to_string(k));
        EXPECT_EQ(rows[k][1], "10");
        // Despite the column names minTime and maxTime, these are positions in the pass counted
        // from 0, with both ends included: bin 3 holds 20 to 29.
        EXPECT_EQ(rows[k][2], std::to_string(10 * (k - 1)));
        EXPECT_EQ(rows[k][3], std::to_string(10 * k - 1));
    }

    const std::string file = r.pdf.toString();
    const std::string ra = pdftest::PageBody(file, 1), mag = pdftest::PageBody(file, 3);
    // The page counts measurements from 1, so the file's 0 to 9 is shown as 1 - 10.
    EXPECT_NE(ra.find("(1 [1 - 10]) Tj"), std::string::npos);
    EXPECT_NE(ra.find("(10 [91 - 100]) Tj"), std::string::npos);
    EXPECT_NE(ra.find("(0.25000) Tj"), std::string::npos);  // first time of the first bin
    EXPECT_NE(ra.find("(1.24000) Tj"), std::string::npos);  // last time of the pass
    EXPECT_NE(ra.find("1 0 0 1 40 755 Tm\n(Picture 1. Dependence of Ra residuals from observation time) Tj"),
              std::string::npos);
    EXPECT_NE(ra.find("1 0 0 1 40 410 Tm\n(Table 1. Average residual and RMS of Ra in the observation time ranges) Tj"),
              std::string::npos);
    // 12 rows of 17 points hang from y = 400.
    EXPECT_NE(ra.find("\n60 196 "), std::string::npos);
    EXPECT_NE(mag.find("(Mean, m) Tj"), std::string::npos);
    EXPECT_NE(mag.find("(Picture 3. Dependence of magnitude residuals from observation time) Tj"), std::string::npos);

    const auto scripts = RecordedScripts(log);
    ASSERT_EQ(scripts.size(), 3u);
    // Skips the four lines that set output and terminal. In the plot line $0 is gnuplot's own row
    // number from 0, which agrees with the positions in the bin file: the first bin is drawn at (0
    // + 9) / 2 = 4.5.
    EXPECT_EQ(std::vector<std::string>(scripts[0].begin() + 4, scripts[0].end()),
              (std::vector<std::string>{
                  "set xlabel \"Measurement number\"",
                  "set ylabel \"Ra residual, asec\"",
                  "set xrange [0:100]",
                  "set grid xtics ytics mytics",
                  "plot 'objsData.dat' u ($0):9 notitle lc rgb 'dark-grey' pt 7 ps 0.5, 0 lc rgb 'gray' notitle, "
                  "'timeBinTable.dat' u (($4+$3)/2):5 notitle ps 1 lc rgb 'blue' pt 7 w linespoints, "
                  "'timeBinTable.dat' u (($4+$3)/2):($6*3+$5) notitle ps 1 lc rgb '#2c4200' pt 11, "
                  "'timeBinTable.dat' u (($4+$3)/2):(-$6*3+$5) notitle ps 1 lc rgb '#2c4200' pt 9",
              }));
    EXPECT_EQ(scripts[2][5], "set ylabel \"Mag residual, m\"");
    // Searching backwards from position 0 can only match at the start, so this tests a prefix.
    EXPECT_EQ(scripts[2][8].rfind("plot 'objsData.dat' u ($0):4 notitle lc rgb 'dark-grey' pt 7 ps 0.5, ", 0), 0u);
    EXPECT_NE(scripts[2][8].find("'timeBinTable.dat' u (($4+$3)/2):(-$10*3+$9) notitle"), std::string::npos);
}

TEST_F(Distributions, SatelliteGapIsNeverShared) {
    // Two runs of 50 measurements 0.0001 days apart, the second moved by 0.2 days. Positions 0 to
    // 49 lie before the gap and 50 to 99 after it.
    std::vector<double> times = Even(50, 0.0001);
    for (double t : Even(50, 0.0001)) times.push_back(t + 0.2);
    reportProbe r(folder, report::SeriesInfo(), Pass(times));
    r.addPages_distributionsSatellite();
    const auto rows = Rows("timeBinTable.dat");
    // At least ten bins; the exact number is left open here.
    ASSERT_GE(rows.size(), 11u);
    size_t covered = 0;
    for (size_t k = 1; k < rows.size(); ++k) {
        const int first = std::stoi(rows[k][2]), last = std::stoi(rows[k][3]);
        // A bin that begins at 49 or earlier and ends at 50 or later would join measurements from
        // both sides of the gap.
        EXPECT_FALSE(first <= 49 && last >= 50) << first << " - " << last;
        // With both ends included, positions 40 to 49 would be 49 - 40 + 1 = 10 measurements.
        EXPECT_EQ(std::stoi(rows[k][1]), last - first + 1);
        covered += std::stoul(rows[k][1]);
    }
    // The counts add up to the 50 + 50 measurements given, so splitting at the gap does not change
    // the total.
    EXPECT_EQ(covered, 100u);
}

}  // namespace
