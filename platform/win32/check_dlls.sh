#!/usr/bin/env bash
# Checks the Windows DLLs of both architectures in a build-windows folder: each exports exactly
# ImportTable and Linkage, undecorated, imports only system DLLs, is built for its machine, and carries
# its resources (bitmaps and version record). Exit 77 (skipped) when mingw-w64's binutils are missing.
#
#   platform/win32/check_dlls.sh BUILD_WINDOWS_DIR
set -euo pipefail
dir=${1:?usage: check_dlls.sh BUILD_WINDOWS_DIR}
allowed="kernel32.dll user32.dll dsound.dll msvcrt.dll winmm.dll"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

for arch in i686 x86_64; do
  objdump=$arch-w64-mingw32-objdump
  if ! command -v "$objdump" >/dev/null; then
    echo "check_dlls: $objdump is missing (scripts/bootstrap.sh installs binutils-mingw-w64); skipped" >&2
    exit 77
  fi
  case $arch in i686) format=pei-i386 ;; x86_64) format=pei-x86-64 ;; esac
  for module in qz730sys lvarsound; do
    dll=$dir/$arch/modules/$module.dll
    [ -f "$dll" ] || { fail "$dll is missing"; continue; }
    headers=$("$objdump" -p "$dll")
    grep -q "file format $format" <<<"$headers" || fail "$dll is not $format"
    # The export name table: "[ n] name" lines after "[Ordinal/Name Pointer] Table".
    exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
    [ "$exports" = "ImportTable Linkage " ] || fail "$dll exports '$exports', not exactly ImportTable and Linkage"
    for imported in $(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z'); do
      grep -qw -- "$imported" <<<"$allowed" || fail "$dll imports $imported"
    done
    rsrc=$("$objdump" -h "$dll" | awk '$2 == ".rsrc" { print $3 }')
    [ -n "$rsrc" ] && rsrc=$((16#$rsrc))
    [ -n "$rsrc" ] && [ "$rsrc" -gt 1000 ] || fail "$dll has no resources"
    echo "$arch $module.dll: exports $exports; imports $(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr '\n' ' '); resources ${rsrc:-0} bytes"
  done
done
exit $status
