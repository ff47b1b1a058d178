#!/usr/bin/env bash
# Whole-process timings of batch runs (not a test: figures to compare).
#   scripts/bench-batch.sh [KYMO]        default build/rel/src/app/cli/kymo
# 1. 1,000 recordings of the demo's shape in one kymo run --jobs 1: without
#    a table, with --table and no sidecar, with --table and its sidecar
#    (SHA-256 of every input); and --jobs 2.
# 2. One recording of about 100 MB: kymo run --table with and without the
#    sidecar.
# 3. The merged table of 1,000 per-file runs (--index) against the one run's.
# Each timing is the best of REPEAT runs (default 5); peak memory from
# /usr/bin/time when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
kymo=$(realpath "${1:-build/rel/src/app/cli/kymo}")
repeat=${REPEAT:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

best() {  # best wall time in seconds of "$@", run $repeat times
  local best=999 t0 t1 t
  for ((k = 0; k < repeat; k++)); do
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc)
    if (($(echo "$t < $best" | bc))); then best=$t; fi
  done
  printf '%.3f' "$best"
}
peak() {  # peak resident memory in MB of "$@"
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{printf "%.0f", $1 / 1024}'
  else
    echo "?"
  fi
}

"$kymo" synth --demo demo.abf >/dev/null
mkdir cells
for ((i = 1; i <= 1000; i++)); do cp demo.abf "cells/$(printf 'cell%04d' "$i").abf"; done
job=(--quiet --set analysisType=M --cursors 10:5)
echo "1,000 demo-shaped recordings ($(stat -c %s demo.abf) bytes each), one kymo run:"
echo "  --jobs 1, no table:            $(best "$kymo" run cells "${job[@]}" --jobs 1) s"
echo "  --jobs 1, --table, no sidecar: $(best "$kymo" run cells "${job[@]}" --jobs 1 --table t.tsv --no-sidecar) s"
echo "  --jobs 1, --table and sidecar: $(best "$kymo" run cells "${job[@]}" --jobs 1 --table t.tsv) s," \
     "peak $(peak "$kymo" run cells "${job[@]}" --jobs 1 --table t.tsv) MB"
echo "  --jobs 2, --table and sidecar: $(best "$kymo" run cells "${job[@]}" --jobs 2 --table t2.tsv) s," \
     "peak $(peak "$kymo" run cells "${job[@]}" --jobs 2 --table t2.tsv) MB"
cmp -s t.tsv t2.tsv && echo "  the tables of --jobs 1 and --jobs 2 are identical" ||
  echo "  the tables of --jobs 1 and --jobs 2 DIFFER"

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

# About 100 MB: 400 sweeps of 2 channels x 62,500 samples of 2 bytes.
"$kymo" synth big.abf --sweeps 400 --samples 62500 --channels 2 --step 0:10:20:100 >/dev/null
size=$(stat -c %s big.abf)
cat big.abf >/dev/null  # in the page cache, as for every run after the first
plain=$(best "$kymo" run big.abf "${job[@]}" --table b.tsv --no-sidecar)
side=$(best "$kymo" run big.abf "${job[@]}" --table b.tsv)
echo "one recording of $((size / 1000000)) MB, --table: $plain s without the sidecar, $side s with it" \
     "($(echo "scale=1; ($side - $plain) * 100 / $plain" | bc) %)"
echo "  sha256sum of it: $(best sha256sum big.abf) s"
