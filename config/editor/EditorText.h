#pragma once
// Conversions between the parameter tree's byte strings and numbers and the widgets'
// texts. The tree holds UTF-8.
#include <QString>
#include <string>

namespace editortext {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// Truncation toward zero; bounds beyond the int range (and NaN) saturate instead of
// being undefined.
int TruncToInt(double d);

// A decimal as the six-decimal spin box shows it: fixed point, at most six decimals,
// trailing zeros dropped, never exponent form.
QString DecimalText(double v);

}  // namespace editortext
