#!/usr/bin/env bash
# Builds and runs every test: a normal build (the IDE, the package and every
# test but the widget tests), an AddressSanitizer + UndefinedBehaviorSanitizer
# build of everything (the widget tests run here, built once), each libFuzzer
# target of fuzz/ (clang, ASan + UBSan) for ORVANTA_FUZZ_SECONDS seconds
# (default 60; 0 skips them), and a ThreadSanitizer build of the plain layers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
# The extension's tests need Node; a machine without it fails here, loudly.
for tool in node npm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "test.sh: '$tool' is missing after scripts/setup.sh" >&2; exit 1; }
done

jobs="${ORVANTA_JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Clones in other folders share the cache.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
fi

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

status=0
run_config() {
  local name="$1"; shift
  local dir="build-tests/$name"
  echo "=== $name: configure and build ==="
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
  echo "=== $name: test ==="
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
    status=1
  fi
}

run_config normal -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_BUILD_UI_TESTS=OFF -DORVANTA_WERROR=ON
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_config asan -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=address -DORVANTA_BUILD_BENCH=OFF -DORVANTA_WERROR=ON
# The fuzz targets: the same sanitizers, built with clang's libFuzzer.
fuzz_seconds="${ORVANTA_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" != 0 ]; then
  echo "=== fuzz: configure and build ==="
  cmake -S . -B build-tests/fuzz -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORVANTA_FUZZ=ON -DORVANTA_SANITIZE=address \
    -DORVANTA_BUILD_UI=OFF -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_BENCH=OFF
  echo "=== fuzz: each target for $fuzz_seconds s ==="
  if ! UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" bash scripts/fuzz.sh "$fuzz_seconds" build-tests/fuzz; then
    status=1
  fi
fi

TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  run_config tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_SANITIZE=thread -DORVANTA_BUILD_UI=OFF -DORVANTA_BUILD_BENCH=OFF

if [ "$status" -ne 0 ]; then
  echo "Some tests failed."
fi
exit "$status"
