// The content lines that drawing, text and image calls append to a page, read back from
// the page's stream in the file text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "PdfTestUtil.h"
#include "pdf/PDF.h"

namespace {

struct StreamCase {
    const char* name;
    // Runs on a document of its own, so it can make several calls, such as choosing a font or
    // processing an image before showing it.
    std::function<void(PDF&)> draw;
    const char* lines;  // the page's content, "" when nothing is drawn
};

std::string Body(const PDF& doc) { return pdftest::PageBody(doc.toString(), 0); }

// Colours are written as fractions of 255 with six significant digits: 128 becomes 0.501961 and 51
// becomes 0.2. Polygons are closed by repeating the first point unless the last one equals it in
// both x and y. Polygons of two points and ellipses with an rx of 0 or less add nothing to the
// page.
TEST(PdfContent, DrawingCallsAppendTheirLines) {
    const RGB red{255, 0, 0};
    const StreamCase cases[] = {
        {"stroked rectangle", [](PDF& d) { d.drawRect(10, 20, 30, 40); }, "10 20 30 40 re S\n"},
        {"filled rectangle", [](PDF& d) { d.fillRect(10, 20, 30, 40); }, "10 20 30 40 re f\n"},
        {"negative values as given", [](PDF& d) { d.drawRect(-5, 0, -30, 7); }, "-5 0 -30 7 re S\n"},
        {"line colour", [](PDF& d) { d.setLineColor(255, 0, 128); }, "1 0 0.501961 RG\n"},
        {"fill colour", [](PDF& d) { d.setFillColor(0, 0, 0); }, "0 0 0 rg\n"},
        {"fill colour of one", [](PDF& d) { d.setFillColor(1, 254, 51); }, "0.00392157 0.996078 0.2 rg\n"},
        {"line width", [](PDF& d) { d.setLineWidth(2); }, "2 w\n"},
        {"segment", [](PDF& d) { d.drawLine(0, 0, 100, 50); }, "0 0 m\n100 50 l\nS\n"},
        {"polyline", [](PDF& d) { d.drawLine({{1, 2}, {3, 4}, {5, -6}}); }, "1 2 m\n3 4 l\n5 -6 l\nS\n"},
        {"empty polyline", [](PDF& d) { d.drawLine(std::vector<XY>{}); }, "S\n"},
        {"one-point polyline", [](PDF& d) { d.drawLine({{7, 8}}); }, "7 8 m\nS\n"},
        {"polygon closed by the writer", [](PDF& d) { d.drawPolygon({{0, 0}, {10, 0}, {10, 10}}); },
         "0 0 m\n10 0 l\n10 10 l\n0 0 l\nS\n"},
        {"polygon already closed", [](PDF& d) { d.drawPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}}); },
         "0 0 m\n10 0 l\n10 10 l\n0 0 l\nS\n"},
        {"polygon back to the first x only", [](PDF& d) { d.fillPolygon({{0, 0}, {10, 0}, {0, 5}}); },
         "0 0 m\n10 0 l\n0 5 l\n0 0 l\nf\n"},
        {"polygon of two points", [](PDF& d) { d.drawPolygon({{0, 0}, {10, 0}}); }, ""},
        {"circle of radius 1", [](PDF& d) { d.drawCircle(100, 100, 1); },
         "101 100 m\n100 101 l\n99 100 l\n100 99 l\n101 100 l\nS\n"},
        {"filled circle of radius 1", [](PDF& d) { d.fillCircle(100, 100, 1); },
         "101 100 m\n100 101 l\n99 100 l\n100 99 l\n101 100 l\nf\n"},
        {"ellipse 2 by 1", [](PDF& d) { d.drawEllipse(0, 0, 2, 1); },
         "2 0 m\n1 1 l\n0 1 l\n-1 1 l\n-2 0 l\n-1 -1 l\n0 -1 l\n1 -1 l\n2 0 l\nS\n"},
        {"ellipse with rx 0", [](PDF& d) { d.drawEllipse(50, 50, 0, 10); }, ""},
        {"ellipse with negative rx", [](PDF& d) { d.fillEllipse(50, 50, -3, 10); }, ""},
        {"circle with a negative centre truncates toward zero", [](PDF& d) { d.drawCircle(-10, 0, 1); },
         "-8 0 m\n-9 1 l\n-12 0 l\n-9 -1 l\n-8 0 l\nS\n"},
        {"font", [](PDF& d) { d.setFont(PDF::TIMES_ROMAN, 12); }, "/F10 12 Tf\n"},
        {"unknown font value written as given", [](PDF& d) { d.setFont(static_cast<PDF::Font>(15), 9); },
         "/F15 9 Tf\n"},
        {"text with parentheses", [](PDF& d) { d.showTextXY("f(x)", 50, 700); }, "BT\n1 0 0 1 50 700 Tm\n(f\\(x\\)) Tj\nET\n"},
        {"text with a backslash", [](PDF& d) { d.showTextXY("a\\b", 0, 0); }, "BT\n1 0 0 1 0 0 Tm\n(a\\\\b) Tj\nET\n"},
        {"right-aligned in Helvetica 10",
         [](PDF& d) {
             // "abc" measures 16 in Helvetica 10, so the text starts at 100 - 16 = 84. In the next
             // case no font is selected, the width is 0 and the text starts at 100 itself.
             d.setFont(PDF::HELVETICA, 10);
             d.rightJustifyTextXY("abc", 100, 50);
         },
         "/F5 10 Tf\nBT\n1 0 0 1 84 50 Tm\n(abc) Tj\nET\n"},
        {"right-aligned without a font", [](PDF& d) { d.rightJustifyTextXY("abc", 100, 50); },
         "BT\n1 0 0 1 100 50 Tm\n(abc) Tj\nET\n"},
        {"texts in a row share a text object; a path closes it",
         [](PDF& d) {
             d.showTextXY("a", 1, 2);
             d.showTextXY("b", 3, 4);
             // A path may not stand inside a text object, so drawRect first writes the ET that
             // ends the two texts. The third text then has to open a new object.
             d.drawRect(0, 0, 5, 5);
             d.setLineColor(255, 0, 0);
             d.showTextXY("c", 5, 6);
         },
         "BT\n1 0 0 1 1 2 Tm\n(a) Tj\n1 0 0 1 3 4 Tm\n(b) Tj\nET\n0 0 5 5 re S\n1 0 0 RG\nBT\n1 0 0 1 5 6 Tm\n(c) Tj\nET\n"},
        {"image scaled by one half",
         [red](PDF& d) {
             // 50 rows of 100 pixels at one half give 50 by 25 points, width first. The number in
             // the name is the image's object number, and the first image gets 15 because the
             // fonts take 1 to 14.
             const ImageInfo info = d.processImage(std::vector<std::vector<RGB>>(50, std::vector<RGB>(100, red)));
             d.showImage(info, 40, 300, 0.5);
         },
         "q 50 0 0 25 40 300 cm /Img15 Do Q\n"},
        {"image at one point a pixel, second image",
         [red](PDF& d) {
             // The first image is not shown but still takes number 15, so the one shown is Img16.
             d.processImage({{red}});
             d.showImage(d.processImage({{red, red, red}}), 1, 2);
         },
         "q 3 0 0 1 1 2 cm /Img16 Do Q\n"},
        {"image scaled per axis, rounded half up",
         [red](PDF& d) { d.showImage(d.processImage({{red, red, red}, {red, red, red}}), 0, 0, 1.5, 0.25); },
         "q 5 0 0 1 0 0 cm /Img15 Do Q\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case: no font is selected and image numbers start at 15 again,
        // whatever the earlier cases did.
        PDF doc;
        // A line before the call keeps the page in the file when the call adds nothing.
        doc.setLineWidth(7);
        c.draw(doc);
        EXPECT_EQ(Body(doc), std::string("7 w\n") + c.lines);
    }
}

// Every circle is a closed polygon of 4 r + 1 vertices whose points lie on the circle.
TEST(PdfContent, CirclesHaveFourRPlusOneVerticesOnTheCircle) {
    // Reads the path back line by line. For radius 1 the points are right, top, left, bottom and
    // right again, which makes 4 + 1 vertices; radius 60 gives 241.
    for (int r : {1, 2, 5, 17, 60}) {
        SCOPED_TRACE("radius " + std::to_string(r));
        PDF doc;
        doc.drawCircle(300, 400, r);
        const std::string body = Body(doc);
        size_t vertices = 0, pos = 0;
        std::string first, last;
        while (pos < body.size()) {
            const size_t end = body.find('\n', pos);
            const std::string line = body.substr(pos, end - pos);
            pos = end + 1;
            // S paints the path and is no vertex.
            if (line == "S") continue;
            ++vertices;
            int x = 0, y = 0;
            char op = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %c", &x, &y, &op), 3) << line;
            EXPECT_EQ(op, vertices == 1 ? 'm' : 'l');
            const double dist = std::hypot(x - 300, y - 400);
            // Coordinates are whole numbers. Rounding each by up to a half moves a point by at
            // most about 0.71, so a tolerance of 1 accepts rounding but not a point that is a
            // whole step off.
            EXPECT_NEAR(dist, r, 1.0) << line;
            // Cuts the blank and the operator off, so that "301 400 m" and "301 400 l" compare as
            // the same point.
            if (vertices == 1) first = line.substr(0, line.size() - 2);
            last = line.substr(0, line.size() - 2);
        }
        EXPECT_EQ(vertices, static_cast<size_t>(4 * r + 1));
        EXPECT_EQ(first, last);
    }
}

// In PDF each page starts with a fresh graphics state, so a font chosen on one page does not hold
// on the next. The document forgets its font in newPage to match: "abcd" measures 4 * 6 = 24
// before the call and 0 after it, until setFont is called again.
TEST(PdfContent, NewPageFreezesThePageAndForgetsTheFont) {
    PDF doc(300, 400);
    EXPECT_EQ(doc.getWidth(), 300);
    EXPECT_EQ(doc.getHeight(), 400);
    doc.setFont(PDF::COURIER, 10);
    EXPECT_EQ(doc.stringWidth("abcd"), 24);
    doc.showTextXY("one", 1, 2);
    doc.newPage();
    // No font on the new page: nothing measures and right alignment starts at x.
    EXPECT_EQ(doc.stringWidth("abcd"), 0);
    doc.rightJustifyTextXY("two", 50, 60);
    // The second page still has an open text object here. The text written to the file ends it
    // with ET, while the document itself keeps it open; the last check of this test would
    // otherwise find ET twice.
    const std::string file = doc.toString();
    // Both pages must be there before their bodies are compared, so a missing page ends the test
    // with a clear count.
    ASSERT_EQ(pdftest::PageStreams(file).size(), 2u);
    EXPECT_EQ(pdftest::PageBody(file, 0), "/F1 10 Tf\nBT\n1 0 0 1 1 2 Tm\n(one) Tj\nET\n");
    EXPECT_EQ(pdftest::PageBody(file, 1), "BT\n1 0 0 1 50 60 Tm\n(two) Tj\nET\n");
    // Writing the file changes nothing: the current page stays open for drawing, and its
    // text object is closed before the path.
    doc.drawLine(0, 0, 1, 1);
    EXPECT_EQ(pdftest::PageBody(doc.toString(), 1), "BT\n1 0 0 1 50 60 Tm\n(two) Tj\nET\n0 0 m\n1 1 l\nS\n");
}

TEST(PdfContent, BytesAboveSevenBitsPassUnescaped) {
    PDF doc;
    // The bytes above 127 go into the string unchanged, whatever the sign of char. The parenthesis
    // right after one of them must still be escaped, which shows that a high byte does not affect
    // the handling of its neighbour.
    const std::string text = std::string("\xe9t\xe9 ") + char(0x80) + "(";
    doc.showTextXY(text, 3, 4);
    EXPECT_EQ(Body(doc), "BT\n1 0 0 1 3 4 Tm\n(" + std::string("\xe9t\xe9 ") + char(0x80) + "\\() Tj\nET\n");
}

}  // namespace
