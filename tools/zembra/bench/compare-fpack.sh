#!/usr/bin/env bash
# Times zembra against CFITSIO's fpack and funpack on the same 16-bit frames and
# prints the time and compression ratio of each. Not part of CI.
#
#   tools/zembra/bench/compare-fpack.sh [path/to/zembra] [number of frames]
#
# Defaults: build-rel/bin/zembra (else build/bin/zembra) and 4 frames of 4096 x 4096.
# SIZE=1024 makes smaller frames for a quick look. Needs fpack, funpack and a python3
# with numpy (PYTHON, default /usr/bin/python3). Work files go to a temporary folder
# that is removed at the end (KEEP=1 keeps it).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
zembra=${1:-}
if [[ -z "$zembra" ]]; then
    for c in "$root/build-rel/bin/zembra" "$root/build/bin/zembra"; do
        [[ -x "$c" ]] && { zembra=$c; break; }
    done
fi
[[ -n "$zembra" && -x "$zembra" ]] || { echo "zembra not found; give its path" >&2; exit 2; }
zembra=$(cd "$(dirname "$zembra")" && pwd)/$(basename "$zembra")
python=${PYTHON:-/usr/bin/python3}
frames=${2:-4}
size=${SIZE:-4096}
for tool in fpack funpack "$python"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zembra-bench.XXXXXX")
[[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/zembra" "$work/zembra-back" "$work/fpack-g" "$work/fpack-r" "$work/funpack"

# Frames as a camera writes them: unsigned 16-bit (BZERO 32768), sky background with
# noise and a few hundred stars, each frame with its own seed.
"$python" - "$work/in" "$frames" "$size" <<'EOF'
import sys, numpy as np
out, n, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def card(k, v):
    return (f"{k:<8}= {v:>20}").ljust(80).encode()
for i in range(n):
    rng = np.random.default_rng(1000 + i)
    img = rng.normal(1000.0, 12.0, (size, size))
    y, x = np.mgrid[0:21, 0:21] - 10
    for _ in range(300):
        cx, cy = rng.integers(10, size - 11, 2)
        flux, s = rng.uniform(2e3, 4e5), rng.uniform(1.2, 2.5)
        img[cy - 10:cy + 11, cx - 10:cx + 11] += flux / (2 * np.pi * s * s) * np.exp(-(x * x + y * y) / (2 * s * s))
    data = (np.clip(np.rint(img), 0, 65535).astype(np.int64) - 32768).astype('>i2')
    head = b"".join([card("SIMPLE", "T"), card("BITPIX", 16), card("NAXIS", 2), card("NAXIS1", size),
                     card("NAXIS2", size), card("BZERO", 32768), card("BSCALE", 1),
                     card("EXPTIME", "30."), b"END".ljust(80)])
    head += b" " * (-len(head) % 2880)
    body = data.tobytes()
    body += b"\0" * (-len(body) % 2880)
    with open(f"{out}/frame{i:03d}.fits", "wb") as f:
        f.write(head + body)
EOF

now() { date +%s.%N; }
bytes() { du -cb "$@" | tail -1 | cut -f1; }

# One task over every frame, as the viewer would write it.
task() {  # mode result inputs-dir input-suffix outputs-dir output-suffix
    {
        echo '<?xml version="1.0" ?>'
        echo "<PackPattern><Mode>$1</Mode><ResPath>$2</ResPath><FitsList>"
        for f in "$work/in"/*.fits; do
            b=$(basename "$f" .fits)
            echo "<input><string>$3/$b$4</string></input>"
        done
        echo "</FitsList><OutputFitsList>"
        for f in "$work/in"/*.fits; do
            b=$(basename "$f" .fits)
            echo "<output><string>$5/$b$6</string></output>"
        done
        echo "</OutputFitsList></PackPattern>"
    }
}

check() {  # result file, expected count of code 0
    local ok
    ok=$(grep -c '<Code>0</Code>' "$1" || true)
    [[ "$ok" == "$2" ]] || { echo "zembra reported failures, see $1" >&2; KEEP=1; exit 1; }
}

task PACK "$work/pack.result" "$work/in" .fits "$work/zembra" .fits.fz >"$work/pack.xml"
task UNPACK "$work/unpack.result" "$work/zembra" .fits.fz "$work/zembra-back" .fits >"$work/unpack.xml"

t0=$(now); "$zembra" "$work/pack.xml"; t1=$(now)
check "$work/pack.result" "$frames"
t2=$(now); "$zembra" "$work/unpack.xml"; t3=$(now)
check "$work/unpack.result" "$frames"

t4=$(now)
for f in "$work/in"/*.fits; do fpack -g -O "$work/fpack-g/$(basename "$f").fz" "$f"; done
t5=$(now)
for f in "$work/in"/*.fits; do fpack -O "$work/fpack-r/$(basename "$f").fz" "$f"; done
t6=$(now)
for f in "$work/fpack-g"/*.fz; do funpack -O "$work/funpack/$(basename "$f" .fz)" "$f"; done
t7=$(now)

# The unpacked pixels must be the originals for the comparison to mean anything.
"$python" - "$work" <<'EOF'
import sys, glob, os
w = sys.argv[1]
def data(p):
    b = open(p, "rb").read()
    i = b.find(b"END" + b" " * 77)
    while i % 80: i = b.find(b"END" + b" " * 77, i + 1)
    return b[(i // 2880 + 1) * 2880:]
for f in sorted(glob.glob(w + "/in/*.fits")):
    n = os.path.basename(f)
    assert data(f) == data(w + "/zembra-back/" + n), "zembra's unpacked pixels differ: " + n
EOF

raw=$(bytes "$work/in"/*.fits)
echo "$frames frames of $size x $size, 16-bit, $raw bytes in all"
awk -v raw="$raw" \
    -v t0="$t0" -v t1="$t1" -v t2="$t2" -v t3="$t3" -v t4="$t4" -v t5="$t5" -v t6="$t6" -v t7="$t7" \
    -v zs="$(bytes "$work/zembra"/*.fz)" -v gs="$(bytes "$work/fpack-g"/*.fz)" -v rs="$(bytes "$work/fpack-r"/*.fz)" '
BEGIN {
    zp = t1 - t0; zu = t3 - t2; fg = t5 - t4; fr = t6 - t5; fu = t7 - t6
    printf "%-26s %9s %8s\n", "", "seconds", "ratio"
    printf "%-26s %9.2f %8.2f\n", "zembra PACK (GZIP_1)", zp, raw / zs
    printf "%-26s %9.2f %8.2f\n", "fpack -g (GZIP_1)", fg, raw / gs
    printf "%-26s %9.2f %8.2f\n", "fpack (Rice, its default)", fr, raw / rs
    printf "%-26s %9.2f %8s\n", "zembra UNPACK", zu, "-"
    printf "%-26s %9.2f %8s\n", "funpack of fpack -g", fu, "-"
    printf "zembra against fpack -g: %.2f x the time, %.3f x the ratio\n", zp / fg, (raw / zs) / (raw / gs)
}'
