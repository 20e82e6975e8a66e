#!/usr/bin/env bash
# From starting an eBook to the first frame its window shows the start page, beside a bare
# QWebEngineView (bare_web_view) loading the same page from disk: a pure green page, seen on a real X
# server (Xvfb) by paint_watch. Pairs alternate which program goes first; the medians and their ratio
# are printed. Goal: the book within 1.1 x the bare view. A third program in each round, the bare view
# fetching the page from the book's own server (BOOK --serve), tells what HTTP itself costs.
# Usage: bench/launch_to_paint.sh BUILD_DIR [PAIRS]    (PAIRS: 7; QUILLARY_TRACE_START=1 adds each run's
# start-up lines, in milliseconds from the launch)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
pairs=${2:-${PAIRS:-7}}
for program in "$build/bench/paint_watch" "$build/bench/bare_web_view" "$build/quillary"; do
    [ -x "$program" ] || { echo "launch_to_paint: $program is not built (make bench); skipped"; exit 0; }
done
if [ -z "${LAUNCH_TO_PAINT_DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "launch_to_paint: needs xvfb-run (xvfb); skipped"; exit 0; }
    export LAUNCH_TO_PAINT_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$build" "$pairs"
fi

work=$(mktemp -d /tmp/launch-to-paint.XXXXXX)
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/green" "$work/config"
printf '<!DOCTYPE html>\n<html><head><title>Green</title></head><body style="margin:0;background:#00ff00;height:100vh"></body></html>\n' \
    >"$work/green/index.html"
"$build/quillary" build "$work/green" -o "$work/green.book" --title Green >/dev/null
# Both programs alike: a configuration folder of their own, no display of the Qt version's warnings.
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# One run: prints its milliseconds; with QUILLARY_TRACE_START=1 the book's lines follow, from the launch.
run() {
    local log="$work/run.log" out
    out=$("$build/bench/paint_watch" "$@" 2>"$log") || { cat "$log" >&2; echo "launch_to_paint: a run failed" >&2; exit 1; }
    echo "${out#launch_to_paint }"
    if [ -n "${QUILLARY_TRACE_START:-}" ]; then
        local start
        start=$(awk '$1 == "monotonic" { print $2 }' "$log")
        awk -v start="$start" '$1 == "quillary-trace" { printf "      %8.1f  %s\n", $2 - start, substr($0, index($0, $3)) }' \
            "$log" >&2
    fi
}
# The book serving itself, for the bare view over HTTP.
mkfifo "$work/address"
"$work/green.book" --serve >"$work/address" 2>/dev/null &
server=$!
read -r address <"$work/address"
case "$address" in http://127.0.0.1:*) ;; *) echo "launch_to_paint: the book did not serve itself" >&2; exit 1 ;; esac

book() { run "$work/green.book"; }
bare() { run "$build/bench/bare_web_view" "$work/green/index.html"; }
bareHttp() { run "$build/bench/bare_web_view" "$address"; }

# The first start of each fills the page cache and makes the configuration; it is not counted.
book >/dev/null
bare >/dev/null
bareHttp >/dev/null
books=()
bares=()
https=()
ratios=()
for ((i = 1; i <= pairs; i++)); do
    if ((i % 2)); then
        b=$(book)
        w=$(bare)
    else
        w=$(bare)
        b=$(book)
    fi
    h=$(bareHttp)
    books+=("$b")
    bares+=("$w")
    https+=("$h")
    ratios+=("$(awk -v b="$b" -v w="$w" 'BEGIN { print b / w }')")
    echo "pair $i: book $b ms, bare view $w ms (bare view over the book's server $h ms)"
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mb=$(median "${books[@]}")
mw=$(median "${bares[@]}")
mh=$(median "${https[@]}")
mr=$(median "${ratios[@]}")
# The pairs' own ratios too: each pair runs back to back, so a busy spell of the machine weighs less.
awk -v b="$mb" -v w="$mw" -v h="$mh" -v r="$mr" -v n="$pairs" \
    'BEGIN { printf "launch to painted, median of %d pairs: book %.0f ms, bare QWebEngineView %.0f ms: %.2f x (goal <= 1.1 x; median of the pairs'"'"' ratios %.2f x); the bare view over the book'"'"'s server %.0f ms (%.2f x)\n", n, b, w, b / w, r, h, h / w }'
