// Width tables of the standard fonts against reportlab's copy of the same metrics, text
// widths, and wrapping with and without justification.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PdfTestUtil.h"
#include "pdf/Metrics.h"
#include "pdf/PDF.h"

namespace {

// reportlab keeps widths by glyph name; each font's built-in encoding names the glyph of
// every code (StandardEncoding for the Latin fonts, their own for the two symbol fonts).
const char* const kReportlabTables = R"(
from reportlab.pdfbase import _fontdata as fd
fonts = ['Courier', 'Courier-Bold', 'Courier-Oblique', 'Courier-BoldOblique', 'Helvetica',
         'Helvetica-Bold', 'Helvetica-Oblique', 'Helvetica-BoldOblique', 'Symbol', 'Times-Roman',
         'Times-Bold', 'Times-Italic', 'Times-BoldItalic', 'ZapfDingbats']
for name in fonts:
    enc = {'Symbol': 'SymbolEncoding', 'ZapfDingbats': 'ZapfDingbatsEncoding'}.get(name, 'StandardEncoding')
    glyphs = fd.encodings[enc]
    widths = fd.widthsByFontGlyph[name]
    print(name, ' '.join(str(widths.get(g, 0) if g else 0) for g in glyphs))
)";

// Runs a Python script that prints one line per font: its name, then its widths in code order. The
// script lists the fonts in the order of the PDF::Font values, which start at 1, so the number of
// lines read so far is the font number and FONTS and the width table can be checked against the
// same line. Needs /usr/bin/python3 with reportlab installed.
TEST(FontMetrics, TablesAgreeWithReportlab) {
    std::string out;
    ASSERT_EQ(pdftest::Run({"/usr/bin/python3", "-c", kReportlabTables}, &out, true), 0) << out;
    std::istringstream lines(out);
    std::string line;
    int font = 0;
    while (std::getline(lines, line)) {
        ++font;
        // Must stop the test here: an extra line of output would index FONTS past its end two
        // steps below.
        ASSERT_LE(font, PDF::N_FONTS);
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        EXPECT_EQ(name, PDF::FONTS[font - 1]);
        const int* table = Metrics::get(static_cast<PDF::Font>(font));
        ASSERT_NE(table, nullptr) << name;
        int nonZero = 0;
        for (int code = 0; code < 256; ++code) {
            int expected = -1;
            // A line with fewer than 256 widths ends the test here, so a short table is not
            // compared with leftover values.
            ASSERT_TRUE(fields >> expected) << name;
            EXPECT_EQ(table[code], expected) << name << " code " << code;
            nonZero += expected != 0;
        }
        // Each font has its full character set: this is no comparison of empty tables.
        EXPECT_GT(nonZero, 140) << name;
    }
    // The loop only checks the lines that Python printed. Without this count, output that stops
    // after a few fonts would pass.
    EXPECT_EQ(font, PDF::N_FONTS);
}

// The valid font values are 1 to 14. The neighbours 0 and 15 and a negative value give a null
// table, and the string width functions rely on such values being told apart from real fonts.
TEST(FontMetrics, TablesExistOnlyForTheFourteenFonts) {
    EXPECT_EQ(Metrics::get(static_cast<PDF::Font>(0)), nullptr);
    EXPECT_EQ(Metrics::get(static_cast<PDF::Font>(15)), nullptr);
    EXPECT_EQ(Metrics::get(static_cast<PDF::Font>(-1)), nullptr);
    for (int f = 1; f <= PDF::N_FONTS; ++f) EXPECT_NE(Metrics::get(static_cast<PDF::Font>(f)), nullptr) << f;
    const int* helvetica = Metrics::get(PDF::HELVETICA);
    // Widths are in thousandths of the font size: a blank of 278 takes 2.78 points at size 10. The
    // index is cast to unsigned char because plain char may be signed, and a byte above 127 would
    // then index before the table.
    EXPECT_EQ(helvetica[static_cast<unsigned char>(' ')], 278);
    EXPECT_EQ(helvetica[static_cast<unsigned char>('a')], 556);
    EXPECT_EQ(helvetica[static_cast<unsigned char>('0')], 556);
    EXPECT_EQ(helvetica[static_cast<unsigned char>('c')], 500);
    EXPECT_EQ(helvetica[static_cast<unsigned char>('W')], 944);
    EXPECT_EQ(Metrics::get(PDF::TIMES_ROMAN)[static_cast<unsigned char>(' ')], 250);
    EXPECT_EQ(Metrics::get(PDF::TIMES_ROMAN)[static_cast<unsigned char>('a')], 444);
    // Codes 0 to 31 and 128 to 160 have no character in the Latin fonts.
    for (int f : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13}) {
        // The list leaves out 9 and 14, Symbol and ZapfDingbats, whose own encodings the rule
        // about empty codes is not claimed for.
        const int* t = Metrics::get(static_cast<PDF::Font>(f));
        for (int c = 0; c < 32; ++c) EXPECT_EQ(t[c], 0) << f << " code " << c;
        for (int c = 128; c <= 160; ++c) EXPECT_EQ(t[c], 0) << f << " code " << c;
        // Fonts 1 to 4 are the Courier family, where each printable ASCII character has the same
        // width of 600.
        if (f <= 4) {
            for (int c = 32; c < 127; ++c) EXPECT_EQ(t[c], 600) << f << " code " << c;
        }
    }
}

// A width is the sum of the character widths times the size over 1000, plus 0.5, truncated.
// Rounding happens once, on the sum: "abc" in Helvetica 10 is 16.12 and gives 16, where rounding
// each character would give 6 + 6 + 5 = 17. A font value without a table measures 0.
TEST(FontMetrics, StringWidths) {
    struct Case {
        PDF::Font font;
        int size;
        std::string text;
        int width;
    };
    const Case cases[] = {
        {PDF::HELVETICA, 10, "abc", 16},  // 5.56 + 5.56 + 5 = 16.12
        {PDF::TIMES_ROMAN, 12, "Hi", 12},
        {PDF::TIMES_ROMAN, 12, " ", 3},
        {PDF::COURIER, 10, "aa bb", 30},
        {PDF::HELVETICA, 10, "", 0},
        {static_cast<PDF::Font>(0), 10, "abc", 0},
        {static_cast<PDF::Font>(15), 10, "abc", 0},
        // Bytes above 127 are looked up unsigned; 0x80 to 0xA0 weigh nothing in Latin fonts.
        {PDF::HELVETICA, 10, std::string("\x80\x90\xa0"), 0},
        {PDF::HELVETICA, 10, std::string("\xa1"), 3},  // exclamdown, 333
        {PDF::HELVETICA, 1000, std::string("\xff"), 0},
        {PDF::SYMBOL, 20, std::string("\x61"), 13},  // alpha, 631
        {PDF::ZAPF_DINGBATS, 10, std::string("\x21"), 10},  // a1, 974
        {PDF::HELVETICA, 3, "W", 3},  // 2.832 + 0.5, truncated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("font " + std::to_string(c.font) + " size " + std::to_string(c.size) + " \"" + c.text + "\"");
        // The static function takes font and size as arguments, the member uses those of the last
        // setFont. Both must agree, as right alignment and wrapping depend on the document's own
        // font.
        EXPECT_EQ(PDF::stringWidth(c.font, c.size, c.text), c.width);
        PDF doc;
        doc.setFont(c.font, c.size);
        EXPECT_EQ(doc.stringWidth(c.text), c.width);
    }
}

struct WrapCase {
    const char* name;
    PDF::Font font;  // 0 for none selected
    int size;
    std::string text;
    int width;
    bool justify;
    std::vector<std::string> lines;
};

// Words are split at white space and joined by one blank, or two after a full stop, ! or ?. A word
// that makes the line wider than the limit starts a new one; this also holds for the first word,
// so a too wide first word leaves an empty line before it. Justifying adds whole blanks from the
// first gap on: "a b c" in Courier 10 is 30 wide, 48 leaves room for three more blanks, and the
// two gaps get two and one.
TEST(FontMetrics, WrapText) {
    const PDF::Font none = static_cast<PDF::Font>(0);
    const WrapCase cases[] = {
        {"greedy filling", PDF::COURIER, 10, "aa bb cc", 30, false, {"aa bb", "cc"}},
        {"a candidate exactly as wide fits", PDF::COURIER, 10, "aa bb", 30, false, {"aa bb"}},
        {"justified to 40", PDF::COURIER, 10, "aa bb cc", 40, true, {"aa  bb", "cc"}},
        {"one blank more in each of three gaps", PDF::COURIER, 10, "a b c d", 60, true, {"a  b  c  d"}},
        {"round robin from the first gap", PDF::COURIER, 10, "a b c", 48, true, {"a   b  c"}},
        {"first word wider than the line", PDF::COURIER, 10, "abc de", 10, false, {"", "abc", "de"}},
        {"two blanks after a full stop", PDF::COURIER, 10, "Hi. Yo", 100, false, {"Hi.  Yo"}},
        {"two blanks after ! and ?", PDF::COURIER, 10, "a! b? c, d", 200, false, {"a!  b?  c, d"}},
        {"white space runs and line breaks", PDF::COURIER, 10, "  aa\t\tbb\n\ncc \r\f\v ", 100, false,
         {"aa bb cc"}},
        {"empty text", PDF::COURIER, 10, "", 100, false, {""}},
        {"blank text", PDF::COURIER, 10, " \t \n ", 100, true, {""}},
        {"single word is not justified", PDF::COURIER, 10, "word", 100, true, {"word"}},
        {"no room for a blank", PDF::COURIER, 10, "ab cd", 33, true, {"ab cd"}},
        {"the last line is justified too", PDF::COURIER, 10, "a b c d e", 30, true, {"a b c", "d   e"}},
        {"proportional font", PDF::HELVETICA, 10, "Ia Ib Ic Id", 22, false, {"Ia Ib", "Ic Id"}},
        {"no font: nothing overflows", none, 0, "aa bb cc dd", 5, false, {"aa bb cc dd"}},
        {"no font: a negative width puts a word a line", none, 0, "aa bb", -1, false, {"", "aa", "bb"}},
        {"no font: justification leaves lines alone", none, 0, "aa bb", 100, true, {"aa bb"}},
        {"size 0: justification leaves lines alone", PDF::COURIER, 0, "aa bb", 100, true, {"aa bb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDF doc;
        // Value 0 stands for a document on which setFont was not called. Each text then measures
        // 0, so a limit of 5 is not exceeded but one of -1 is, and a blank of width 0 cannot fill
        // a line.
        if (c.font != none) doc.setFont(c.font, c.size);
        EXPECT_EQ(doc.wrapText(c.text, c.width, c.justify), c.lines);
    }
}

// Lines of a long text: none wider than the limit unless it is a single word, and the
// words come back in order.
TEST(FontMetrics, WrappedLinesKeepTheWordsWithinTheWidth) {
    PDF doc;
    doc.setFont(PDF::TIMES_ROMAN, 11);
    std::string text;
    // Words of 1 to 13 equal letters: "a", then eight times "b", then "cc". Even thirteen of the
    // widest letter stay far below 250 points, so no line here needs the exception for a single
    // wide word.
    for (int i = 0; i < 200; ++i) text += std::string(1 + (i * 7) % 13, static_cast<char>('a' + i % 26)) + " ";
    for (bool justify : {false, true}) {
        SCOPED_TRACE(justify ? "justified" : "ragged");
        const auto lines = doc.wrapText(text, 250, justify);
        std::string joined;
        for (const auto& l : lines) {
            EXPECT_LE(doc.stringWidth(l), 250) << l;
            if (justify) {
                // A justified line is full when one more blank would not fit. The last line is
                // held to this too, because wrapText justifies it like the others.
                EXPECT_GT(doc.stringWidth(l) + doc.stringWidth(" "), 250) << l;
            }
            std::istringstream words(l);
            std::string w;
            while (words >> w) joined += w + " ";
        }
        // Reading words with >> drops the added blanks, and the text has one blank after each
        // word, so equality shows that no word was lost, split or moved.
        EXPECT_EQ(joined, text);
    }
}

}  // namespace
