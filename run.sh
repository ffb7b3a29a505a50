#!/usr/bin/env bash
# Starts Orvanta: installs missing packages, builds, then opens the IDE
# (any arguments are passed on, for example a source file to open).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/orvanta ]; then
  exec build/orvanta "$@"
fi
# Until the IDE is built, run a sample program without a display.
sample="${1:-examples/sum.85}"
exec build/orvanta-cli run "$sample"
