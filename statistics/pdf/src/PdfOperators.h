/*
 * Names the PDF operators that the drawing code appends after their operands. Case matters in
 * them, and some pairs differ in nothing else.
 */
#pragma once
// Content operators of the page streams, shared by the writer's sources.
#include <string>

namespace pdfops {

inline const std::string OP_BEGIN_TEXT = "BT";
inline const std::string OP_END_TEXT = "ET";
inline const std::string OP_CONCAT_MATRIX = "cm";
inline const std::string OP_DO = "Do";
// Each save needs its restore within the same page stream.
inline const std::string OP_SAVE = "q";
inline const std::string OP_RESTORE = "Q";
inline const std::string OP_FILL = "f";
inline const std::string OP_STROKE = "S";
inline const std::string OP_MOVETO = "m";
inline const std::string OP_LINETO = "l";
inline const std::string OP_RECTANGLE = "re";
// Upper case sets the colour of strokes, lower case that of fills.
inline const std::string OP_LINE_COLOR = "RG";
inline const std::string OP_FILL_COLOR = "rg";
inline const std::string OP_WIDTH = "w";
inline const std::string OP_SET_FONT = "Tf";
inline const std::string OP_TEXT_MATRIX = "Tm";
inline const std::string OP_TEXT_SHOW = "Tj";

}  // namespace pdfops
