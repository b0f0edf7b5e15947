#!/usr/bin/env bash
# Measures the host on a long INS flight (both HSIs, the msu and the ins): instructions per tick under
# callgrind, the speed-up over real time of a 2-hour flight, and resident memory after 2 and 4 simulated
# hours. Give it one or more host programs to compare side by side:
#   scripts/measure_host.sh build/bin/qz730sim /other/build/bin/qz730sim
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The INS flight scenario up to its first leg, with the first officer's HSI, then flying on for a while.
scenario() {
    awk '/^fly to/ {exit} /^expect/ {next} {print} /^install qz730sys hsi "1"/ {print "install qz730sys hsi \"2\""}' \
        "$here/scenarios/ins_flight.scn"
    echo "fly to 48.00833333333333 -122.055 480"
    echo "run $1 s"
}
for s in 0 300 600 7200 14400; do scenario "$s" > "$work/flight_$s.scn"; done

for program in "$@"; do
    modules=$(dirname "$(dirname "$program")")/modules
    run() { "$program" --modules "$modules" --workdir "$work/w" "$@" > /dev/null 2>&1; }
    echo "== $program"
    # Instructions per tick: the difference between 10 and 5 simulated minutes, over the ticks between.
    for s in 300 600; do
        rm -rf "$work/w"
        valgrind --tool=callgrind --callgrind-out-file="$work/cg.$s" "$program" --modules "$modules" --workdir "$work/w" \
            "$work/flight_$s.scn" > /dev/null 2>&1 || true
    done
    i300=$(grep -m1 '^summary:' "$work/cg.300" | awk '{print $2}')
    i600=$(grep -m1 '^summary:' "$work/cg.600" | awk '{print $2}')
    echo "instructions per tick: $(( (i600 - i300) * 55 / 300000 ))"
    # The same with the event log streaming to a file (at the program's default level).
    for s in 300 600; do
        rm -rf "$work/w"
        valgrind --tool=callgrind --callgrind-out-file="$work/cg.$s" "$program" --modules "$modules" --workdir "$work/w" \
            --log "$work/log.jsonl" "$work/flight_$s.scn" > /dev/null 2>&1 || true
    done
    i300=$(grep -m1 '^summary:' "$work/cg.300" | awk '{print $2}')
    i600=$(grep -m1 '^summary:' "$work/cg.600" | awk '{print $2}')
    echo "instructions per tick, log to a file: $(( (i600 - i300) * 55 / 300000 ))"
    # Whole-run timings and resident memory: the best of three runs, so that whatever else the machine does
    # weighs as little as it can.
    timed() {
        local best="" kb=0
        for _ in 1 2 3; do
            rm -rf "$work/w"
            /usr/bin/time -f "%U %S %M" -o "$work/time" "$program" --modules "$modules" --workdir "$work/w" "$@" > /dev/null 2>&1 || true
            read -r user sys kb < "$work/time"
            local seconds; seconds=$(echo "$user + $sys" | bc)
            if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc)" = 1 ]; then best=$seconds; fi
        done
        echo "$best $kb"
    }
    for s in 0 7200 14400; do
        read -r seconds kb < <(timed "$work/flight_$s.scn")
        echo "flight of $s s: $seconds s of processor time (speed-up $(echo "scale=0; $s / $seconds" | bc 2>/dev/null || echo -)x), max resident ${kb} kB"
    done
    read -r seconds kb < <(timed --audio-out "$work/run.wav" "$work/flight_7200.scn")
    echo "flight of 7200 s recorded: $seconds s of processor time (speed-up $(echo "scale=0; 7200 / $seconds" | bc 2>/dev/null || echo -)x), max resident ${kb} kB"
    rm -f "$work/run.wav"
    # The demo flight with its event log and recording: the host's own speed-up and processor time, and
    # the sizes written.
    demo() {
        rm -rf "$work/d" && mkdir -p "$work/d"
        /usr/bin/time -f "%U %S %M %e" -o "$work/time" "$program" --modules "$modules" --workdir "$work/d/w" --log "$work/d/$1" \
            --audio-out "$work/d/$2" "$here/scenarios/demo_flight.scn" > "$work/d/out" 2>&1 || true
        read -r user sys kb wall < "$work/time"
        local cpu simulated
        cpu=$(echo "$user + $sys" | bc)
        # The speed-up over the simulated time by processor time, and by wall time on a machine that may be
        # busy with other work.
        simulated=$(grep -- '-- report' "$work/d/out" | awk '{print $4}')
        echo "demo flight, --log $1 --audio-out $2: $cpu s of processor time ($(echo "scale=0; $simulated / $cpu" | bc 2>/dev/null || echo -)x)," \
            "$wall s wall time ($(echo "scale=0; $simulated / $wall" | bc 2>/dev/null || echo -)x)," \
            "$(grep -- '-- report' "$work/d/out" | awk '{print $(NF-2)}') as the host reports it;" \
            "log $(stat -c %s "$work/d/$1") bytes, recording $(stat -c %s "$work/d/$2") bytes"
    }
    demo log.jsonl run.wav
    # The help text read whole first: grep -q would leave the program writing into a closed pipe, which
    # pipefail counts as a failure.
    if "$program" --help 2>&1 | grep -- '--log-level' > /dev/null; then
        demo log.jsonl.zst run.flac
    fi
done
