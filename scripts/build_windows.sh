#!/usr/bin/env bash
# Builds the gauge modules as Windows DLLs with mingw-w64, for i686 (the simulator's own 32-bit process)
# and x86_64, into build-windows/<arch>/:
#
#   modules/qz730sys.dll, modules/lvarsound.dll   over the real system: Win32 and DirectSound, the bitmaps
#                                                 and the version record as PE resources
#   bin/qz730_wintest.exe                         our small Windows host that exercises them
#   standin/...                                   with --standin, x86_64 only: the simulator host
#                                                 qz730sim.exe over the stand-in platform, and the modules
#                                                 built against that platform, for the scenario suite
#
# The bitmaps come from the artwork generator of the native build (built here when missing). Optimised as
# the native build is (-O2, so the floating-point code is the same), without debug information.
#
#   scripts/build_windows.sh [--native-build DIR] [--out DIR] [--arch i686|x86_64] [--standin]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$root/build
out=$root/build-windows
archs=(i686 x86_64)
standin=OFF
while [ $# -gt 0 ]; do
  case "$1" in
    --native-build) native=$(realpath -m "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    --arch) archs=("$2"); shift 2 ;;
    --standin) standin=ON; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "build_windows.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

for a in "${archs[@]}"; do
  case "$a" in i686|x86_64) ;; *) echo "build_windows.sh: no such architecture: $a" >&2; exit 2 ;; esac
  if ! command -v "$a-w64-mingw32-g++" >/dev/null; then
    echo "build_windows.sh: $a-w64-mingw32-g++ is missing (scripts/bootstrap.sh installs mingw-w64)" >&2
    exit 1
  fi
done

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
jobs=$(nproc)

# The pictures, drawn by the native build's generator.
if [ ! -f "$native/modules/qz730sys.res/index.txt" ] || [ ! -f "$native/modules/lvarsound.res/index.txt" ]; then
  echo "== artwork (native build in $native)"
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$native" -j "$jobs" --target qz730_artwork
fi

# The tool that turns them into resource scripts runs here, on the build machine.
mkdir -p "$out/tools"
art_rc=$out/tools/qz730_art_rc
if [ ! -x "$art_rc" ] || [ "$root/platform/win32/art_rc.cpp" -nt "$art_rc" ]; then
  ${launcher:+ccache} g++ -std=c++20 -O1 -Wall -Wextra -Werror -o "$art_rc" "$root/platform/win32/art_rc.cpp" \
    $(pkg-config --cflags --libs cairo)
fi

for a in "${archs[@]}"; do
  echo "== windows $a"
  with_standin=OFF
  [ "$a" = x86_64 ] && with_standin=$standin
  cmake -S "$root/platform/win32" -B "$out/$a" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$a.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" "${launcher[@]}" \
    -DQZ730_ART_DIR="$native/modules" -DQZ730_ART_RC="$art_rc" -DQZ730_STANDIN_HOST=$with_standin >/dev/null
  cmake --build "$out/$a" -j "$jobs"
done
