#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing; with "bench", the
# benchmarks) needs, when any is missing.
set -euo pipefail

build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libqt6opengl6-dev libxkbcommon-dev qt6-charts-dev
  libqt6sql6-mysql qt6-translations-l10n libsqlcipher-dev libmariadb-dev libicu-dev libcurl4-openssl-dev libzip-dev zlib1g-dev libsodium-dev
  libxlsxwriter-dev fonts-liberation mariadb-server mariadb-client python3)
test_pkgs=(python3-pyftpdlib python3-openssl python3-openpyxl poppler-utils galera-4 rsync)
bench_pkgs=(xvfb)

pkgs=("${build_pkgs[@]}")
if [ "${1:-}" = test ]; then pkgs+=("${test_pkgs[@]}"); fi
if [ "${1:-}" = bench ]; then pkgs+=("${bench_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Telepítendő csomagok: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
