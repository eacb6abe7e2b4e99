"""Frames of single trails for measuring the streak fit, made apart from the library.

A trail is a circular Gaussian PSF integrated along a straight segment (closed form with
erf, sampled at pixel centres, 0-based array coordinates), over a flat sky in electrons
(gain 1), with Poisson noise of sky and trail and Gaussian read noise. Its flux is set so
that its matched-filter signal-to-noise ratio (root sum of squares of the noiseless trail
over the sky's noise sigma) is the one asked.

Writes into the folder named first one FITS file per draw, "cell_CCC_draw_DDD.fits", and
"cells.txt": one line per cell with its number, length, angle (degrees), SNR, flux, PSF
sigma, sky, noise sigma, centre x and y, and the Cramer-Rao bounds (centre radial,
centre along the axis, length, angle in degrees, relative flux) of the model with centre,
length, angle, flux and PSF sigma free and the sky known, each pixel's variance that of
the sky, the read noise and the trail.

Usage: trail_frames.py FOLDER [draws per cell (100)] [lengths (12,18,25,50)] [snrs (10)]
                       [angles (7,29.5,...,164.5)] [only these frames (CELL:DRAW,...)]
With frames named last, every draw is made as before (the same noise in each) and only
those are written.
"""
import math
import os
import sys

import numpy as np
from astropy.io import fits
from scipy.special import erf

SIDE = 128
SIGMA = 1.5
SKY = 1000.0
READ = 5.0
XC, YC = 64.37, 63.81
ANGLES = [22.5 * k + 7.0 for k in range(8)]


def trail(p, shape=(SIDE, SIDE)):
    """Noiseless image of the trail p = (xc, yc, length, angle deg, flux, sigma)."""
    xc, yc, length, angle, flux, s = p
    y, x = np.mgrid[0:shape[0], 0:shape[1]].astype(float)
    c, sn = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    u = (x - xc) * c + (y - yc) * sn
    v = -(x - xc) * sn + (y - yc) * c
    r2 = math.sqrt(2.0) * s
    along = 0.5 * (erf((length / 2 - u) / r2) + erf((length / 2 + u) / r2))
    across = np.exp(-v * v / (2 * s * s)) / (math.sqrt(2 * math.pi) * s)
    return flux / length * along * across


def bounds(p):
    base = trail(p)
    var = SKY + READ * READ + base
    steps = [1e-4, 1e-4, 1e-4, 1e-4, 1e-6 * p[4], 1e-5]
    d = []
    for k, h in enumerate(steps):
        up, down = list(p), list(p)
        up[k] += h
        down[k] -= h
        d.append(((trail(up) - trail(down)) / (2 * h)).ravel())
    d = np.array(d)
    fisher = (d / var.ravel()) @ d.T
    cov = np.linalg.inv(fisher)
    c, sn = math.cos(math.radians(p[3])), math.sin(math.radians(p[3]))
    centre = math.sqrt(cov[0, 0] + cov[1, 1])
    along = math.sqrt(c * c * cov[0, 0] + 2 * c * sn * cov[0, 1] + sn * sn * cov[1, 1])
    return centre, along, math.sqrt(cov[2, 2]), math.sqrt(cov[3, 3]), math.sqrt(cov[4, 4]) / p[4]


def main():
    folder = sys.argv[1]
    draws = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    lengths = [float(v) for v in (sys.argv[3] if len(sys.argv) > 3 else "12,18,25,50").split(",")]
    snrs = [float(v) for v in (sys.argv[4] if len(sys.argv) > 4 else "10").split(",")]
    angles = [float(v) for v in sys.argv[5].split(",")] if len(sys.argv) > 5 else ANGLES
    only = None
    if len(sys.argv) > 6:
        try:
            only = {(int(cell), int(draw)) for cell, draw in (v.split(":") for v in sys.argv[6].split(","))}
        except ValueError:
            sys.exit(f"trail_frames.py: frames to write are CELL:DRAW,... (got {sys.argv[6]!r})")
    os.makedirs(folder, exist_ok=True)
    noise = math.sqrt(SKY + READ * READ)
    rng = np.random.default_rng(20261218)
    cell = 0
    with open(os.path.join(folder, "cells.txt"), "w") as out:
        for length in lengths:
            for snr in snrs:
                for angle in angles:
                    unit = trail((XC, YC, length, angle, 1.0, SIGMA))
                    flux = snr * noise / math.sqrt(float((unit * unit).sum()))
                    p = (XC, YC, length, angle, flux, SIGMA)
                    model = flux * unit
                    b = bounds(p)
                    out.write(f"{cell} {length} {angle} {snr} {flux!r} {SIGMA} {SKY} {noise!r} {XC} {YC} "
                              f"{b[0]!r} {b[1]!r} {b[2]!r} {b[3]:.10g} {b[4]!r}\n")
                    for k in range(draws):
                        image = rng.poisson(SKY + model).astype(float) + rng.normal(0.0, READ, model.shape)
                        if only is not None and (cell, k) not in only:
                            continue
                        fits.PrimaryHDU(image.astype(np.float32)).writeto(
                            os.path.join(folder, f"cell_{cell:03d}_draw_{k:03d}.fits"), overwrite=True)
                    cell += 1


if __name__ == "__main__":
    main()
