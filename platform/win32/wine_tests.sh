#!/usr/bin/env bash
# Runs the Windows builds under wine64 (x86_64; 32-bit programs cannot run on these machines), in a wine
# prefix of a temporary folder made for this run and removed after it:
#   - qz730_wintest.exe against the real-platform DLLs (Win32 and DirectSound on ALSA's null device);
#   - with --scenarios LINUX_SIM MODULE_DIR: every scenario through the stand-in host qz730sim.exe, each
#     event log compared with the Linux host's (platform/win32/compare_logs.py).
# Exit 77 (skipped) when wine64 is missing.
#
#   platform/win32/wine_tests.sh BUILD_WINDOWS_DIR [--scenarios LINUX_QZ730SIM LINUX_MODULE_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dir=$(realpath "${1:?usage: wine_tests.sh BUILD_WINDOWS_DIR [--scenarios LINUX_QZ730SIM LINUX_MODULE_DIR]}")
shift
linux_sim="" linux_modules=""
if [ "${1:-}" = --scenarios ]; then linux_sim=$(realpath "$2"); linux_modules=$(realpath "$3"); fi

wine=$(command -v wine64 || true)
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "wine_tests: wine64 is missing (scripts/bootstrap.sh installs it); skipped" >&2
  exit 77
fi
wineserver=$(dirname "$wine")/wineserver
command -v "$wineserver" >/dev/null || wineserver=$(command -v wineserver || echo wineserver)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qz730-wine.XXXXXX")
cleanup() {
  WINEPREFIX=$tmp/prefix "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A prefix of our own, no display (the null graphics driver), sound to ALSA's null device.
export WINEPREFIX=$tmp/prefix HOME=$tmp/home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME"
printf 'pcm.!default { type null }\nctl.!default { type null }\n' >"$HOME/.asoundrc"
echo "== wine prefix (the first start takes a while)"
"$wine" wineboot -i >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
"$wineserver" -w
# One server for the whole run: each program then starts in a second, not ten.
"$wineserver" -p

winpath() { echo "Z:${1//\//\\}"; }

status=0
echo "== qz730_wintest.exe (x86_64, real platform)"
mkdir -p "$tmp/run" && cd "$tmp/run"
if ! timeout 300 "$wine" "$dir/x86_64/bin/qz730_wintest.exe" "$(winpath "$dir/x86_64/modules")"; then
  echo "FAIL: qz730_wintest.exe" >&2
  status=1
fi

if [ -n "$linux_sim" ]; then
  echo "== scenarios through qz730sim.exe (x86_64, stand-in platform) against the Linux host"
  standin=$dir/x86_64/standin
  for scenario in "$root"/scenarios/*.scn; do
    name=$(basename "$scenario" .scn)
    case $name in
      # Its checks are the pictures' files, and the Windows build of the host draws none.
      panel_pictures) echo "skip $name: checks drawn pictures; the Windows host draws none"; continue ;;
      # It imports a flight plan, and the Windows build of the host reads none.
      ins_plan_flight) echo "skip $name: imports a flight plan; the Windows host reads none"; continue ;;
      # It checks the default level's long memory of the log, and the comparison logs every call.
      log_whole_flight) echo "skip $name: checks the default log level, and the comparison runs at all"; continue ;;
    esac
    rm -rf "$tmp/linux-$name" "$tmp/win-$name"
    # Every call logged (--log-level all): the default level's choice of repeated reads follows the host's
    # call-site table, which is not the modules' behaviour being compared.
    "$linux_sim" --modules "$linux_modules" --workdir "$tmp/linux-$name" --log "$tmp/linux-$name.log" --log-level all "$scenario" \
      >"$tmp/linux-$name.out" 2>&1 || true
    set +e
    timeout 600 "$wine" "$standin/bin/qz730sim.exe" --modules "$(winpath "$standin/modules")" \
      --workdir "$(winpath "$tmp/win-$name")" --log "$(winpath "$tmp/win-$name.log")" --log-level all "$(winpath "$scenario")" \
      >"$tmp/win-$name.out" 2>&1
    win_rc=$?
    set -e
    if [ "$win_rc" -ne 0 ]; then
      echo "FAIL $name: qz730sim.exe exited $win_rc"; tail -5 "$tmp/win-$name.out"; status=1; continue
    fi
    if ! python3 "$here/compare_logs.py" "$tmp/linux-$name.log" "$tmp/win-$name.log"; then
      echo "FAIL $name: the event logs differ"; status=1; continue
    fi
    echo "ok   $name"
  done
fi
exit $status
