/*
 * Thins a list of reference stars so that the remaining ones are spread over the frame. Each step
 * finds the closest pair of remaining stars and drops the one whose two sky positions differ more,
 * then searches all neighbours anew. The star records are held in one array, while the steps work
 * on pointers into it, so that array must not be resized in between.
 */
#include "measure/astrometry/RefStarsSelector.h"

#include <cmath>

namespace RefStarsSelector {

namespace {
constexpr double kDegToRad = 3.141592653589793 / 180;
}  // namespace

double _getCalcDistatnceXY(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// Takes radians. The length of the cross product of two unit vectors is the sine of their angle,
// which stays precise for tiny separations where an arccosine loses digits. The magnitude is at
// most pi/2. On the equator, RA 10 to 11 degrees gives about +0.01745, and the reverse gives the
// negative.
double _getCalcRaDeCentralAngel(double ra1, double de1, double ra2, double de2) {
    const double p[3] = {std::cos(de1) * std::cos(ra1), std::cos(de1) * std::sin(ra1), std::sin(de1)};
    const double q[3] = {std::cos(de2) * std::cos(ra2), std::cos(de2) * std::sin(ra2), std::sin(de2)};
    const double cx = p[1] * q[2] - p[2] * q[1];
    const double cy = p[2] * q[0] - p[0] * q[2];
    const double cz = p[0] * q[1] - p[1] * q[0];
    const double angle = std::asin(std::sqrt(cx * cx + cy * cy + cz * cz));
    // The z component of P x Q, negated: positive when Q lies at the smaller RA.
    const double side = p[1] * q[0] - p[0] * q[1];
    return side > 0 ? -angle : angle;
}

void _findNearestCandidateStars(std::vector<Star_near*>& stars) {
    for (std::size_t i = 0; i < stars.size(); ++i) {
        Star_near* s = stars[i];
        // Dropped stars are reset as well, so an old distance cannot bring them back as the
        // closest.
        s->nearest = nullptr;
        s->distance = kNoNeighbour;
        if (!s->candidate) continue;
        for (std::size_t j = 0; j < stars.size(); ++j) {
            if (j == i || !stars[j]->candidate) continue;
            const double d = _getCalcDistatnceXY(s->x, s->y, stars[j]->x, stars[j]->y);
            // Of equally near neighbours the first in the list wins, and a distance that is not a
            // number never passes.
            if (d < s->distance) {
                s->distance = d;
                s->nearest = stars[j];
            }
        }
    }
}

void _initStars_near_vastrel(std::vector<Star_near_vastrel>& stars, const std::vector<TRecLabelPervichka_File>& input) {
    // Sized before any address is taken, because later growth would move the elements and leave
    // the pointers dangling.
    stars.resize(input.size());
    std::vector<Star_near*> pointers;
    pointers.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const TRecLabelPervichka_File& r = input[i];
        Star_near_vastrel& s = stars[i];
        s.index = static_cast<int32_t>(i);
        // Points into the input, which must outlive the stars and stay unchanged.
        s.record = &r;
        s.x = r.X_bf;
        s.y = r.Y_bf;
        s.candidate = true;
        s.angle = _getCalcRaDeCentralAngel(r.RA * kDegToRad, r.DE * kDegToRad, r.ra_ref * kDegToRad,
                                           r.de_ref * kDegToRad);
        pointers.push_back(&s);
    }
    _findNearestCandidateStars(pointers);
}

void _removeFromCandidate_oneNearestStar(std::vector<Star_near*>& stars) {
    std::size_t candidates = 0;
    for (const Star_near* s : stars) {
        if (s->candidate) ++candidates;
    }
    if (candidates < 2) return;
    Star_near* closest = nullptr;
    double best = kNoNeighbour;
    for (Star_near* s : stars) {
        if (s->candidate && s->distance < best) {
            best = s->distance;
            closest = s;
        }
    }
    // Positions that are not numbers have no distance: there is no pair to judge.
    if (closest == nullptr || closest->nearest == nullptr) return;
    Star_near* other = closest->nearest;
    // Only the size of the angle counts, not its sign. On a tie the neighbour is dropped.
    if (std::fabs(closest->angle) > std::fabs(other->angle)) {
        closest->candidate = false;
    } else {
        other->candidate = false;
    }
    // Other stars may still name the dropped one as their nearest, so all neighbours are searched
    // again.
    _findNearestCandidateStars(stars);
}

int selectRS_near_vastrel(std::vector<TRecLabelPervichka_File>& output,
                          const std::vector<TRecLabelPervichka_File>& input, int wanted, double maxFraction) {
    // Written as a negated range test so that a fraction that is not a number is refused too.
    if (!(maxFraction >= 0 && maxFraction <= 1)) return 1;
    if (wanted <= 0) return 2;
    if (input.empty()) return 3;
    const std::size_t n = input.size();
    if (static_cast<std::size_t>(wanted) >= n) {
        output = input;
        return 0;
    }
    std::size_t keep = static_cast<std::size_t>(wanted);
    // At most the fraction is dropped.
    const auto floorKeep = static_cast<std::size_t>(std::floor((1 - maxFraction) * static_cast<double>(n)));
    // The fraction outranks the wanted number: of 10 stars with 3 wanted and a fraction of 0.5,
    // floor(5) keeps 5.
    if (floorKeep > keep) keep = floorKeep;

    std::vector<Star_near_vastrel> stars;
    _initStars_near_vastrel(stars, input);
    std::vector<Star_near*> pointers;
    pointers.reserve(n);
    for (Star_near_vastrel& s : stars) pointers.push_back(&s);
    // Each pass drops at most one star, so n - keep passes leave keep stars when every position is
    // a number.
    for (std::size_t step = keep; step < n; ++step) _removeFromCandidate_oneNearestStar(pointers);

    // The records still point into the input, so output must be a different list. The survivors
    // keep their input order.
    output.clear();
    output.reserve(keep);
    for (const Star_near_vastrel& s : stars) {
        if (s.candidate) output.push_back(*s.record);
    }
    return 0;
}

}  // namespace RefStarsSelector
