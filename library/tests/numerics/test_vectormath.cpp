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
        vm::Erf(in.data(), out.data(), in.size());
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

// The quick erf and erfc against the C library's over the arguments a blurred segment's
// model takes (its ends' distances in blur widths, either side), with the branch edge at
// 1/2 and the tail's end at 26; relative where the value is above 1e-295, else absolute.
// Each value taken alone must give the bits it gives in a mixed array of any length.
TEST(VectorMath, QuickErfAndErfcStayWithinTheirBound) {
    struct Range {
        double lo, hi;
        bool erfc;
    };
    const Range ranges[] = {{-0.5, 0.5, false}, {-0.5, 0.5, true},   {-3, 3, false},      {-3, 3, true},
                            {-8, 8, false},     {-8, 8, true},       {0.4, 0.6, false},   {0.4, 0.6, true},
                            {-0.6, -0.4, true}, {-1e-9, 1e-9, false}, {5, 27.5, true},    {-27.5, -5, true},
                            {-40, 40, false}};
    constexpr double kBound = 5e-15;
    uint64_t seed = 11;
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message() << (r.erfc ? "erfc " : "erf ") << r.lo << " to " << r.hi);
        std::vector<double> in = Arguments(r.lo, r.hi, 40000, seed++);
        for (double x : {0.5, -0.5, 26.0, -26.0, 0.0})
            if (x >= r.lo && x <= r.hi) in.insert(in.end(), {std::nextafter(x, -HUGE_VAL), x, std::nextafter(x, HUGE_VAL)});
        const std::vector<char> flags(in.size(), char(r.erfc));
        std::vector<double> out(in.size());
        vm::QuickErfOrErfc(in.data(), reinterpret_cast<const bool*>(flags.data()), out.data(), in.size());
        double worst = 0, at = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            const double want = r.erfc ? std::erfc(in[i]) : std::erf(in[i]);
            if (std::abs(want) <= 1e-295) {
                EXPECT_LE(std::abs(out[i]), 1e-295) << "at " << in[i];
                continue;
            }
            const double error = std::abs(out[i] / want - 1);
            if (error > worst) worst = error, at = in[i];
        }
        EXPECT_LE(worst, kBound) << "at " << at;
    }
    // Not finite and zero; signs as the C library gives them.
    const double special[] = {0.0, -0.0, HUGE_VAL, -HUGE_VAL, 26.0, 1e300, -1e300, std::nan("")};
    for (double x : special)
        for (bool erfc : {false, true}) {
            double y;
            vm::QuickErfOrErfc(&x, &erfc, &y, 1);
            const double want = erfc ? std::erfc(x) : std::erf(x);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(y)) << x;
            } else if (std::abs(want) < 1e-295) {
                EXPECT_EQ(y, 0.0) << (erfc ? "erfc(" : "erf(") << x << ")";
            } else {
                EXPECT_EQ(Bits(y), Bits(want)) << (erfc ? "erfc(" : "erf(") << x << ")";
            }
        }
    std::vector<double> mixed = Arguments(-12, 12, 4099, 99);
    std::vector<char> flags(mixed.size());
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = char(i % 3 == 0 || mixed[i] < -1);
    for (size_t n : {size_t(1), size_t(3), size_t(5), mixed.size()}) {
        std::vector<double> out(n);
        vm::QuickErfOrErfc(mixed.data(), reinterpret_cast<const bool*>(flags.data()), out.data(), n);
        for (size_t i = 0; i < n; ++i) {
            double alone;
            vm::QuickErfOrErfc(&mixed[i], reinterpret_cast<const bool*>(&flags[i]), &alone, 1);
            ASSERT_EQ(Bits(alone), Bits(out[i])) << "n " << n << " at " << mixed[i];
        }
    }
}

// A blurred segment's erf sum over arguments either side of its ends (a + b > 0): each value
// as its two quick terms give it one at a time, in the erfc form past an end, at every length
// that leaves a part of a vector. Far past an end the far term lies below the near one's last
// place and may be left out; the sums must still match to the bit.
TEST(VectorMath, QuickErfSumsAreTheirTermsOneAtATime) {
    std::mt19937_64 gen(23);
    std::uniform_real_distribution<double> length(0, 30), along(-45, 45);
    std::vector<double> a, b;
    for (int k = 0; k < 20000; ++k) {
        const double half = length(gen), t = along(gen);
        a.push_back(half + t);
        b.push_back(half - t);
    }
    // Inside, at the ends, past them near and far, and a sum of zero width's neighbours.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {3, 3}, {0, 5}, {5, 0}, {-0.0, 2}, {-1e-12, 1}, {1, -1e-12}, {-4, 9}, {9, -4}, {-20, 27}, {27, -20},
             {30, 30}, {-0.4, 0.6}, {26, 1}, {-26, 60}})
        a.push_back(x), b.push_back(y);
    const auto quick = [](double x, bool erfc) {
        double y;
        vm::QuickErfOrErfc(&x, &erfc, &y, 1);
        return y;
    };
    for (size_t n : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(8), a.size()}) {
        SCOPED_TRACE(n);
        std::vector<double> out(n);
        vm::QuickErfSums(a.data(), b.data(), out.data(), n);
        for (size_t i = 0; i < n; ++i) {
            const double want = b[i] < 0   ? quick(-b[i], true) - quick(a[i], true)
                                : a[i] < 0 ? quick(-a[i], true) - quick(b[i], true)
                                           : quick(a[i], false) + quick(b[i], false);
            ASSERT_EQ(Bits(out[i]), Bits(want)) << "erf(" << a[i] << ") + erf(" << b[i] << ")";
        }
    }
}
