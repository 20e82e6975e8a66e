#!/usr/bin/env bash
# The container and the server are built for size, as the eBook's head serves with them and every byte of it
# heads every eBook. This measures what that costs the two programs that link them too, beside a reference
# quillary file (another build's, e.g. one from before a change of flags), in one run, alternating:
#   - the window program's serving: requests per second for a 4 KiB page (wrk, "Connection: close") and
#     throughput for a 200 MB file, from a book that each quillary made, its window opened offscreen
#   - the creator's compile of 100 files (200 MB, the default filters' types), best of five
# Goal: every figure at least 0.95 x the reference's.
# Usage: bench/library_flags_bench.sh BUILD_DIR [REFERENCE_QUILLARY]. make bench passes BUILD_DIR alone: this
# then says what it needs and measures nothing. Installs wrk if missing.
set -euo pipefail
build=$(cd "${1:?usage: library_flags_bench.sh BUILD_DIR [REFERENCE_QUILLARY]}" && pwd)
reference=${2:-}
if [ -z "$reference" ]; then
    echo "library_flags_bench: give a reference quillary file to compare with: bench/library_flags_bench.sh $build OTHER/quillary"
    exit 0
fi
reference=$(realpath "$reference")
quillary="$build/quillary"
for program in "$quillary" "$reference"; do
    [ -x "$program" ] || { echo "library_flags_bench: $program was not built" >&2; exit 1; }
done
if ! command -v wrk >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wrk >/dev/null
fi

work=$(mktemp -d /tmp/library-flags-bench.XXXXXX)
book_pid=""
cleanup() {
    [ -z "$book_pid" ] || kill "$book_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# --- the books -----------------------------------------------------------------------------------
site="$work/site"
mkdir -p "$site"
{
    printf '<!DOCTYPE html>\n<html><head><title>Page</title></head><body>\n'
    for i in $(seq 1 200); do printf '<p>Paragraph %03d of the benchmark page.</p>\n' "$i"; done
} >"$work/page.full"
head -c 4096 "$work/page.full" >"$site/page.html"
head -c 200000000 /dev/urandom >"$site/big.pdf"
"$quillary" build "$site" -o "$work/new.exe" --start "$site/page.html" --no-search --no-link-check >/dev/null
"$reference" build "$site" -o "$work/reference.exe" --start "$site/page.html" --no-search --no-link-check >/dev/null

# Opens BOOK's window offscreen; sets book_pid and book_port once the window's server listens.
start_window() {
    QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
        "$1" >"$work/window.out" 2>&1 &
    book_pid=$!
    book_port=""
    for _ in $(seq 1 200); do
        book_port=$(ss -ltnpH 2>/dev/null | awk -v pid="pid=$book_pid," '$0 ~ pid && !port { port = $4; sub(/.*:/, "", port) } END { print port }')
        [ -z "$book_port" ] || break
        sleep 0.05
    done
    [ -n "$book_port" ] || { echo "library_flags_bench: $1 opened no server: $(cat "$work/window.out")" >&2; exit 1; }
    sleep 1 # the window's own first page
}
stop_window() {
    kill -TERM "$book_pid"
    wait "$book_pid" 2>/dev/null || true
    book_pid=""
}

rps() {
    wrk -t1 -c8 -d4s -H "Connection: close" "http://127.0.0.1:$book_port/page.html" |
        awk '/^Requests\/sec:/ { printf "%.0f", $2 }'
}
mbps() {
    wrk -t1 -c1 -d8s --timeout 60s -H "Connection: close" "http://127.0.0.1:$book_port/big.pdf" | awk '/^Transfer\/sec:/ {
        v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[A-Za-z]+$/, "", v)
        f = (u == "GB") ? 1024 : (u == "MB") ? 1 : (u == "KB") ? 1 / 1024 : 1 / 1048576
        printf "%.0f", v * f }'
}
best() { printf '%s\n' "$@" | sort -g | tail -1; }
least() { printf '%s\n' "$@" | sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# --- the window's serving, three rounds each, alternating -----------------------------------------
new_rps=() ref_rps=() new_mbps=() ref_mbps=()
for round in 1 2 3; do
    for which in new reference; do
        start_window "$work/$which.exe"
        cmp <(curl -s "http://127.0.0.1:$book_port/page.html") "$site/page.html" ||
            { echo "library_flags_bench: the $which window served a wrong page" >&2; exit 1; }
        r=$(rps) m=$(mbps)
        stop_window
        if [ "$which" = new ]; then new_rps+=("$r") new_mbps+=("$m"); else ref_rps+=("$r") ref_mbps+=("$m"); fi
    done
done

# --- the creator's compile, five rounds each, alternating -----------------------------------------
tree="$work/tree"
head -c $((2 << 20)) /dev/urandom >"$work/blob"
exts=(htm jpg png pdf wav css txt mp3 gif js)
for n in $(seq 0 99); do
    mkdir -p "$tree/part$((n % 10))"
    cp "$work/blob" "$tree/part$((n % 10))/file$n.${exts[$((n % 10))]}"
done
now() { date +%s%N; }
compile_ms() {
    local t0
    t0=$(now)
    "$1" build "$tree" -o "$work/compiled.exe" --title Bench --no-link-check --no-search >/dev/null
    echo $((($(now) - t0) / 1000000))
}
compile_ms "$quillary" >/dev/null # warm the cache
new_ms=() ref_ms=()
for round in 1 2 3 4 5; do
    new_ms+=("$(compile_ms "$quillary")")
    ref_ms+=("$(compile_ms "$reference")")
done

nr=$(best "${new_rps[@]}") rr=$(best "${ref_rps[@]}")
nm=$(best "${new_mbps[@]}") rm_=$(best "${ref_mbps[@]}")
nc=$(least "${new_ms[@]}") rc=$(least "${ref_ms[@]}")
printf '%-44s %12s %12s %8s\n' "" "this build" "reference" "ratio"
printf '%-44s %12s %12s %8s\n' "window, 4 KiB page (requests/s)" "$nr" "$rr" "$(ratio "$nr" "$rr")"
printf '%-44s %12s %12s %8s\n' "window, 200 MB file (MB/s)" "$nm" "$rm_" "$(ratio "$nm" "$rm_")"
printf '%-44s %12s %12s %8s\n' "creator, compile of 200 MB (ms; speed ratio)" "$nc" "$rc" "$(ratio "$rc" "$nc")"
echo "(goal: each ratio at least 0.95; best of 3 rounds for the window, of 5 for the compile)"
