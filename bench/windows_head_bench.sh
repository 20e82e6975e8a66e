#!/usr/bin/env bash
# The Windows head under Wine beside the Linux head, on the same book in one run:
#   - start of "BOOK --serve" to the first byte of its start page (median of 5), and Wine's own start
#     (a bare "wine64 cmd /c exit") beside it, so what is ours shows apart from Wine's cost
#   - requests per second for a 4 KiB page (wrk, "Connection: close", 4 s each), and beside them a bare
#     blocking Winsock server under Wine (wine_bare_server.cpp), which is Wine's own ceiling
#   - the Windows head's size, and what it leaves of the loader's 1,500,000-byte window
# Usage: bench/windows_head_bench.sh BUILD_DIR. Needs wine64 and wrk (installed when missing).
set -euo pipefail
build=$(cd "${1:?usage: windows_head_bench.sh BUILD_DIR}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
linux_head="$build/launcher/bookview"
windows_head="$build/bookview.exe"
packer="$build/bench/serve_bench_book"
for program in "$linux_head" "$windows_head" "$packer"; do
    [ -f "$program" ] || { echo "windows_head_bench: $program was not built" >&2; exit 1; }
done
command -v wrk >/dev/null || { [ "$(id -u)" -eq 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wrk >/dev/null; }
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$top/scripts/wine-prefix" "$WINEPREFIX"

work=$(mktemp -d /tmp/windows-head-bench.XXXXXX)
book_pid=""
cleanup() {
    [ -z "$book_pid" ] || kill "$book_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    "$top/scripts/wine-prefix" --stop "$WINEPREFIX"
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site"
{
    printf '<!DOCTYPE html>\n<html><head><title>Page</title></head><body>\n'
    for i in $(seq 1 200); do printf '<p>Paragraph %03d of the benchmark page.</p>\n' "$i"; done
} >"$work/page.full"
head -c 4096 "$work/page.full" >"$work/site/page.html"
strip -o "$work/linux-stub" "$linux_head"
"$packer" "$work/linux-stub" "$work/site" "$work/site/page.html" "$work/linux-book" >/dev/null
"$packer" "$windows_head" "$work/site" "$work/site/page.html" "$work/book.exe" >/dev/null
chmod +x "$work/linux-book"

now_ms() { date +%s%3N; }
# Starts the book (a command line), waits for its address, then for the first byte of its start page;
# prints the milliseconds from the start to that byte and leaves the book running as book_pid.
start_and_fetch() {
    rm -f "$work/out"
    local began address
    began=$(now_ms)
    "$@" --serve >"$work/out" 2>/dev/null &
    book_pid=$!
    until address=$(head -1 "$work/out" 2>/dev/null) && [ -n "$address" ]; do sleep 0.005; done
    address=${address%$'\r'} # a Windows program ends its lines with CR LF
    curl -s -o /dev/null "$address"
    echo $(($(now_ms) - began))
    book_address=$address
}
stop_book() {
    kill -INT "$book_pid" 2>/dev/null || true
    wait "$book_pid" 2>/dev/null || true
    book_pid=""
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
rps() { wrk -t1 -c8 -d4s -H "Connection: close" "$1" | awk '/^Requests\/sec:/ { printf "%d", $2 }'; }

wine_start=$(for i in 1 2 3 4 5; do b=$(now_ms); "$wine" cmd /c exit >/dev/null 2>&1; echo $(($(now_ms) - b)); done | median)
linux_first=$(for i in 1 2 3 4 5; do start_and_fetch "$work/linux-book"; stop_book; done | median)
windows_first=$(for i in 1 2 3 4 5; do start_and_fetch "$wine" "$work/book.exe"; stop_book; done | median)

start_and_fetch "$work/linux-book" >/dev/null
linux_rps=$(rps "$book_address")
stop_book
start_and_fetch "$wine" "$work/book.exe" >/dev/null
windows_rps=$(rps "$book_address")
stop_book
x86_64-w64-mingw32-g++-posix -O2 -static -o "$work/bare.exe" "$top/bench/wine_bare_server.cpp" -lws2_32
"$wine" "$work/bare.exe" 23457 >"$work/bare.out" 2>/dev/null &
book_pid=$!
until [ -s "$work/bare.out" ]; do sleep 0.05; done
bare_rps=$(rps "http://127.0.0.1:23457/")
kill "$book_pid"; wait "$book_pid" 2>/dev/null || true; book_pid=""

program_size=$(stat -c %s "$build/launcher/windows/bookview.exe")
stub_size=$(stat -c %s "$windows_head")
echo "start to first byte: Windows head under Wine ${windows_first} ms, Linux head ${linux_first} ms" \
    "($(ratio "$windows_first" "$linux_first") x); Wine's own start (cmd /c exit) ${wine_start} ms," \
    "so ours under Wine is about $((windows_first - wine_start)) ms"
echo "4 KiB page: Windows head under Wine ${windows_rps} requests/s, Linux head ${linux_rps} requests/s" \
    "($(ratio "$windows_rps" "$linux_rps") x); a bare blocking Winsock server under Wine ${bare_rps} requests/s" \
    "(the head reaches $(ratio "$windows_rps" "$bare_rps") x Wine's own ceiling)"
echo "Windows head: ${program_size} bytes (limit 400000), ${stub_size} bytes padded;" \
    "it leaves $((1500000 - (stub_size - 380000))) bytes of the 1500000-byte window for a book's sections"
