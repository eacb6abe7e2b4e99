#pragma once
// Advance widths of the fourteen standard fonts, in thousandths of the font size, by
// character code (0 to 255) of each font's built-in encoding; 0 where a code has no
// character.
#include "pdf/PDF.h"

class Metrics {
public:
    // The font's table of 256 widths; nullptr for any value outside 1 to 14.
    static const int* get(PDF::Font font);
};
