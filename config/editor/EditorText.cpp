/*
 * Converts numbers for the widgets without undefined casts or stray digits.
 */
#include "EditorText.h"

#include <climits>
#include <cmath>

namespace editortext {

int TruncToInt(double d) {
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}

QString DecimalText(double v) {
    QString text = QString::number(v, 'f', 6);
    while (text.endsWith('0')) text.chop(1);
    // Six decimals guarantee a point, so whole-number zeros survive: 100.000000 becomes "100." and
    // then "100". A tiny negative such as -0.0000001 ends as "-0", hence the next step.
    if (text.endsWith('.')) text.chop(1);
    if (text == "-0") text = "0";
    return text;
}

}  // namespace editortext
