#!/usr/bin/env bash
# A folder of the shared recordings analysed three ways gives one table:
# one kymo run --recursive, the Snakemake workflow of docs/examples, and a
# loop of kymo run --manifest --index whose parts kymo table merge joins.
# Every part's sidecar names its recording's SHA-256.
#   workflow_test.sh KYMO SOURCE_DIR ABF_DIR
# Exit 77 (skipped) where snakemake or the recordings are missing.
set -euo pipefail
kymo=$1 source=$2 abf=$3
if ! command -v snakemake >/dev/null 2>&1; then
  echo "skipped: snakemake is not installed (KYMO_WITH_SNAKEMAKE=1 scripts/install-deps.sh installs it)"
  exit 77
fi
if ! ls "$abf"/*.abf >/dev/null 2>&1; then
  echo "skipped: no shared recordings in $abf"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
options="--set analysisType=M --cursors 10:5"

# 1. One run over the folder.
"$kymo" run "$abf" --recursive --quiet $options --table one.tsv

# 2. Snakemake: a job per recording, then the merge.
snakemake --snakefile "$source/docs/examples/Snakefile" --cores 2 --quiet \
  --config abf="$abf" out=snake kymo="$kymo" options="$options" >snake.log 2>&1 ||
  { cat snake.log; exit 1; }
cmp one.tsv snake/all.tsv

# 3. A manifest and one index at a time, as a Slurm array runs it.
ls "$abf"/*.abf | LC_ALL=C sort >manifest.txt
n=$(wc -l <manifest.txt)
for ((i = 1; i <= n; i++)); do
  SLURM_ARRAY_TASK_ID=$i "$kymo" run --manifest manifest.txt --quiet $options \
    --out-dir loop --table '{n}.tsv'
done
parts=()
for ((i = 1; i <= n; i++)); do parts+=("loop/$i.tsv"); done
"$kymo" table merge loop.tsv "${parts[@]}"
cmp one.tsv loop.tsv

# Each row leads to its recording through a sidecar.
for ((i = 1; i <= n; i++)); do
  recording=$(sed -n "${i}p" manifest.txt)
  sum=$(sha256sum "$recording" | cut -c1-64)
  grep -q "\"sha256\": \"$sum\"" "loop/$i.json"
  grep -q "\"sha256\": \"$sum\"" "snake/parts/$(basename "$recording").json"
done
echo "workflow: $n recordings, $(($(wc -l <one.tsv) - 1)) rows: one run, Snakemake and the index loop agree"
