#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Tessary needs.
# Idempotent: packages already present are skipped, and apt is not touched when nothing is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-image-formats-plugins
  libgl-dev libxkbcommon-dev
  libopencv-dev libtiff-dev zlib1g-dev nlohmann-json3-dev libxxhash-dev libtbb-dev
  pybind11-dev python3-dev python3-numpy
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth imagemagick
  python3-tifffile python3-pil
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
