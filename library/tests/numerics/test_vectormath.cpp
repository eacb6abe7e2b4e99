// exp, erf and erfc over arrays against the C library's, value by value and to the bit: over
// every range and boundary of the kernels, every entry of exp's table, the values the C
// library takes itself (tiny, huge, not finite), mixed erf and erfc, in place, and lengths
// that leave a part of a vector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vastrel/numerics/VectorMath.h"

namespace vm = vastrelMath::vecmath;

namespace {

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The first value whose result differs from the C library's, as text; empty when none.
std::string FirstDifference(const std::vector<double>& in, const std::vector<double>& got,
                            double (*want)(double), const char* name) {
    for (size_t i = 0; i < in.size(); ++i) {
        const double w = want(in[i]);
        if (Bits(got[i]) != Bits(w) && !(std::isnan(got[i]) && std::isnan(w))) {
            char text[160];
            std::snprintf(text, sizeof text, "%s(%a) = %a, the C library gives %a", name, in[i], got[i], w);
            return text;
        }
    }
    return {};
}

double Exp(double x) { return std::exp(x); }
double Erf(double x) { return std::erf(x); }
double Erfc(double x) { return std::erfc(x); }

// Arguments over [lo, hi), and every boundary of the branches with its neighbours.
std::vector<double> Arguments(double lo, double hi, size_t n, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = u(gen);
    return v;
}

std::vector<double> Boundaries() {
    const double edges[] = {0.0,     0x1p-56, 0x1p-54, 0x1p-28, 0.25, 0.84375, 1.25, 1 / 0.35, 2.857142857142857,
                            6.0,     22.6,    26.5,    27.3,    28.0, 511.99,  512.0, 708.0, 709.78, 745.1};
    std::vector<double> v;
    for (double e : edges)
        for (double s : {-1.0, 1.0}) {
            double x = s * e;
            for (int k = 0; k < 6; ++k) x = std::nextafter(x, -HUGE_VAL);
            for (int k = 0; k < 13; ++k) {
                v.push_back(x);
                x = std::nextafter(x, HUGE_VAL);
            }
        }
    for (double x : {HUGE_VAL, -HUGE_VAL, std::nan(""), 1e-310, -1e-310, 1e300, -1e300}) v.push_back(x);
    return v;
}

bool KernelsExpected() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

}  // namespace

// Where the processor has AVX2 with FMA the kernels must be in use (a difference from the C
// library would have turned them off); elsewhere the C library does all the work.
TEST(VectorMath, KernelsAreInUseWhereTheProcessorHasThem) { EXPECT_EQ(vm::Vectorised(), KernelsExpected()); }

TEST(VectorMath, EachFunctionGivesTheCLibrarysBits) {
    struct Range {
        double lo, hi;
    };
    const Range ranges[] = {{-1, 1}, {-1.3, 1.3}, {-3, 3}, {-7, 7}, {-30, 30}, {-750, 750}, {-1e-7, 1e-7}};
    std::vector<std::vector<double>> sets = {Boundaries()};
    uint64_t seed = 1;
    for (const Range& r : ranges) sets.push_back(Arguments(r.lo, r.hi, 60000, seed++));
    // Every entry of exp's table, with a spread within each.
    std::vector<double> table;
    for (int k = 0; k < 128 * 8; ++k) table.push_back(-40.0 + double(k) * (0.6931471805599453 / 128 / 8) * 7.0);
    sets.push_back(table);
    for (const std::vector<double>& in : sets) {
        std::vector<double> out(in.size());
        vm::Exp(in.data(), out.data(), in.size());
        EXPECT_EQ(FirstDifference(in, out, Exp, "exp"), "");
        const std::vector<char> none(in.size(), 0);
        vm::ErfOrErfc(in.data(), reinterpret_cast<const bool*>(none.data()), out.data(), in.size());
        EXPECT_EQ(FirstDifference(in, out, Erf, "erf"), "");
        vm::Erfc(in.data(), out.data(), in.size());
        EXPECT_EQ(FirstDifference(in, out, Erfc, "erfc"), "");
    }
}

TEST(VectorMath, MixedErfAndErfcInPlaceAndEveryLength) {
    // Runs of one function and of one branch, broken at every length: the kernels take
    // eight, four or one at a time.
    std::vector<double> in;
    std::vector<char> flags;
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-8, 8);
    for (int run = 0; run < 4000; ++run) {
        const int length = int(gen() % 11);
        const bool erfc = gen() & 1;
        const double centre = u(gen);
        for (int k = 0; k < length; ++k) {
            in.push_back(centre + 0.01 * k);
            flags.push_back(char(erfc));
        }
    }
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(7), size_t(9), in.size()}) {
        SCOPED_TRACE(n);
        std::vector<double> values(in.begin(), in.begin() + std::ptrdiff_t(n));
        vm::ErfOrErfc(values.data(), reinterpret_cast<const bool*>(flags.data()), values.data(), n);
        for (size_t i = 0; i < n; ++i) {
            const double want = flags[i] ? std::erfc(in[i]) : std::erf(in[i]);
            ASSERT_EQ(Bits(values[i]), Bits(want)) << (flags[i] ? "erfc(" : "erf(") << in[i] << ")";
        }
        std::vector<double> e(in.begin(), in.begin() + std::ptrdiff_t(n));
        vm::Exp(e.data(), e.data(), n);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(Bits(e[i]), Bits(std::exp(in[i]))) << "exp(" << in[i] << ")";
    }
}
