#!/usr/bin/env bash
# The main job: set up the machine, build, make the sample sounds, and fly the scenarios through the
# simulator host. Each scenario runs in its own working folder under work/runs/ (sharing work/Sound),
# leaving its event log (events.jsonl) and what the cockpit sounded like (audio.wav) there.
#
#   scripts/run.sh                       every scenario in scenarios/
#   scripts/run.sh scenarios/x.scn ...   just these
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

if [ $# -gt 0 ]; then
  scenarios=("$@")
else
  scenarios=(scenarios/*.scn)
fi

status=0
for scenario in "${scenarios[@]}"; do
  name="$(basename "$scenario" .scn)"
  dir="$work/runs/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  ln -s ../../Sound "$dir/Sound"
  echo "== $name"
  if build/bin/qz730sim --modules build/modules --workdir "$dir" --log "$dir/events.jsonl" \
       --audio-out "$dir/audio.wav" "$(realpath "$scenario")"; then
    echo "   ok: $(wc -l < "$dir/events.jsonl") events in $dir/events.jsonl, sound in $dir/audio.wav"
  else
    status=1
  fi
done
exit $status
