// Precision table of the numerical streak fit (NeosKeltrana::fitting_neos_corr): trails
// of 5 to 50 pixels at angles 0 to 180 degrees and matched-filter SNRs 10 to 300, each
// cell measured over many noise draws against the Cramer-Rao bound of the trail model
// and against a circular Gaussian fitted to the same pixels (neos_trails.h).
//
// Usage: measure_streak_table_neos_precision [draws per cell (200)] [processes (3)] [median|analytic]
// Prints a Markdown table and, for trails longer than 10 pixels, the cells whose centre
// error exceeds 1.3 times the bound or a third of the Gaussian fit's. With "median" the
// table holds the median centre of the cross-sections instead (its default variant and
// its first form) beside the bound; it has no aim, as a median weighs the whole trail
// rather than its ends. With "analytic" it holds the length and angle of the analytic fit in
// the Fourier domain and the centre along the axis of the profile fit along the trail,
// each beside its bound (no aim either).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "neos_trails.h"

namespace {

struct Spec {
    double length, angle, snr;
};

std::vector<Spec> Grid() {
    std::vector<Spec> grid;
    for (const double length : {5.0, 10.0, 20.0, 35.0, 50.0})
        for (int a = 0; a <= 8; ++a)
            for (const double snr : {10.0, 30.0, 100.0, 300.0}) grid.push_back({length, 22.5 * a, snr});
    return grid;
}

static_assert(std::is_trivially_copyable_v<neostrails::Cell>);

// Measures the cells of the grid in the given number of processes, each taking every
// n-th cell and handing its figures back through a pipe.
std::vector<neostrails::Cell> MeasureAll(const std::vector<Spec>& grid, int draws, int processes, bool median,
                                         bool analytic) {
    std::vector<neostrails::Cell> cells(grid.size());
    std::vector<std::pair<pid_t, int>> children;
    for (int p = 0; p < processes; ++p) {
        int fd[2];
        if (pipe(fd) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (pid == 0) {
            close(fd[0]);
            for (size_t i = size_t(p); i < grid.size(); i += size_t(processes)) {
                const Spec& s = grid[i];
                const neostrails::Cell c = neostrails::Measure(s.length, s.angle, s.snr, draws, 1000003u * uint32_t(i + 1),
                                                                   !median && !analytic, median, analytic);
                const char* bytes = reinterpret_cast<const char*>(&c);
                for (size_t done = 0; done < sizeof c;) {
                    const ssize_t w = write(fd[1], bytes + done, sizeof c - done);
                    if (w <= 0) _exit(1);
                    done += size_t(w);
                }
            }
            close(fd[1]);
            _exit(0);
        }
        close(fd[1]);
        children.push_back({pid, fd[0]});
    }
    for (int p = 0; p < processes; ++p) {
        const int fd = children[size_t(p)].second;
        for (size_t i = size_t(p); i < grid.size(); i += size_t(processes)) {
            char* bytes = reinterpret_cast<char*>(&cells[i]);
            for (size_t done = 0; done < sizeof(neostrails::Cell);) {
                const ssize_t r = read(fd, bytes + done, sizeof(neostrails::Cell) - done);
                if (r <= 0) {
                    std::fprintf(stderr, "a measuring process ended early\n");
                    std::exit(1);
                }
                done += size_t(r);
            }
        }
        close(fd);
        int status = 0;
        waitpid(children[size_t(p)].first, &status, 0);
    }
    return cells;
}

bool MissesTheAim(const neostrails::Cell& c) {
    return c.centre > 1.3 * c.bound.centre || c.centre > c.gaussCentre / 3;
}

}  // namespace

int main(int argc, char** argv) {
    const int draws = argc > 1 ? std::atoi(argv[1]) : 200;
    const int processes = argc > 2 ? std::atoi(argv[2]) : 3;
    const bool median = argc > 3 && std::string(argv[3]) == "median";
    const bool analytic = argc > 3 && std::string(argv[3]) == "analytic";
    if (draws < 1 || processes < 1 || (argc > 3 && !median && !analytic)) {
        std::fprintf(stderr, "usage: %s [draws per cell] [processes] [median|analytic]\n", argv[0]);
        return 2;
    }
    const std::vector<Spec> grid = Grid();
    const std::vector<neostrails::Cell> cells = MeasureAll(grid, draws, processes, median, analytic);
    if (analytic) {
        std::printf("PSF sigma %.1f px, background %.0f, noise sigma %.0f; %d noise draws per cell.\n",
                    neostrails::kPsfSigma, neostrails::kBackground, neostrails::kNoise, draws);
        std::printf("Analytic fit (length against the writer's segment, angle) and the profile fit's centre along the "
                    "axis; RMS errors beside the Cramer-Rao bounds.\n\n");
        std::printf("| length px | angle deg | SNR | failed | length err px | bound px | angle err deg | bound deg | "
                    "along err px | bound px |\n");
        std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (const neostrails::Cell& c : cells)
            std::printf("| %.0f | %.1f | %.0f | %d | %.4f | %.4f | %.3f | %.3f | %.4f | %.4f |\n", c.length, c.angle, c.snr,
                        c.analyticFailed, c.analyticLength, c.bound.length, c.analyticAngle, c.bound.angle,
                        c.profileAlong, c.bound.along);
        return 0;
    }
    if (median) {
        std::printf("PSF sigma %.1f px, background %.0f, noise sigma %.0f; %d noise draws per cell.\n",
                    neostrails::kPsfSigma, neostrails::kBackground, neostrails::kNoise, draws);
        std::printf("Median centre of the cross-sections: default variant (Wu sections, profile fits, clipped line or "
                    "parabola, numerical median) and first form (weighted Wu sections, mean line, numerical median); "
                    "radial RMS errors.\n\n");
        std::printf("| length px | angle deg | SNR | bound px | median px | median / bound | failed | first form px | "
                    "first form / bound | failed |\n");
        std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (const neostrails::Cell& c : cells)
            std::printf("| %.0f | %.1f | %.0f | %.4f | %.4f | %.2f | %d | %.4f | %.2f | %d |\n", c.length, c.angle, c.snr,
                        c.bound.centre, c.medianCentre, c.medianCentre / c.bound.centre, c.medianFailed,
                        c.firstFormCentre, c.firstFormCentre / c.bound.centre, c.firstFormFailed);
        return 0;
    }

    std::printf("PSF sigma %.1f px, background %.0f, noise sigma %.0f; %d noise draws per cell.\n",
                neostrails::kPsfSigma, neostrails::kBackground, neostrails::kNoise, draws);
    std::printf("Centre errors are radial RMS; length is that of the segment the chain of spots stands for (N x Sig).\n\n");
    std::printf("| length px | angle deg | SNR | failed | centre px | bound px | centre / bound | Gaussian px | centre / Gaussian | angle deg | length px | flux %% |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const neostrails::Cell& c : cells)
        std::printf("| %.0f | %.1f | %.0f | %d | %.4f | %.4f | %.2f | %.4f | %.2f | %.3f | %.3f | %.2f |\n", c.length,
                    c.angle, c.snr, c.failed, c.centre, c.bound.centre, c.centre / c.bound.centre, c.gaussCentre,
                    c.centre / c.gaussCentre, c.angleError, c.lengthError, 100 * c.fluxError);

    std::printf("\nTrails longer than 10 px whose centre error exceeds 1.3 x bound or 1/3 of the Gaussian fit's:\n");
    int misses = 0;
    for (const neostrails::Cell& c : cells) {
        if (c.length <= 10 || !MissesTheAim(c)) continue;
        ++misses;
        std::printf("- length %.0f, angle %.1f, SNR %.0f: centre %.4f px = %.2f x bound, %.2f x Gaussian\n", c.length,
                    c.angle, c.snr, c.centre, c.centre / c.bound.centre, c.centre / c.gaussCentre);
    }
    if (misses == 0) std::printf("- none\n");
    return 0;
}
