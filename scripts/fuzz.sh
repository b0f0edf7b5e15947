#!/usr/bin/env bash
# Runs the fuzz targets on the sanitizer build with the corpora kept in the repository, and keeps what they
# learn: each target fuzzes for SECONDS (default 60) from fuzz/corpus/TARGET/, then the inputs it found that
# reach something new join that folder (libFuzzer's merge: the corpus grows by what adds coverage only).
#   scripts/fuzz.sh [SECONDS] [TARGET...]      every target registered in fuzz/ when none is named
# Environment: FUZZ_RUNS=N stops a target after N executions instead of after SECONDS (whichever comes first
# when both are set); FUZZ_NICE=1 runs at the lowest priority; FUZZ_OPTIMIZED=1 uses the optimized sanitizer
# build (build-fuzz/: -O1 with line tables, asserts kept, several times faster, for long campaigns) instead of
# the tests' Debug one (build-asan/); FUZZ_BUILD=DIR names the folder; FUZZ_TIMEOUT=S is how long one input may
# take before it counts as a finding (default 10; libFuzzer counts wall time, so a campaign that others pause
# with SIGSTOP for their measurements needs more than the longest pause).
# A finding (crash, leak, time-out, sanitizer report) is kept in fuzz/findings/ and makes the exit status 1.
# The executions per target are printed at the end and written to fuzz/findings/last-run.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
opt_flags=()
if [ "${FUZZ_OPTIMIZED:-0}" = 1 ]; then
  build=${FUZZ_BUILD:-build-fuzz}
  opt_flags=(-DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only")
else
  build=${FUZZ_BUILD:-build-asan}
fi
# Absolute, so that a target which moves to a folder of its own can still be started again for a merge.
case $build in /*) ;; *) build=$root/$build ;; esac
timeout=${FUZZ_TIMEOUT:-10}
if ! [[ "$timeout" =~ ^[1-9][0-9]*$ ]]; then echo "fuzz.sh: FUZZ_TIMEOUT must be a whole number of seconds" >&2; exit 2; fi
nice_cmd=()
if [ "${FUZZ_NICE:-0}" = 1 ]; then nice_cmd=(nice -n 19); fi

export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache} CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQZ730_SANITIZE=ON -DQZ730_FUZZ=ON -DQZ730_BENCHMARKS=OFF "${opt_flags[@]}" >/dev/null

# Every target fuzz/CMakeLists.txt registers (its own and those of the fragments beside it) shows as a
# "fuzz.NAME" test of the configured build.
mapfile -t known < <(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: fuzz\.\([A-Za-z0-9_]*\)$/\1/p' | sort -u)
if [ ${#known[@]} -eq 0 ]; then echo "fuzz.sh: no fuzz targets are registered in $build" >&2; exit 2; fi
if [ $# -gt 0 ]; then
  targets=("$@")
  for t in "${targets[@]}"; do
    if ! printf '%s\n' "${known[@]}" | grep -qx "$t"; then
      echo "fuzz.sh: no fuzz target '$t' (known: ${known[*]})" >&2; exit 2
    fi
  done
else
  targets=("${known[@]}")
fi

"${nice_cmd[@]}" cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-2}" --target "${targets[@]}"

findings=$root/fuzz/findings
mkdir -p "$findings"
summary=$findings/last-run.txt
: > "$summary"
status=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in "${targets[@]}"; do
  bin=$(find "$build/fuzz" -maxdepth 1 -type f -name "$t" -perm -u+x | head -n1)
  if [ -z "$bin" ]; then echo "fuzz.sh: $t was not built" >&2; status=1; continue; fi
  corpus=$root/fuzz/corpus/$t
  mkdir -p "$corpus"   # a new target starts from nothing; what it finds becomes its corpus
  work=$(mktemp -d)
  merged=$(mktemp -d)
  log=$findings/$t.log
  runs=()
  if [ -n "${FUZZ_RUNS:-}" ]; then runs=(-runs="$FUZZ_RUNS"); fi
  echo "== $t: ${seconds} s${FUZZ_RUNS:+ or $FUZZ_RUNS runs} from $(find "$corpus" -type f | wc -l) corpus files"
  start=$(date +%s)
  set +e
  "${nice_cmd[@]}" "$bin" -max_total_time="$seconds" "${runs[@]}" -rss_limit_mb=2048 -timeout="$timeout" -print_final_stats=1 \
    -artifact_prefix="$findings/$t-" "$work" "$corpus" > "$log" 2>&1
  rc=$?
  set -e
  elapsed=$(( $(date +%s) - start ))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  # Of what it found, only the inputs that reach something the corpus does not join it (libFuzzer's merge);
  # the inputs already kept stay as they are, named seeds included.
  "${nice_cmd[@]}" "$bin" -merge=1 -rss_limit_mb=2048 -timeout="$timeout" "$corpus" "$work" >> "$log" 2>&1 || true
  rm -rf "$work" "$merged"
  if [ $rc -ne 0 ]; then
    status=1
    result="FINDING (exit $rc; see $log and $findings/$t-*)"
  else
    result="nothing found"
  fi
  line="$t: ${execs:-?} executions in ${elapsed} s, corpus $(find "$corpus" -type f | wc -l) files ($(du -sk "$corpus" | cut -f1) kB): $result"
  echo "$line" | tee -a "$summary"
done
exit $status
