#pragma once
// Polynomials whose integral over every unit cell [c, c + 1] x [r, r + 1] is a whole
// number: P(u, v) = sum a_ij q_i(u) q_j(v), with q_i chosen so that the integral of q_i
// over [c, c + 1] is c^i. Their cell integrals and sub-cell integrals in closed form.
#include <cmath>
#include <vector>

namespace srtest {

struct Term {
    int i, j;   // powers of the cell integral along u (columns) and v (rows)
    double a;   // whole-number coefficient
};

// Integral of c^i over the cell at c: the polynomial's pixel value.
inline double CellValue(const std::vector<Term>& p, double c, double r) {
    double v = 0;
    for (const Term& t : p) v += t.a * std::pow(c, t.i) * std::pow(r, t.j);
    return v;
}

// Antiderivative of q_i: q0 = 1, q1 = u - 1/2, q2 = u^2 - u + 1/6, q3 = u^3 - 3u^2/2 + u/2.
inline double Q(int i, double u) {
    switch (i) {
        case 0: return u;
        case 1: return u * u / 2 - u / 2;
        case 2: return u * u * u / 3 - u * u / 2 + u / 6;
        default: return u * u * u * u / 4 - u * u * u / 2 + u * u / 4;
    }
}

// Integral of the polynomial over [u0, u1] x [v0, v1].
inline double Integral(const std::vector<Term>& p, double u0, double u1, double v0, double v1) {
    double v = 0;
    for (const Term& t : p) v += t.a * (Q(t.i, u1) - Q(t.i, u0)) * (Q(t.j, v1) - Q(t.j, v0));
    return v;
}

inline const std::vector<Term>& Quadratic() {
    static const std::vector<Term> p{{0, 0, 7}, {1, 0, 3}, {0, 1, -2}, {1, 1, 1}, {2, 0, 2}, {0, 2, -1}};
    return p;
}

inline const std::vector<Term>& Cubic() {
    static const std::vector<Term> p{{0, 0, 40}, {1, 0, 3}, {0, 1, -2}, {1, 1, 1}, {2, 0, 2},
                                     {0, 2, -1}, {3, 0, 1}, {2, 1, -1}, {1, 2, 2}, {0, 3, 1}};
    return p;
}

}  // namespace srtest
