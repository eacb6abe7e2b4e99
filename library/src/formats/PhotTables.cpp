// Muniwin-style local-photometry tables.
#include "vastrel/formats/PhotTables.h"

#include "vastrel/formats/LightCurves.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

double DateOf(const TRecLabelPervichka_File& b) { return b.date + b.time; }

// Returns a reference, so the fallback has to be static; a local empty vector would be gone when
// the caller reads it. An object without a comparison list is treated as having no comparison
// stars.
const std::vector<TLocPhotoBlob>& ComparisonsOf(const std::vector<std::vector<TLocPhotoBlob>>& comparisons, size_t i) {
    static const std::vector<TLocPhotoBlob> none;
    return i < comparisons.size() ? comparisons[i] : none;
}

// The K labels start at index 2, so 0, 1, 2, 3 give V, C, K1, K2.
std::string StarLabel(int k) {
    if (k == 0) return "V";
    if (k == 1) return "C";
    return "K" + IntToStr(k - 1);
}

}  // namespace

// Names each pair of n stars once, the lower index first: n = 3 gives "V-C", "V-K1", "C-K1", each
// with a TAB. Below two stars the text is empty.
std::string setHeadV_C(int n) {
    std::string out;
    for (int a = 0; a < n - 1; ++a)
        for (int b = a + 1; b < n; ++b) out += StarLabel(a) + "-" + StarLabel(b) + "\t";
    return out;
}

// Gives the differences in the pair order of setHeadV_C, for m comparisons and n = m + 1. Row a =
// 0 is the object, and a > 0 is comparison a - 1. Starting b at a therefore skips a star's
// difference with itself: two comparisons give object - c0, object - c1, c0 - c1.
std::string GetDataV_C(const TLocPhotoBlob& object, const std::vector<TLocPhotoBlob>& comparisons) {
    std::string out;
    const size_t m = comparisons.size();
    for (size_t a = 0; a < m; ++a) {
        const double x = a == 0 ? LocMI(object.Blob) : LocMI(comparisons[a - 1].Blob);
        for (size_t b = a; b < m; ++b) out += Str9(x - LocMI(comparisons[b].Blob), 5) + "\t";
    }
    return out;
}

void sFormatMuniwin(const std::string& path, const std::vector<TLocPhotoBlob>& objects,
                    const std::vector<std::vector<TLocPhotoBlob>>& comparisons) {
    // With no object the title names the date column alone.
    std::string title = "JD\t";
    if (!objects.empty()) title += LocNAME(objects.front().Blob) + "\t";
    // Titles come from the first object's comparisons alone, so later objects need the same stars
    // in the same order to stay under them.
    for (const auto& c : ComparisonsOf(comparisons, 0)) title += c.Blob.KNAME + "\t";
    std::vector<std::string> lines{title};
    for (size_t i = 0; i < objects.size(); ++i) {
        std::string line = Str9(DateOf(objects[i].Blob), 7) + "\t" + Str9(LocMI(objects[i].Blob), 5) + "\t";
        for (const auto& c : ComparisonsOf(comparisons, i)) line += Str9(LocMI(c.Blob), 5) + "\t";
        lines.push_back(std::move(line));
    }
    Write(path, lines);
}

void sV_C_FormatMuniwin(const std::string& path, const std::string& filter, const std::vector<TLocPhotoBlob>& objects,
                        const std::vector<std::vector<TLocPhotoBlob>>& comparisons) {
    // Adds one for the object itself. Without comparisons n is 1 and the title is the date column
    // alone.
    const int n = static_cast<int>(ComparisonsOf(comparisons, 0).size()) + 1;
    std::vector<std::string> lines{"JD\t" + setHeadV_C(n),
                                   "Aperture: N * FWHM, Filter : " + filter + ", JD : geocentric"};
    for (size_t i = 0; i < objects.size(); ++i)
        lines.push_back(Str9(DateOf(objects[i].Blob), 7) + "\t" + GetDataV_C(objects[i], ComparisonsOf(comparisons, i)));
    Write(path, lines);
}

}  // namespace vastrelUtils
