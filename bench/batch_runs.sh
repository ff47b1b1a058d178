#!/usr/bin/env bash
# Whole-process timings of batch runs (not a test: figures to compare).
#   bench/batch_runs.sh [KYMO]        default build/rel/src/app/cli/kymo
# 1. 1,000 recordings of the demo's shape in one kymo run --jobs 1: without
#    a table, with --table and no sidecar, with --table and its sidecar
#    (SHA-256 of every input); then --jobs 2 with the table and sidecar, and
#    the system calls of the --jobs 1 run (when strace is installed).
# 2. The merged table of 1,000 per-file runs (--index) against the one run's.
# 3. The 100 MB recording (500 sweeps x 2 channels x 50,000 samples):
#    kymo run --table with and without the sidecar, on one thread and two,
#    and sha256sum of the file as the yardstick of the digest alone.
# Each figure is the best of REPEAT runs (default 5) of wall time and of CPU
# time (user + system, all threads), with the peak memory of the process, from
# GNU time (Debian package `time`). On a machine shared with other work the
# CPU times are the ones to compare; wall times vary with the load.
set -euo pipefail
cd "$(dirname "$0")/.."
kymo=$(realpath "${1:-build/rel/src/app/cli/kymo}")
repeat=${REPEAT:-5}
if [ ! -x /usr/bin/time ]; then
  echo "batch_runs: needs GNU time (/usr/bin/time, Debian package time)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# "best wall W s, best CPU C s, peak M MB" of "$@", run $repeat times.
measure() {
  local k wall=999 cpu=999 peak=0 e u s m
  for ((k = 0; k < repeat; k++)); do
    /usr/bin/time -f '%e %U %S %M' -o times.txt "$@" >/dev/null 2>&1 || true
    read -r e u s m <times.txt
    wall=$(echo "if ($e < $wall) $e else $wall" | bc)
    cpu=$(echo "c = $u + $s; if (c < $cpu) c else $cpu" | bc)
    peak=$((m > peak ? m : peak))
  done
  printf 'best wall %.2f s, best CPU %.2f s, peak %d MB' "$wall" "$cpu" $((peak / 1024))
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
mkdir cells
for ((i = 1; i <= 1000; i++)); do
  "$kymo" synth --demo --seed "$i" "cells/$(printf 'cell%04d' "$i").abf" >/dev/null
done
job=(--quiet --set analysisType=M --cursors 10:5)
echo "1,000 demo-shaped recordings ($(stat -c %s cells/cell0001.abf) bytes each), one kymo run:"
echo "  --jobs 1, no table:            $(measure "$kymo" run cells "${job[@]}" --jobs 1)"
echo "  --jobs 1, --table, no sidecar: $(measure "$kymo" run cells "${job[@]}" --jobs 1 --table t0.tsv --no-sidecar)"
echo "  --jobs 1, --table and sidecar: $(measure "$kymo" run cells "${job[@]}" --jobs 1 --table t1.tsv)"
echo "  --jobs 2, --table and sidecar: $(measure "$kymo" run cells "${job[@]}" --jobs 2 --table t2.tsv)"
if command -v strace >/dev/null; then
  # System calls cost about a fifth of such a run: count them (with strace's
  # own slowing, so only the count is shown).
  strace -f -c -o calls.txt "$kymo" run cells "${job[@]}" --jobs 1 --table t3.tsv >/dev/null 2>&1 || true
  calls=$(awk '$NF == "total" {print $4}' calls.txt)
  echo "  system calls, --jobs 1 with table and sidecar: $calls, $((calls / 1000)) per recording"
fi
cmp -s t1.tsv t2.tsv && echo "  the tables of --jobs 1 and --jobs 2 are identical" ||
  echo "  the tables of --jobs 1 and --jobs 2 DIFFER"
sum=$(sha256sum cells/cell0500.abf | cut -c1-64)
grep -q "\"sha256\": \"$sum\"" t2.json && echo "  the sidecar's SHA-256 of cell0500.abf is sha256sum's" ||
  echo "  the sidecar's SHA-256 of cell0500.abf is NOT sha256sum's"

ls cells/*.abf >manifest.txt
t0=$(date +%s.%N)
for ((i = 1; i <= 1000; i++)); do
  "$kymo" run --manifest manifest.txt --index "$i" "${job[@]}" --out-dir parts --table '{n}.tsv' >/dev/null
done
t1=$(date +%s.%N)
"$kymo" run --manifest manifest.txt "${job[@]}" --table one.tsv >/dev/null
"$kymo" table merge merged.tsv $(seq -f 'parts/%g.tsv' 1 1000)
echo "1,000 per-file runs (--manifest --index): $(echo "$t1 - $t0" | bc) s in all;" \
     "$(cmp -s merged.tsv one.tsv && echo "merged table identical to the one run's" || echo "merged table DIFFERS")"
rm -rf cells parts

# The 100 MB recording, an event in every sweep, measured by H.
"$kymo" synth big.abf --sweeps 500 --samples 50000 --channels 2 --interval 20 --noise 0=2 \
  --noise 1=0.5 --factor 1=0.00390625 --event 0:biexp:200:-50:0.5:5 >/dev/null
cat big.abf >/dev/null  # in the page cache, as for every run after the first
big=(--quiet --set analysisType=H --cursors 100:50,300:300)
echo "one recording of $(($(stat -c %s big.abf) / 1000000)) MB, H in every sweep, --table:"
for threads in 1 2; do
  echo "  --threads $threads, no sidecar: $(measure "$kymo" run big.abf "${big[@]}" --threads $threads --table b.tsv --no-sidecar)"
  echo "  --threads $threads, sidecar:    $(measure "$kymo" run big.abf "${big[@]}" --threads $threads --table b.tsv)"
done
echo "  sha256sum of it:           $(measure sha256sum big.abf)"
