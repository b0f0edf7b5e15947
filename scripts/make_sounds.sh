#!/usr/bin/env bash
# Makes the sample sounds the two gauge modules load by default, under the simulator's working folder DIR:
#   DIR/Sound/qz730/*.wav                clicks, waypoint chime, wiper sweeps, rolling and gear wind noise,
#                                        GPWS warnings
#   DIR/Sound/ZUVO_Boeing_*.wav          altitude call-outs and minimums
#   DIR/Sound/kvt_xml_00.wav ... _09.wav the sound gauge's default slots
# Speech comes from espeak-ng, everything else from sox. Files already there are left alone, so the
# script can run before every session; it says nothing when all went well.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DIR   (the simulator's working folder)" >&2
  exit 2
fi
for tool in espeak-ng sox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make_sounds: $tool is missing (scripts/bootstrap.sh installs it)" >&2
    exit 1
  fi
done

dir=$1
mkdir -p "$dir/Sound/qz730"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# sox, quiet, with its random numbers the same on every run (the noises come out the same each time).
sx() { sox -q -R "$@"; }

# make FILE GENERATOR ARGS...: runs the generator into a scratch file and moves it into place, so that a
# run that stops half-way leaves no half-made file to be skipped next time.
make() {
  local file=$1
  shift
  [ -s "$file" ] && return 0
  local scratch="$work/$(basename "$file")"
  "$@" "$scratch"
  mv -f "$scratch" "$file"
}

# A spoken phrase, 16-bit mono 22050 Hz, without the silence around it.
speech() {
  local text=$1 out=$2
  espeak-ng -v en-us -s 165 -w "$work/speech.wav" "$text"
  sx "$work/speech.wav" -r 22050 -b 16 -c 1 "$out" silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse norm -1
}

# A switch click: a short burst of noise through a band-pass, dying away in a few milliseconds.
click() {
  local centre=$1 length=$2 out=$3
  sx -r 22050 -n -b 16 -c 1 "$out" synth "$length" whitenoise bandpass "$centre" 1.5q fade q 0.001 "$length" "$length" norm -3
}

# The waypoint alert: two chime notes, the second lower and longer.
chime() {
  local out=$1
  sx -r 22050 -n -b 16 -c 1 "$work/note1.wav" synth 0.35 sine 1318.5 fade l 0.005 0.35 0.3
  sx -r 22050 -n -b 16 -c 1 "$work/note2.wav" synth 0.7 sine 1046.5 fade l 0.005 0.7 0.65
  sx "$work/note1.wav" "$work/note2.wav" "$out" norm -3
}

# One wiper sweep (out and back) as 8-bit mono: SAMPLES bytes, 180 phase degrees at the bytes per degree
# the wiper model positions it with, at the rate that makes it last as long as the blade's cycle.
wiper() {
  local samples=$1 rate=$2 out=$3
  # Two strokes a sweep: the swish swells and fades twice.
  local strokes
  strokes=$(awk -v s="$samples" -v r="$rate" 'BEGIN { printf "%.6f", 2 * r / s }')
  sx -r "$rate" -n -b 8 -e unsigned-integer -c 1 "$out" synth "${samples}s" pinknoise \
    bandpass 1800 0.8q tremolo "$strokes" 90 norm -6
  local got
  got=$(soxi -s "$out")
  if [ "$got" != "$samples" ]; then
    echo "make_sounds: $out has $got samples, not $samples" >&2
    exit 1
  fi
}

# Looped ambience: two seconds of filtered noise.
rumble() {
  local out=$1
  sx -r 22050 -n -b 16 -c 1 "$out" synth 2 brownnoise lowpass 180 lowpass 180 tremolo 9 25 norm -3
}
wind() {
  local out=$1
  sx -r 22050 -n -b 16 -c 1 "$out" synth 2 pinknoise bandpass 700 0.7q tremolo 0.7 20 norm -4
}

# The sound gauge's default slots: short tones a whole tone apart.
tone() {
  local hz=$1 out=$2
  sx -r 22050 -n -b 16 -c 1 "$out" synth 0.4 sine "$hz" fade l 0.01 0.4 0.1 norm -6
}

q="$dir/Sound/qz730"
make "$q/gear_rolling.wav" rumble
make "$q/gear_wind_noise.wav" wind
make "$q/inswaypoint.wav" chime
make "$q/click2.wav" click 2500 0.025
make "$q/click1.wav" click 1400 0.035

make "$dir/Sound/ZUVO_Boeing_2500ft.wav" speech "twenty five hundred"
make "$dir/Sound/ZUVO_Boeing_1000ft.wav" speech "one thousand"
make "$dir/Sound/ZUVO_Boeing_500ft.wav" speech "five hundred"
make "$dir/Sound/ZUVO_Boeing_400ft.wav" speech "four hundred"
make "$dir/Sound/ZUVO_Boeing_300ft.wav" speech "three hundred"
make "$dir/Sound/ZUVO_Boeing_200ft.wav" speech "two hundred"
make "$dir/Sound/ZUVO_Boeing_100ft.wav" speech "one hundred"
make "$dir/Sound/ZUVO_Boeing_50ft.wav" speech "fifty"
make "$dir/Sound/ZUVO_Boeing_40ft.wav" speech "forty"
make "$dir/Sound/ZUVO_Boeing_30ft.wav" speech "thirty"
make "$dir/Sound/ZUVO_Boeing_20ft.wav" speech "twenty"
make "$dir/Sound/ZUVO_Boeing_10ft.wav" speech "ten"
make "$dir/Sound/ZUVO_Boeing_minimums.wav" speech "minimums"

# Wiper speeds 1/4, 1/2, 3/4 and FULL: 204.16, 102.08, 136.11 and 102.08 bytes per phase degree, the
# blade moving 3.6, 7.2, 10.8 and 14.4 phase degrees per 55 ms.
speed=1
for bytes_per_degree in 204.16 102.08 136.11 102.08; do
  samples=$(awk -v b="$bytes_per_degree" 'BEGIN { printf "%d", b * 180 + 0.5 }')
  rate=$(awk -v b="$bytes_per_degree" -v k="$speed" 'BEGIN { printf "%d", b * k * 3.6 / 0.055 + 0.5 }')
  make "$q/wipers$speed.wav" wiper "$samples" "$rate"
  speed=$((speed + 1))
done

make "$q/pull_up.wav" speech "whoop whoop, pull up"
make "$q/sinkrate.wav" speech "sink rate"
make "$q/terrain.wav" speech "terrain, terrain"
make "$q/dont_sink.wav" speech "don't sink"
make "$q/too_low_terrain.wav" speech "too low, terrain"
make "$q/too_low_gear.wav" speech "too low, gear"
make "$q/too_low_flaps.wav" speech "too low, flaps"

hz=(262 294 330 370 415 466 523 587 659 740)
for n in 0 1 2 3 4 5 6 7 8 9; do
  make "$dir/Sound/kvt_xml_0$n.wav" tone "${hz[$n]}"
done
