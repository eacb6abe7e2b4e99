#pragma once
// Irregular objects: objects whose image follows no model function. Several contours of
// one object (on several frames, or parts of it) are aligned by FFT cross-correlation and
// combined cell by cell into one cleaner template, the super-object; widths and strip
// centres are measured across such objects through the cross-sections of the streak
// centre code.
//
// x is the column and y the row; a contour's Strob is the box of its pixels; angles are
// degrees. Correlation records: P1 = dx (columns), P2 = dy (rows), both whole pixels, and
// Corr the normalised cross-correlation peak.
//
// The shift estimation makes and destroys its own transform plans only; plans made
// elsewhere in the process stay valid.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/correlation/FftwTypes.h"
#include "measure/correlation/SuperObject.h"
#include "measure/streak/StreakCentre.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

class IrregularFitting {
public:
    IrregularFitting() = delete;

    // ---- Super-object ----

    // Sets the contours' strobes, removes the background and normalises each contour (its
    // magnitudes sum to 1; an all-zero contour keeps its zeros), builds the super-object
    // and normalises it. The contours are left in that state, ordered by their correlation
    // with the best reference, highest first. Without files ("prefix_Bad_.txt",
    // "prefix_Best_.txt", "prefix_Stroke_k.txt", "prefix_SuperStroke2.txt" in folder, the
    // folder taken as given) when noFiles is set. No contour, or a final reference without
    // pixels, gives an empty model and no files.
    static TParamNumericallyModel pCreateSuperObject(std::vector<TObjKontur>& contours,
                                                     double background,
                                                     const std::string& folder, bool noFiles,
                                                     const std::string& prefix);
    // Reference search, selection of the best correlated contours and the final median
    // combination, with the text dumps. A worst or best reference never chosen is not
    // dumped.
    static void pIterationCreateSuperObject(std::vector<TObjKontur>& contours, double background,
                                            bool noFiles, const std::string& folder,
                                            const std::string& prefix, double& xc, double& yc,
                                            std::vector<pixel>& pixels);
    // One super-object against reference r: its matrix, the pixels of its non-zero cells
    // (row by row), their plain mean column and row, a contour K carrying those pixels
    // and the correlation list.
    static void pSuperObject(const std::vector<TObjKontur>& contours, double background,
                             int32_t reference, bool useMean, Matrix2D<double>& matrix,
                             double& xc, double& yc, std::vector<pixel>& pixels, TObjKontur& K,
                             std::vector<TParametrsCorrelation>& correlation);
    // Cell-by-cell combination in the reference's box: the mean, or the rule of cMedian2,
    // of the non-zero values the shifted contours place in each cell.
    static void SuperObject(const std::vector<TObjKontur>& contours, int32_t reference,
                            const std::vector<TParametrsCorrelation>& correlation, bool useMean,
                            Matrix2D<double>& matrix);
    // Shift and correlation of every contour against the reference, each placed at its
    // own strobe corner on a grid of the largest strobe. A contour (or reference) without
    // signal gets 0, 0, 0.
    static std::vector<TParametrsCorrelation> estimationShiftBetweenObjects(
        const std::vector<TObjKontur>& contours, double background, int32_t reference);

    // Zeroed W x H grid with value - background of each pixel at its place in the
    // contour's strobe; W and H must cover the strobe.
    static void array1DtoArrayComplex2D(const TObjKontur& contour, double background, int32_t W,
                                        int32_t H, fftw_complex* grid);
    // The largest real part, or the smallest when its magnitude is larger (first occurrence
    // wins); its row, column and value / a / b.
    static void searchIndexMaxVal(const fftw_complex* grid, double a, double b, int32_t rows,
                                  int32_t cols, int32_t& row, int32_t& col, double& value);
    // Each contour's values divided by the sum of their magnitudes; an all-zero contour is
    // left as it is.
    static void cNormirSegments(std::vector<TObjKontur>& contours);
    // 0 for none, the first for one or two values, else the lower median.
    static double cMedian2(std::vector<double> values);
    static void convertTObjKontur2pixelList(const TObjKontur& contour, double background,
                                            std::vector<pixel>& pixels, double& xc, double& yc);

    // ---- Widths and strips ----

    // Width of every contour (median section sigma of its pixels less the background, about
    // its centre at the angle, starting width s / 30), also written to its Width; 0 where
    // no section could be fitted.
    static std::vector<double> calcPrecisionSigmaObj(std::vector<TObjKontur>& contours, double s,
                                                     double angle, double background,
                                                     int32_t iterations);
    // Median of those widths (100 section iterations); 0 without contours.
    static double pcalcPrecisionSigmaObj(std::vector<TObjKontur>& contours, double s,
                                         double angle, double background);
    // Median of the contours' direction angles.
    static double calcMedianaFi(const std::vector<TObjKontur>& contours);
    // Uniform model of the pixels about (xc, yc) along the contours' median angle; spots of
    // amplitude 0 dropped. `unused` is not read.
    static TParamUniformModel calcParametersIrregularModel(const std::vector<TObjKontur>& contours,
                                                           const std::vector<pixel>& pixels,
                                                           double xc, double yc, double unused,
                                                           int32_t iterations);
    // Brightness-weighted centres (frame coordinates) and mean values of strips of the given
    // width across the model, along its axis extent at the angle; strips of fewer than 4
    // points give nothing.
    static std::vector<TSectParam> calcSectionWeightXY(const TParamNumericallyModel& model,
                                                       double stripWidth, double angle);
    // RMS of value - background - model over the pixels, the model placed at (x0, y0); 0
    // for no pixels.
    static double calcStandardDeviation(const std::vector<pixel>& pixels,
                                        const TParamUniformModel& model, double x0, double y0,
                                        double background);
};
