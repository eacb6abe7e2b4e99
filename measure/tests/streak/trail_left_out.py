"""The light of a trail that its fitted segment leaves out, judged apart from the library.

For each draw of the trail table (table_trail_precision --draws) of the given length and
outcome, the parts of the true trail beyond the fitted segment's ends (projected on the
trail's axis) are modelled as trail_frames.py draws them, and their matched-filter
signal-to-noise ratio is taken at their true place: expected (the noiseless model against
the sky's noise) and observed (the model as weights on the frame less the sky). A fit that
stops where the observed ratio of what it leaves out is low stops where the pixels do.

Usage: trail_left_out.py FRAMES DRAWS_FILE [length (50)] [outcome (piece)]
"""
import math
import os
import sys

import numpy as np
from astropy.io import fits

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trail_frames  # noqa: E402


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder, draws = sys.argv[1], sys.argv[2]
    length = float(sys.argv[3]) if len(sys.argv) > 3 else 50.0
    outcome = sys.argv[4] if len(sys.argv) > 4 else "piece"
    cells = {}
    try:
        with open(os.path.join(folder, "cells.txt")) as f:
            for line in f:
                v = line.split()
                cells[(float(v[1]), float(v[2]))] = dict(number=int(v[0]), flux=float(v[4]), sigma=float(v[5]),
                                                         sky=float(v[6]), xc=float(v[8]), yc=float(v[9]))
    except (OSError, IndexError, ValueError) as e:
        sys.exit(f"trail_left_out.py: {folder}/cells.txt is not trail_frames.py's list of cells ({e})")
    try:
        lines = open(draws).read().splitlines()
    except OSError as e:
        sys.exit(f"trail_left_out.py: {e}")
    print("| angle | draw | fitted px | fitted angle | left out px | expected SNR | observed SNR |")
    print("|---:|---:|---:|---:|---|---|---|")
    for number, line in enumerate(lines, 1):
        if not line.startswith("draw"):
            continue
        v = line.split()
        try:
            if float(v[1]) != length or v[4] != outcome:
                continue
            angle, draw = float(v[2]), int(v[3])
            along, fitted, fitted_angle = float(v[6]), float(v[10]), float(v[12])
        except (IndexError, ValueError):
            sys.exit(f"trail_left_out.py: {draws}:{number} is not a draw line of the trail table: {line!r}")
        if (length, angle) not in cells:
            sys.exit(f"trail_left_out.py: {draws}:{number}: no cell of {length:g} px at {angle:g} degrees in {folder}")
        c = cells[(length, angle)]
        frame = os.path.join(folder, "cell_%03d_draw_%03d.fits" % (c["number"], draw))
        try:
            image = fits.getdata(frame).astype(float)
        except (OSError, TypeError) as e:
            sys.exit(f"trail_left_out.py: {frame}: {e}")
        turn = math.radians(fitted_angle - angle)
        half = abs(fitted / 2 * math.cos(turn))
        t = math.radians(angle)
        parts = []
        for a, b in ((-length / 2, min(along - half, length / 2)), (max(along + half, -length / 2), length / 2)):
            if b - a < 1:
                continue
            mid = (a + b) / 2
            model = trail_frames.trail((c["xc"] + mid * math.cos(t), c["yc"] + mid * math.sin(t), b - a, angle,
                                        c["flux"] * (b - a) / length, c["sigma"]), image.shape).ravel()
            noise = math.sqrt(c["sky"] + trail_frames.READ ** 2)
            norm = math.sqrt(model @ model) * noise
            parts.append((b - a, model @ model / norm, model @ (image.ravel() - c["sky"]) / norm))
        print("| %.1f | %d | %.1f | %.1f | %s | %s | %s |" % (
            angle, draw, fitted, fitted_angle, ", ".join("%.1f" % p[0] for p in parts),
            ", ".join("%.1f" % p[1] for p in parts), ", ".join("%.1f" % p[2] for p in parts)))


if __name__ == "__main__":
    main()
