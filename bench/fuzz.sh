#!/usr/bin/env bash
# Builds the libFuzzer targets of bench/fuzz with clang, writes their seed JPEGs and runs them.
#   bench/fuzz.sh [SECONDS] [TARGET...]
# SECONDS: how long each target runs (default 600). TARGET: fuzz_jpeg_info, fuzz_small_copy,
# fuzz_display_copy, fuzz_copy_geometry (default all four, side by side, one process each).
# Corpora grow in build-fuzz/corpus/TARGET; a crash, leak, timeout or too large an allocation is
# written to build-fuzz/artifacts/TARGET/ and that target's log (build-fuzz/TARGET.log) says why.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_jpeg_info fuzz_small_copy fuzz_display_copy fuzz_copy_geometry)

./scripts/bootstrap.sh
# clang and its libFuzzer runtime, only here: the program's build does not need them.
if ! command -v clang++ >/dev/null 2>&1 ||
   ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y --no-install-recommends clang libclang-rt-dev
fi

cmake -S bench/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz

mkdir -p build-fuzz/seeds
./build-fuzz/make_seeds build-fuzz/seeds

# Leaks in the libraries' one-time set-up (OpenCV, Qt) are not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/artifacts/$t"
  # -malloc_limit_mb: a lying header must be refused, not allocated for.
  ./build-fuzz/"$t" "build-fuzz/corpus/$t" build-fuzz/seeds \
    -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=512 -max_len=16384 -use_value_profile=1 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t/" >"build-fuzz/$t.log" 2>&1 &
  pids+=($!)
  echo "$t: build-fuzz/$t.log"
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${targets[$i]}: clean for ${seconds} s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/${targets[$i]}.log" | grep -o '[0-9]*$') runs)"
  else
    echo "${targets[$i]}: FOUND SOMETHING, see build-fuzz/${targets[$i]}.log" >&2
    status=1
  fi
done
exit $status
