#!/usr/bin/env bash
# The main job: set up the machine, build, make the sample sounds, and fly the demo flight through the
# simulator host: a whole flight with every system at work, printing its progress as it flies. It leaves in
# work/runs/demo_flight/ the event log (events.jsonl), what the cockpit sounded like (audio.flac, lossless), the panel
# pictures at the key moments (snapshots/) and the flight report (report.html), and ends with the report's
# path.
#
#   scripts/run.sh                       the demo flight
#   scripts/run.sh --all                 the demo flight, then every other scenario in scenarios/
#   scripts/run.sh scenarios/x.scn ...   just these
#   scripts/run.sh --live [SCENARIO]     the cockpit in the browser (cockpit: http://127.0.0.1:8730/) until
#                                        Ctrl-C, in work/live (docs/live.md); QZ730_LISTEN=ADDR:PORT elsewhere
#
# Each scenario runs in its own working folder under work/runs/ (sharing work/Sound), with --strict: a
# warning (an unknown name, unit or gauge parameter) fails it as a failed expectation does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/bootstrap.sh

echo "== building"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" | grep -E "error|warning|FAILED" || true
[ -x build/bin/qz730sim ] || { echo "run: the build failed" >&2; exit 1; }

work="$root/work"
mkdir -p "$work/runs"
echo "== sample sounds in $work/Sound"
scripts/make_sounds.sh "$work"

if [ "${1:-}" = "--live" ]; then
  shift
  live=(build/bin/qz730sim --modules build/modules --workdir "$work/live" --live)
  if [ $# -gt 0 ]; then live+=("$(realpath "$1")"); fi
  if [ -n "${QZ730_LISTEN:-}" ]; then live+=(--listen "$QZ730_LISTEN"); fi
  mkdir -p "$work/live"
  [ -e "$work/live/Sound" ] || ln -s ../Sound "$work/live/Sound"
  echo "== the live cockpit (Ctrl-C ends it)"
  exec "${live[@]}"
fi

demo=scenarios/demo_flight.scn
if [ $# -eq 0 ]; then
  scenarios=("$demo")
elif [ "$1" = "--all" ]; then
  scenarios=("$demo")
  for s in scenarios/*.scn; do
    [ "$s" = "$demo" ] || scenarios+=("$s")
  done
else
  scenarios=("$@")
fi

status=0
for scenario in "${scenarios[@]}"; do
  name="$(basename "$scenario" .scn)"
  dir="$work/runs/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  ln -s ../../Sound "$dir/Sound"
  echo "== $name"
  if build/bin/qz730sim --strict --modules build/modules --workdir "$dir" --log "$dir/events.jsonl" \
       --audio-out "$dir/audio.flac" "$(realpath "$scenario")"; then
    echo "   ok: $(wc -l < "$dir/events.jsonl") events in $dir/events.jsonl, sound in $dir/audio.flac"
    if [ -d "$dir/snapshots" ]; then
      echo "   panel pictures in $dir/snapshots/"
    fi
    if [ -f "$dir/report.html" ]; then
      echo "   the flight report: $dir/report.html"
    fi
  else
    status=1
  fi
done
if [ -f "$work/runs/demo_flight/report.html" ]; then
  echo "report: $work/runs/demo_flight/report.html"
fi
exit $status
