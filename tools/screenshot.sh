#!/bin/bash
# Starts the program against the demo ERP database under Xvfb, reads a month and
# saves screenshots of the main window (and, with a menu entry, of its dialog).
#
#   tools/screenshot.sh OUT.png [SIZE] [MONTH] [MENU-ID PAGE DIALOG.png] [-- program switches]
#   tools/screenshot.sh /tmp/main.png 1366x768 2026-03
#   tools/screenshot.sh /tmp/main.png 1366x768 2026-03 88 4 /tmp/filter.png -- -ENGLISH
#   tools/screenshot.sh /tmp/main.png 1366x768 2026-03 100 0 /tmp/overview.png --click BBJTLLedger -- -BETA
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=${1:?output file}; size=${2:-1366x768}; month=${3:-$(date +%Y-%m)}
shift $(( $# < 3 ? $# : 3 ))
args=(--out "$out" --size "$size" --month "$month")
if [ $# -ge 3 ] && [ "$1" != "--" ]; then
  args+=(--menu "$1" --page "$2" --dialog-out "$3"); shift 3
fi
export ODBCSYSINI=$build/odbc ODBCINI=$build/odbc/odbc.ini
if [ ! -s "$build/demo/eazybusiness.sqlite" ]; then
  "$build/tools/bellwyn-demodb" --out "$build/demo/eazybusiness.sqlite" --year "${month%%-*}"
fi
# A home of its own, so that the screenshot starts with the program's defaults.
export HOME=${SCREENSHOT_HOME:-$(mktemp -d)}
mkdir -p "$HOME/Documents"
w=${size%x*}; h=${size#*x}
exec xvfb-run -a -s "-screen 0 ${w}x${h}x24" "$build/tools/bellwyn-screenshot" "${args[@]}" "$@"
