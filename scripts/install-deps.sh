#!/usr/bin/env bash
# Installs what Kymotrac needs to build and test on Debian 12 (or a derivative).
# Run it as root, or as a user who may use sudo (it calls sudo itself when needed).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libeigen3-dev
  qt6-base-dev qt6-svg-dev libgl-dev
  python3-neo hp2xx
  dpkg-dev file desktop-file-utils lintian
)
# dpkg-dev (dpkg-shlibdeps), file, desktop-file-utils and lintian: building
# and checking the Debian package (scripts/package-check.sh).
# Optional: clang for the fuzz targets (scripts/fuzz.sh).
[ "${KYMO_WITH_FUZZ:-0}" = 1 ] && packages+=(clang libclang-rt-dev)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
# Optional: snakemake, only for the test that runs docs/examples/Snakefile
# (tests/run/workflow_test.sh, skipped without it). It brings about 270
# packages, so it is asked for apart: KYMO_WITH_SNAKEMAKE=1.
want_snakemake=0
[ "${KYMO_WITH_SNAKEMAKE:-0}" = 1 ] && ! installed snakemake && want_snakemake=1
if [ ${#missing[@]} -eq 0 ] && [ $want_snakemake = 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi
# As root, install directly; as another user, through sudo when it is there.
as_root=()
if [ "$(id -u)" != 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: missing packages and no sudo; install them as root with:"
    echo "  apt-get update && apt-get install -y ${missing[*]}"
    exit 1
  fi
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ $want_snakemake = 1 ]; then
  echo "install-deps: installing snakemake (for the workflow test)"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends snakemake >/dev/null ||
    echo "install-deps: snakemake could not be installed; the workflow test will be skipped"
fi
