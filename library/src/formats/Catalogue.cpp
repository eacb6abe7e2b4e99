// Catalogue star lists and the photometric star catalogue files.
#include "vastrel/formats/Catalogue.h"

#include <sys/stat.h>

#include <cstring>

#include "BinaryFilesIO.h"
#include "vastrel/time/Coords.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

// The columns common to both sStars overloads, which differ only in what they put before them. RA
// and DE appear twice, as decimal numbers and as colon-separated text.
std::string StarFields(const TRecCat2& s) {
    return s.Name + "\t" + Str9(s.RA, 5) + "\t" + Str9(s.DE, 5) + "\t" + RAToStr(s.RA, 2, ":", true) + "\t" +
           DEToStr(s.DE, 1, ":", true) + "\t" + Str9(s.m, 1);
}

// Every band is followed by a tab, the last one too: B and V give B, tab, V, tab.
std::string BandLine(const std::vector<std::string>& bands) {
    std::string line;
    for (const auto& b : bands) line += b + "\t";
    return line;
}

// rows x cols values of a matrix file, checked against its size before anything is
// allocated: a short file would leave part of the matrix undefined.
Matrix2D<double> ReadMatrixFile(const std::string& path, uint64_t rows, uint64_t cols) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) ThrowErrCode(5, path);
    const uint64_t held = static_cast<uint64_t>(st.st_size) / sizeof(double);
    // Dividing avoids an overflow of rows * cols. A 48-byte file holds 6 values: 3 rows of 2
    // columns pass as 3 <= 6 / 2, while 4 rows are refused. Once this holds, the product below is
    // at most held. Zero columns skip the division and give a count of zero.
    if (cols != 0 && rows > held / cols) ThrowErrCode(5, path);
    const uint64_t count = rows * cols;
    auto values = ReadArrayFromFileDbl(path, count);  // throws code 5 when it cannot open
    Matrix2D<double> m(rows, cols);
    if (count != 0) std::memcpy(m.data, values.get(), count * sizeof(double));
    return m;
}

}  // namespace

void sStars(const std::string& path, const std::vector<TRecCat2>& stars) {
    std::vector<std::string> lines;
    lines.reserve(stars.size());
    for (size_t i = 0; i < stars.size(); ++i) lines.push_back(IntToStr(int(i)) + "\t" + StarFields(stars[i]));
    Write(path, lines);
}

// The first column is the object matched to the star, taken from Links[0], with the star's index
// in Links[1]. Entries with fewer than two links or a star index outside the list are skipped.
// When several entries name one star, the last wins, and a star without a match gets an empty
// column.
void sStars(const std::string& path, const std::vector<TRepresent>& ident, const std::vector<TRecCat2>& stars) {
    std::vector<int32_t> object(stars.size(), -1);
    for (const auto& r : ident) {
        if (r.Links.size() < 2) continue;
        const int32_t star = r.Links[1].iblob;
        if (star < 0 || static_cast<size_t>(star) >= stars.size()) continue;
        object[static_cast<size_t>(star)] = r.Links[0].iblob;
    }
    std::vector<std::string> lines;
    lines.reserve(stars.size());
    for (size_t i = 0; i < stars.size(); ++i)
        lines.push_back((object[i] == -1 ? std::string() : IntToStr(object[i])) + "\t" + StarFields(stars[i]));
    Write(path, lines);
}

void sBlobs(const std::string& path, const std::vector<TRecTRI>& stars) {
    std::vector<std::string> lines;
    lines.reserve(stars.size());
    for (size_t j = 0; j < stars.size(); ++j)
        lines.push_back(IntToStr(int(j)) + "\t" + Str9(stars[j].X, 1) + "\t" + Str9(stars[j].Y, 1) + "\t" +
                        Str9(stars[j].m, 1));
    Write(path, lines);
}

// Only the first line is parsed, and a file that yields no lines gives no bands.
std::vector<std::string> lBand(const std::string& path) {
    std::vector<std::string> bands;
    const std::vector<std::string> lines = ReadFromFile(path);
    if (lines.empty()) return bands;
    Pars9(lines.front(), bands, "\t");
    return bands;
}

std::vector<TReciNetCat> liNetCat(const std::string& path) {
    std::vector<TReciNetCat> out;
    std::string bytes;
    if (!binio::ReadWholeFile(path, bytes)) return out;
    binio::ByteReader in(bytes);
    // As with the other raw record files, the size gives the number of records, and a partial
    // record at the end is left out.
    out.resize(bytes.size() / sizeof(TReciNetCat));
    for (auto& r : out) in.get(r);
    return out;
}

void sDblBinMatrix2DFile(const std::string& path, const Matrix2D<double>& matrix) {
    binio::FileReplacer out(path);
    if (!out.opened()) return;
    // Only the values are stored, not the dimensions, so a reader must know rows and columns from
    // elsewhere. An empty matrix gives an empty file.
    if (!matrix.empty()) out.put(matrix.data, matrix.size() * sizeof(double));
    out.commit();
}

// The companion files share the path's base name and differ by extension. All of them are read
// into locals first, so an error thrown by ReadMatrixFile leaves cat as it was.
void lPhStar(const std::string& path, TAdvanceCat& cat) {
    std::vector<std::string> bands = lBand(ChangeFileExt(path, ".mag"));
    std::vector<std::string> bandsErr = lBand(ChangeFileExt(path, ".magErr"));
    std::vector<TRecCatLight> stars = lRecCatLight(path);
    std::vector<std::string> ids = ReadFromFile(ChangeFileExt(path, ".IDStar"));
    const std::string magPath = ChangeFileExt(path, ".bi2");
    const std::string errPath = ChangeFileExt(path, ".bi3");
    // The two matrices are taken only as a pair; if either file is absent, both stay as they were
    // in cat. Their shape is one row per star and one column per entry of the .mag band list, for
    // the errors too.
    if (FileExists(magPath) && FileExists(errPath)) {
        Matrix2D<double> mag = ReadMatrixFile(magPath, stars.size(), bands.size());
        Matrix2D<double> err = ReadMatrixFile(errPath, stars.size(), bands.size());
        cat.Mag = std::move(mag);
        cat.MagErr = std::move(err);
    }
    cat.Bands = std::move(bands);
    cat.BandsErr = std::move(bandsErr);
    cat.Stars = std::move(stars);
    cat.IDs = std::move(ids);
}

// Writes the set of files that lPhStar looks for. The matrix files carry no shape, so Mag and
// MagErr need one row per star and one column per band to be read back in place.
void sPhStar(const std::string& path, const TAdvanceCat& cat) {
    sRecCatLight(path, cat.Stars);
    Write(ChangeFileExt(path, ".mag"), BandLine(cat.Bands));
    Write(ChangeFileExt(path, ".magErr"), BandLine(cat.BandsErr));
    Write(ChangeFileExt(path, ".IDStar"), cat.IDs);
    sDblBinMatrix2DFile(ChangeFileExt(path, ".bi2"), cat.Mag);
    sDblBinMatrix2DFile(ChangeFileExt(path, ".bi3"), cat.MagErr);
}

void liNetPhStar(const std::string& catalogPath, const std::string& idPath, const std::string& magPath,
                 const std::string& errPath, const std::string& magBandPath, const std::string& errBandPath,
                 TAdvanceCat& cat) {
    std::vector<std::string> bands = lBand(magBandPath);
    std::vector<std::string> bandsErr = lBand(errBandPath);
    const std::vector<TReciNetCat> query = liNetCat(catalogPath);
    // Starts from the stars already in cat, so the fields the query does not supply keep their
    // values at the same index. Resizing drops surplus stars or appends new ones.
    std::vector<TRecCatLight> stars = cat.Stars;
    stars.resize(query.size());
    for (size_t i = 0; i < query.size(); ++i) {
        stars[i].RA = query[i].RA;
        stars[i].DE = query[i].DE;
        stars[i].m = query[i].m;
        stars[i].CatValue1 = query[i].CatValue1;
        stars[i].CatValue2 = query[i].CatValue2;
    }
    std::vector<std::string> ids = ReadFromFile(idPath);
    // Here both matrices are required: a missing or too short file throws before cat is touched.
    // The moves below start only when everything has been read.
    Matrix2D<double> mag = ReadMatrixFile(magPath, stars.size(), bands.size());
    Matrix2D<double> err = ReadMatrixFile(errPath, stars.size(), bands.size());
    cat.Bands = std::move(bands);
    cat.BandsErr = std::move(bandsErr);
    cat.Stars = std::move(stars);
    cat.IDs = std::move(ids);
    cat.Mag = std::move(mag);
    cat.MagErr = std::move(err);
}

}  // namespace vastrelUtils
