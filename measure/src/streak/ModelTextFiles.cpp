/*
 * Stores streak models as tab-separated text with three numbers per line, and reads pixel models
 * back. The first line is a header and the lines after it are pixels or Gaussian spots; both
 * writers bring their data into this shape and share one routine for the output. Reading is
 * lenient, so a missing field becomes zero. Two small helpers prepare spot models in memory, one
 * dropping empty spots and the other turning fitted sections into spots.
 */
#include "measure/streak/ModelTextFiles.h"

#include <array>
#include <cstdlib>

#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/text/Text.h"

namespace vastrelMath {

namespace {

// The whole file is replaced at once, so a reader never sees half a model.
void writeRows(const std::string& path, double h1, double h2, double h3,
               const std::vector<std::array<double, 3>>& rows) {
    auto line = [](double a, double b, double c) {
        return vastrelUtils::FloatToStr(a) + '\t' + vastrelUtils::FloatToStr(b) + '\t' +
               vastrelUtils::FloatToStr(c) + '\n';
    };
    std::string text = line(h1, h2, h3);
    for (const auto& r : rows) text += line(r[0], r[1], r[2]);
    vastrelUtils::WriteBytes(path, text);
}

// Short lines and text that does not start with a number both give 0, so a damaged line yields
// zeros and not an error.
double field(const std::vector<std::string>& fields, size_t i) {
    return i < fields.size() ? std::strtod(fields[i].c_str(), nullptr) : 0.0;
}

}  // namespace

void superObjToTxt(const std::string& folder, const std::string& name,
                   const TParamNumericallyModel& model) {
    std::vector<std::array<double, 3>> rows;
    rows.reserve(model.Pixels.size());
    for (const pixel& p : model.Pixels)
        rows.push_back({static_cast<double>(p.x), static_cast<double>(p.y), p.A});
    // Folder and name are joined as they stand, so folder must end with its own separator. The
    // header holds the centre, and its third value only fills the column: TxtTosuperObj does not
    // read it.
    writeRows(folder + name, model.Xc, model.Yc, 1.0, rows);
}

void IrregModelToTxt(const std::string& folder, const std::string& name,
                     const TParamUniformModel& model) {
    std::vector<std::array<double, 3>> rows;
    rows.reserve(model.points.size());
    for (const TParmGauss& g : model.points) rows.push_back({g.X, g.Y, g.A});
    // Sigma fills all three header columns, which keeps the header as wide as the spot rows.
    writeRows(folder + name, model.sigma, model.sigma, model.sigma, rows);
}

void TxtTosuperObj(const std::string& path, TParamNumericallyModel& model) {
    const std::vector<std::string> lines = vastrelUtils::ReadFromFile(path);
    // A header without pixels counts as no model, and the model passed in then stays as it was.
    if (lines.size() < 2) return;
    std::vector<std::string> fields;
    vastrelUtils::Pars9(lines[0], fields, "\t");
    model.Xc = field(fields, 0);
    model.Yc = field(fields, 1);
    model.Pixels.resize(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i) {
        vastrelUtils::Pars9(lines[i], fields, "\t");
        pixel& p = model.Pixels[i - 1];
        // Coordinates are cut toward zero to whole pixels, so 12.9 becomes 12.
        p.x = static_cast<int32_t>(field(fields, 0));
        p.y = static_cast<int32_t>(field(fields, 1));
        p.A = field(fields, 2);
    }
}

// The result has one entry per path in the same order; a path without a .strokemodel file beside
// it keeps a default model, so indexes still match.
std::vector<TParamNumericallyModel> plStrokeModel(const std::vector<std::string>& paths) {
    std::vector<TParamNumericallyModel> models(paths.size());
    for (size_t j = 0; j < paths.size(); ++j) {
        const std::string name = vastrelUtils::ChangeFileExt(paths[j], ".strokemodel");
        if (vastrelUtils::FileExists(name)) TxtTosuperObj(name, models[j]);
    }
    return models;
}

void deleteZeroElements(TParamUniformModel& model) {
    // The comparison is exact, so a spot with a tiny height stays.
    std::erase_if(model.points, [](const TParmGauss& g) { return g.A == 0.0; });
}

// All spots get the one width s, and the Sig of each section is not carried over. The offsets dx,
// dy and dA are subtracted from position and height.
TParamUniformModel convertSectionParametrToUniformModelParametr(
    const std::vector<TSectParam>& sections, double dx, double dy, double s, double dA) {
    TParamUniformModel model;
    model.sigma = s;
    model.points.reserve(sections.size());
    for (const TSectParam& sp : sections) model.points.push_back({sp.X - dx, sp.Y - dy, sp.A - dA});
    return model;
}

}  // namespace vastrelMath
