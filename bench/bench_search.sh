#!/usr/bin/env bash
# The book's own search on a documentation set of 1000 pages: Debian's CMake manual (package cmake-doc),
# its first 1000 pages in path order with their style sheets. Side by side: `quillary build` with the
# search and with --no-search (each five times on a warm cache, the best counts; once with the link
# check the build does by default, once without it), then bench_search_index for the index size and,
# on the book built with the search and served by itself as the book's window reads it, the time from
# each keystroke of a query to its results painted and to their snippets painted.
# Goals: index at most 15 % of the pages' text; results painted within 50 ms; the build at most 25 %
# slower with the search. Usage: bench_search.sh [BUILD] (a build folder with quillary and
# bench/bench_search_index); INSTRUCTIONS=1 counts the builds' instructions instead of timing them.
set -euo pipefail
build=${1:-build}
quillary="$build/quillary"
bench="$build/bench/bench_search_index"
docs=${DOCS:-/usr/share/doc/cmake-doc/html}
[ -x "$quillary" ] || { echo "bench_search: $quillary was not built" >&2; exit 1; }
[ -x "$bench" ] || { echo "bench_search: $bench was not built" >&2; exit 1; }
[ -d "$docs" ] || { echo "bench_search: no $docs (apt-get install cmake-doc, or set DOCS)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_search.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/docs"
mkdir -p "$tree"
mapfile -t found < <(cd "$docs" && find . -name '*.html' -not -path './_*' | sort)
(cd "$docs" && cp --parents -t "$tree" "${found[@]:0:1000}")
cp -r "$docs/_static" "$tree/" 2>/dev/null || true
pages=$(find "$tree" -name '*.html' | wc -l)
echo "documentation set: $pages pages, $(du -sh "$tree" | cut -f1)"

best() { # label, then the command
    local label=$1 best=999999 start end ms
    shift
    # INSTRUCTIONS=1: one pass under callgrind instead, counted in millions of instructions; wall times
    # on a machine shared with other work are loose.
    if [ -n "${INSTRUCTIONS:-}" ]; then
        valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$@" > /dev/null 2>&1
        best=$(awk '/^summary:/ { printf "%d", $2 / 1e6 }' "$work/cg")
        printf '%-40s %6d million instructions\n' "$label" "$best" >&2
        echo "$best"
        return
    fi
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$@" > /dev/null 2>&1
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        [ "$ms" -lt "$best" ] && best=$ms
    done
    printf '%-40s %6d ms\n' "$label" "$best" >&2
    echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f %%", (a / b - 1) * 100 }'; }

with=$(best "build with search" "$quillary" build "$tree" -o "$work/a.exe")
without=$(best "build --no-search" "$quillary" build "$tree" -o "$work/b.exe" --no-search)
echo "slower with search (with the link check):    $(ratio "$with" "$without")"
with=$(best "build --no-link-check with search" "$quillary" build "$tree" -o "$work/a.exe" --no-link-check)
without=$(best "build --no-link-check --no-search" "$quillary" build "$tree" -o "$work/b.exe" --no-link-check --no-search)
echo "slower with search (without the link check): $(ratio "$with" "$without")"

# Chromium's sandbox cannot start as root.
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-1} \
    "$bench" "$tree" "$work/a.exe" 2>/dev/null
