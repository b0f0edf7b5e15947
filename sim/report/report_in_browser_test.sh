#!/usr/bin/env bash
# Opens a flight report in headless Chromium, takes a screenshot and checks that its pictures drew; then,
# through the browser's DevTools protocol, that its parts drew (the map's runway and scale bar, the landing
# box, the expectations section with as many expectations as the scenario checks before its report) and
# that a snapshot opens at full size on a click.
#   report_in_browser_test.sh REPORT.html CHECKER SCRATCH_DIR SCENARIO.scn DOM_CHECK.mjs
# Exit 77 (the test is skipped) when Chromium is not installed; scripts/bootstrap.sh installs it.
set -uo pipefail
report=$1 checker=$2 scratch=$3 scenario=$4 dom_check=$5

browser=""
for candidate in chromium chromium-browser; do
  if command -v "$candidate" >/dev/null 2>&1; then
    browser=$candidate
    break
  fi
done
if [ -z "$browser" ]; then
  echo "chromium is not installed: skipped (scripts/bootstrap.sh installs it)"
  exit 77
fi
if [ ! -s "$report" ]; then
  echo "no report at $report" >&2
  exit 1
fi

rm -rf "$scratch"
mkdir -p "$scratch/profile"
shot="$scratch/report.png"
# A tall window: the map, the profiles, the timeline and the snapshots below them.
timeout 180 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$scratch/profile" --window-size=1100,8000 --hide-scrollbars \
  --screenshot="$shot" "file://$(realpath "$report")" >"$scratch/browser.log" 2>&1
if [ ! -s "$shot" ]; then
  echo "the browser wrote no screenshot; its output:" >&2
  cat "$scratch/browser.log" >&2
  exit 1
fi
"$checker" "$shot" || exit 1

if ! command -v node >/dev/null 2>&1; then
  echo "node is not installed: the page's parts are not checked (scripts/bootstrap.sh installs it)"
  exit 77
fi
# The expectations the scenario checks before it writes the report.
expectations=$(awk '/^report [^ ]+\.html/{exit} /^expect /{n++} END{print n+0}' "$scenario")
exec timeout 180 node "$dom_check" "$browser" "$report" "$scratch" "$expectations"
