// The report frame: objects in time order with their central angles, the per-field
// ranges, the main page and the page numbers, "objsData.dat", writing the PDF, and the
// grouping of a series into intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "../../pdf/tests/PdfTestUtil.h"
#include "TolvaneSeries.h"

using namespace tolvanetest;

namespace {

// The format must take exactly one double. The buffer holds even the largest double in "%.12f": a
// sign, 309 digits, the point and 12 decimals.
std::string Printf(const char* format, double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Offsets come in arc seconds and are stored in degrees. The Ra offset is one of coordinate, with
// no cosine applied, so at declination -20.5 an offset of 1.5 shows as a residual of about 1.405.
// Y and SNR follow from x, and the central angle is left for the code that needs it.
frameObject Object(double time, double x, double raRef, double dRaArcsec, double dDecArcsec, double magRef,
                   double dMag, int frame) {
    frameObject o;
    o.time = time;
    o.x = x;
    o.y = x / 2;
    o.raRef = raRef;
    o.decRef = -20.5;
    o.ra = raRef + dRaArcsec / 3600;
    o.dec = o.decRef + dDecArcsec / 3600;
    o.magRef = magRef;
    o.mag = magRef + dMag;
    o.snr = 10 * x;
    o.fwhm = 2.5;
    o.frameIndex = frame;
    return o;
}

report::SeriesInfo Info() {
    report::SeriesInfo info;
    info.title = "Vastrel";
    info.subtitle = "Report Astrometry. All stars";
    info.framesCount = 3;
    info.frameWidth = 100;
    info.frameHeight = 80;
    info.infoLines = {"Frames count: 3", "Frame size: 100 x 80 pixel"};
    return info;
}

// The objects are given out of time order, and the expected lines are built here from the input,
// so order, column positions and number formats are all checked as text.
TEST(ReportFrame, ObjectsDataInTimeOrderWithThePartsFormats) {
    orvextest::TempDir dir;
    const std::string folder = dir.str() + "/";
    const std::vector<frameObject> given = {
        Object(0.75, 10.125, 150.25, 1.5, -0.25, 12.0, 0.125, 2),
        Object(0.25, 20.5, 150.5, -2.0, 0.75, 11.5, -0.0625, 0),
        Object(0.5, 33.0, 151.0, 0.5, 3.0, 13.25, 0.25, 1),
        Object(0.0, 47.75, 149.5, -0.125, -1.5, 10.0, 0.5, 1),
    };
    reportProbe r(folder, Info(), given);
    ASSERT_TRUE(r.allObjectsDataWritten());

    const std::vector<std::string> lines = Lines(orvextest::ReadAll(folder + "objsData.dat"));
    // The header plus one line per object. This has to stop the test on a mismatch, because the
    // loop below indexes the lines directly.
    ASSERT_EQ(lines.size(), given.size() + 1);
    EXPECT_EQ(lines[0],
              "frameID\tcatM\tobsM\tobsM-catM\tcatRa\tcatDec\tobsRa\tobsDec\tobsRa-catRa\tobsDe-catDe\tX\tY\tSNR\t"
              "CAM\ttime");
    // Indices into the given objects by rising time: 0.0, 0.25, 0.5, 0.75.
    const size_t timeOrder[] = {3, 1, 2, 0};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE("line " + std::to_string(k + 1));
        // A copy, because the call below changes the object. The expected angle comes from the
        // same method the objects carry, so this checks that the angle reaches the file, not its
        // formula.
        frameObject o = given[timeOrder[k]];
        o.calcCenterAngleModule();
        // Dividing by 180/pi turns degrees into radians. The cosine is that of the observed
        // declination; taking the catalogue one would change the first object's residual by about
        // 6e-7 asec, which 12 decimals show.
        const double raResidual = (o.ra - o.raRef) * std::cos(o.dec / 57.29577951308232) * 3600;
        // Magnitudes have 3 decimals, positions in pixels and SNR 5, angles and time 12. The
        // histogram scripts read the residuals as columns 9 and 10, so moving a column here means
        // changing those scripts too.
        const std::string want = std::to_string(o.frameIndex) + "\t" + Printf("%.3f", o.magRef) + "\t" +
                                 Printf("%.3f", o.mag) + "\t" + Printf("%.3f", o.mag - o.magRef) + "\t" +
                                 Printf("%.12f", o.raRef) + "\t" + Printf("%.12f", o.decRef) + "\t" +
                                 Printf("%.12f", o.ra) + "\t" + Printf("%.12f", o.dec) + "\t" +
                                 Printf("%.12f", raResidual) + "\t" + Printf("%.12f", (o.dec - o.decRef) * 3600) +
                                 "\t" + Printf("%.5f", o.x) + "\t" + Printf("%.5f", o.y) + "\t" +
                                 Printf("%.5f", o.snr) + "\t" + Printf("%.12f", o.centerAngle) + "\t" +
                                 Printf("%.12f", o.time);
        EXPECT_EQ(lines[k + 1], want);
        // The probe's own objects are in the sorted order too, not just the lines of the file.
        EXPECT_EQ(r.objects[k].time, o.time);
        EXPECT_EQ(r.objects[k].centerAngle, o.centerAngle);
    }

    // Ranges per field; the statistics cover every object.
    EXPECT_EQ(r.minValues.x, 10.125);
    EXPECT_EQ(r.maxValues.x, 47.75);
    EXPECT_EQ(r.minValues.time, 0.0);
    EXPECT_EQ(r.maxValues.raRef, 151.0);
    EXPECT_EQ(r.minValues.centerAngle, 0.0);  // taken before the central angles exist
    EXPECT_EQ(r.statRa.getRowsCount(), 4u);
    // The statistics hold degrees, hence the factor 3600. The largest offset is the 3.0 asec of
    // the third object; the tolerance absorbs the rounding from adding it to -20.5.
    EXPECT_NEAR(r.statDec.getMaxDeviationAbs() * 3600, 3.0, 1e-9);
    // The minimum is signed: an absolute one would give +0.0625 here.
    EXPECT_NEAR(r.statMag.getMinDeviation(), -0.0625, 1e-12);
}

// The order of "objsData.dat": by time, then by frame, and in the order given within a
// frame. A star series has no times (all 0), so it lists its frames in turn.
TEST(ReportFrame, ObjectsDataInFrameAndTimeOrder) {
    struct Case {
        std::string name;
        // Needs six entries, one for each frame built below.
        std::vector<double> frameTimes;  // time of each frame, by frame index
    };
    // In the last case the frames come out as 1, 2, 4, 5, 3, 0: the equal times 0.1 and 0.2 are
    // settled by the frame index.
    const Case cases[] = {
        {"stars, no times", {0, 0, 0, 0, 0, 0}},
        {"times rising with the frames", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}},
        {"frames given out of time order", {0.6, 0.1, 0.1, 0.5, 0.2, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvextest::TempDir dir;
        const std::string folder = dir.str() + "/";
        // 6 frames of 40 stars, as the loader gives them: frame by frame, each in its
        // table's order, which X numbers here.
        std::vector<frameObject> given;
        // X is unique to each star, for example 2005 for star 5 of frame 2, so a swap of two stars
        // within a frame is seen. The 40 equal keys per frame give a sort that isn't stable room
        // to reorder them.
        for (int frame = 0; frame < 6; ++frame)
            for (int k = 0; k < 40; ++k)
                given.push_back(Object(c.frameTimes[static_cast<size_t>(frame)], 1000 * frame + k,
                                       150 + 0.01 * ((k * 7) % 13), 0.1 * (k % 5), -0.2, 12, 0.1, frame));
        reportProbe r(folder, Info(), given);
        ASSERT_TRUE(r.allObjectsDataWritten());
        std::vector<frameObject> want = given;
        // Stars of one frame compare equal, so only a stable sort keeps them in the order given.
        std::stable_sort(want.begin(), want.end(), [&](const frameObject& a, const frameObject& b) {
            return a.time != b.time ? a.time < b.time : a.frameIndex < b.frameIndex;
        });
        const std::vector<std::string> lines = Lines(orvextest::ReadAll(folder + "objsData.dat"));
        ASSERT_EQ(lines.size(), given.size() + 1);
        int runs = 0;
        for (size_t k = 0; k < want.size(); ++k) {
            const std::vector<std::string> fields = Split(lines[k + 1], '\t');
            ASSERT_GE(fields.size(), 11u);
            EXPECT_EQ(fields[0], std::to_string(want[k].frameIndex)) << "line " << k + 1;
            EXPECT_EQ(fields[10], Printf("%.5f", want[k].x)) << "line " << k + 1;
            // The header shifts the lines by one: lines[k] is the object before this one, and for
            // k = 0 it is the header, which must not be compared.
            if (k == 0 || fields[0] != Split(lines[k], '\t')[0]) ++runs;
        }
        // One run of frame numbers per frame.
        EXPECT_EQ(runs, 6);
    }
}

TEST(ReportFrame, MainPageAndPageNumbers) {
    orvextest::TempDir dir;
    reportProbe r(dir.str() + "/", Info(), {Object(0, 10, 150, 1, 1, 12, 0.1, 0)});
    // Titles are centred on x = 300. The width is halved as an integer, and the expected text
    // below has to round the same way.
    const int titleWidth = PDF::stringWidth(PDF::TIMES_ROMAN, 12, "Vastrel");
    const int subtitleWidth = PDF::stringWidth(PDF::TIMES_ROMAN, 12, "Report Astrometry. All stars");
    r.newpage();
    r.newpage();
    // The main page exists before the first newpage() and counts as page 1.
    EXPECT_EQ(r.pageCounter, 3);
    // Taken once and compared with both written files below, so no page may be added in between,
    // and writing must give the same bytes again.
    const std::string file = r.pdf.toString();
    EXPECT_EQ(pdftest::PageBody(file, 0),
              "/F10 12 Tf\nBT\n1 0 0 1 " + std::to_string(300 - titleWidth / 2) + " 720 Tm\n(Vastrel) Tj\n1 0 0 1 " +
                  std::to_string(300 - subtitleWidth / 2) +
                  " 700 Tm\n(Report Astrometry. All stars) Tj\n"
                  "1 0 0 1 50 650 Tm\n(Frames count: 3) Tj\n1 0 0 1 50 630 Tm\n(Frame size: 100 x 80 pixel) Tj\nET\n");
    // Page index 1 carries the number 2; the main page has no number in its body.
    EXPECT_EQ(pdftest::PageBody(file, 1), "/F10 12 Tf\nBT\n1 0 0 1 580 18 Tm\n(2) Tj\nET\n");
    EXPECT_EQ(pdftest::PageBody(file, 2), "/F10 12 Tf\nBT\n1 0 0 1 580 18 Tm\n(3) Tj\nET\n");

    // The PDF at a path, or as report.pdf in the report folder.
    ASSERT_TRUE(r.writeToFile(dir.file("a.pdf")));
    EXPECT_EQ(orvextest::ReadAll(dir.file("a.pdf")), file);
    ASSERT_TRUE(r.writeToFile());
    EXPECT_EQ(orvextest::ReadAll(dir.file("report.pdf")), file);
    // The folder "missing" doesn't exist: writing reports failure instead of creating it, and the
    // message names the path.
    EXPECT_FALSE(r.writeToFile(dir.file("missing/b.pdf")));
    EXPECT_NE(r.writeMessage().find("missing/b.pdf"), std::string::npos) << r.writeMessage();
}

TEST(ReportFrame, NoObjects) {
    orvextest::TempDir dir;
    report::SeriesInfo info = Info();
    // Without info lines nothing is drawn at height 650, where the first of them would stand.
    info.infoLines.clear();
    reportProbe r(dir.str() + "/", info, {});
    ASSERT_TRUE(r.allObjectsDataWritten());
    EXPECT_EQ(Lines(orvextest::ReadAll(dir.file("objsData.dat"))).size(), 1u);
    // The ranges keep their starting values when no object narrows them, so the minimum lies above
    // the maximum. Code that scales by these ranges must expect this.
    EXPECT_EQ(r.minValues.snr, std::numeric_limits<double>::max());
    EXPECT_EQ(r.maxValues.snr, std::numeric_limits<double>::lowest());
    EXPECT_EQ(r.statCAM.getRowsCount(), 0u);
    const std::string body = pdftest::PageBody(r.pdf.toString(), 0);
    EXPECT_NE(body.find("(Report Astrometry. All stars) Tj\n"), std::string::npos);
    EXPECT_EQ(body.find(" 650 Tm"), std::string::npos);
}

TEST(ReportFrame, ObjectsDataThatCannotBeWritten) {
    orvextest::TempDir dir;
    // A folder that already has the file's name makes opening it for writing fail, whatever the
    // user's permissions.
    std::filesystem::create_directory(dir.file("objsData.dat"));
    reportProbe r(dir.str() + "/", Info(), {Object(0, 10, 150, 1, 1, 12, 0.1, 0)});
    EXPECT_FALSE(r.allObjectsDataWritten());
    // Even with no objects there is a header to write, so a missing report folder counts as a
    // failure.
    reportProbe elsewhere(dir.file("no-such-folder/"), Info(), {});
    EXPECT_FALSE(elsewhere.allObjectsDataWritten());
}

TEST(ReportFrame, Intervals) {
    using Groups = std::vector<std::pair<int, int>>;
    // Pairs the two lists for comparison. Lists of different length get an extra (-99, -99), which
    // no expected result contains, so the mismatch fails the check.
    const auto groups = [](const std::vector<int>& starts, const std::vector<int>& ends) {
        Groups g;
        for (size_t k = 0; k < starts.size() && k < ends.size(); ++k) g.emplace_back(starts[k], ends[k]);
        if (starts.size() != ends.size()) g.emplace_back(-99, -99);
        return g;
    };

    struct Split {
        std::string name;
        std::vector<double> values;
        Groups want;
    };
    // Groups are inclusive index ranges, not values: the wide gap between 2 and 10 ends the first
    // group at index 2. No values give {0, -1}, a range of length 0, and two values stay together
    // however far apart.
    const Split splits[] = {
        {"a wide gap", {0, 1, 2, 10, 11, 12, 13}, {{0, 2}, {3, 6}}},
        {"a last group of two values is merged back", {0, 1, 2, 3, 20, 21}, {{0, 5}}},
        {"three gaps", {0, 1, 2, 9, 10, 11, 30, 31, 32, 33}, {{0, 2}, {3, 5}, {6, 9}}},
        {"even steps", {0, 1, 2, 3, 4, 5}, {{0, 5}}},
        {"no values", {}, {{0, -1}}},
        {"one value", {4}, {{0, 0}}},
        {"two values", {4, 100}, {{0, 1}}},
    };
    for (const Split& c : splits) {
        SCOPED_TRACE(c.name);
        // The starts hold old entries to show that the call replaces the contents of its output
        // lists rather than appending.
        std::vector<int> starts = {7, 8, 9}, ends;
        reportProbe::_calcIntervals(c.values, 3, starts, ends);
        EXPECT_EQ(groups(starts, ends), c.want);
    }

    Groups tenths;
    for (int i = 0; i < 10; ++i) tenths.emplace_back(10 * i, 10 * i + 9);
    // 21 groups of five indices, but groups 7 and 8 are one and two indices long: they
    // are the pair of the smallest summed length.
    std::vector<int> s21, e21;
    Groups want20;
    // Groups 7 and 8 are {35, 35} and {36, 37}, three indices together, while other neighbours sum
    // to at least six. The expected list joins them to {35, 37}.
    for (int k = 0, first = 0; k < 21; ++k) {
        const int length = k == 7 ? 1 : k == 8 ? 2 : 5;
        s21.push_back(first);
        e21.push_back(first + length - 1);
        if (k != 8) want20.emplace_back(first, first + length - 1);
        if (k == 8) want20.back().second = first + length - 1;
        first += length;
    }
    struct Regroup {
        std::string name;
        int minCount, maxCount;
        Groups given, want;
    };
    // A single group is cut evenly, 100 indices into ten tens. Otherwise 21 groups over a maximum
    // of 20 lose one by merging, and two under a minimum of 3 gain one by halving 0-49. Groups of
    // one index can't be halved, so the count may stay below the minimum.
    const Regroup regroups[] = {
        {"one group becomes ten", 10, 20, {{0, 99}}, tenths},
        {"within the bounds", 1, 3, {{0, 4}, {5, 9}}, {{0, 4}, {5, 9}}},
        {"too many: one pair merged", 10, 20, groups(s21, e21), want20},
        {"too few: the longest halved", 3, 5, {{0, 49}, {50, 59}}, {{0, 24}, {25, 49}, {50, 59}}},
        {"too few and nothing to halve", 3, 5, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
    };
    for (const Regroup& c : regroups) {
        SCOPED_TRACE(c.name);
        // The 42 is an old entry that must be gone from the result.
        std::vector<int> starts, ends, outStarts = {42}, outEnds;
        for (const auto& [s, e] : c.given) {
            starts.push_back(s);
            ends.push_back(e);
        }
        reportProbe::_recalcIntervals(c.minCount, c.maxCount, starts, ends, outStarts, outEnds);
        EXPECT_EQ(groups(outStarts, outEnds), c.want);
    }
}

}  // namespace
