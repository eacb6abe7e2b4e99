// What the point-fit driver's first calls cost against later ones in one process: the
// frame driver (background strobe, plate, Gaussian fit, result) on isolated stars, called
// in turn at the PSF widths given (0: the width fitted), each width twice or more. A
// width met for the first time pays whatever is made for it; the process's first call
// pays too the first run of the code and the first pages of its heap. Prints one line per
// call: the width, the wall and CPU milliseconds (the whole process's, so run it pinned
// to one processor) and the first star's fitted x, which the width decides.
//
//   table_point_fit_calls [STARS [WIDTH ...]]   defaults: 100 stars; 1.5 1.5 1.5 2 2 2.5 2.5 0 0
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "measure/correlation/PointFitting.h"
#include "test_pointfitting_support.h"

namespace {

constexpr double kBkg = 1000;

double CpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

bool ParseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    double count = 100;
    if (argc > 1 && (!ParseNumber(argv[1], count) || !(count >= 1 && count <= 10000) || count != int(count))) {
        std::fprintf(stderr, "table_point_fit_calls: STARS must be a whole number from 1 to 10000, not \"%s\"\n",
                     argv[1]);
        return 1;
    }
    std::vector<double> widths = {1.5, 1.5, 1.5, 2, 2, 2.5, 2.5, 0, 0};
    if (argc > 2) {
        widths.clear();
        for (int i = 2; i < argc; ++i) {
            double w = 0;
            if (!ParseNumber(argv[i], w) || !(w >= 0 && w <= 20)) {
                std::fprintf(stderr, "table_point_fit_calls: a WIDTH is a number from 0 to 20, not \"%s\"\n", argv[i]);
                return 1;
            }
            widths.push_back(w);
        }
    }
    // One star in each cell of a grid, 60 px apart: every fit is of an isolated star.
    const int stars = int(count), side = 1 + int(std::sqrt(double(stars - 1)));
    const fittest::StarField field = fittest::MakeStarField(false, stars, side);
    const Matrix2D<double>& frame = field.frame;
    const std::vector<TObjKontur>& contours = field.contours;
    const Matrix2D<bool> mask(frame.rows, frame.cols);
    const FittingNeighbours::TPointFitOptions settings{};
    std::printf("| call | width px | wall ms | CPU ms | first star's x |\n|---:|---:|---:|---:|---:|\n");
    for (size_t call = 0; call < widths.size(); ++call) {
        std::vector<VihodExt> results(contours.size());
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        FittingNeighbours::MakeFittingNeighbours_corr(settings, {}, contours, frame, mask, 10, kBkg, widths[call],
                                                      results);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("| %zu | %.1f | %.2f | %.2f | %.4f |\n", call + 1, widths[call], 1e3 * wall,
                    1e3 * (CpuSeconds() - cpu), results.front().X);
    }
    return 0;
}
