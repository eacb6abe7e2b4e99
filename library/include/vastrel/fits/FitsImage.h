#pragma once
// Pixel data between FITS files and matrices: whole frames, windows around a pixel or
// between corners, new images from matrices and lists, and matrices written into
// existing images. The readers read the file's first image with pixels, plain or
// tile-compressed; one of more than two axes (a cube) is no frame (950). Pixel (x, y) is column x, row y, 0-based; matrix row r is image row r.
// Rectangles run from the lower corner (inclusive) to the upper corner (exclusive).
// Every reader refuses an image whose header declares more data than the file holds, or
// axis lengths whose product does not fit in 64 bits, before sizing anything by it
// (952, or for the status-returning reader CFITSIO's READ_ERROR or ARRAY_TOO_BIG).
#include <cstdio>
#include <string>
#include <vector>

#include "vastrel/core/Matrix2D.h"

namespace vastrelUtils {

// Whether a whole-file compressed FITS file (gzip, zip) claims an unpacked size that its
// packed size cannot hold. CFITSIO unpacks such a file into memory sized by that claim,
// so readers outside the library check it before opening a file (the library's do).
bool FitsClaimsImpossibleUnpackedSize(const std::string& path);

// Writers of a new image: any file at the path is replaced. The type code must be the
// CFITSIO code of the values' own element type (TDOUBLE, TSHORT, TINT); another code
// gives BAD_DATATYPE and writes nothing. Return the CFITSIO status, 0 on success.
int psFit(const std::string& path, const std::vector<double>& values, int bitpix, int type);
int psFit(const std::string& path, const Matrix2D<double>& m, int bitpix, int type);
int psFitDBL(const std::string& path, const Matrix2D<double>& m, int bitpix);
int psFit(const std::string& path, const Matrix2D<short>& m, int bitpix, int type);
int psFit(const std::string& path, const Matrix2D<int>& m, int bitpix, int type);
int psFit(const std::string& path, const double* values, int width, int height, int bitpix, int type);

// Writes m into the existing image with m(0, 0) at pixel (x, y). -1009 when the matrix
// does not fit there (nothing written); otherwise the CFITSIO status.
int psCropToFit(const std::string& path, int x, int y, const Matrix2D<double>& m);

// The whole image. Throws VastrelException 950 when the file can't be opened as an
// image and 952 when its pixels can't be read.
Matrix2D<double> lFITSArray(const std::string& path, int& width, int& height);
// The whole image as integers into a matrix the caller sized to the image; throws 950
// when the file can't be opened, 952 when the image does not fit the matrix.
void lFITSArray(const std::string& path, Matrix2D<int>& m);
// The same as doubles; returns the CFITSIO status, or 952 when the image is larger
// than the matrix (the matrix is then left as it was).
int lFITSArray(const std::string& path, Matrix2D<double>& m);

// Window of about w x h pixels centred on (x, y): columns x - w/2 to x + w/2 - 1 and the
// same for rows, clipped to the frame. Frame size and the window's lower corner come
// back through the out-parameters. Throws 950 for a file that can't be opened and 952
// for a window wholly outside the frame.
Matrix2D<double> lFITSCropArray(const std::string& path, int x, int y, int w, int h, int& width,
                                int& height, int& x0, int& y0);

// Window between corners, the corners clamped to the frame in place. Throws 1 for a
// missing file, 950 when it can't be opened, 952 for a window wholly outside the frame.
Matrix2D<double> lFITSCropArray2(const std::string& path, int& x1, int& y1, int& x2, int& y2);

// Window between corners into a matrix of at least (y2 - y1) x (x2 - x1) elements,
// packed with the window width as stride. Pixels of the window outside the frame keep
// the matrix's values. Throws 1 for a missing file, 950 when it can't be opened, 952
// for a window wholly outside the frame or a matrix too small for it.
void lFITSCropArrayCrop(const std::string& path, int x1, int y1, int x2, int y2, Matrix2D<double>& m);
// The low cut of a frame whose background is known: a value below `level` reads as `value`.
struct TLowCut {
    double level = 0;
    double value = 0;
};
// As above, the cells read (those of the window inside the frame) cut as they are turned
// into doubles: what SetCountInMatrix(cut.level, cut.value) makes of them after a plain read,
// bit for bit, without another sweep of the window.
void lFITSCropArrayCrop(const std::string& path, int x1, int y1, int x2, int y2, Matrix2D<double>& m,
                        const TLowCut& cut);
void lFITSCropArrayCrop_test(const std::string& path, int x1, int y1, int x2, int y2, Matrix2D<double>& m);

}  // namespace vastrelUtils

// File-open hook under the name a FITS library may call: fopen(path, mode).
extern "C" FILE* vastrel_cfitsio_fopen(const char* path, const char* mode);
