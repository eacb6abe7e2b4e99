// Muniwin-style local-photometry tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/LightCurves.h"
#include "vastrel/formats/PhotTables.h"

using orvextest::ReadAll;
using orvextest::TempDir;
namespace vu = vastrelUtils;

namespace {

// LocMI and LocNAME are assigned through, so both reach the blob's own storage. The moment stays
// split into a whole day and a fraction, which the tables join: 60000 and 0.25 print as
// 60000.2500000.
TLocPhotoBlob Star(double mI, const std::string& name = "", const std::string& kname = "", int day = 0,
                   double frac = 0) {
    TLocPhotoBlob e;
    vu::LocMI(e.Blob) = mI;
    vu::LocNAME(e.Blob) = name;
    e.Blob.KNAME = kname;
    e.Blob.date = day;
    e.Blob.time = frac;
    return e;
}

// Collects only what a TAB closes, so an empty text gives no cells. Text after the last TAB fails
// the expectation instead of becoming a cell.
std::vector<std::string> Cells(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t pos; (pos = text.find('\t', start)) != std::string::npos; start = pos + 1)
        out.push_back(text.substr(start, pos - start));
    EXPECT_EQ(start, text.size()) << "every cell ends with a TAB";
    return out;
}

}  // namespace

TEST(PairLabels, LabelsOfEveryPair) {
    // The argument counts V too: V comes first, C second, K1 third, and each star is paired with
    // the later ones. Fewer than two stars make no pair.
    const std::pair<int, std::string> cases[] = {
        {-1, ""},
        {0, ""},
        {1, ""},
        {2, "V-C\t"},
        {3, "V-C\tV-K1\tC-K1\t"},
        {4, "V-C\tV-K1\tV-K2\tC-K1\tC-K2\tK1-K2\t"},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(vu::setHeadV_C(n), want) << n;
    const auto many = Cells(vu::setHeadV_C(12));
    // 12 stars make 12 * 11 / 2 = 66 pairs. V and C take two of the places, so the last star is
    // K10.
    ASSERT_EQ(many.size(), 66u);
    EXPECT_EQ(many.back(), "K9-K10");
}

TEST(PairLabels, ValuesMatchTheirLabels) {
    // In label order V-C, V-K1, C-K1: 12.5 - 11 = 1.5, 12.5 - 13.25 = -0.75 and 11 - 13.25 =
    // -2.25.
    EXPECT_EQ(vu::GetDataV_C(Star(12.5), {Star(11.0), Star(13.25)}), "1.50000\t-0.75000\t-2.25000\t");
    EXPECT_EQ(vu::GetDataV_C(Star(12.5), {}), "");

    // For every count of stars, the value under label a-b is mI(a) - mI(b).
    for (int m = 1; m <= 6; ++m) {
        SCOPED_TRACE(m);
        std::map<std::string, double> mag{{"V", 10.125}};
        std::vector<TLocPhotoBlob> comps;
        for (int k = 0; k < m; ++k) {
            // The steps are uneven (9, 9.25, 10.5, 12.75, 16, 20.25), so no two pairs share a
            // difference and a value under the wrong label shows.
            const double v = 9.0 + 0.5 * k * k - 0.25 * k;
            comps.push_back(Star(v));
            mag[k == 0 ? "C" : "K" + std::to_string(k)] = v;
        }
        const auto labels = Cells(vu::setHeadV_C(m + 1));
        const auto values = Cells(vu::GetDataV_C(Star(mag["V"]), comps));
        ASSERT_EQ(labels.size(), values.size());
        ASSERT_EQ(labels.size(), size_t(m * (m + 1) / 2));
        for (size_t i = 0; i < labels.size(); ++i) {
            const auto dash = labels[i].find('-');
            const double want = mag.at(labels[i].substr(0, dash)) - mag.at(labels[i].substr(dash + 1));
            EXPECT_NEAR(std::strtod(values[i].c_str(), nullptr), want, 1e-9) << labels[i];
        }
    }
}

TEST(MuniwinTables, MagnitudeAndDifferenceTables) {
    TempDir dir;
    // The title row takes its names from the first frame alone: LocNAME for the object, KNAME for
    // the comparisons. The second frame's "ignored", "x" and "y" must not appear.
    const std::vector<TLocPhotoBlob> objects = {Star(12.5, "V0471 Cas", "", 60000, 0.25),
                                                Star(12.625, "ignored", "", 60000, 0.5)};
    const std::vector<std::vector<TLocPhotoBlob>> comparisons = {
        {Star(11.0, "", "C1"), Star(13.25, "", "K1")},
        {Star(11.125, "", "x"), Star(13.0, "", "y")}};

    const std::string mags = dir.file("muniwin.txt");
    vu::sFormatMuniwin(mags, objects, comparisons);
    EXPECT_EQ(ReadAll(mags),
              "JD\tV0471 Cas\tC1\tK1\t\n"
              "60000.2500000\t12.50000\t11.00000\t13.25000\t\n"
              "60000.5000000\t12.62500\t11.12500\t13.00000\t\n");

    const std::string diffs = dir.file("muniwin-vc.txt");
    // The second frame gives 12.625 - 11.125 = 1.5, 12.625 - 13 = -0.375 and 11.125 - 13 = -1.875.
    vu::sV_C_FormatMuniwin(diffs, "V", objects, comparisons);
    EXPECT_EQ(ReadAll(diffs),
              "JD\tV-C\tV-K1\tC-K1\t\n"
              "Aperture: N * FWHM, Filter : V, JD : geocentric\n"
              "60000.2500000\t1.50000\t-0.75000\t-2.25000\t\n"
              "60000.5000000\t1.50000\t-0.37500\t-1.87500\t\n");
}

TEST(MuniwinTables, MissingObjectsOrComparisons) {
    TempDir dir;
    const std::string path = dir.file("t.txt");
    vu::sFormatMuniwin(path, {}, {});
    EXPECT_EQ(ReadAll(path), "JD\t\n");
    vu::sV_C_FormatMuniwin(path, "R", {}, {});
    EXPECT_EQ(ReadAll(path), "JD\t\nAperture: N * FWHM, Filter : R, JD : geocentric\n");

    // Fewer comparison lists than objects: the later frames have none.
    const std::vector<TLocPhotoBlob> objects = {Star(1, "S", "", 10, 0.5), Star(2, "S", "", 11, 0.5)};
    // The title follows the first frame's list, so the second row ends after its own magnitude,
    // one cell short of the title.
    vu::sFormatMuniwin(path, objects, {{Star(3, "", "C")}});
    EXPECT_EQ(ReadAll(path), "JD\tS\tC\t\n10.5000000\t1.00000\t3.00000\t\n11.5000000\t2.00000\t\n");
    vu::sV_C_FormatMuniwin(path, "R", objects, {{Star(3, "", "C")}});
    EXPECT_EQ(ReadAll(path),
              "JD\tV-C\t\nAperture: N * FWHM, Filter : R, JD : geocentric\n10.5000000\t-2.00000\t\n11.5000000\t\n");

    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // two would have different types and could not share one braced list.
    for (auto write : {+[](const std::string& p) { vu::sFormatMuniwin(p, {}, {}); },
                       +[](const std::string& p) { vu::sV_C_FormatMuniwin(p, "V", {}, {}); }}) {
        try {
            write(dir.file("none/t.txt"));
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 7);
        }
    }
}
