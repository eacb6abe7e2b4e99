// Residual histograms and vector diagrams: the gnuplot scripts (recorded on their way to
// the real gnuplot), "sectorBinTable.dat" over the 20 x 20 cells, scale factors, pages
// and caption numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../pdf/tests/PdfTestUtil.h"
#include "TolvaneSeries.h"
#include "pdf/Gnuplot.h"

using namespace tolvanetest;

namespace {

// Every plot of the test goes through a recording gnuplot into `log`.
class ResidualPages : public testing::Test {
protected:
    void SetUp() override { Gnuplot::set_GNUPlotPath(RecordingGnuplot(dir, log)); }
    void TearDown() override { Gnuplot::set_GNUPlotPath("/usr/local/bin/"); }

    orvextest::TempDir dir;
    const std::string log = dir.file("gnuplot.log");
    const std::string folder = dir.str() + "/report/";
};

// An object whose Ra and Dec residuals are these many arc seconds (declination 0, so
// the Ra residual needs no cosine).
frameObject Residual(double raArcsec, double decArcsec, double x = 100, double y = 100) {
    frameObject o;
    o.x = x;
    o.y = y;
    o.raRef = 120;
    o.decRef = 0;
    o.ra = 120 + raArcsec / 3600;
    o.dec = decArcsec / 3600;
    o.magRef = o.mag = 12;
    return o;
}

report::SeriesInfo Frame(int width, int height) {
    report::SeriesInfo info;
    info.title = "Vastrel";
    info.frameWidth = width;
    info.frameHeight = height;
    return info;
}

// 25 objects: the absolute residuals 24 apart from the largest, whose 96 % quantile
// (sorted position 23) is q and whose largest is max.
std::vector<double> Spread(double q, double max) {
    std::vector<double> v;
    for (int k = 0; k < 23; ++k) v.push_back((k % 2 ? -1 : 1) * q * (k + 1) / 24.0);
    v.push_back(-q);
    v.push_back(max);
    return v;
}

std::string Line(const std::vector<std::string>& script, const std::string& start) {
    for (const std::string& l : script)
        if (l.rfind(start, 0) == 0) return l;
    return "<no " + start + ">";
}

TEST_F(ResidualPages, HistogramScripts) {
    struct Case {
        std::string name;
        double q96Ra, maxRa, q96Dec, maxDec;
        std::string raWidth, decWidth;
    };
    const Case cases[] = {
        {"a quantile of 2 asec", 2, 2.5, 2, 2.5, "width=0.250000", "width=0.250000"},
        {"close maxima share the width", 2, 10, 4, 9, "width=0.375000", "width=0.375000"},
        {"distant maxima keep their own", 2, 10, 4, 5, "width=0.250000", "width=0.500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        std::filesystem::create_directories(folder);
        const std::vector<double> ra = Spread(c.q96Ra, c.maxRa), dec = Spread(c.q96Dec, c.maxDec);
        std::vector<frameObject> objects;
        for (size_t k = 0; k < ra.size(); ++k) objects.push_back(Residual(ra[k], dec[k]));
        reportProbe r(folder, Frame(400, 300), objects);
        r.addPage_deviationsHistograms();
        const auto scripts = RecordedScripts(log);
        ASSERT_EQ(scripts.size(), 2u);
        EXPECT_EQ(Line(scripts[0], "width="), c.raWidth);
        EXPECT_EQ(Line(scripts[1], "width="), c.decWidth);
    }

    // The whole scripts of the last case: gnuplot works in the report folder and every
    // file is named without it.
    const std::vector<std::string> ra = {
        "set output",
        "set terminal unknown",
        "set terminal png size 700,400",
        "set output 'RaDeviation_count.png'",
        "set xlabel \"Ra residual, asec\"",
        "set ylabel \"Objects count\"",
        "width=0.250000",
        "bin(x, s) = s*floor(x/s + 0.5)",
        "set boxwidth (width * 0.85)",
        // The largest residual, 10 asec, is 40 bins out: the axis reaches past it.
        "set xrange [(-width * 42.000000 + width / 2.0):(width * 42.000000 - width / 2.0)]",
        "plot 'objsData.dat' u (bin($9,width)):(1.0) s f w boxes fs solid 0.8 notitle lc rgb '#2c4200'",
    };
    std::vector<std::string> dec = ra;
    dec[3] = "set output 'DecDeviation_count.png'";
    dec[4] = "set xlabel \"De residual, asec\"";
    dec[6] = "width=0.500000";
    dec[9] = "set xrange [(-width * 12.000000 + width / 2.0):(width * 12.000000 - width / 2.0)]";
    dec[10] = "plot 'objsData.dat' u (bin($10,width)):(1.0) s f w boxes fs solid 0.8 notitle lc rgb '#2c4200'";
    const auto scripts = RecordedScripts(log);
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], ra);
    EXPECT_EQ(scripts[1], dec);
}

TEST_F(ResidualPages, HistogramPageAndCaptions) {
    std::filesystem::create_directories(folder);
    std::vector<frameObject> objects;
    for (int k = 0; k < 30; ++k) objects.push_back(Residual(0.1 * (k % 7) - 0.3, 0.05 * (k % 5)));
    reportProbe r(folder, Frame(400, 300), objects);
    r.addPage_deviationsHistograms();
    EXPECT_EQ(r.pictureCounter, 2);
    EXPECT_EQ(r.pageCounter, 2);
    const std::string body = pdftest::PageBody(r.pdf.toString(), 1);
    // Plots 490 by 280 points at 0.7 points a pixel, each under its caption.
    EXPECT_NE(body.find("q 490 0 0 280 40 430 cm /Img15 Do Q\n"), std::string::npos) << body;
    EXPECT_NE(body.find("q 490 0 0 280 40 110 cm /Img16 Do Q\n"), std::string::npos);
    EXPECT_NE(body.find("1 0 0 1 40 720 Tm\n(Picture 1. Histogram of Ra residuals) Tj\n"), std::string::npos);
    EXPECT_NE(body.find("1 0 0 1 40 400 Tm\n(Picture 2. Histogram of De residuals) Tj\n"), std::string::npos);
    for (const char* png : {"RaDeviation_count.png", "DecDeviation_count.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + png)) << png;
}

// The bins gnuplot counts for one histogram script, run again in `folder` with its
// table output in place of the picture: bin centre -> count, and the number of
// counted objects that lie off the axis.
struct Plotted {
    std::map<long, double> bins;  // by centre in widths
    double offAxis = 0;
    double width = 0;
};

Plotted PlottedBins(const std::vector<std::string>& script, const std::string& folder) {
    Plotted p;
    std::string text = "set table 'bins.txt'\n";
    for (const std::string& line : script) {
        if (line.rfind("set output", 0) == 0 || line.rfind("set terminal", 0) == 0) continue;
        if (line.rfind("width=", 0) == 0) p.width = std::stod(line.substr(6));
        text += line + "\n";
    }
    orvextest::WriteAll(folder + "bins.gp", text);
    std::filesystem::remove(folder + "bins.txt");
    EXPECT_EQ(orvextest::RunTool("cd " + orvextest::ShellQuote(folder) + " && /usr/bin/gnuplot bins.gp 2>/dev/null"), 0);
    for (const std::string& line : Lines(orvextest::ReadAll(folder + "bins.txt"))) {
        std::istringstream in(line);
        double x = 0, y = 0, low = 0, high = 0;
        std::string type;
        if (line.empty() || line[0] == '#' || !(in >> x >> y >> low >> high >> type)) continue;
        if (type != "i") p.offAxis += y;
        p.bins[std::lround(x / p.width)] += y;
    }
    return p;
}

// Residuals spread over a few bins on both sides of zero, with outliers far past the
// 7.5 bins of the usual axis on each side.
TEST_F(ResidualPages, HistogramBinsFromThePlottedData) {
    std::filesystem::create_directories(folder);
    std::vector<frameObject> objects;
    for (int k = 0; k < 200; ++k) {
        const double ra = std::sin(k * 1.7) * 1.3 + 0.01 * (k % 3);
        const double dec = std::cos(k * 2.3) * 0.9 - 0.004 * (k % 5);
        objects.push_back(Residual(ra, dec, 10 + k, 20 + k));
    }
    objects.push_back(Residual(9.0, -0.2));
    objects.push_back(Residual(-14.0, 7.5));
    objects.push_back(Residual(0.3, -11.0));
    reportProbe r(folder, Frame(400, 300), objects);
    r.addPage_deviationsHistograms();
    const auto scripts = RecordedScripts(log);
    ASSERT_EQ(scripts.size(), 2u);

    // Column 9 (Ra) and 10 (Dec) of the file the plots are drawn from.
    const auto rows = Lines(orvextest::ReadAll(folder + "objsData.dat"));
    ASSERT_EQ(rows.size(), objects.size() + 1);
    const int columns[] = {8, 9};
    for (int axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis == 0 ? "Ra" : "Dec");
        const Plotted plotted = PlottedBins(scripts[static_cast<size_t>(axis)], folder);
        ASSERT_GT(plotted.width, 0);
        // Each object in the bin whose centre lies nearest to it: bin k holds
        // [(k - 1/2) w, (k + 1/2) w).
        std::map<long, double> want;
        for (size_t n = 1; n < rows.size(); ++n) {
            const double v = std::stod(Split(rows[n], '\t')[static_cast<size_t>(columns[axis])]);
            want[static_cast<long>(std::floor(v / plotted.width + 0.5))] += 1;
        }
        EXPECT_EQ(plotted.bins, want);
        EXPECT_EQ(plotted.offAxis, 0) << "objects cut off the axis";
    }
}

// "%g" of each value, joined by tabs.
std::string Row(const std::vector<double>& values) {
    std::string line;
    for (double v : values) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", v);
        line += (line.empty() ? "" : "\t") + std::string(text);
    }
    return line;
}

TEST_F(ResidualPages, CellsOfTheFrame) {
    std::filesystem::create_directories(folder);
    // 4096 pixels: cells of 204; X beyond 4080 lies in no cell.
    std::vector<frameObject> objects = {
        Residual(1.0, -0.5, 204, 100),    // on the edge between the first two cells of row 0
        Residual(3.0, 3.0, 4090, 100),    // beyond the last cell
        Residual(-0.8, 0.4, 1000, 1000),  // alone in cell (4, 4)
        Residual(0.2, 0.1, 3000, 2000),   // two in cell (14, 9); the second is worse
        Residual(-1.5, 2.0, 3010, 2010),
    };
    reportProbe r(folder, Frame(4096, 4096), objects);
    r.addPages_twoDimensionalDeviations();

    // The frame objects as the report holds them, with their central angles.
    std::vector<frameObject> o = objects;
    for (frameObject& e : o) e.calcCenterAngleModule();
    // Values in degrees, turned into arc seconds as the table does.
    const auto ra = [&](int k) { return o[k].raResidual(); };
    const auto de = [&](int k) { return o[k].decResidual(); };
    const auto ca = [&](int k) { return std::fabs(o[k].centerAngle); };
    const auto length = [](double a, double b) { return std::sqrt(a * a + b * b); };
    const auto asec = [](std::vector<double> v) {
        for (size_t k = 2; k < v.size(); ++k) v[k] *= 3600;
        return Row(v);
    };
    const double meanRa = ra(3) + (ra(4) - ra(3)) / 2;
    const double meanDe = de(3) + (de(4) - de(3)) / 2;
    const std::vector<std::string> want = {
        "sectorRa\tsectorDec\tmaxRaDev\tmaxDecDev\tmaxCAM\taverRaDev\taverDecDev\taverRaDecDev\t",
        asec({102, 102, ra(0), de(0), ca(0), ra(0), de(0), length(ra(0), de(0))}),
        asec({306, 102, ra(0), de(0), ca(0), ra(0), de(0), length(ra(0), de(0))}),
        asec({918, 918, ra(2), de(2), ca(2), ra(2), de(2), length(ra(2), de(2))}),
        asec({2958, 1938, ra(4), de(4), ca(4), meanRa, meanDe, length(meanRa, meanDe)}),
    };
    EXPECT_EQ(Lines(orvextest::ReadAll(folder + "sectorBinTable.dat")), want);

    // Arrows: a thirtieth of the frame (136 pixels) for the longest mean residual, and
    // for the largest Ra and Dec residuals of all objects together.
    const auto scripts = RecordedScripts(log);
    ASSERT_EQ(scripts.size(), 2u);
    // The longest mean residual is that of the cell of two; the largest residuals of all
    // are those of the object beyond the cells.
    const double maxAver = length(meanRa, meanDe);
    ASSERT_GT(maxAver, length(ra(0), de(0)));
    char mlp[64];
    std::snprintf(mlp, sizeof mlp, "mlp1=%f", 136 / (maxAver * 3600));
    EXPECT_EQ(Line(scripts[0], "mlp1="), mlp);
    std::snprintf(mlp, sizeof mlp, "mlp2=%f", 136 / (length(ra(1), de(1)) * 3600));
    EXPECT_EQ(Line(scripts[1], "mlp2="), mlp);
    EXPECT_EQ(scripts[0], (std::vector<std::string>{
                              "set output",
                              "set terminal unknown",
                              "set terminal png size 780,700",
                              "set output 'Ra_DecAver.png'",
                              "set xlabel \"X, px\"",
                              "set ylabel \"Y, px\"",
                              "set cblabel \"Residual, asec\"",
                              "set palette defined (0 \"black\", 5 \"red\")",
                              Line(scripts[0], "mlp1="),
                              Line(scripts[0], "mlp2="),
                              "set xrange [0:4096]",
                              "set yrange [0:4096]",
                              "plot 'sectorBinTable.dat' u 1:2:($6*mlp1):($7*mlp2):8 with vectors head filled lt 3 "
                              "lc palette notitle",
                          }));
    EXPECT_EQ(scripts[1].back(),
              "plot 'sectorBinTable.dat' u 1:2:($3*mlp1):($4*mlp2):5with vectors head filled lt 3 lc palette "
              "notitle");

    EXPECT_EQ(r.pictureCounter, 2);
    EXPECT_EQ(r.pageCounter, 3);
    const std::string file = r.pdf.toString();
    const std::string aver = pdftest::PageBody(file, 1), max = pdftest::PageBody(file, 2);
    EXPECT_NE(aver.find("q 546 0 0 490 40 220 cm /Img15 Do Q\n"), std::string::npos) << aver;
    EXPECT_NE(aver.find("(Picture 1. Vector diagram of position residuals. Binned residual in 20x20 cells) Tj"),
              std::string::npos);
    EXPECT_NE(max.find("q 546 0 0 490 40 220 cm /Img16 Do Q\n"), std::string::npos) << max;
    EXPECT_NE(max.find("(Picture 2. Vector diagram of position residuals. Maximum residual in 20x20 cells) Tj"),
              std::string::npos);
    for (const char* png : {"Ra_DecAver.png", "Ra_DecMax.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + png)) << png;
}

TEST_F(ResidualPages, NothingToScale) {
    struct Case {
        std::string name;
        std::vector<frameObject> objects;
        size_t lines;
    };
    const Case cases[] = {
        {"no object in any cell", {Residual(1, 1, 399, 10), Residual(-1, 2, 10, 299)}, 1},
        {"no residual", {Residual(0, 0, 10, 10), Residual(0, 0, 200, 150)}, 3},
        {"no objects", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // 390 by 290 pixels: cells of 19 by 14 end at 380 and 280.
        reportProbe r(folder, Frame(390, 290), c.objects);
        r.addPages_twoDimensionalDeviations();
        EXPECT_EQ(Lines(orvextest::ReadAll(folder + "sectorBinTable.dat")).size(), c.lines);
        const auto scripts = RecordedScripts(log);
        ASSERT_EQ(scripts.size(), 2u);
        // Both diagrams of "no residual" divide by 0 otherwise; the others by 0 in the
        // mean-residual diagram.
        EXPECT_EQ(Line(scripts[0], "mlp1="), "mlp1=0.000000");
        EXPECT_EQ(Line(scripts[0], "mlp2="), "mlp2=0.000000");
        if (c.name != "no object in any cell") {
            EXPECT_EQ(Line(scripts[1], "mlp1="), "mlp1=0.000000");
        }
        EXPECT_EQ(r.pageCounter, 3);
    }
}

}  // namespace
