#!/usr/bin/env bash
# Times zembra PACK against CFITSIO's fpack on the same frames, in one run, for each kind
# of pixel (8, 16 and 32-bit integers, 32-bit floats) and prints for each the ratio of
# their times with its spread. Not part of CI.
#
#   tools/zembra/bench/compare-fpack.sh [path/to/zembra] [frames per kind]
#
# Defaults: build-rel/bin/zembra (else build/bin/zembra) and 6 frames of 4096 x 4096 per
# kind. One task packs all frames of a kind, as the viewer would write it; fpack runs once
# per frame with -g (GZIP, as zembra) and, for floats, -q 0 (no quantization: lossless, as
# zembra). Each round times both on the same files one after the other, the order
# alternating from round to round, so that a machine whose load changes meanwhile weighs
# on both alike; the ratio of a round is zembra's time over fpack's.
#
# Environment: ROUNDS (5), SIZE (4096; 1024 for a quick look), KINDS ("8 16 32 -32"),
# LIMIT (1.0: the exit status is 1 when a median ratio is above it), PYTHON
# (/usr/bin/python3, with numpy), KEEP=1 keeps the work folder. Needs fpack and funpack.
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
frames=${2:-6}
size=${SIZE:-4096}
rounds=${ROUNDS:-5}
kinds=${KINDS:-"8 16 32 -32"}
limit=${LIMIT:-1.0}
for tool in fpack funpack "$python"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zembra-bench.XXXXXX")
[[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$work"' EXIT

# Frames as a camera writes them: sky background with noise and a few hundred stars,
# each frame with its own seed; 16-bit ones unsigned (BZERO 32768).
"$python" - "$work" "$frames" "$size" $kinds <<'EOF'
import os, sys, numpy as np
out, n, size, kinds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
def card(k, v):
    return (f"{k:<8}= {v:>20}").ljust(80).encode()
for kind in kinds:
    os.makedirs(f"{out}/in{kind}", exist_ok=True)
    for i in range(n):
        rng = np.random.default_rng(1000 + i)
        img = rng.normal(1000.0, 12.0, (size, size))
        y, x = np.mgrid[0:21, 0:21] - 10
        for _ in range(300):
            cx, cy = rng.integers(10, size - 11, 2)
            flux, s = rng.uniform(2e3, 4e5), rng.uniform(1.2, 2.5)
            img[cy - 10:cy + 11, cx - 10:cx + 11] += flux / (2 * np.pi * s * s) * np.exp(-(x * x + y * y) / (2 * s * s))
        extra = []
        if kind == "8":
            data = np.clip(np.rint(img / 10 - 50), 0, 255).astype('u1')
        elif kind == "16":
            data = (np.clip(np.rint(img), 0, 65535).astype(np.int64) - 32768).astype('>i2')
            extra = [card("BZERO", 32768), card("BSCALE", 1)]
        elif kind == "32":
            data = np.rint(img * 10).astype('>i4')
        else:
            data = img.astype('>f4')
        head = b"".join([card("SIMPLE", "T"), card("BITPIX", int(kind)), card("NAXIS", 2), card("NAXIS1", size),
                         card("NAXIS2", size)] + extra + [card("EXPTIME", "30."), b"END".ljust(80)])
        head += b" " * (-len(head) % 2880)
        body = data.tobytes()
        body += b"\0" * (-len(body) % 2880)
        with open(f"{out}/in{kind}/frame{i:03d}.fits", "wb") as f:
            f.write(head + body)
EOF

now() { date +%s.%N; }
bytes() { du -cb "$@" | tail -1 | cut -f1; }

# One PACK task over every frame of a kind.
task() {  # kind result outputs-dir
    {
        echo '<?xml version="1.0" ?>'
        echo "<PackPattern><Mode>PACK</Mode><ResPath>$2</ResPath><FitsList>"
        for f in "$work/in$1"/*.fits; do echo "<input><string>$f</string></input>"; done
        echo "</FitsList><OutputFitsList>"
        for f in "$work/in$1"/*.fits; do echo "<output><string>$3/$(basename "$f").fz</string></output>"; done
        echo "</OutputFitsList></PackPattern>"
    }
}

run_zembra() {  # kind; prints seconds
    rm -rf "$work/z$1" && mkdir -p "$work/z$1"
    local t0 t1
    t0=$(now); "$zembra" "$work/pack$1.xml"; t1=$(now)
    [[ $(grep -c '<Code>0</Code>' "$work/pack$1.result" || true) == "$frames" ]] ||
        { echo "zembra reported failures:" >&2; cat "$work/pack$1.result" >&2; exit 1; }
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

run_fpack() {  # kind; prints seconds
    rm -rf "$work/f$1" && mkdir -p "$work/f$1"
    local q=() t0 t1
    [[ "$1" == -32 ]] && q=(-q 0)
    t0=$(now)
    for f in "$work/in$1"/*.fits; do fpack -g "${q[@]}" -O "$work/f$1/$(basename "$f").fz" "$f"; done
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

# Median, lowest and highest of the numbers on standard input.
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                                                printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'; }

echo "$frames frames of $size x $size per kind, $rounds rounds, paired and interleaved"
printf "%-7s %10s %10s %8s %16s %9s %9s\n" "BITPIX" "zembra s" "fpack s" "ratio" "ratio min-max" "size z" "size f"
status=0
for kind in $kinds; do
    task "$kind" "$work/pack$kind.result" "$work/z$kind" >"$work/pack$kind.xml"
    cat "$work/in$kind"/*.fits >/dev/null  # both start from the page cache
    : >"$work/times$kind"
    for ((r = 1; r <= rounds; r++)); do
        if ((r % 2)); then
            tz=$(run_zembra "$kind"); tf=$(run_fpack "$kind")
        else
            tf=$(run_fpack "$kind"); tz=$(run_zembra "$kind")
        fi
        echo "$tz $tf" >>"$work/times$kind"
    done

    # The packed pixels must be the originals, and as small as fpack's, for the times to
    # compare like with like.
    for f in "$work/z$kind"/*.fz; do
        b=$(basename "$f" .fz)
        funpack -O "$work/back.fits" "$f"
        "$python" - "$work/in$kind/$b" "$work/back.fits" <<'EOF'
import sys
def data(p):
    b = open(p, "rb").read()
    i = 0
    while True:
        i = b.find(b"END" + b" " * 77, i)
        if i % 80 == 0: break
        i += 1
    return b[(i // 2880 + 1) * 2880:]
assert data(sys.argv[1]) == data(sys.argv[2]), "zembra's packed pixels differ: " + sys.argv[1]
EOF
        rm -f "$work/back.fits"
    done

    read -r zmed _ _ < <(cut -d' ' -f1 "$work/times$kind" | stats)
    read -r fmed _ _ < <(cut -d' ' -f2 "$work/times$kind" | stats)
    read -r rmed rmin rmax < <(awk '{ printf "%.6f\n", $1 / $2 }' "$work/times$kind" | stats)
    printf "%-7s %10.2f %10.2f %8.3f %16s %9.3f %9.3f\n" "$kind" "$zmed" "$fmed" "$rmed" "$rmin-$rmax" \
        "$(awk -v r="$(bytes "$work/in$kind"/*.fits)" -v p="$(bytes "$work/z$kind"/*.fz)" 'BEGIN { print r / p }')" \
        "$(awk -v r="$(bytes "$work/in$kind"/*.fits)" -v p="$(bytes "$work/f$kind"/*.fz)" 'BEGIN { print r / p }')"
    awk -v m="$rmed" -v l="$limit" 'BEGIN { exit !(m > l) }' && status=1
done
echo "ratio: zembra's time over fpack's in each round (median, and lowest-highest); size: compression ratio"
[[ $status == 0 ]] || echo "a median ratio is above $limit" >&2
exit $status
