// Text and table blocks: their sizes and what they draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PdfTestUtil.h"
#include "pdf/PDF.h"
#include "pdf/pdfObject.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// Draws on a new document with no font selected, so the result holds the block's own lines without
// a font line before them. A block that draws nothing leaves the page empty, an empty current page
// is not written to the file, and the result is then "<no page>".
std::string Drawn(const pdfObject& block, int x, int y) {
    PDF doc;
    block.draw(&doc, x, y);
    return pdftest::PageBody(doc.toString(), 0);
}

// A cell: its text in a text object of its own, then its frame.
std::string Cell(const std::string& text, int tx, int ty, int x, int y, int w, int h) {
    // The first pair of numbers is where the text starts, the second the lower left corner of the
    // frame. ET has to come before the rectangle, since a path may not stand inside a text object.
    // The text is inserted as it is, so cells used with this helper must not contain parentheses
    // or backslashes.
    return "BT\n1 0 0 1 " + std::to_string(tx) + " " + std::to_string(ty) + " Tm\n(" + text + ") Tj\nET\n" +
           std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) +
           " re S\n";
}

// Type 0 is a block without content, 1 a text and 2 a table.
TEST(PageBlocks, EmptyBlockDrawsNothing) {
    pdfObject block;
    EXPECT_EQ(block.getType(), 0);
    EXPECT_EQ(block.getHeight(), 0);
    EXPECT_EQ(block.getWidth(), 0);
    EXPECT_EQ(Drawn(block, 10, 10), "<no page>");
}

TEST(PageBlocks, TextBlocks) {
    pdfObject title("Report (all) \\ stars");
    EXPECT_EQ(title.getType(), 1);
    EXPECT_EQ(title.getHeight(), 12);
    // Without a given size the block takes 12. The width is that of the raw text in Times-Roman;
    // the backslashes that escape parentheses are added when drawing and do not count.
    EXPECT_EQ(title.getWidth(), PDF::stringWidth(PDF::TIMES_ROMAN, 12, "Report (all) \\ stars"));
    EXPECT_GT(title.getWidth(), 50);
    EXPECT_EQ(Drawn(title, 100, 700), "BT\n1 0 0 1 100 700 Tm\n(Report \\(all\\) \\\\ stars) Tj\nET\n");

    // A block can be initialized again: the new text and size replace the old ones.
    title.initialize("Hi", 24);
    EXPECT_EQ(title.getType(), 1);
    EXPECT_EQ(title.getHeight(), 24);
    EXPECT_EQ(title.getWidth(), 24);  // (722 + 278) / 1000 * 24
    // The text is shown in the document's font, whatever the block was measured in.
    PDF doc;
    doc.setFont(PDF::COURIER, 8);
    title.draw(&doc, 5, 6);
    EXPECT_EQ(pdftest::PageBody(doc.toString(), 0), "/F1 8 Tf\nBT\n1 0 0 1 5 6 Tm\n(Hi) Tj\nET\n");
    title.draw(nullptr, 5, 6);  // a null document is ignored
}

// The outer vector holds the columns, the inner ones their cells from top to bottom. The height is
// that of the longest column: 25 cells at the default size 12 give 25 * 17 = 425, and columns of
// one and four cells give 4 * 17 = 68. Tables report a width of 0, because column widths are
// worked out when drawing.
TEST(PageBlocks, TableSizes) {
    const Table three(3, std::vector<std::string>(25, "0.123"));
    pdfObject table(three, false);
    EXPECT_EQ(table.getType(), 2);
    EXPECT_EQ(table.getHeight(), 425);
    EXPECT_EQ(table.getWidth(), 0);

    struct Case {
        const char* name;
        Table cells;
        int fontSize;
        int height;
    };
    const Case cases[] = {
        {"size 10: rows of 14", {{"a", "b", "c"}}, 10, 42},
        {"size 12: rows of 17", {{"a"}, {"a", "b", "c", "d"}}, 12, 68},
        {"size 7: 7 + trunc(3.3)", {{"a", "b"}}, 7, 20},
        {"no columns", {}, 12, 0},
        {"columns without cells", {{}, {}}, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdfObject block;
        block.initialize(c.cells, true, c.fontSize);
        EXPECT_EQ(block.getType(), 2);
        EXPECT_EQ(block.getHeight(), c.height);
        EXPECT_EQ(block.getWidth(), 0);
    }
}

// Column widths are the widest text plus a tenth plus 5, truncated: 15 + 1.5 + 5 = 21.5 gives 21.
// Columns go from left to right, and within each one the cells go from the last to the first, so
// that the last cell stands on the given y. The next column starts where the frame ends: 10 + 21 =
// 31.
TEST(PageBlocks, TableLayout) {
    // "H1" is 14.664 points in Times-Roman 12, measured 15, so it needs 15 + 1.5 + 5.
    struct Case {
        const char* name;
        Table cells;
        // When true, each column gets the width that the widest cell of the whole table needs.
        // When false, each column is sized by its own cells, with a minimum of 10; the minimum
        // does not apply to the shared width, hence 5 for a table of empty cells.
        bool same;
        int fontSize;
        int x, y;
        std::string drawn;
    };
    const std::string digits20(20, '0');  // 100 points at size 10
    const Case cases[] = {
        {"two columns from the bottom row up",
         {{"H1", "a"}, {"H2", "bb"}},
         false,
         12,
         10, 20,
         Cell("a", 15, 25, 10, 20, 21, 17) + Cell("H1", 15, 42, 10, 37, 21, 17) + Cell("bb", 36, 25, 31, 20, 21, 17) +
             Cell("H2", 36, 42, 31, 37, 21, 17)},
        {"empty cells: columns of 10",
         {{"", ""}, {""}},
         false,
         12,
         10, 20,
         Cell("", 15, 25, 10, 20, 10, 17) + Cell("", 15, 42, 10, 37, 10, 17) + Cell("", 25, 25, 20, 20, 10, 17)},
        {"empty cells of the same width: columns of 5",
         {{"", ""}, {""}},
         true,
         12,
         10, 20,
         Cell("", 15, 25, 10, 20, 5, 17) + Cell("", 15, 42, 10, 37, 5, 17) + Cell("", 20, 25, 15, 20, 5, 17)},
        {"a 100 point text needs 115",
         {{digits20}, {"x"}},
         false,
         10,
         10, 20,
         Cell(digits20, 15, 24, 10, 20, 115, 14) + Cell("x", 130, 24, 125, 20, 10, 14)},
        {"same width takes the widest cell of the table",
         {{digits20}, {"x"}},
         true,
         10,
         10, 20,
         Cell(digits20, 15, 24, 10, 20, 115, 14) + Cell("x", 130, 24, 125, 20, 115, 14)},
        {"size 10: rows of 14, texts 4 above the lower edge",
         {{"a", "b"}},
         false,
         10,
         0, 0,
         Cell("b", 5, 4, 0, 0, 10, 14) + Cell("a", 5, 18, 0, 14, 10, 14)},
        {"a short column fills the lowest rows",
         {{"1", "2", "3", "4", "5"}, {"A", "B", "C"}},
         false,
         12,
         0, 0,
         Cell("5", 5, 5, 0, 0, 11, 17) + Cell("4", 5, 22, 0, 17, 11, 17) + Cell("3", 5, 39, 0, 34, 11, 17) +
             Cell("2", 5, 56, 0, 51, 11, 17) + Cell("1", 5, 73, 0, 68, 11, 17) + Cell("C", 16, 5, 11, 0, 14, 17) +
             Cell("B", 16, 22, 11, 17, 14, 17) + Cell("A", 16, 39, 11, 34, 14, 17)},
        {"no columns draw nothing", {}, false, 12, 0, 0, "<no page>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdfObject block;
        block.initialize(c.cells, c.same, c.fontSize);
        EXPECT_EQ(Drawn(block, c.x, c.y), c.drawn);
    }
}

// The frame does not follow the document's font: in Courier 30 this text would measure 4 * 18 =
// 72, yet the frame stays at the 54 that Times-Roman 12 asks for.
TEST(PageBlocks, TableCellsUseTheDocumentFontButAreMeasuredInTimes) {
    pdfObject block(Table{{"WWWW"}}, false);
    PDF doc;
    doc.setFont(PDF::COURIER, 30);
    block.draw(&doc, 0, 0);
    // Times-Roman 12: W is 944, so the text is 45 points and needs 54.
    EXPECT_EQ(pdftest::PageBody(doc.toString(), 0), "/F1 30 Tf\n" + Cell("WWWW", 5, 5, 0, 0, 54, 17));
}

}  // namespace
