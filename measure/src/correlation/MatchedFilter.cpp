// Matched filtering of long and irregular objects in the Fourier domain.
#include "measure/correlation/MatchedFilter.h"

#include <cmath>

double MatchedFiltr::calcVariance(const fftw_complex* grid, int cols, int rows) {
    if (cols <= 0 || rows <= 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const int k = vastrelMath::Ind2DTo1D(j, i, cols, rows);
            sum += grid[k][0] * grid[k][0];
        }
    return std::sqrt(sum / cols / rows);
}
