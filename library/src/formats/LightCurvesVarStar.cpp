// Light-curve files of one variable star measured by local photometry.
#include <cmath>
#include <cstdlib>

#include "SatListsText.h"
#include "vastrel/formats/LightCurves.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

// strtod rules under the C locale: text that is no number gives 0.
double Num(const std::string& text) { return vastrelSatText::StrtodC(text); }

double DateOf(const TRecLabelPervichka_File& b) { return b.date + b.time; }

}  // namespace

void sVarSLightCurvesVO(const std::string& path, const std::vector<TLocPhotoBlob>& entries, const std::string& label,
                        bool withTitle) {
    std::vector<std::string> lines;
    if (withTitle) lines.push_back(label + "\tMag\tErrMag\tPathFit");
    for (const auto& e : entries)
        lines.push_back(Str9(DateOf(e.Blob), 7) + "\t" + Str9(e.Blob.mEnsemble, 5) + "\t" +
                        Str9(LocErrMag(e.Blob), 5) + "\t" + ExtractFileName(e.Head.FileName, "/"));
    Write(path, lines);
}

void sVarSLightCurvesVE(const std::string& path, const std::vector<TLocPhotoBlob>& entries, const std::string& label) {
    std::vector<std::string> lines{label + "\tMag"};
    for (const auto& e : entries) lines.push_back(Str9(DateOf(e.Blob), 7) + "\t" + Str9(e.Blob.mEnsemble, 5));
    Write(path, lines);
}

void lVarSLightCurvesVO(const std::string& path, bool withTitle, std::vector<TLocPhotoBlob>& entries) {
    const auto lines = ReadFromFile(path);
    const size_t skip = withTitle ? 1 : 0;
    entries.resize(lines.size() > skip ? lines.size() - skip : 0);  // existing entries stay in place
    for (size_t k = 0; k < entries.size(); ++k) {
        std::vector<std::string> f;
        Pars9(lines[k + skip], f, "\t");
        // A missing field reads as text that is no number.
        const double d = f.empty() ? 0.0 : Num(f[0]);
        auto& b = entries[k].Blob;
        // A date beyond the day counter's range (or no number at all) reads as 0.
        if (std::isfinite(d) && std::fabs(d) < 2147483647.0) {
            b.date = static_cast<int32_t>(d);
            b.time = vastrelMath::Frac(d);
        } else {
            b.date = 0;
            b.time = 0;
        }
        b.mEnsemble = f.size() > 1 ? Num(f[1]) : 0.0;
    }
}

}  // namespace vastrelUtils
