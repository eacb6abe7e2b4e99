#pragma once
// Overlay files (".toc") that the viewer draws over the frames of a series: one
// tab-separated line per figure (frame, X, Y, draw flag, figure, size, colour, label).
// The writers are free functions without state; each call writes its whole file and
// reports nothing, so a failed overlay never stops the processing that asked for it.
#include <ostream>
#include <string>
#include <vector>

#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/records/RecPeak.h"

// First line of every overlay file.
inline const std::string tocHeader = "KezName\tKezX\tKezY\tKezDraw\tKezKind\tKezSize\tKezColor\tKezText";

// Strongest peak first: true when a's signal-to-noise ratio is strictly above b's.
// Meant for std::stable_sort, so peaks of equal ratio keep their order.
bool sortRecPeakBySNR(const TRecPeak& a, const TRecPeak& b);

namespace PeerLuxWriter {

inline const std::string t = "\t";

enum TPLColor : int {
    Red = 0,
    Lime = 1,
    Yellow = 2,
    Blue = 3,
    Fuchsia = 4,
    Aqua = 5,
    Maroon = 6,
    Green = 7,
    Olive = 8,
    Navy = 9,
    Purple = 10,
    Teal = 11,
    White = 12,
    Black = 13,
    Gray = 14,
    Silver = 15
};

// "RRGGBB"; outside 0..15 TPLColorToStr gives "000000" and TIntColorToStr "800000".
std::string TPLColorToStr(TPLColor color);
std::string TIntColorToStr(int color);

// "Custom_<n>.toc".
std::string getFileName(int n);

// Next colour of the writers' seven-step cycle: advances the counter (from 0) and
// gives "00FF00", "FFFF00", "0000FF", "FF00FF", "00FFFF", "800000", "FF0000", again.
std::string NextCycleColor(int& counter);

// One figure line. The frame is cut to its file name; tabs and line breaks in the
// frame name and the label become blanks, so they can neither split nor add a figure.
void writeViewerLine(std::ostream& os, std::string frame, double x, double y, std::string text, std::string kind,
                     double size, std::string color);

// Figure primitives: sizes are cut toward zero to whole pixels.
void writeSquare(std::ostream& os, std::string frame, double x, double y, double size, std::string text);
void writeCircle(std::ostream& os, std::string frame, double x, double y, double size, std::string text);
void writeTriangle(std::ostream& os, std::string frame, double x, double y, double size, std::string text);
void writeCross(std::ostream& os, std::string frame, double x, double y, double size, std::string text);
void writeSquareColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                      std::string color);
void writeCircleColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                      std::string color);
void writeTriangleColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                        std::string color);
void writeCrossColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                     std::string color);
void writeCrossBackColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                         std::string color);
void writePixel(std::ostream& os, std::string frame, double x, double y, std::string text);
void writePixelColor(std::ostream& os, std::string frame, double x, double y, std::string text, std::string color);

// Figure by code: 0 Square, 1 Circle, 2 Triangle, 3 Cross, 4 Crossbuck, 5 Pixel; any
// other code writes nothing.
void pwriteFigureColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                       std::string color, int figure);

// Contour builder: contours, combined segments and peaks.
void sContoursCorrTOC(const std::string& path, const std::vector<TObjKontur>& contours, const std::string& frame);
void sContoursCorrCombineTOC(const std::string& path, const std::vector<TObjKontur>& contours,
                             const std::string& frame);
void sContoursCorrCombineStrobeTOC(const std::string& path, const std::vector<TObjKontur>& contours,
                                   const std::vector<std::vector<int32_t>>& groups, const std::string& frame);
void PeaksToTOC(const std::string& path, const std::string& frame, const std::vector<TRecPeak>& peaks);
void PeaksImage14ToTOC(const std::string& path, const std::string& frame, const std::vector<TRecPeak>& peaks);
void PeaksImage14ToTOC(const std::string& path, const std::vector<std::string>& frames, int32_t size,
                       const std::vector<TRecPeak>& peaks);

// Fit results.
void sRes_SavBlobSegment(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results);
void sRes_SavBlobSegment(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results,
                         const std::vector<std::vector<TFittObject>>& objects);
void sRes_SavBlob2(const std::string& path, const std::string& frame, const std::vector<VihodFullBranch_file>& records);
void sRes_SavBlob2(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results);
void sRes_SavBlobSat(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results);
void sRes_SavBlob3(const std::string& path, const std::string& frame, double unused, const std::vector<VihodExt>& first,
                   const std::vector<VihodExt>& second);
void sSTDTOC(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results);

// Objects, contours and pixels. The two Export writers name their files in the folder,
// which is put in front of the name unchanged.
void ExportObjectForViewer(const std::vector<std::vector<TFittObject>>& objects, const std::string& folder,
                           const std::string& frame);
void ExportObjectPixsForViewer(const std::string& folder, const std::string& frame,
                               const std::vector<TObjKontur>& contours, int dx, int dy);
void sContoursTOC(const std::string& path, const std::string& frame, const std::vector<pixel>& pixels,
                  const Matrix2D<double>& first, const Matrix2D<double>& second);
void sContoursTOC(const std::string& path, const std::string& frame, const std::vector<pixel>& pixels);
void sContoursTOC(const std::string& path, const std::string& frame, int dx, int dy, const TObjKontur& contour);
void sArrContoursTOC(const std::string& path, const std::vector<std::string>& frames, const std::vector<double>& values,
                     const std::vector<std::vector<pixel>>& groups);

}  // namespace PeerLuxWriter
