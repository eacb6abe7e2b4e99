#pragma once
// Sky background under a strobe, as a plane or a constant.
//
// The strobe is a caller's array of rows of exactly kStrobeCols doubles; only the first
// n rows and m columns are used (m at most kStrobeCols). A cell whose value is not above
// 0 is missing and ignored. The rejection steps clear the cells they reject in the
// caller's array, so the caller sees the strobe cleaned.
namespace PlateCalc {

constexpr int kStrobeCols = 400;

// Background at strobe row r, column k: A * r + B * k + C.
struct plate {
    double A = 0;  // per row
    double B = 0;  // per column
    double C = 0;  // at row 0, column 0
    bool Fail = false;
    bool operator==(const plate&) const = default;
};

// No data; the estimators depend only on their arguments (static, and callable on an
// instance).
class PlateCalculation {
public:
    PlateCalculation() = default;
    ~PlateCalculation() = default;

    // Least-squares plane; cells beyond 2 sigma are cleared and the plane refitted while
    // the variance still moves by more than 50 and fewer than a / 4 cells remain (at most
    // 10 passes). A singular system keeps the previous pass's plane ((0, 0, 0) at first).
    static plate CalcConstPlateMulti(int m, int n, int a, double (*mas)[kStrobeCols]);
    // The plane above, refitted after clearing cells whose residual exceeds k times the
    // residuals' RMS deviation; at most three passes. The third count has no effect.
    static plate CalcConstPlateWithBrack(int m, int n, int unused, double (*mas)[kStrobeCols],
                                         double k);
    // Constant: mean of the cells present; NaN when none is present.
    static plate CalcCByStrobPixs(int m, int n, double (*mas)[kStrobeCols]);
    // Constant after clearing cells beyond k RMS deviations; at most three passes.
    static plate CalcCByStrobPixsWithBrack(int m, int n, double (*mas)[kStrobeCols], double k);
};

}  // namespace PlateCalc
