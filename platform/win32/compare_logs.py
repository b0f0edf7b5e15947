#!/usr/bin/env python3
"""Compares the event log of a scenario run on Windows with the Linux run's.

Lines must be identical, except that numbers may differ within a tolerance: the C runtimes' sin, cos, atan2
and the like may round the last bit differently, and the simulated flight carries such a difference on.
Every number of a line that differs must agree within REL (relative) or ABS (absolute); everything else
(the kinds of event, names, texts, the number of lines) must be the same. A text that differs only in the
line ends of a file's content (CRLF on Windows) counts as the same, and the raw bits of a double
("0x" and 16 hex digits) compare as the number they hold.

    compare_logs.py LINUX.log WINDOWS.log [--rel 1e-6] [--abs 1e-6]
"""
import json
import math
import re
import struct
import sys

REL = 1e-6
ABS = 1e-6
LARGEST = [0.0, 0.0]  # the largest difference seen within the tolerance, and the numbers' size there


DOUBLE_BITS = re.compile(r"^0x[0-9A-Fa-f]{16}$")


def bits_to_double(text):
    return struct.unpack(">d", int(text, 16).to_bytes(8, "big"))[0]


def close(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        if a == b:
            return True
        if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
            return True
        ok = abs(a - b) <= max(ABS, REL * max(abs(a), abs(b)))
        if ok and abs(a - b) > LARGEST[0]:
            LARGEST[:] = [abs(a - b), max(abs(a), abs(b))]
        return ok
    if isinstance(a, str) and isinstance(b, str):
        if a == b or a.replace("\r\n", "\n") == b.replace("\r\n", "\n"):
            return True
        # A path the scenario names (an expectation's place): wine's Z: drive is the Linux root.
        if b.startswith("Z:\\") and a == b[2:].replace("\\", "/"):
            return True
        # The raw bits of a double, as the log shows 8-byte values: compared as the numbers they hold.
        if DOUBLE_BITS.match(a) and DOUBLE_BITS.match(b):
            return close(bits_to_double(a), bits_to_double(b))
        return False
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(close(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    return a == b


# Lines the host writes only where it draws pictures: the clouds as each picture is taken, for the report's
# map. The Windows build draws none.
def drawn_only(line):
    return any(f'"type":"{t}"' in line[:60] for t in ("weather_cell", "weather_line"))


def main(argv):
    global REL, ABS
    args = argv[1:]
    if "--rel" in args:
        i = args.index("--rel")
        REL = float(args[i + 1])
        del args[i:i + 2]
    if "--abs" in args:
        i = args.index("--abs")
        ABS = float(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(args[0], encoding="utf-8") as f:
        linux = [line for line in f.read().splitlines() if not drawn_only(line)]
    with open(args[1], encoding="utf-8") as f:
        windows = [line for line in f.read().splitlines() if not drawn_only(line)]
    within = 0
    for n, (a, b) in enumerate(zip(linux, windows), 1):
        if a == b:
            continue
        try:
            same = close(json.loads(a), json.loads(b))
        except ValueError:
            same = False
        if not same:
            print(f"line {n} differs:\n  linux:   {a}\n  windows: {b}")
            return 1
        within += 1
    if len(linux) != len(windows):
        print(f"{len(linux)} lines on linux, {len(windows)} on windows")
        return 1
    if within:
        print(f"  {within} of {len(linux)} lines differ within the tolerance "
              f"(largest difference {LARGEST[0]:.3g} at a size of {LARGEST[1]:.3g})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
