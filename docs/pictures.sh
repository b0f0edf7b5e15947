#!/usr/bin/env bash
# The pictures of docs/ins.md are drawn by the page's own scenario, scenarios/ins_operation.scn, into
# docs-pictures/ of its working folder.
#
#   docs/pictures.sh check  [QZ730SIM MODULE_DIR WORKDIR]   draws them and compares them with docs/ins/
#   docs/pictures.sh update [QZ730SIM MODULE_DIR WORKDIR]   draws them and puts them into docs/ins/
#
# By default the host program and the modules of build/ are used, in a working folder of its own under /tmp.
# A check fails when a picture differs: the gauges draw differently now; look at the new pictures and, when
# they are right, remake docs/ins/ with `docs/pictures.sh update`.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
mode="${1:-check}"
sim="${2:-$root/build/bin/qz730sim}"
modules="${3:-$root/build/modules}"
if [ -n "${4:-}" ]; then
  work="$4"
else
  work="$(mktemp -d /tmp/qz730-docs-pictures.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi

case "$mode" in
  check|update) ;;
  *) echo "usage: $0 check|update [QZ730SIM MODULE_DIR WORKDIR]" >&2; exit 2 ;;
esac

rm -rf "$work"
"$sim" --modules "$modules" --workdir "$work" "$root/scenarios/ins_operation.scn"
drawn="$work/docs-pictures"

if [ "$mode" = update ]; then
  mkdir -p "$here/ins"
  rm -f "$here"/ins/*.png
  cp "$drawn"/*.png "$here/ins/"
  echo "docs/ins/: $(ls "$here/ins" | wc -l) pictures remade"
  exit 0
fi

status=0
for picture in "$drawn"/*.png; do
  name="$(basename "$picture")"
  if ! cmp -s "$picture" "$here/ins/$name"; then
    echo "docs/ins/$name differs from what scenarios/ins_operation.scn draws ($picture)" >&2
    status=1
  fi
done
for picture in "$here"/ins/*.png; do
  [ -e "$drawn/$(basename "$picture")" ] || { echo "docs/ins/$(basename "$picture") is no longer drawn" >&2; status=1; }
done
# Every picture the page shows is one of them.
for name in $(grep -o 'ins/[a-z0-9-]*\.png' "$here/ins.md" | sort -u); do
  [ -e "$here/$name" ] || { echo "docs/ins.md shows docs/$name, which is not drawn" >&2; status=1; }
done
[ "$status" = 0 ] || echo "remake them with: docs/pictures.sh update" >&2
exit "$status"
