#!/usr/bin/env bash
# Serve start to the first byte of the start page, the same eBook and the same small client in clean Debian
# roots side by side: Debian 11 (glibc 2.31) against Debian 12 (2.36), and Debian 13 where its root is there.
# The roots are those of scripts/check-reader-root. Needs root (chroot); skipped otherwise.
# Usage: bench/serve_start_roots.sh BUILD_DIR [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-101}
if [ "$(id -u)" -ne 0 ]; then
    echo "serve_start_roots: needs root for chroot; skipped"
    exit 0
fi
declare -A roots=([bookworm]=${QUILLARY_READER_ROOT:-/var/tmp/quillary-reader-root}
    [bullseye]=/var/tmp/quillary-reader-root-bullseye [trixie]=/var/tmp/quillary-reader-root-trixie)
for release in bullseye bookworm; do
    [ -x "${roots[$release]}/bin/sh" ] || {
        echo "serve_start_roots: no $release root (scripts/check-reader-root makes it); skipped"
        exit 0
    }
done
work=$(mktemp -d /tmp/serve-start-roots.XXXXXX)
mounted=()
cleanup() {
    for root in "${mounted[@]}"; do umount "$root/proc" 2>/dev/null || true; rm -f "$root/tmp/bench-book.exe" "$root/tmp/bench_serve_start"; done
    rm -rf "$work"
}
trap cleanup EXIT
# The client, linked statically so that it runs in every root alike.
g++ -std=c++20 -O2 -static "$top/bench/bench_serve_start.cpp" -o "$work/bench_serve_start"
"$build/quillary" build "$top/examples/sample-book" -o "$work/book.exe" >/dev/null

declare -A median
for release in bullseye bookworm trixie; do
    root=${roots[$release]}
    [ -x "$root/bin/sh" ] || continue
    cp "$work/book.exe" "$root/tmp/bench-book.exe"
    cp "$work/bench_serve_start" "$root/tmp/bench_serve_start"
    mount -t proc proc "$root/proc"
    mounted+=("$root")
    line=$(chroot "$root" /tmp/bench_serve_start /tmp/bench-book.exe "$runs" | grep "start to first byte")
    median[$release]=$(echo "$line" | awk '{ print $(NF-8) }')
    echo "Debian $(cut -d. -f1 "$root/etc/debian_version") ($release): $line"
done
printf '%-52s %10s %10s %8s\n' "figure (median of $runs runs, ms)" "Debian 11" "Debian 12" "ratio"
awk -v old="${median[bullseye]}" -v new="${median[bookworm]}" \
    'BEGIN { printf "%-52s %10.2f %10.2f %8.2f\n", "serve start to first byte, same head and book", old, new, old / new }'
