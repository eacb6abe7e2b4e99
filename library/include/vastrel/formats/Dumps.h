#pragma once
// Plain text tables of frames, masks and working arrays for inspection by other tools:
// one row per line, every cell followed by one TAB (the point list has no TAB at the
// end). The file is folder + name joined as given (the folder ends with its separator).
// A file that cannot be written is skipped silently: these are diagnostics.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/core/Matrix2D.h"

namespace vastrelUtils {

// height rows of width values, row after row; "%g" text.
void arrayToTxt(const std::string& folder, const std::string& name, const double* values, int64_t width,
                int64_t height);
// One line per point: x, y, value ("%g" text).
void arrayToTxt(const std::string& folder, const std::string& name, const std::vector<pixelD>& points);
// Fixed text with the given decimals.
void arrayToTxt(const std::string& folder, const std::string& name, int decimals, const Matrix2D<double>& m);
// Rows firstRow .. endRow-1 and columns firstCol .. endCol-1; a window reaching outside
// the matrix is cut to it.
void arrayToTxt(const std::string& folder, const std::string& name, int decimals, int firstCol, int firstRow,
                int endCol, int endRow, const Matrix2D<double>& m);
void arrayToTxt(const std::string& folder, const std::string& name, int firstCol, int firstRow, int endCol,
                int endRow, const Matrix2D<int>& m);
void arrayToTxt(const std::string& folder, const std::string& name, const Matrix2D<short>& m);
void arrayToTxt(const std::string& folder, const std::string& name, const Matrix2D<int>& m);

}  // namespace vastrelUtils
