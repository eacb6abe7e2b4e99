"""Image of a blurred segment by direct integration, the reference the streak model is
checked against.

Reads lines "A s x0 y0 vx vy x y" from the file named first and writes, one line per
case to the file named second, the integral along the segment of a circular Gaussian of
sigma s centred on each point of the segment, with total brightness A spread evenly
along it.
"""
import math
import sys

from scipy.integrate import quad


def segment_image(A, s, x0, y0, vx, vy, x, y):
    L = math.hypot(vx, vy)
    ex, ey = vx / L, vy / L
    norm = A / L / (2.0 * math.pi * s * s)

    def density(l):
        dx = x - (x0 + l * ex)
        dy = y - (y0 + l * ey)
        return norm * math.exp(-(dx * dx + dy * dy) / (2.0 * s * s))

    # The integrand peaks where the point projects onto the segment; tell quad so.
    t = (x - x0) * ex + (y - y0) * ey
    inner = [t] if -L / 2 < t < L / 2 else None
    value, _ = quad(density, -L / 2, L / 2, points=inner, epsabs=0.0, epsrel=1e-13,
                    limit=500)
    return value


def main():
    with open(sys.argv[1]) as src, open(sys.argv[2], "w") as dst:
        for line in src:
            fields = line.split()
            if not fields:
                continue
            dst.write(repr(segment_image(*map(float, fields))) + "\n")


if __name__ == "__main__":
    main()
