#pragma once
// Catalogue star text lists and the photometric star catalogue: a light catalogue file
// of stars with band lists, star identifiers and magnitude matrices beside it.
#include <cstddef>
#include <string>
#include <vector>

#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"

// One star of an online catalogue query file: 40 bytes.
struct TReciNetCat {
    double RA = 0;  // degrees
    double DE = 0;  // degrees
    double m = 0;
    double CatValue1 = 0;
    double CatValue2 = 0;
    bool operator==(const TReciNetCat&) const = default;
};
static_assert(sizeof(TReciNetCat) == 40);
static_assert(offsetof(TReciNetCat, CatValue2) == 32);

namespace vastrelUtils {

// Tab-separated lists without a title line. Throw VastrelException (code 7, path as
// comment) when the file cannot be written.
// Per star: index, Name, RA, DE (5 decimals), RA h:m:s.ss, DE d:m:s.s, m (1 decimal).
void sStars(const std::string& path, const std::vector<TRecCat2>& stars);
// The same, the first field being the frame object that identifies the star (empty when
// none does). Records whose links name no star of the list are passed over.
void sStars(const std::string& path, const std::vector<TRepresent>& ident, const std::vector<TRecCat2>& stars);
// Per star: index, X, Y and the ninth number, each with 1 decimal.
void sBlobs(const std::string& path, const std::vector<TRecTRI>& stars);

// Photometric catalogue at base path P: P itself (light catalogue), ".mag", ".magErr",
// ".IDStar", ".bi2" (magnitudes) and ".bi3" (errors), the matrices n stars x k bands
// of ".mag". Matrices are read only when both matrix files exist. A matrix file that
// holds fewer than n x k values throws VastrelException (code 5, its path as comment);
// the catalogue is then left as it was.
void lPhStar(const std::string& path, TAdvanceCat& cat);
void sPhStar(const std::string& path, const TAdvanceCat& cat);
// The catalogue of an online query; the matrix files must exist and be complete, else
// VastrelException (code 5) with the catalogue unchanged.
void liNetPhStar(const std::string& catalogPath, const std::string& idPath, const std::string& magPath,
                 const std::string& errPath, const std::string& magBandPath, const std::string& errBandPath,
                 TAdvanceCat& cat);
std::vector<TReciNetCat> liNetCat(const std::string& path);
// The TAB-separated names of the first line; empty for a missing or empty file.
std::vector<std::string> lBand(const std::string& path);
// rows x columns doubles, row by row, no header.
void sDblBinMatrix2DFile(const std::string& path, const Matrix2D<double>& matrix);

}  // namespace vastrelUtils
