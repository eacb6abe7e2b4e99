#pragma once
// A page block of the statistics report: one line of text, a table of strings (given
// as columns, each headed by its first text) or a plot that gnuplot draws into a PNG
// file. Blocks are built, drawn once at a fixed position and destroyed by the routine
// that places them.
#include <string>
#include <vector>

#include "pdf/PDF.h"

class pdfObject {
public:
    enum Kind { NONE = 0, TEXT = 1, TABLE = 2, IMAGE = 3 };

    pdfObject();
    // Text in Times-Roman at 12 points: height 12, width of the text.
    explicit pdfObject(const std::string& text);
    // Plot: gnuplot runs in the folder of fileName (a PNG file) with a PNG terminal of
    // width x height pixels, the output named by its bare file name, then every line
    // unchanged. Script lines therefore name files of that folder by their bare names.
    // A plot that gnuplot cannot draw or whose PNG cannot be read leaves the block
    // without pixels, and it then draws nothing. Throws GnuplotException when gnuplot
    // cannot be found, started or waited for.
    pdfObject(const std::vector<std::string>& lines, const std::string& fileName, int width, int height);
    // Table at 12 points: 17 points a row times the longest column.
    pdfObject(const std::vector<std::vector<std::string>>& table, bool sameColumnWidth);

    // Re-initialisation; what a variant does not set keeps its value.
    void initialize(const std::string& text, int fontSize);
    void initialize(const std::vector<std::string>& lines, const std::string& fileName, int width, int height);
    void initialize(const std::vector<std::vector<std::string>>& table, bool sameColumnWidth, int fontSize);

    int getType() const { return _type; }
    int getHeight() const { return _height; }
    int getWidth() const { return _width; }

    // Lower left corner at (x, y) on the current page; a null document draws nothing.
    // Text and table cells are shown in the document's current font; a plot is drawn
    // with 0.7 points a pixel.
    void draw(PDF* pdf, int x, int y) const;

private:
    int _type = NONE;
    int _height = 0;
    int _width = 0;
    std::vector<std::vector<RGB>> _image;
    std::string _text;
    int _fontSize = 12;
    std::vector<std::vector<std::string>> _table;
    bool _sameColumnWidth = false;

    void _setup();
    void _calcSizeTable();
    void _drawText(PDF* pdf, int x, int y) const;
    void _drawImage(PDF* pdf, int x, int y) const;
    void _drawTable(PDF* pdf, int x, int y) const;
    void _writeImageToFile(const std::vector<std::string>& lines, const std::string& fileName, int width,
                           int height);
    void _readImageFromFile(const std::string& fileName);
};
