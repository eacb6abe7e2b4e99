// Precision table of trails through the automatic processing of a frame (trail_precision.h)
// on the frames trail_frames.py wrote into FOLDER.
//
// Usage: measure_detection_table_trail_precision FOLDER [draws]
// Prints a Markdown table, a row per cell: the draws whose trail was measured whole, those
// measured from a piece of it, those reported as broken (code partStroke), those fitted as
// a point (no streak contour on the trail), those not found; the RMS radial centre error
// of the whole ones, the bound and their ratio, and the RMS error of the pieces.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "trail_precision.h"

using namespace trailprecision;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [draws]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int draws = argc > 2 ? std::atoi(argv[2]) : 100;
    const std::vector<Cell> cells = ReadCells(folder);
    if (cells.empty()) {
        std::fprintf(stderr, "no cells in %s/cells.txt\n", folder.c_str());
        return 1;
    }
    std::printf("| length px | angle deg | SNR | whole | piece | broken | as point | missed | centre px | bound px | centre / bound | "
                "pieces' centre px |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    double worstShort = 0;
    int piecesLong = 0;
    for (const Cell& c : cells) {
        const Figures f = MeasureCell(c, folder, draws);
        const double centre = f.centre;
        std::printf("| %.0f | %.1f | %.0f | %d | %d | %d | %d | %d | %.4f | %.4f | %.2f | %.4f |\n", c.length, c.angle, c.snr,
                    f.count.whole, f.count.piece, f.count.broken, f.count.point, f.count.missed, centre, c.boundCentre,
                    centre / c.boundCentre, f.pieces);
        std::fflush(stdout);
        if (c.length <= 25) worstShort = std::max(worstShort, centre / c.boundCentre);
        if (c.length >= 50) piecesLong += f.count.piece;
    }
    std::printf("\nWorst centre / bound of trails up to 25 px: %.2f; trails of 50 px measured from a piece: %d\n",
                worstShort, piecesLong);
    return 0;
}
