#pragma once
// A small PDF 1.2 writer: pages of lines, shapes and text in the fourteen standard fonts
// (nothing embedded), and RGB images deflated and written in base 85. Every drawing call appends
// whole lines of content operators to the page being drawn; the file is produced as
// plain text by toString. Coordinates and sizes are whole points, origin at the lower
// left corner of the page. Nothing is checked: values are written as given.
#include <string>
#include <vector>

// One point of a path.
struct XY {
    int x = 0;
    int y = 0;
};

// One pixel.
struct RGB {
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
};

// Handle of an image added to a document.
struct ImageInfo {
    int objectNumber = 0;
    std::string name;  // resource name, "/Img" and the object number
    int width = 0;     // pixels
    int height = 0;
};

// An image held by a document until the file is written: rows top first.
struct ImageEntry {
    std::vector<std::vector<RGB>> pixels;
    int objectNumber = 0;
    std::string name;
    int width = 0;
    int height = 0;
};

class PDF {
public:
    // The standard fonts; the value indexes FONTS (value - 1) and the width tables.
    // 0 stands for "no font selected".
    enum Font : int {
        COURIER = 1,
        COURIER_BOLD,
        COURIER_OBLIQUE,
        COURIER_BOLD_OBLIQUE,
        HELVETICA,
        HELVETICA_BOLD,
        HELVETICA_OBLIQUE,
        HELVETICA_BOLD_OBLIQUE,
        SYMBOL,
        TIMES_ROMAN,
        TIMES_BOLD,
        TIMES_ITALIC,
        TIMES_BOLD_ITALIC,
        ZAPF_DINGBATS
    };
    static constexpr int N_FONTS = 14;
    static const std::string FONTS[N_FONTS];

    // US Letter, 612 x 792 points.
    PDF();
    PDF(int width, int height);

    int getWidth() const { return width; }
    int getHeight() const { return height; }

    // Freezes the current page (even an empty one) and starts the next; the font
    // selection does not carry over.
    void newPage();

    void setLineColor(unsigned char r, unsigned char g, unsigned char b);
    void setFillColor(unsigned char r, unsigned char g, unsigned char b);
    void setLineWidth(int w);

    // Open polyline, stroked.
    void drawLine(const std::vector<XY>& points);
    void drawLine(int x1, int y1, int x2, int y2);
    // Lower left corner (x, y).
    void drawRect(int x, int y, int w, int h);
    void fillRect(int x, int y, int w, int h);
    // Closed polygons; fewer than three points draw nothing.
    void drawPolygon(const std::vector<XY>& points);
    void fillPolygon(const std::vector<XY>& points);
    void drawCircle(int x, int y, int r);
    void fillCircle(int x, int y, int r);
    // Axis-parallel ellipse as a polygon; rx <= 0 draws nothing.
    void drawEllipse(int x, int y, int rx, int ry);
    void fillEllipse(int x, int y, int rx, int ry);

    // Text (fonts, widths and wrapping).
    void setFont(Font font, int size);
    // Width in points; 0 for a font without a width table or an empty text.
    static int stringWidth(Font font, int size, const std::string& text);
    int stringWidth(const std::string& text) const;
    // Left end of the baseline at (x, y), in the font last selected on the page.
    void showTextXY(const std::string& text, int x, int y);
    // Ends at x when the text can be measured; otherwise starts at x.
    void rightJustifyTextXY(const std::string& text, int x, int y);
    // Lines no wider than width in the current font (a longer word stays whole on a line
    // of its own); with justify, blanks are added to the gaps of each line. Without a
    // usable font (none, or a size of 0 or below) lines are left unjustified.
    std::vector<std::string> wrapText(const std::string& text, int width, bool justify) const;

    // Images. The rows are copied; every row must be as long as the first.
    ImageInfo processImage(const std::vector<std::vector<RGB>>& rows);
    // Lower left corner at (x, y), trunc(scale * size + 0.5) points wide and high.
    void showImage(const ImageInfo& info, int x, int y, double xScale, double yScale);
    void showImage(const ImageInfo& info, int x, int y, double scale);
    void showImage(const ImageInfo& info, int x, int y);

    // The whole file; the current page is its last page when it holds anything.
    std::string toString() const;
    // Replaces the file at path through a temporary file in its folder. False, with the
    // reason in message, when it cannot be opened, written, closed or moved into place;
    // the old file (if any) then stays and no partial file is left.
    bool writeToFile(const std::string& path, std::string& message) const;

private:
    int width;
    int height;
    std::vector<std::string> pages;
    std::string currentPage;
    std::vector<ImageEntry> images;
    Font currentFont;
    int currentFontSize;
    // Text shows only inside a text object and paths and images only outside one: the
    // current page has a text object open ("BT" without its "ET").
    bool textObjectOpen = false;

    void strokeEllipse(int cx, int cy, int rx, int ry, const std::string& op);
    // Appends path or image operators, closing an open text object first; nothing for
    // no operators.
    void appendGraphics(const std::string& ops);
    // Appends text operators, opening a text object first when none is open.
    void appendText(const std::string& ops);
    void closeTextObject();
};
