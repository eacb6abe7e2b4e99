// The table pages: main parameters at three rejection levels with "statisticRejection.dat"
// and the residual classes, the frame table, the quantiles, the objects of the largest
// residual and the measurement list. Tables are read back from the page streams: a table
// is drawn column by column, each column from its last cell up to its header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../../pdf/tests/PdfTestUtil.h"
#include "TolvaneSeries.h"

using namespace tolvanetest;

namespace {

// The texts shown on a page, in drawing order.
std::vector<std::string> Shown(const std::string& body) {
    std::vector<std::string> texts;
    for (const std::string& line : Lines(body)) {
        if (line.size() < 5 || line.front() != '(' || line.compare(line.size() - 4, 4, ") Tj") != 0) continue;
        std::string text;
        for (size_t i = 1; i + 4 < line.size(); ++i) {
            if (line[i] == '\\') ++i;
            text += line[i];
        }
        texts.push_back(text);
    }
    return texts;
}

// The columns of the table whose first header is `firstHeader`, each top cell first, read
// from the texts of a page: every column is `rows` cells long, header included.
std::vector<std::vector<std::string>> TableAt(const std::vector<std::string>& shown, const std::string& firstHeader,
                                              size_t rows, size_t columns) {
    std::vector<std::vector<std::string>> table;
    size_t start = 0;
    while (start < shown.size() && !(start + 1 >= rows && shown[start] == firstHeader)) ++start;
    if (start == shown.size()) return table;
    start = start + 1 - rows;
    for (size_t c = 0; c < columns && start + (c + 1) * rows <= shown.size(); ++c)
        table.emplace_back(shown.rbegin() + std::ptrdiff_t(shown.size() - start - (c + 1) * rows),
                           shown.rbegin() + std::ptrdiff_t(shown.size() - start - c * rows));
    return table;
}

frameObject At(double raArcsec, double decArcsec, double magResidual = 0, double time = 0) {
    frameObject o;
    o.raRef = 0;
    o.decRef = 0;
    o.ra = raArcsec / 3600;
    o.dec = decArcsec / 3600;
    o.magRef = 10;
    o.mag = 10 + magResidual;
    o.time = time;
    o.x = 5;
    o.y = 6;
    return o;
}

report::SeriesInfo Series(int frames) {
    report::SeriesInfo info;
    info.title = "Vastrel";
    info.framesCount = frames;
    info.startDate = "2024.05.06 (MeaDate: 60436)";
    return info;
}

class TablePages : public testing::Test {
protected:
    orvextest::TempDir dir;
    std::string folder = dir.str() + "/";
    std::string Page(reportProbe& r, size_t page) { return pdftest::PageBody(r.pdf.toString(), page); }
};

TEST_F(TablePages, MainParametersAtThreeRejectionLevels) {
    // 20 objects of distinct central angles, Ra residuals of 0.1" to 2" (1" and 2"
    // exactly), magnitude residuals of -1.5 and -2 among others.
    std::vector<frameObject> objects;
    for (int k = 0; k < 20; ++k) objects.push_back(At(0.1 * (k + 1), 0, 0.01 * k));
    objects[19] = At(2.0, 0);
    objects[5].mag = objects[5].magRef - 1.5;
    objects[6].mag = objects[6].magRef - 2.0;
    reportProbe r(folder, Series(1), objects);
    r.addPage_mainParametersDeviationsAndCriticalValues();
    EXPECT_EQ(r.tableCounter, 4);
    EXPECT_EQ(r.pageCounter, 2);

    const std::vector<std::string> lines = Lines(orvextest::ReadAll(folder + "statisticRejection.dat"));
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& l : lines) EXPECT_EQ(l.back(), '\t') << l;
    EXPECT_EQ(lines[0].rfind("Objects count\tRejection, %\t", 0), 0u);
    EXPECT_EQ(lines[1].rfind("20\t0\t", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("19\t5\t", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("18\t10\t", 0), 0u) << lines[3];
    // Stars carry no time: 14 rows, no RMS-2.
    EXPECT_EQ(Split(lines[0], '\t').size(), 14u);
    EXPECT_EQ(lines[0].find("RMS-2"), std::string::npos);

    // "Ra residual RMS, asec" of all objects: the spread about the mean, divisor n - 1.
    std::vector<double> ra;
    for (frameObject o : objects) ra.push_back(o.raResidual() * 3600);
    double mean = 0, sum = 0;
    for (double v : ra) mean += v / ra.size();
    for (double v : ra) sum += (v - mean) * (v - mean);
    char spread[32];
    std::snprintf(spread, sizeof spread, "%.3f", std::sqrt(sum / (ra.size() - 1)));
    EXPECT_EQ(Split(lines[1], '\t').at(10), spread);

    const std::string body = Page(r, 1);
    const std::vector<std::string> shown = Shown(body);
    // The main table's lowest row stands at 475; its labels are its first column.
    EXPECT_NE(body.find("\n40 475 "), std::string::npos);
    const auto main = TableAt(shown, "Objects count", 14, 4);
    ASSERT_EQ(main.size(), 4u);
    EXPECT_EQ(main[1][10], spread);
    EXPECT_EQ(main[3][1], "10");

    // Classes: 2" lies in |ResRa| < 3", -1.5 m and -2 m at or above 1.5 m.
    const auto byRa = TableAt(shown, "", 3, 7);
    ASSERT_EQ(byRa.size(), 7u);
    EXPECT_EQ(byRa[1], (std::vector<std::string>{"All objects", "20", "100"}));
    EXPECT_EQ(byRa[2], (std::vector<std::string>{"|ResRa| < 1\"", "9", "45.000"}));
    EXPECT_EQ(byRa[3], (std::vector<std::string>{"|ResRa| < 2\"", "10", "50.000"}));
    EXPECT_EQ(byRa[4], (std::vector<std::string>{"|ResRa| < 3\"", "1", "5.000"}));
    int total = 0;
    for (size_t c = 2; c < 7; ++c) total += std::stoi(byRa[c][1]);
    EXPECT_EQ(total, 20);
    const std::vector<std::string> magLabels = {"|res| >= 1.5m", "2", "10.000"};
    bool found = false;
    for (size_t i = 2; i < shown.size(); ++i)
        if (shown[i] == magLabels[0]) found = shown[i - 1] == "2" && shown[i - 2] == "10.000";
    EXPECT_TRUE(found);
    for (const char* title : {"Table 1. The main statistical parameters of regression model",
                              "Table 2. Distribution of measurements with critical residual values by Ra",
                              "Table 3. Distribution of measurements with critical residual values by De",
                              "Table 4. Distribution of measurements with critical residual values by Magnitude"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), title), shown.end()) << title;
}

TEST_F(TablePages, SatelliteMainTableHasTheSecondRms) {
    std::vector<frameObject> objects;
    for (int k = 0; k < 5; ++k) objects.push_back(At(0.3 * k, 0.1, 0, 0.25 + k));
    reportProbe r(folder, Series(0), objects);
    r.addPage_mainParametersDeviationsAndCriticalValues();
    const std::string body = Page(r, 1);
    EXPECT_NE(body.find("\n40 415 "), std::string::npos);
    const auto main = TableAt(Shown(body), "Objects count", 17, 4);
    ASSERT_EQ(main.size(), 4u);
    EXPECT_EQ(main[0][13], "Ra residual RMS-2, asec");
    EXPECT_EQ(main[0][16], "Magnitude RMS, m");
}

TEST_F(TablePages, FrameTable) {
    // 36 frames; frame 3 has no object, frame 1 has two.
    std::vector<frameObject> objects;
    for (int f = 0; f < 36; ++f) {
        if (f == 2) continue;
        frameObject o = At(0.1 * f, 0.2);
        o.frameIndex = f;
        o.fwhm = 2.5;
        objects.push_back(o);
    }
    frameObject second = At(-0.3, 0.4);
    second.fwhm = 3.5;
    objects.push_back(second);
    reportProbe r(folder, Series(36), objects);
    r.addPages_tableMainStatisticParametersByFrames();
    EXPECT_EQ(r.tableCounter, 1);
    EXPECT_EQ(r.pageCounter, 3);

    const std::string first = Page(r, 1), last = Page(r, 2);
    // 35 rows and the header: 612 points, drawn at 710 - 612.
    EXPECT_NE(first.find("\n40 98 "), std::string::npos);
    EXPECT_NE(last.find("\n40 676 "), std::string::npos);
    const std::vector<std::string> shownFirst = Shown(first), shownLast = Shown(last);
    const std::string title = "Table 1. The main statistical parameters of regression model by frames";
    EXPECT_EQ(shownFirst[1], title);
    EXPECT_EQ(std::find(shownLast.begin(), shownLast.end(), title), shownLast.end());

    const auto table = TableAt(shownFirst, "fN  ", 36, 10);
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(table[0][1], "1");
    EXPECT_EQ(table[0][35], "35");
    EXPECT_EQ(table[1][1], "2");  // two objects in the first frame
    EXPECT_EQ(table[9][1], "3.000");
    for (size_t c = 0; c < 10; ++c)
        EXPECT_EQ(table[c][3], (std::vector<std::string>{"3", "0", "0.000", "0.000", "0.000", "0.000", "0.000",
                                                         "0.000", "0.000", "0.000"})[c]);
    const auto rest = TableAt(shownLast, "fN  ", 2, 10);
    ASSERT_EQ(rest.size(), 10u);
    EXPECT_EQ(rest[0][1], "36");

    // No frames: a table number and no page.
    reportProbe none(folder, Series(0), objects);
    none.addPages_tableMainStatisticParametersByFrames();
    EXPECT_EQ(none.tableCounter, 1);
    EXPECT_EQ(none.pageCounter, 1);
}

TEST_F(TablePages, Quantiles) {
    for (const int n : {150, 149}) {
        SCOPED_TRACE(std::to_string(n) + " objects");
        // Residuals of 0.01" times 1 to n, every other one negative.
        std::vector<frameObject> objects;
        for (int k = 1; k <= n; ++k) objects.push_back(At((k % 2 ? -0.01 : 0.01) * k, 0.5));
        reportProbe r(folder, Series(1), objects);
        r.addPages_tablesQuantiles();
        EXPECT_EQ(r.tableCounter, 2);
        EXPECT_EQ(r.pageCounter, 3);
        const std::vector<std::string> absolute = Shown(Page(r, 1)), signedShown = Shown(Page(r, 2));
        EXPECT_NE(std::find(absolute.begin(), absolute.end(), "Table 1. The quantiles of absolute residual distribution"),
                  absolute.end());
        EXPECT_NE(std::find(signedShown.begin(), signedShown.end(), "Table 2. The quantiles of residual distribution"),
                  signedShown.end());
        const auto a = TableAt(absolute, "Probability", 25, 5);
        const auto s = TableAt(signedShown, "Probability", 25, 5);
        ASSERT_EQ(a.size(), 5u);
        ASSERT_EQ(s.size(), 5u);
        EXPECT_EQ(a[0], (std::vector<std::string>{"Probability", "0.01", "0.02", "0.03", "0.04", "0.05", "0.10",
                                                  "0.15", "0.20", "0.25", "0.30", "0.35", "0.40", "0.45", "0.50",
                                                  "0.55", "0.60", "0.65", "0.70", "0.75", "0.80", "0.85", "0.90",
                                                  "0.95", "0.99"}));
        EXPECT_EQ(a[1][0], "|ResRa|, asec");
        // Row 0.01: sorted position 1 of 150 values (1.5 - 0.5), position 0 of 149.
        EXPECT_EQ(a[1][1], n == 150 ? "0.020" : "0.010");
        EXPECT_EQ(s[1][1], n == 150 ? "-1.470" : "-1.490");
        EXPECT_EQ(a[2][24], "0.500");
        EXPECT_EQ(s[2][1], "0.500");
    }
}

TEST_F(TablePages, TopResiduals) {
    // 40 measurements in time order; the 17th lies worst, 3" east of its reference
    // (a negative central angle), the 5th 2" west.
    std::vector<frameObject> objects;
    for (int k = 0; k < 40; ++k) objects.push_back(At(0.01 * (k % 7), 0, 0, 0.5 + 0.001 * k));
    objects[16] = At(3.0, 0, 0, 0.5 + 0.016);
    objects[4] = At(-2.0, 0, 0, 0.5 + 0.004);
    // Given in another order: the report sorts by time.
    std::swap(objects[0], objects[39]);
    reportProbe r(folder, Series(1), objects);
    r.addPage_tableTopDeviationTime();
    r.addPage_tableTopDeviationXY();
    r.addPages_tableMeasData();

    const auto time = TableAt(Shown(Page(r, 1)), "Number", 39, 5);
    ASSERT_EQ(time.size(), 5u);
    EXPECT_EQ(time[0][1], "1 (17)");
    EXPECT_EQ(time[0][2], "2 (5)");
    EXPECT_EQ(time[1][1], "0.5160");
    EXPECT_EQ(time[4][1], "-3.000");
    EXPECT_EQ(time[4][2], "2.000");
    EXPECT_EQ(time[2][2], "-2.000");
    const auto xy = TableAt(Shown(Page(r, 2)), "X, px", 39, 5);
    ASSERT_EQ(xy.size(), 5u);
    EXPECT_EQ(xy[0][1], "5.00");
    EXPECT_EQ(xy[3][0], "ResDec, asec");
    EXPECT_EQ(xy[4][1], "-3.000");
    EXPECT_NE(Page(r, 2).find("Table 2. Stars with the maximum residual sorted by the Central Angle"),
              std::string::npos);

    // The measurement list that follows is in time order.
    const auto list = TableAt(Shown(Page(r, 3)), "N  ", 36, 8);
    ASSERT_EQ(list.size(), 8u);
    for (size_t k = 1; k < 36; ++k) {
        EXPECT_EQ(list[0][k], std::to_string(k));
        char t[32];
        std::snprintf(t, sizeof t, "%.6f", 0.5 + 0.001 * double(k - 1));
        EXPECT_EQ(list[1][k], t);
    }
}

TEST_F(TablePages, TopTableLength) {
    for (const size_t n : {size_t(10), size_t(500)}) {
        std::vector<frameObject> objects;
        for (size_t k = 0; k < n; ++k) objects.push_back(At(0.001 * double(k), 0));
        reportProbe r(folder, Series(1), objects);
        r.addPage_tableTopDeviationXY();
        const size_t rows = std::min<size_t>(n, 38);
        // Five columns of the header and the rows, the title and the page number.
        EXPECT_EQ(Shown(Page(r, 1)).size(), 5 * (rows + 1) + 2) << n;
        // The table's top edge at 703, under its title: 38 rows reach down to 40.
        const int height = 17 * static_cast<int>(rows + 1);
        EXPECT_NE(Page(r, 1).find("\n40 " + std::to_string(703 - height) + " "), std::string::npos) << n;
    }
}

// A word of pdftotext's box output: its text and its top and bottom, in points from
// the top of the page.
struct Word {
    std::string text;
    double top = 0, bottom = 0;
};

std::vector<Word> WordsOfPage(const std::string& pdfPath, int page) {
    std::string html;
    const std::string p = std::to_string(page);
    if (pdftest::Run({"pdftotext", "-f", p, "-l", p, "-bbox", pdfPath, "-"}, &html) != 0) return {};
    std::vector<Word> words;
    const auto attribute = [](const std::string& tag, const std::string& name) {
        const size_t at = tag.find(name + "=\"");
        return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + name.size() + 2));
    };
    size_t pos = 0;
    while ((pos = html.find("<word ", pos)) != std::string::npos) {
        const size_t close = html.find('>', pos), end = html.find("</word>", pos);
        if (close == std::string::npos || end == std::string::npos) break;
        const std::string tag = html.substr(pos, close - pos);
        words.push_back({html.substr(close + 1, end - close - 1), attribute(tag, "yMin"), attribute(tag, "yMax")});
        pos = end;
    }
    return words;
}

// On the written file: each table of the worst objects stands right under its title on
// the title's page, however few its rows, and the file passes qpdf's check.
TEST_F(TablePages, TopTablesUnderTheirTitlesInTheFile) {
    struct Case {
        std::string name;
        size_t objects;
        bool timePage;
        std::string titleWord, firstHeader;
    };
    const Case cases[] = {
        {"10 stars", 10, false, "Stars", "X,"},
        {"37 stars", 37, false, "Stars", "X,"},
        {"500 stars", 500, false, "Stars", "X,"},
        {"3 measurements", 3, true, "Measurements", "Number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<frameObject> objects;
        for (size_t k = 0; k < c.objects; ++k) objects.push_back(At(0.001 * double(k), 0, 0, 0.5 + 0.001 * double(k)));
        reportProbe r(folder, Series(1), objects);
        if (c.timePage)
            r.addPage_tableTopDeviationTime();
        else
            r.addPage_tableTopDeviationXY();
        const std::string pdfPath = folder + "top.pdf";
        ASSERT_TRUE(r.writeToFile(pdfPath));
        std::string check;
        EXPECT_EQ(pdftest::Run({"qpdf", "--check", pdfPath}, &check, true), 0) << check;

        // Page 2: the title, then the table's header row.
        const std::vector<Word> words = WordsOfPage(pdfPath, 2);
        const auto find = [&](const std::string& text) {
            for (const Word& w : words)
                if (w.text == text) return w;
            return Word{"<none>", -1000, -1000};
        };
        const Word title = find(c.titleWord), header = find(c.firstHeader);
        ASSERT_EQ(title.text, c.titleWord);
        ASSERT_EQ(header.text, c.firstHeader);
        // The header lies below the title and no more than a row and a half under it.
        EXPECT_GT(header.top, title.bottom);
        EXPECT_LT(header.top - title.bottom, 26) << "title bottom " << title.bottom << ", header top " << header.top;
        // Every row of the table is on this page.
        const auto decimal = [](const Word& w) {
            const size_t dot = w.text.find('.');
            return dot != std::string::npos && dot + 1 < w.text.size() &&
                   w.text.find_first_not_of("-0123456789.") == std::string::npos;
        };
        // Decimal cells: all five columns of a star, four of a measurement ("1 (1)" is none).
        const size_t perRow = c.timePage ? 4 : 5;
        EXPECT_EQ(static_cast<size_t>(std::count_if(words.begin(), words.end(), decimal)),
                  perRow * std::min<size_t>(c.objects, 38));
    }
}

TEST_F(TablePages, MeasurementList) {
    std::vector<frameObject> objects;
    for (int k = 0; k < 36; ++k) objects.push_back(At(0.1, 0.2, 0.05, 0.5 + k / 100.0));
    objects[0].raRef = 123.456789012;
    reportProbe r(folder, Series(0), objects);
    r.addPages_tableMeasData();
    EXPECT_EQ(r.tableCounter, 1);
    EXPECT_EQ(r.pageCounter, 3);
    const std::string first = Page(r, 1), second = Page(r, 2);
    EXPECT_NE(first.find("1 0 0 1 40 730 Tm\n(Table 1. The measurements. Observations and reference values.) Tj"),
              std::string::npos);
    EXPECT_NE(first.find("1 0 0 1 40 712 Tm\n(Start date: 2024.05.06 \\(MeaDate: 60436\\)) Tj"), std::string::npos);
    EXPECT_NE(first.find("\n40 93 "), std::string::npos);
    EXPECT_NE(second.find("\n40 671 "), std::string::npos);
    EXPECT_EQ(second.find("Start date"), std::string::npos);
    const auto page1 = TableAt(Shown(first), "N  ", 36, 8);
    ASSERT_EQ(page1.size(), 8u);
    EXPECT_EQ(page1[1][1], "0.500000");
    EXPECT_EQ(page1[3][1], "123.45678901");
    EXPECT_EQ(page1[2][1], "0.00002778");
    EXPECT_EQ(page1[6][1], "10.050");
    const auto page2 = TableAt(Shown(second), "N  ", 2, 8);
    ASSERT_EQ(page2.size(), 8u);
    EXPECT_EQ(page2[0][1], "36");

    reportProbe none(folder, Series(0), {});
    none.addPages_tableMeasData();
    EXPECT_EQ(none.tableCounter, 1);
    EXPECT_EQ(none.pageCounter, 1);
}

}  // namespace
