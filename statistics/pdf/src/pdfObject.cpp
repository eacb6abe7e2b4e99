#include "pdf/pdfObject.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>

#include "pdf/Gnuplot.h"

namespace {

// Space between a cell's lower edge and its text's baseline.
int TextRaise(int fontSize) { return static_cast<int>(std::trunc(0.4 * fontSize + 0.5)); }

int RowHeight(int fontSize) { return fontSize + TextRaise(fontSize); }

// The folder gnuplot runs in and the bare name the script gives it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Text between single quotes in a gnuplot line: a quote is written twice.
std::string SingleQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace

pdfObject::pdfObject() { _setup(); }

pdfObject::pdfObject(const std::string& text) {
    _setup();
    initialize(text, 12);
}

pdfObject::pdfObject(const std::vector<std::string>& lines, const std::string& fileName, int width, int height) {
    _setup();
    initialize(lines, fileName, width, height);
}

pdfObject::pdfObject(const std::vector<std::vector<std::string>>& table, bool sameColumnWidth) {
    _setup();
    initialize(table, sameColumnWidth, 12);
}

void pdfObject::_setup() {
    _type = NONE;
    _height = 0;
    _width = 0;
    _image.clear();
    _text.clear();
    _fontSize = 12;
    _table.clear();
    _sameColumnWidth = false;
}

void pdfObject::initialize(const std::string& text, int fontSize) {
    _type = TEXT;
    _text = text;
    _fontSize = fontSize;
    _height = fontSize;
    _width = PDF::stringWidth(PDF::TIMES_ROMAN, fontSize, text);
}

void pdfObject::initialize(const std::vector<std::string>& lines, const std::string& fileName, int width,
                           int height) {
    _type = IMAGE;
    // Pixels of an earlier plot must not stand in for one that could not be drawn.
    _image.clear();
    _writeImageToFile(lines, fileName, width, height);
    _readImageFromFile(fileName);
}

void pdfObject::initialize(const std::vector<std::vector<std::string>>& table, bool sameColumnWidth, int fontSize) {
    _type = TABLE;
    _table = table;
    _fontSize = fontSize;
    _sameColumnWidth = sameColumnWidth;
    _calcSizeTable();
}

void pdfObject::_calcSizeTable() {
    size_t longest = 0;
    for (const auto& column : _table) longest = std::max(longest, column.size());
    _height = static_cast<int>(longest) * RowHeight(_fontSize);
    _width = 0;
}

void pdfObject::draw(PDF* pdf, int x, int y) const {
    if (pdf == nullptr) return;
    switch (_type) {
        case TEXT:
            _drawText(pdf, x, y);
            break;
        case TABLE:
            _drawTable(pdf, x, y);
            break;
        case IMAGE:
            _drawImage(pdf, x, y);
            break;
        default:
            break;
    }
}

void pdfObject::_drawText(PDF* pdf, int x, int y) const { pdf->showTextXY(_text, x, y); }

void pdfObject::_drawImage(PDF* pdf, int x, int y) const {
    // A plot without pixels adds nothing: an image object without rows is no valid image.
    if (_image.empty()) return;
    const ImageInfo info = pdf->processImage(_image);
    pdf->showImage(info, x, y, 0.7, 0.7);
}

void pdfObject::_drawTable(PDF* pdf, int x, int y) const {
    if (_table.empty()) return;
    std::vector<int> widths(_table.size(), 10);
    int widest = 0;
    for (size_t c = 0; c < _table.size(); ++c) {
        for (const std::string& cell : _table[c]) {
            const double w = PDF::stringWidth(PDF::TIMES_ROMAN, _fontSize, cell);
            const int need = static_cast<int>(w + 0.1 * w + 5);
            widths[c] = std::max(widths[c], need);
            widest = std::max(widest, need);
        }
    }
    if (_sameColumnWidth) std::fill(widths.begin(), widths.end(), widest);

    const int raise = TextRaise(_fontSize);
    const int rowHeight = _fontSize + raise;
    int left = x;
    for (size_t c = 0; c < _table.size(); ++c) {
        const auto& column = _table[c];
        // Bottom up: the last text sits in the bottom row, so a short column fills the lowest rows.
        int lower = y;
        for (size_t k = column.size(); k-- > 0; lower += rowHeight) {
            pdf->showTextXY(column[k], left + 5, lower + raise);
            pdf->drawRect(left, lower, widths[c], rowHeight);
        }
        left += widths[c];
    }
}

void pdfObject::_writeImageToFile(const std::vector<std::string>& lines, const std::string& fileName, int width,
                                  int height) {
    // gnuplot works in the PNG's folder and gets only the bare file name, so no folder
    // text (quotes, line breaks, commands) ever becomes part of a script line.
    std::string folder, name;
    SplitPath(fileName, folder, name);
    Gnuplot plot("points", folder);
    plot.cmd("set terminal png size " + std::to_string(width) + "," + std::to_string(height));
    plot.cmd("set output " + SingleQuoted(name));
    for (const std::string& line : lines) plot.cmd(line);
    plot.close();
}

void pdfObject::_readImageFromFile(const std::string& fileName) {
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    if (lodepng::decode(rgba, w, h, fileName, LCT_RGBA, 8) != 0) return;
    // The alpha byte is dropped: a transparent pixel keeps the colour stored under it.
    std::vector<std::vector<RGB>> rows(h, std::vector<RGB>(w));
    for (size_t r = 0; r < h; ++r) {
        for (size_t c = 0; c < w; ++c) {
            const unsigned char* p = &rgba[4 * (r * w + c)];
            rows[r][c] = RGB{p[0], p[1], p[2]};
        }
    }
    _image = std::move(rows);
}
