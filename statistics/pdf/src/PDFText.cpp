/*
 * Sets fonts and measures, places and wraps text. Measuring uses the width tables of Metrics with
 * the font and size that setFont remembered, so setFont has to come before the calls that depend
 * on the current font. wrapText only returns lines; the caller places them with showTextXY.
 */
#include <cstring>

#include "PdfOperators.h"
#include "pdf/Metrics.h"
#include "pdf/PDF.h"

using namespace pdfops;

namespace {

// strchr also finds the terminating null of its list, so a null character has to be ruled out
// first.
bool IsWhite(char c) { return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr; }

// A literal string's body: parentheses and backslashes get a backslash before them.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsWhite(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !IsWhite(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

void PDF::setFont(Font font, int size) {
    currentPage += "/F" + std::to_string(static_cast<int>(font)) + " " + std::to_string(size) + " " + OP_SET_FONT + "\n";
    currentFont = font;
    currentFontSize = size;
}

int PDF::stringWidth(Font font, int size, const std::string& text) {
    const int* table = Metrics::get(font);
    if (table == nullptr || text.empty()) return 0;
    double sum = 0;
    // Table widths are thousandths of the font size: an entry of 500 at size 12 adds 6. The sum is
    // rounded once at the end, so errors do not build up per character; the unsigned type keeps
    // bytes above 127 from becoming negative indexes.
    for (unsigned char c : text) sum += table[c] / 1000.0 * size;
    return static_cast<int>(sum + 0.5);
}

int PDF::stringWidth(const std::string& text) const { return stringWidth(currentFont, currentFontSize, text); }

void PDF::showTextXY(const std::string& text, int x, int y) {
    // Tm sets an absolute position, so texts sharing one text object do not shift each other.
    appendText("1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " " + OP_TEXT_MATRIX + "\n(" +
               Escape(text) + ") " + OP_TEXT_SHOW + "\n");
}

void PDF::rightJustifyTextXY(const std::string& text, int x, int y) {
    // An unmeasurable text measures 0, so it starts at x.
    showTextXY(text, x - stringWidth(text), y);
}

std::vector<std::string> PDF::wrapText(const std::string& text, int width, bool justify) const {
    const bool measurable = Metrics::get(currentFont) != nullptr;
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& word : Words(text)) {
        std::string candidate = line;
        if (!line.empty()) {
            const char last = line.back();
            candidate += (last == '.' || last == '!' || last == '?') ? "  " : " ";
        }
        candidate += word;
        // Without a width table nothing can be measured, and any width from 0 up keeps all words
        // on one line. A word wider than the limit is not split.
        const bool overflows = measurable ? width < stringWidth(candidate) : width < 0;
        if (overflows) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    // Also reached for a text without words, which gives one empty line.
    lines.push_back(line);

    // Each added blank must widen the line, or the filling below would never end.
    if (!justify || !measurable || currentFontSize <= 0) return lines;
    const int blank = stringWidth(" ");
    for (std::string& l : lines) {
        std::vector<size_t> gaps;
        for (size_t p = 1; p < l.size(); ++p)
            if (!IsWhite(l[p - 1]) && IsWhite(l[p])) gaps.push_back(p);
        if (gaps.empty()) continue;
        // Blanks go to the gaps in turn from the left. With a blank of 3, a line of 91 and a width
        // of 100, three fit: of two gaps the first gets two and the second one.
        for (size_t g = 0; stringWidth(l) + blank <= width; g = (g + 1) % gaps.size()) {
            l.insert(gaps[g], 1, ' ');
            // Gaps to the right of the insertion have moved by one character.
            for (size_t k = g + 1; k < gaps.size(); ++k) ++gaps[k];
        }
    }
    return lines;
}
