#!/usr/bin/env bash
# Runs each libFuzzer target of fuzz/ for a given time.
#
# Usage: scripts/fuzz.sh [SECONDS] [BUILD_DIR] [TARGET ...]
#   SECONDS    time per target (default 60)
#   BUILD_DIR  a build configured with clang and -DORVANTA_FUZZ=ON (default
#              build-tests/fuzz; configured and built here when it is missing)
#   TARGET     fuzz_assemble fuzz_assemble_line fuzz_debuginfo fuzz_execute
#              fuzz_parsers fuzz_intel_hex (default: all)
#
# The seed corpus comes from examples/, tests/asm/fixtures/ and fuzz/seeds/;
# what a run learns is kept in BUILD_DIR/fuzz-corpus/TARGET for the next run.
# Logs go to BUILD_DIR/fuzz-logs/TARGET.log, a crashing input to
# BUILD_DIR/fuzz-artifacts/. Exits 1 when a target found something.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

seconds="${1:-60}"
build="${2:-build-tests/fuzz}"
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_assemble fuzz_assemble_line fuzz_debuginfo fuzz_execute fuzz_parsers fuzz_intel_hex)
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORVANTA_FUZZ=ON -DORVANTA_SANITIZE=address \
    -DORVANTA_BUILD_UI=OFF -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_BENCH=OFF
fi
cmake --build "$build" --target fuzz -j "${ORVANTA_JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The seed corpus of one target, written into a fresh folder.
seed() {
  local target="$1" out="$2" f n=0
  mkdir -p "$out"
  local sources=(examples/*.85 tests/asm/fixtures/*.85)
  case "$target" in
    fuzz_assemble)
      # numbered, as an example and a fixture may share a name
      for f in "${sources[@]}"; do
        n=$((n + 1))
        cp "$f" "$out/$n-$(basename "$f")"
      done ;;
    fuzz_assemble_line)
      # every source line, at address 2000h
      for f in "${sources[@]}"; do
        while IFS= read -r line || [ -n "$line" ]; do
          n=$((n + 1))
          { printf '\x00\x20'; printf '%s' "$line"; } > "$out/line-$n"
        done < "$f"
      done ;;
    fuzz_debuginfo)
      cp fuzz/seeds/debuginfo/* "$out/" ;;
    fuzz_execute)
      cp fuzz/seeds/execute/* "$out/" ;;
    fuzz_parsers)
      printf 'run\0--load\0p.bin@1000h\0--set\0PC=0x1000\0--json' > "$out/load"
      printf -- '--max-steps\0010\0--break\0:12\0--keys\0012,0x1F,017,-3\0--lpt1=lp:q' > "$out/break"
      printf -- '--set=hl=0FFFFh\0--com1\0/dev/null\0--\0-x.85\0\xff\xc3\xa9' > "$out/set" ;;
    fuzz_intel_hex)
      printf ':082000002100217EC3072076B8\n:0121100011BD\n:00000001FF\n' > "$out/data"
      printf ':020000040000FA\r\n:02FFFE00EFBE54\r\n:0400000500002000D7\r\n:00000001FF\r\n' > "$out/records"
      printf ':020000020100FB\n\n:01001000559A\n:00000001FF\n' > "$out/segment" ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  seeds="$build/fuzz-seeds/$target"
  logs="$build/fuzz-logs"
  artifacts="$build/fuzz-artifacts"
  rm -rf "$seeds"
  seed "$target" "$seeds"
  mkdir -p "$corpus" "$logs" "$artifacts"
  dict=()
  case "$target" in
    fuzz_assemble|fuzz_assemble_line) dict=(-dict=fuzz/assembler.dict) ;;
  esac
  echo "=== $target: $seconds s ==="
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 "${dict[@]}" -artifact_prefix="$artifacts/$target-" \
       "$corpus" "$seeds" > "$logs/$target.log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$logs/$target.log" | tail -1 || true
    grep -E '^stat::number_of_executed_units' "$logs/$target.log" || true
  else
    status=1
    echo "$target FOUND SOMETHING; see $logs/$target.log and $artifacts/"
    tail -40 "$logs/$target.log"
  fi
done
exit "$status"
