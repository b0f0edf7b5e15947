#!/usr/bin/env bash
# The monkey run of the whole cockpit: seeded random presses, values, server faults, gauges coming and
# going, with every check after every tick (sim/monkey/monkey.h).
#   scripts/monkey.sh [--seed S] [--seeds N] [--ticks N] [--sanitize [--optimized]] [--out DIR]
# --sanitize runs it on the AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/, Debug), else on
# the release build (build/); with --optimized the sanitizer build is the one for long runs (build-fuzz/, -O1
# with line tables and asserts kept, shared with scripts/fuzz.sh's FUZZ_OPTIMIZED=1). On a failure it prints the seed and writes the shortest scenario it found that
# replays it (monkey-seed-S.scn in the output folder, default work/monkey/); the exit status is then 1.
# Replay one by hand: build/bin/qz730monkey --replay work/monkey/monkey-seed-S.scn
set -euo pipefail
cd "$(dirname "$0")/.."

seed=1 seeds=1 ticks=100000 sanitize=0 optimized=0 out=work/monkey
while [ $# -gt 0 ]; do
  case "$1" in
    --seed) seed=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --ticks) ticks=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --sanitize) sanitize=1; shift ;;
    --optimized) optimized=1; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "monkey.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
for n in "$seed" "$seeds" "$ticks"; do
  [[ "$n" =~ ^[0-9]+$ ]] || { echo "monkey.sh: '$n' is not a whole number" >&2; exit 2; }
done

export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache} CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
if [ "$optimized" = 1 ] && [ "$sanitize" != 1 ]; then
  echo "monkey.sh: --optimized goes with --sanitize" >&2; exit 2
fi
if [ "$sanitize" = 1 ]; then
  build=build-asan opt_flags=()
  if [ "$optimized" = 1 ]; then
    build=build-fuzz
    opt_flags=(-DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only")
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQZ730_SANITIZE=ON -DQZ730_FUZZ=ON -DQZ730_BENCHMARKS=OFF "${opt_flags[@]}" >/dev/null
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  build=build
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${MONKEY_BUILD_JOBS:-2}" --target qz730monkey
exec "$build/bin/qz730monkey" --modules "$build/modules" --seed "$seed" --seeds "$seeds" --ticks "$ticks" --out "$out"
