#!/usr/bin/env bash
# Builds a Release program and times a 10,000-calculation session through it;
# counts system calls per calculation when strace is installed; then times
# 1,000 command-line calls against as many of /bin/true, alternating.
#   bash bench/run.sh [CALCULATIONS [CALLS [BASELINE]]]
# With BASELINE, a git revision, that revision's program is built too and
# the two sessions are timed side by side, alternately. With ngspice,
# python3 and /usr/bin/time, circuits are timed side by side with ngspice
# on the same netlists; RODELAK_BENCH_HEAVY=1 adds the capped ladder at
# 100,000 frequencies and the worst input the caps accept, each run once
# and stopped after RODELAK_BENCH_LIMIT seconds (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
calculations=${1:-10000}
calls=${2:-1000}
baseline=${3:-}

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build-release/rodelak_bench build-release/rodelak "$calculations" 5 --write "$tmp/in"

if command -v strace >/dev/null; then
  (cd "$tmp" && setsid strace -f -c -o "$tmp/strace" \
    "$OLDPWD/build-release/rodelak" <"$tmp/in" >/dev/null)
  awk -v n="$calculations" '
    $NF == "total" { printf "system calls: %d in all, %.1f per calculation\n", $4, $4 / n }
    $NF ~ /^(read|write|openat|close|ioctl)$/ { calls[$NF] = ($4 ~ /^[0-9]+$/) ? $4 : $5 }
    END { for (c in calls) printf "  %s: %.2f per calculation\n", c, calls[c] / n }
  ' "$tmp/strace"
else
  echo "system calls: strace is not installed"
fi
# Times CALLS runs of a command line against as many of /bin/true, in
# blocks of 100, alternating, so that both see the same machine load.
#   time_calls LABEL ARGUMENTS...
time_calls() {
  local label=$1 ns_true=0 ns_cli=0 block i start mid end
  shift
  for ((block = 0; block < (calls + 99) / 100; ++block)); do
    start=$(date +%s%N)
    for ((i = 0; i < 100; ++i)); do /bin/true; done
    mid=$(date +%s%N)
    for ((i = 0; i < 100; ++i)); do
      build-release/rodelak "$@" >/dev/null
    done
    end=$(date +%s%N)
    ns_true=$((ns_true + mid - start))
    ns_cli=$((ns_cli + end - mid))
  done
  awk -v t="$ns_true" -v c="$ns_cli" -v n="$(((calls + 99) / 100 * 100))" \
    -v l="$label" 'BEGIN {
    printf "%s: %.2f ms a call, /bin/true %.2f ms: %.2f times\n",
      l, c / n / 1e6, t / n / 1e6, c / t }'
}
time_calls "command line" closed --vas 50 --qts 0.35 --fs 30 --json
# A whole vented simulation: every output, the sheet and both files.
woofer=(--fs 28 --qes 0.38 --qms 3.1 --vas 62 --re 5.8 --le 0.9 --sd 220
  --xmax 7 --pe 100)
time_calls "vented simulation" vented "${woofer[@]}" --vb 40 --fb 32 \
  --diameter 7 --response --svg "$tmp/sheet.svg" --frd "$tmp/box.frd" \
  --zma "$tmp/box.zma"
# The same with the files in memory: each file is flushed to its disk before
# it replaces the old one, which on a slow disk is most of the time above.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/rodelak-bench.XXXXXX)
  time_calls "vented simulation, files in /dev/shm" vented "${woofer[@]}" \
    --vb 40 --fb 32 --diameter 7 --response --svg "$shm/sheet.svg" \
    --frd "$shm/box.frd" --zma "$shm/box.zma"
  # The passive-radiator and band-pass boxes, every output likewise.
  time_calls "radiator simulation, files in /dev/shm" radiator "${woofer[@]}" \
    --vb 45 --pr-sd 480 --pr-mms 180 --pr-cms 0.3 --pr-rms 3 --pr-xmax 25 \
    --fb 24 --highpass 20 --response --svg "$shm/sheet.svg" \
    --frd "$shm/box.frd" --zma "$shm/box.zma"
  time_calls "band-pass simulation, files in /dev/shm" bandpass "${woofer[@]}" \
    --gain 6 --diameter 7 --drivers 2 --response --svg "$shm/sheet.svg" \
    --frd "$shm/box.frd" --zma "$shm/box.zma"
  # The baffle over 400 frequencies with every output, and the vented box
  # with a baffle up to 20 kHz.
  time_calls "baffle, 400 frequencies, files in /dev/shm" baffle \
    --baffle-width 20 --baffle-height 32 --driver-x 7 --driver-y 25 \
    --piston-diameter 2.5 --fmin 0.2 --fmax 20000 --response \
    --frd "$shm/baffle.frd" --svg "$shm/baffle.svg"
  time_calls "vented simulation on a baffle to 20 kHz, files in /dev/shm" \
    vented "${woofer[@]}" --vb 40 --fb 32 --diameter 7 --fmax 20000 \
    --baffle-width 25 --baffle-height 40 --driver-x 12.5 --driver-y 15 \
    --response --svg "$shm/sheet.svg" --frd "$shm/box.frd" \
    --zma "$shm/box.zma"
  rm -rf "$shm"
fi
# A crossover on four measured files of 65,536 lines each: the median of
# five whole runs.
for name in woofer tweeter; do
  awk -v n=65536 'BEGIN { for (i = 0; i < n; i++) {
    f = 10 * exp(log(2400) * i / (n - 1))
    printf "%.4f %.3f %.2f\n", f, 8 + f / 4000, 30 * sin(i / 9000) } }' \
    >"$tmp/$name.zma"
  awk -v n=65536 'BEGIN { for (i = 0; i < n; i++) {
    f = 10 * exp(log(2400) * i / (n - 1))
    printf "%.4f %.3f %.2f\n", f, 88 + sin(i / 5000), 90 * cos(i / 7000) } }' \
    >"$tmp/$name.frd"
done
runs=()
for ((i = 0; i < 5; ++i)); do
  start=$(date +%s%N)
  build-release/rodelak crossover --freq 2500 --tweeter 6 --woofer 8 \
    --woofer-zma "$tmp/woofer.zma" --tweeter-zma "$tmp/tweeter.zma" \
    --woofer-frd "$tmp/woofer.frd" --tweeter-frd "$tmp/tweeter.frd" \
    --response >/dev/null
  runs+=($(($(date +%s%N) - start)))
done
printf '%s\n' "${runs[@]}" | sort -n | awk 'NR == 3 {
  printf "crossover on four files of 65,536 lines: %.3f s (median of 5)\n",
    $1 / 1e9 }'
# The minimum phase of a 65,536-row FRD of levels alone, read, computed and
# written as a whole process: the median of five runs (within 0.15 s).
awk '{ print $1, $2 }' "$tmp/woofer.frd" >"$tmp/level.frd"
runs=()
for ((i = 0; i < 5; ++i)); do
  start=$(date +%s%N)
  build-release/rodelak frd "$tmp/level.frd" \
    --minimum-phase "$tmp/minimum.frd" >/dev/null
  runs+=($(($(date +%s%N) - start)))
done
printf '%s\n' "${runs[@]}" | sort -n | awk 'NR == 3 {
  printf "minimum phase of an FRD of 65,536 lines: %.3f s (median of 5)\n",
    $1 / 1e9 }'
# The same written to /dev/shm: the output is flushed to its disk before it
# replaces the old one, which on a busy disk is a good part of the above.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/rodelak-bench.XXXXXX)
  runs=()
  for ((i = 0; i < 5; ++i)); do
    start=$(date +%s%N)
    build-release/rodelak frd "$tmp/level.frd" \
      --minimum-phase "$shm/minimum.frd" >/dev/null
    runs+=($(($(date +%s%N) - start)))
  done
  rm -rf "$shm"
  printf '%s\n' "${runs[@]}" | sort -n | awk 'NR == 3 {
    printf "the same, written to /dev/shm: %.3f s (median of 5)\n", $1 / 1e9 }'
fi
# A three-way circuit of 20 parts on three ZMA and three FRD files of
# 65,536 lines each, simulated and written as CSV: the median of five
# whole runs (within 0.3 s).
for name in bass mid treble; do
  cp "$tmp/woofer.zma" "$tmp/$name.zma"
  cp "$tmp/woofer.frd" "$tmp/$name.frd"
done
cat >"$tmp/three.cir" <<'CIRCUIT'
Three-way of 20 parts
V1 in 0 AC 2.83
Rbs in bs 4.7
Lbs in bs 3.3mH
L1 bs w1 2.2mH
R1 w1 w2 0.35
C1 w2 0 33u
Rz w2 wz 5.6
Cz wz 0 27u
Xbass w2 0 driver zma=bass.zma frd=bass.frd
C2 in m1 47u
L2 m1 0 1.8mH
L3 m1 m2 0.33mH
C3 m2 0 8.2u
Rm m2 m3 0.5
Rn m3 n1 2.2
Ln n1 n2 0.22mH
Cn n2 0 4.7u
Xmid m3 0 driver zma=mid.zma frd=mid.frd z=-15
C4 in t1 4.7u
L4 t1 0 0.22mH
Rs t1 t2 2.2
Rp t2 0 10
Xtreble 0 t2 driver zma=treble.zma frd=treble.frd z=-30
CIRCUIT
runs=()
for ((i = 0; i < 5; ++i)); do
  start=$(date +%s%N)
  build-release/rodelak circuit "$tmp/three.cir" --response >/dev/null
  runs+=($(($(date +%s%N) - start)))
done
printf '%s\n' "${runs[@]}" | sort -n | awk 'NR == 3 {
  printf "three-way circuit on six files of 65,536 lines: %.3f s (median of 5)\n",
    $1 / 1e9 }'
# The same three-way on FRDs of level only, each given the minimum phase of
# its level: the median of five whole runs (within 0.4 s).
# Files of their own: the fits below read the measured ones.
for name in bass mid treble; do
  awk '{ print $1, $2 }' "$tmp/woofer.frd" >"$tmp/$name-level.frd"
done
sed 's/frd=\([a-z]*\)\.frd/frd=\1-level.frd/' "$tmp/three.cir" \
  >"$tmp/three-level.cir"
runs=()
for ((i = 0; i < 5; ++i)); do
  start=$(date +%s%N)
  build-release/rodelak circuit "$tmp/three-level.cir" --response >/dev/null
  runs+=($(($(date +%s%N) - start)))
done
printf '%s\n' "${runs[@]}" | sort -n | awk 'NR == 3 {
  printf "three-way circuit on three FRDs of level only, 65,536 lines: %.3f s (median of 5)\n",
    $1 / 1e9 }'
# The same three-way's parts on a panel, its drivers as models, at 201
# frequencies: the CTA-2034 curves and their picture (70 directions,
# within 1 s as a whole process), and the polar maps (146 directions,
# within 1.5 s); the median of five whole runs each.
cat >"$tmp/panel.cir" <<'CIRCUIT'
Three-way on a panel
V1 in 0 AC 2.83
Rbs in bs 4.7
Lbs in bs 3.3mH
L1 bs w1 2.2mH
R1 w1 w2 0.35
C1 w2 0 33u
Xbass w2 0 driver r=6 x=0.15 y=0.15 diameter=0.17
C2 in m1 47u
L2 m1 0 1.8mH
L3 m1 m2 0.33mH
C3 m2 0 8.2u
Xmid m2 0 driver r=8 x=0.15 y=0.38 diameter=0.1 z=-15
C4 in t1 4.7u
L4 t1 0 0.22mH
Rs t1 t2 2.2
Rp t2 0 10
Xtreble 0 t2 driver r=6 x=0.15 y=0.5 diameter=0.025 z=-32.5
.baffle 0.3 0.6
.ac oct 20 20 20k
CIRCUIT
time_panel() {
  local label=$1 runs=() start
  shift
  for i in 1 2 3 4 5; do
    start=$(date +%s%N)
    build-release/rodelak circuit "$tmp/panel.cir" "$@" >/dev/null
    runs+=($(($(date +%s%N) - start)))
  done
  printf '%s\n' "${runs[@]}" | sort -n | awk -v l="$label" 'NR == 3 {
    printf "%s: %.3f s (median of 5)\n", l, $1 / 1e9 }'
}
time_panel "three-way on a panel, --cta2034 and --spinorama at 201 frequencies" \
  --cta2034 "$tmp/panel.csv" --spinorama "$tmp/panel.svg"
time_panel "three-way on a panel, --polar at 201 frequencies" \
  --polar "$tmp/polar.svg"
# An active three-way: three amplifiers, each behind 12 biquads at 48 kHz
# (crossovers, equalisers, shelves, a Linkwitz transform), a delay and an
# inversion, on three FRDs of 65,536 lines: the median of five whole runs
# (within 0.4 s).
cat >"$tmp/active.cir" <<'CIRCUIT'
Active three-way, 12 sections per amplifier
Vbass b 0 AC 2.83
Vmid m 0 AC 2.83
Vtreble t 0 AC 2.83
Xbass b 0 driver r=8 frd=bass.frd
Xmid m 0 driver r=8 frd=mid.frd
Xtreble t 0 driver r=6 frd=treble.frd
.filter Vbass lp lowpass 300 linkwitz-riley 8
.filter Vbass lt linkwitz 40 0.9 25 0.6
.filter Vbass ls lowshelf 120 3 S=0.7
.filter Vbass e1 peak 45 -2 4
.filter Vbass e2 peak 80 -3 3
.filter Vbass e3 peak 150 2 2
.filter Vbass e4 peak 220 -1.5 5
.filter Vbass e5 peak 260 1 6
.filter Vbass e6 peak 500 -4 2
.filter Vmid hp highpass 300 linkwitz-riley 4
.filter Vmid lp lowpass 3k linkwitz-riley 4
.filter Vmid hs highshelf 2k -2 0.7
.filter Vmid ap allpass 1k 0.7
.filter Vmid e1 peak 400 -2 4
.filter Vmid e2 peak 700 -3 3
.filter Vmid e3 peak 1.1k 2 2
.filter Vmid e4 peak 1.6k -1.5 5
.filter Vmid e5 peak 2.2k 1 6
.filter Vmid e6 peak 5k -4 2
.filter Vmid d delay 0.21
.filter Vtreble hp highpass 3k butterworth 8
.filter Vtreble hs highshelf 8k 2 S=1
.filter Vtreble ap allpass1 4k
.filter Vtreble e1 peak 3.5k -2 4
.filter Vtreble e2 peak 5k -3 3
.filter Vtreble e3 peak 7k 2 2
.filter Vtreble e4 peak 10k -1.5 5
.filter Vtreble e5 peak 13k 1 6
.filter Vtreble e6 peak 16k -4 2
.filter Vtreble g gain -6
.filter Vtreble i invert
.samplerate 48k
CIRCUIT
runs=()
for ((i = 0; i < 5; ++i)); do
  start=$(date +%s%N)
  build-release/rodelak circuit "$tmp/active.cir" --response >/dev/null
  runs+=($(($(date +%s%N) - start)))
done
printf '%s\n' "${runs[@]}" | sort -n | awk 'NR == 3 {
  printf "active three-way, 12 biquads per amplifier, three FRDs of 65,536 lines: %.3f s (median of 5)\n",
    $1 / 1e9 }'
# The same three-way's filters fitted: ten parameters (the crossovers'
# frequencies, equalisers' gains and a Q, a gain and a delay) to
# Linkwitz-Riley targets on 24 points a decade: the median of five whole
# runs (within 2 s).
sed -e '$a .ac dec 24 30 20k' "$tmp/active.cir" >"$tmp/active-fit.cir"
runs=()
for ((i = 0; i < 5; ++i)); do
  start=$(date +%s%N)
  build-release/rodelak circuit "$tmp/active-fit.cir" \
    --fit bass.lp.f=200:450,bass.e2.gain,bass.e6.gain,mid.hp.f=200:450,mid.lp.f=2k:4k,mid.e2.gain,mid.e2.q,mid.d.delay,treble.hp.f=2k:4k,treble.g.gain \
    --target bass=lp:lr4:300 --target mid=bp:lr4:300:3000 \
    --target treble=hp:lr4:3000 --json >"$tmp/active-fit.json"
  runs+=($(($(date +%s%N) - start)))
done
error=$(sed -n 's/.*"error_fitted_db": *\([-0-9.e]*\).*/\1/p' \
  "$tmp/active-fit.json" | head -1)
printf '%s\n' "${runs[@]}" | sort -n | awk -v e="$error" 'NR == 3 {
  printf "fitting ten filter parameters of the active three-way: %.3f s (median of 5), fitted error %.4f dB\n",
    $1 / 1e9, e }'
# A driver's parameters from the guide's made-up ZMA of 400 rows, semi
# model, the mass from a second curve with 10 g added: the median of five
# whole runs (within 0.2 s).
runs=()
for ((i = 0; i < 5; ++i)); do
  start=$(date +%s%N)
  build-release/rodelak driver --fit-zma docs/examples/fs-woofer.zma \
    --added-mass 10 --loaded-zma docs/examples/fs-woofer-10g.zma --sd 136 \
    >/dev/null
  runs+=($(($(date +%s%N) - start)))
done
printf '%s\n' "${runs[@]}" | sort -n | awk 'NR == 3 {
  printf "driver --fit-zma, 400 rows, semi, added mass: %.3f s (median of 5)\n",
    $1 / 1e9 }'
# The textbook two-way on resistances (within 3 times /bin/true).
cat >"$tmp/two.cir" <<'CIRCUIT'
Two-way, second order
V1 in 0 AC 2.83
L1 in w 0.51mH
C1 w 0 19.9u
Xwoofer w 0 driver r=8
C2 in t 6.63u
L2 t 0 0.38mH
Xtweeter 0 t driver r=6
CIRCUIT
time_calls "two-way circuit" circuit "$tmp/two.cir" --json
# The fits' files: a datasheet woofer, measured curves of 65,536 lines and
# 145 frequencies.
cat >"$tmp/woofer.json" <<'DATASHEET'
{"fs": 28, "qes": 0.38, "qms": 3.1, "vas": 62, "re": 5.8, "l3": 0.9, "sd": 220}
DATASHEET
cat >"$tmp/fit.cir" <<'CIRCUIT'
Two-way to fit
V1 in 0 AC 2.83
Lw1 in w1 0.96mH
Cw1 w1 0 12.7u
Lw2 w1 w2 0.48mH
Cw2 w2 0 2.81u
Xwoofer w2 0 driver datasheet=woofer.json frd=woofer.frd
Ct1 in t1 5.63u
Lt1 t1 0 0.24mH
Ct2 t1 t2 11.3u
Lt2 t2 0 1.08mH
Xtweeter t2 0 driver zma=tweeter.zma frd=tweeter.frd
.ac dec 72 200 20000
CIRCUIT
# Times a fit: the median of RUNS whole runs of rodelak, with its fitted
# error, then the same fit in SciPy's MINPACK (bench/fit_reference.py: the
# same residuals, mapping and restarts, the circuit solved with numpy), the
# median of as many fits within one process.
#   time_fit LABEL RUNS CIRCUIT PARTS TARGET...
time_fit() {
  local label=$1 n=$2 cir=$3 parts=$4 i start error
  shift 4
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  runs=()
  for ((i = 0; i < n; ++i)); do
    start=$(date +%s%N)
    build-release/rodelak circuit "$cir" --fit "$parts" "${targets[@]}" \
      --json >"$tmp/fit.json"
    runs+=($(($(date +%s%N) - start)))
  done
  error=$(sed -n 's/.*"error_fitted_db": *\([-0-9.e]*\).*/\1/p' "$tmp/fit.json" |
    head -1)
  printf '%s\n' "${runs[@]}" | sort -n | awk -v l="$label" -v n="$n" \
    -v e="$error" '{ t[NR] = $1 } END {
    printf "%s: %.3f s (median of %d), fitted error %.4f dB\n", l,
      t[int((n + 1) / 2)] / 1e9, n, e }'
  if python3 -c 'import numpy, scipy' 2>/dev/null; then
    python3 bench/fit_reference.py "$cir" --fit "$parts" "${targets[@]}" \
      --repeat "$n" 2>/dev/null | head -1 | sed 's/^/  SciPy (MINPACK): /'
  else
    echo "  SciPy (MINPACK): not run, python3-numpy or python3-scipy is not installed"
  fi
}
# Fitting eight parts of a two-way on a datasheet woofer and a measured
# tweeter (within 2 s).
time_fit "fitting eight parts of a two-way" 5 "$tmp/fit.cir" \
  Lw1,Cw1,Lw2,Cw2,Ct1,Lt1,Ct2,Lt2 woofer=lp:lr4:2500 tweeter=hp:lr4:2500
# Sixteen parts of a three-way at the same 145 frequencies, on a datasheet
# woofer and measured mid and tweeter: at most half SciPy's time.
cat >"$tmp/fit16.cir" <<'CIRCUIT'
Three-way of 16 parts to fit
V1 in 0 AC 2.83
L1 in w1 2.7mH
C1 w1 0 47u
L2 w1 w2 1.2mH
C2 w2 0 22u
Rz w2 wz 6.8
Cz wz 0 10u
Xbass w2 0 driver datasheet=woofer.json frd=bass.frd
C3 in m1 33u
L3 m1 0 2.2mH
L4 m1 m2 0.33mH
C4 m2 0 6.8u
Xmid m2 0 driver zma=mid.zma frd=mid.frd z=-15
C5 in t1 6.8u
L5 t1 0 0.33mH
C6 t1 t2 10u
L6 t2 0 0.47mH
Rs t2 t3 2.2
Rp t3 0 10
Xtreble t3 0 driver zma=treble.zma frd=treble.frd z=-30
.ac dec 72 200 20000
CIRCUIT
three_way_targets=(bass=lp:lr4:400 mid=bp:lr4:400:3500 treble=hp:lr4:3500)
time_fit "fitting sixteen parts of a three-way" 3 "$tmp/fit16.cir" \
  L1,C1,L2,C2,Rz,Cz,C3,L3,L4,C4,C5,L5,C6,L6,Rs,Rp "${three_way_targets[@]}"
# Thirty: fourth-order slopes on every side, Zobels and notches (within
# 10 s).
cat >"$tmp/fit30.cir" <<'CIRCUIT'
Three-way of 30 parts to fit
V1 in 0 AC 2.83
L1 in w1 2.7mH
C1 w1 0 47u
L2 w1 w2 1.2mH
C2 w2 0 22u
Rz w2 wz 6.8
Cz wz 0 10u
Rn w2 wn1 3.3
Ln wn1 wn2 1.5mH
Cn wn2 0 100u
Xbass w2 0 driver datasheet=woofer.json frd=bass.frd
C3 in m1 33u
L3 m1 0 2.2mH
C7 m1 m2 47u
L7 m2 0 3.3mH
L4 m2 m3 0.33mH
C4 m3 0 6.8u
L8 m3 m4 0.68mH
C8 m4 0 4.7u
Rmz m4 mz 8.2
Cmz mz 0 4.7u
Xmid m4 0 driver zma=mid.zma frd=mid.frd z=-15
C5 in t1 6.8u
L5 t1 0 0.33mH
C6 t1 t2 10u
L6 t2 0 0.47mH
Rs t2 t3 2.2
Rp t3 0 10
Rtz t3 tz 6.8
Ctz tz 0 2.2u
Rtn t3 tn1 4.7
Ltn tn1 tn2 0.1mH
Ctn tn2 0 4.7u
Xtreble t3 0 driver zma=treble.zma frd=treble.frd z=-30
.ac dec 72 200 20000
CIRCUIT
time_fit "fitting thirty parts of a three-way" 1 "$tmp/fit30.cir" \
  L1,C1,L2,C2,Rz,Cz,Rn,Ln,Cn,C3,L3,C7,L7,L4,C4,L8,C8,Rmz,Cmz,C5,L5,C6,L6,Rs,Rp,Rtz,Ctz,Rtn,Ltn,Ctn \
  "${three_way_targets[@]}"
# Side by side with ngspice, on circuits written once for each by
# bench/netlists.py: whole processes, alternately, the median time of RUNS
# and the largest peak memory; then rodelak's table against ngspice's.
#   side_by_side LABEL RUNS NAME [OPTIONS...]
side_by_side() {
  local label=$1 runs=$2 name=$3 i start ours=() theirs=() m
  local mem_ours=0 mem_theirs=0 agree
  shift 3
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    (cd "$spice" && timeout "$limit" /usr/bin/time -f %M -o "$spice/mem" \
      "$OLDPWD/build-release/rodelak" circuit "$name.cir" --response "$@" \
      >"$name.csv") || { echo "$label: rodelak failed or took over $limit s"; return; }
    ours+=($(($(date +%s%N) - start)))
    m=$(tail -n 1 "$spice/mem")
    ((m > mem_ours)) && mem_ours=$m
    start=$(date +%s%N)
    (cd "$spice" && timeout "$limit" /usr/bin/time -f %M -o "$spice/mem" \
      ngspice -b "$name.sp" >/dev/null 2>&1) ||
      { echo "$label: ngspice failed or took over $limit s"; return; }
    theirs+=($(($(date +%s%N) - start)))
    m=$(tail -n 1 "$spice/mem")
    ((m > mem_theirs)) && mem_theirs=$m
  done
  agree=$(python3 bench/netlists.py compare "$spice/$name.csv" \
    "$spice/$name.out" "$spice/$name.map") || agree="$agree, NOT within 1e-5"
  median() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END {
    print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
  awk -v l="$label" -v r="$runs" -v a="$(median "${ours[@]}")" \
    -v b="$(median "${theirs[@]}")" -v ma="$mem_ours" -v mb="$mem_theirs" \
    -v d="$agree" 'BEGIN {
    printf "%s: %.3f s and %.1f MiB, ngspice %.3f s and %.1f MiB: %.2f times its time (median of %d); levels and load within %s dB of ngspice\n",
      l, a / 1e9, ma / 1024, b / 1e9, mb / 1024, a / b, r, d }'
}
limit=${RODELAK_BENCH_LIMIT:-600}
if command -v ngspice >/dev/null && command -v python3 >/dev/null &&
  [ -x /usr/bin/time ]; then
  spice="$tmp/spice"
  mkdir -p "$spice"
  python3 bench/netlists.py three-way "$spice" three-way 10000
  side_by_side "three-way of 20 parts at 10,000 frequencies" 5 three-way
  python3 bench/netlists.py ladder "$spice" ladder 100 200 1000
  side_by_side "ladder of 100 nodes and 200 parts at 1,000 frequencies" 3 ladder
  if [ "${RODELAK_BENCH_HEAVY:-0}" = 1 ]; then
    python3 bench/netlists.py ladder "$spice" ladder-lin 100 200 100000
    side_by_side "ladder of 100 nodes and 200 parts at 100,000 frequencies" 1 \
      ladder-lin
    # The worst input the caps accept: 100 nodes, 200 parts, 16 drivers each
    # with a ZMA and an FRD of 187,500 points (the 6,000,000 that the
    # measured files of a run may hold), .ac lin 100000, every output; once,
    # within the time limit.
    python3 bench/netlists.py worst "$spice" worst 100000 187500
    start=$(date +%s%N)
    if (cd "$spice" && timeout "$limit" /usr/bin/time -f %M -o "$spice/mem" \
      "$OLDPWD/build-release/rodelak" circuit worst.cir --response \
      --svg worst.svg --frd worst.frd --zma worst.zma >worst.csv); then
      awk -v t="$(($(date +%s%N) - start))" -v m="$(tail -n 1 "$spice/mem")" \
        'BEGIN { printf "worst input the caps accept, every output: %.1f s and %.0f MiB\n",
          t / 1e9, m / 1024 }'
    else
      echo "worst input the caps accept: failed or took over $limit s"
    fi
    # An eight-part fit on it, at the 2,000 frequencies a fit may take.
    python3 bench/netlists.py worst "$spice" worst 2000 187500
    start=$(date +%s%N)
    if (cd "$spice" && timeout "$limit" "$OLDPWD/build-release/rodelak" \
      circuit worst.cir --fit L1,L3,L5,L7,C2,C4,C6,C8 --target d0=lp:lr4:2000 \
      --target d1=hp:lr4:2000 --json >worst-fit.json); then
      awk -v t="$(($(date +%s%N) - start))" \
        'BEGIN { printf "an eight-part fit on it at 2,000 frequencies: %.1f s\n", t / 1e9 }'
    else
      echo "an eight-part fit on the worst input: failed or took over $limit s"
    fi
    rm -f "$spice"/worst-*
  fi
else
  echo "side by side with ngspice: needs ngspice, python3 and /usr/bin/time"
fi

# The solve itself, dense against sparse by size and the grid on one
# thread against all; then a ladder at the circuit's caps (100 nodes, 200
# parts) at 1,000 and 100,000 frequencies, its time and peak memory.
build-release/rodelak_circuit_bench 1000
for points in 1000 100000; do
  python3 bench/capped_ladder.py "$points" >"$tmp/ladder.cir"
  start=$(date +%s%N)
  build-release/rodelak circuit "$tmp/ladder.cir" --json >/dev/null
  end=$(date +%s%N)
  peak="?"
  if [ -x /usr/bin/time ]; then
    peak=$(/usr/bin/time -f %M build-release/rodelak circuit "$tmp/ladder.cir" \
      --json 2>&1 >/dev/null)
  fi
  awk -v t=$((end - start)) -v n="$points" -v m="$peak" 'BEGIN {
    printf "the capped ladder at %d frequencies: %.3f s, peak %s KiB\n",
      n, t / 1e9, m }'
done
# A measured response's minimum phase, excess delay and smoothing at
# 65,536 rows, in log f and in f (the minimum phase's grid then capped).
build-release/rodelak_transforms_bench 65536
if [ -n "$baseline" ]; then
  git worktree add -f "$tmp/baseline" "$baseline" >/dev/null 2>&1
  cmake -S "$tmp/baseline" -B "$tmp/baseline/build" -DCMAKE_BUILD_TYPE=Release \
    -DRODELAK_TESTS=OFF >/dev/null
  cmake --build "$tmp/baseline/build" -j "$(nproc)" --target rodelak >/dev/null
  best() { sed -n 's/^time: best of [0-9]* runs \([0-9.]*\) s.*/\1/p'; }
  t_new=999
  t_old=999
  for round in 1 2 3; do
    t=$(build-release/rodelak_bench build-release/rodelak "$calculations" 3 | best)
    t_new=$(awk -v a="$t" -v b="$t_new" 'BEGIN { print (a < b) ? a : b }')
    t=$(build-release/rodelak_bench "$tmp/baseline/build/rodelak" "$calculations" 3 | best)
    t_old=$(awk -v a="$t" -v b="$t_old" 'BEGIN { print (a < b) ? a : b }')
  done
  git worktree remove --force "$tmp/baseline"
  awk -v n="$t_new" -v o="$t_old" -v r="$baseline" 'BEGIN {
    printf "against %s: %.3f s here, %.3f s there: %.2f of its time\n",
      r, n, o, n / o }'
fi
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
