#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts the host program with the given paths.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=${TESSARY_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target tessary tessary_extension

exec "$build_dir/bin/tessary" "$@"
