#!/usr/bin/python3
"""Times one all-stars report of tolvane against astropy reading the same tables.

A series of FRAMES frames with STARS stars each is written (small frames, tables in the
".tableblob" layout). Then, in one run of this script: astropy reads every column of the
200 tables, and tolvane writes the all-stars report of the series. gnuplot runs behind a
wrapper that records how long each of its runs takes, so the report's own time is the
whole run less its gnuplot children. Not part of the tests.

    statistics/bench/bench_report.py build/bin/tolvane [--frames 200] [--stars 5000] [--keep DIR]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from astropy.io import fits

HERE = os.path.dirname(os.path.abspath(__file__))


def declaration():
    """(name, type) of every column, from the program's own declaration text."""
    source = open(os.path.join(HERE, "..", "tolvane", "FitTable.cpp")).read()
    block = source.split("const char text_TBlobTable[] =", 1)[1].split(";\n\n", 1)[0]
    return re.findall(r'"(int|double) (\w+);', block)


def write_series(folder, frames, stars, seed=5):
    columns = declaration()
    random = np.random.default_rng(seed)
    width, height = 400, 300
    for f in range(frames):
        qvtid = "Q%04d" % (f + 1)
        image = fits.PrimaryHDU(np.zeros((height, width), dtype=np.int16))
        header = image.header
        header["QVTID"] = qvtid
        header["FOCALLEN"] = 1000.0
        header["DATE-OBS"] = "2024-05-06T21:30:00.000"
        header["EXPTIME"] = 30.0
        image.writeto(os.path.join(folder, "STEP-%04d.fit" % (f + 1)), overwrite=True)

        x = random.uniform(0, width, stars)
        y = random.uniform(0, height, stars)
        values = {
            "x": x,
            "y": y,
            "ra_photocat": 150 + x * 1e-4,
            "de_photocat": 30 + y * 1e-4,
            "m_photocat": random.uniform(9, 16, stars),
            "snr_peak": random.uniform(3, 300, stars),
            "fwhm": random.uniform(1.5, 4, stars),
        }
        values["ra"] = values["ra_photocat"] + random.normal(0, 0.3, stars) / 3600 / np.cos(np.radians(30))
        values["de"] = values["de_photocat"] + random.normal(0, 0.3, stars) / 3600
        values["m"] = values["m_photocat"] + random.normal(0, 0.05, stars)
        values["astrometric_star"] = (np.arange(stars) % 3 == 0).astype(np.int32)
        for name in ("ra_ref", "de_ref", "m_ref"):
            values[name] = np.where(values["astrometric_star"] == 1, values[name.replace("_ref", "_photocat")], -1.0)
        table = []
        for kind, name in columns:
            data = values.get(name, np.zeros(stars))
            table.append(fits.Column(name=name, format="J" if kind == "int" else "D",
                                     array=data.astype(np.int32 if kind == "int" else np.float64)))
        results = os.path.join(folder, "vastrel", "dataPO", qvtid)
        os.makedirs(results, exist_ok=True)
        fits.BinTableHDU.from_columns(table, name="TBlobTable").writeto(
            os.path.join(results, qvtid + ".tableblob"), overwrite=True)


def read_with_astropy(folder, frames):
    names = [name for _, name in declaration()]
    start = time.perf_counter()
    rows = 0
    for f in range(frames):
        qvtid = "Q%04d" % (f + 1)
        with fits.open(os.path.join(folder, "vastrel", "dataPO", qvtid, qvtid + ".tableblob"), memmap=False) as t:
            data = t[1].data
            columns = [np.array(data[name]) for name in names]
            rows += len(columns[0])
    return time.perf_counter() - start, rows


def timing_gnuplot(folder, log):
    """A gnuplot first on PATH that runs the real one and logs its nanoseconds."""
    real = shutil.which("gnuplot")
    if real is None:
        sys.exit("gnuplot is not installed")
    program = os.path.join(folder, "gnuplot")
    with open(program, "w") as out:
        out.write('#!/bin/sh\nstart=$(date +%%s%%N)\n%s\nstatus=$?\nend=$(date +%%s%%N)\n'
                  'echo $((end - start)) >>"%s"\nexit $status\n' % (real, log))
    os.chmod(program, 0o755)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tolvane")
    parser.add_argument("--frames", type=int, default=200)
    parser.add_argument("--stars", type=int, default=5000)
    parser.add_argument("--keep", help="folder for the series and the report (kept)")
    args = parser.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="tolvane-bench-")
    os.makedirs(work, exist_ok=True)
    series, out, bin_folder = (os.path.join(work, name) for name in ("series", "report", "bin"))
    for folder in (series, bin_folder):
        os.makedirs(folder, exist_ok=True)
    shutil.rmtree(out, ignore_errors=True)

    print("writing %d frames of %d stars ..." % (args.frames, args.stars), flush=True)
    write_series(series, args.frames, args.stars)
    config = os.path.join(work, "bench.conf")
    with open(config, "w") as c:
        c.write("<?xml version=\"1.0\" ?>\n<ReportAstrometry>\n<framesCountMax>%d</framesCountMax>\n"
                "<starsCountMax>%d</starsCountMax>\n<reportAllStar>true</reportAllStar>\n"
                "<reportRefStar>false</reportRefStar>\n</ReportAstrometry>\n"
                % (args.frames, args.frames * args.stars))

    astropy_seconds, rows = read_with_astropy(series, args.frames)

    log = os.path.join(work, "gnuplot-ns.log")
    if os.path.exists(log):
        os.remove(log)
    timing_gnuplot(bin_folder, log)
    env = dict(os.environ, PATH=bin_folder + os.pathsep + os.environ.get("PATH", ""))
    start = time.perf_counter()
    run = subprocess.run([args.tolvane, config, series, out], env=env, capture_output=True, text=True)
    report_seconds = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit("tolvane failed (%d):\n%s%s" % (run.returncode, run.stdout, run.stderr))
    plots = [int(line) for line in open(log)]
    gnuplot_seconds = sum(plots) / 1e9
    own = report_seconds - gnuplot_seconds

    print("tables read by astropy: %d rows in %.3f s" % (rows, astropy_seconds))
    print("all-stars report:       %.3f s, of which gnuplot %.3f s in %d plots (%.0f %%)"
          % (report_seconds, gnuplot_seconds, len(plots), 100 * gnuplot_seconds / report_seconds))
    print("report less gnuplot:    %.3f s = %.2f times the astropy read (target: at most 5)"
          % (own, own / astropy_seconds))
    if not args.keep:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
