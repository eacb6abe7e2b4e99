// Precision table of trails through the automatic processing of a frame (trail_precision.h)
// on the frames trail_frames.py wrote into FOLDER.
//
// Usage: measure_detection_table_trail_precision FOLDER [draws] [--draws]
// Prints a Markdown table, a row per cell: the draws whose trail was measured whole, those
// measured from a piece of it, those reported as broken (code partStroke), those fitted as
// a point (no streak contour on the trail), those not found; the RMS radial centre error
// of the whole ones, the bound and their ratio, the same along the trail's axis and across
// it, the RMS error of the pieces, and the ratio to the bound over every draw found (a
// trail measured from a piece, broken or as a point counts with its error; the missed ones
// are the column "missed", and listed by cell and draw number at the end). With --draws,
// every draw's outcome and errors too.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "trail_precision.h"

using namespace trailprecision;

namespace {

const char* Outcome(const Draw& d) {
    return d.whole ? "whole" : d.piece ? "piece" : d.broken ? "broken" : d.point ? "point" : "missed";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool perDraw = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--draws") == 0)
            perDraw = true;
        else
            args.emplace_back(argv[i]);
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: %s FOLDER [draws] [--draws]\n", argv[0]);
        return 2;
    }
    const std::string folder = args[0];
    const int draws = args.size() > 1 ? std::atoi(args[1].c_str()) : 100;
    const std::vector<Cell> cells = ReadCells(folder);
    if (cells.empty()) {
        std::fprintf(stderr, "no cells in %s/cells.txt\n", folder.c_str());
        return 1;
    }
    std::printf("| length px | angle deg | SNR | whole | piece | broken | as point | missed | centre px | bound px | centre / bound | "
                "along / bound | across / bound | pieces' centre px | every draw / bound |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    double worstShort = 0;
    int piecesLong = 0, pointsLong = 0, twice = 0;
    // Pooled over the angles of each length and SNR: sums of squared errors and of squared
    // bounds.
    struct Pool {
        double length = 0, snr = 0, centre2 = 0, along2 = 0, across2 = 0, bound2 = 0, boundAlong2 = 0, boundAcross2 = 0;
        double every2 = 0, everyBound2 = 0;
        Draw count;
    };
    std::vector<Pool> pools;
    // The draws not found, by cell, so that a missed trail can be looked at.
    std::string missed;
    for (const Cell& c : cells) {
        std::string missedHere;
        const Figures f = MeasureCell(c, folder, draws, [&](int k, const Draw& d) {
            if (d.missed) missedHere += " " + std::to_string(k);
            if (!perDraw) return;
            std::printf("draw %3.0f %6.1f %3d %-6s along %8.3f across %7.3f length %7.2f angle %7.2f streaks %d points %d\n",
                        c.length, c.angle, k, Outcome(d), d.along, d.across, d.length, d.angle, d.streaks, d.points);
        });
        std::printf("| %.0f | %.1f | %.0f | %d | %d | %d | %d | %d | %.4f | %.4f | %.2f | %.2f | %.2f | %.4f | %.2f |\n",
                    c.length, c.angle, c.snr, f.count.whole, f.count.piece, f.count.broken, f.count.point, f.count.missed,
                    f.centre, c.boundCentre, f.centre / c.boundCentre, f.along / c.boundAlong, f.across / BoundAcross(c),
                    f.pieces, f.every / c.boundCentre);
        std::fflush(stdout);
        if (!missedHere.empty()) {
            char head[96];
            std::snprintf(head, sizeof head, "Missed: SNR %.0f, %.0f px at %.1f deg (cell %d), draws", c.snr, c.length,
                          c.angle, c.number);
            missed += head + missedHere + "\n";
        }
        if (pools.empty() || pools.back().length != c.length || pools.back().snr != c.snr) {
            pools.emplace_back();
            pools.back().length = c.length;
            pools.back().snr = c.snr;
        }
        Pool& p = pools.back();
        if (const double found = draws - f.count.missed; found > 0) {
            p.every2 += f.every * f.every * found;
            p.everyBound2 += c.boundCentre * c.boundCentre * found;
        }
        const double n = f.count.whole;
        if (n > 0) {
            p.centre2 += f.centre * f.centre * n;
            p.along2 += f.along * f.along * n;
            p.across2 += f.across * f.across * n;
            p.bound2 += c.boundCentre * c.boundCentre * n;
            p.boundAlong2 += c.boundAlong * c.boundAlong * n;
            p.boundAcross2 += BoundAcross(c) * BoundAcross(c) * n;
        }
        p.count.whole += f.count.whole;
        p.count.piece += f.count.piece;
        p.count.broken += f.count.broken;
        p.count.point += f.count.point;
        p.count.missed += f.count.missed;
        twice += f.count.twice;
        if (c.length <= 25) worstShort = std::max(worstShort, f.centre / c.boundCentre);
        if (c.length >= 50) {
            piecesLong += f.count.piece;
            pointsLong += f.count.point;
        }
    }
    std::printf("\nPooled over the angles:\n\n| length px | SNR | whole | piece | broken | as point | missed | centre / bound | along / bound | "
                "across / bound | every draw / bound |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Pool& p : pools)
        std::printf("| %.0f | %.0f | %d | %d | %d | %d | %d | %.2f | %.2f | %.2f | %.2f |\n", p.length, p.snr, p.count.whole,
                    p.count.piece, p.count.broken, p.count.point, p.count.missed, std::sqrt(p.centre2 / p.bound2),
                    std::sqrt(p.along2 / p.boundAlong2), std::sqrt(p.across2 / p.boundAcross2),
                    std::sqrt(p.every2 / p.everyBound2));
    std::printf("\nWorst centre / bound of trails up to 25 px: %.2f; trails of 50 px measured from a piece: %d, as a point: %d\n",
                worstShort, piecesLong, pointsLong);
    std::printf("Trails measured twice (a second streak result fitted whole on the trail with the same segment): %d\n",
                twice);
    std::printf("%s", missed.empty() ? "Missed: none\n" : missed.c_str());
    return 0;
}
