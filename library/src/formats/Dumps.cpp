// Text dumps of arrays and matrices.
#include "vastrel/formats/Dumps.h"

#include <algorithm>

#include "BinaryFilesIO.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

// Rows are written as they are built, so a large frame never sits in memory as text.
template <typename Cell>
void WriteTable(const std::string& path, int64_t row0, int64_t row1, int64_t col0, int64_t col1, Cell cell) {
    // The bounds are half-open. Each cell is followed by a tab, the last one included. An empty
    // column range still writes one bare newline per row, while an empty row range gives an empty
    // file.
    binio::FileReplacer out(path);
    if (!out.opened()) return;
    std::string line;
    for (int64_t r = row0; r < row1; ++r) {
        line.clear();
        for (int64_t c = col0; c < col1; ++c) {
            line += cell(r, c);
            line += '\t';
        }
        line += '\n';
        out.put(line);
    }
    out.commit();
}

// Clips the window to the matrix before writing; the end column and row are exclusive. With 10
// columns, firstCol -2 and endCol 15 give columns 0 to 9. A window wholly outside leaves nothing
// to loop over, and a matrix without data counts as 0 by 0.
template <typename T, typename Text>
void WriteWindow(const std::string& path, int firstCol, int firstRow, int endCol, int endRow, const Matrix2D<T>& m,
                 Text text) {
    const int64_t rows = m.data ? static_cast<int64_t>(m.rows) : 0;
    const int64_t cols = m.data ? static_cast<int64_t>(m.cols) : 0;
    const int64_t r0 = std::max<int64_t>(firstRow, 0);
    const int64_t r1 = std::min<int64_t>(endRow, rows);
    const int64_t c0 = std::max<int64_t>(firstCol, 0);
    const int64_t c1 = std::min<int64_t>(endCol, cols);
    // The casts to unsigned are sound because clipping has already removed negative indices.
    WriteTable(path, r0, r1, c0, c1, [&](int64_t r, int64_t c) { return text(m(uint64_t(r), uint64_t(c))); });
}

template <typename T, typename Text>
void WriteWhole(const std::string& path, const Matrix2D<T>& m, Text text) {
    const int64_t rows = m.data ? static_cast<int64_t>(m.rows) : 0;
    const int64_t cols = m.data ? static_cast<int64_t>(m.cols) : 0;
    WriteTable(path, 0, rows, 0, cols, [&](int64_t r, int64_t c) { return text(m(uint64_t(r), uint64_t(c))); });
}

}  // namespace

void arrayToTxt(const std::string& folder, const std::string& name, const double* values, int64_t width,
                int64_t height) {
    // With no values or no positive width the column range is empty, so the cell function never
    // runs and the pointer is not read. The rows are still written, as empty lines.
    const int64_t w = (values != nullptr && width > 0) ? width : 0;
    // Values lie row by row: with a width of 4, row 2 and column 1 is element 9.
    WriteTable(folder + name, 0, std::max<int64_t>(height, 0), 0, w,
               [&](int64_t r, int64_t c) { return FloatToStr(values[r * width + c]); });
}

// One line per point with x, y and A, and no tab at the end, unlike the table dumps. Folder and
// name are simply joined, so the folder has to end with its own separator.
void arrayToTxt(const std::string& folder, const std::string& name, const std::vector<pixelD>& points) {
    binio::FileReplacer out(folder + name);
    if (!out.opened()) return;
    for (const auto& p : points) out.put(FloatToStr(p.x) + "\t" + FloatToStr(p.y) + "\t" + FloatToStr(p.A) + "\n");
    out.commit();
}

void arrayToTxt(const std::string& folder, const std::string& name, int decimals, const Matrix2D<double>& m) {
    WriteWhole(folder + name, m, [&](double v) { return Str9(v, decimals); });
}

// The column comes before the row in the window's arguments, while the matrix itself is indexed
// row first.
void arrayToTxt(const std::string& folder, const std::string& name, int decimals, int firstCol, int firstRow,
                int endCol, int endRow, const Matrix2D<double>& m) {
    WriteWindow(folder + name, firstCol, firstRow, endCol, endRow, m, [&](double v) { return Str9(v, decimals); });
}

void arrayToTxt(const std::string& folder, const std::string& name, int firstCol, int firstRow, int endCol,
                int endRow, const Matrix2D<int>& m) {
    WriteWindow(folder + name, firstCol, firstRow, endCol, endRow, m, [](int v) { return IntToStr(v); });
}

void arrayToTxt(const std::string& folder, const std::string& name, const Matrix2D<short>& m) {
    WriteWhole(folder + name, m, [](short v) { return IntToStr(v); });
}

void arrayToTxt(const std::string& folder, const std::string& name, const Matrix2D<int>& m) {
    WriteWhole(folder + name, m, [](int v) { return IntToStr(v); });
}

}  // namespace vastrelUtils
