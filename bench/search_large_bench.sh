#!/usr/bin/env bash
# The search on a large book: Debian's Python 3.11 manual (python3.11-doc, installed when missing) copied
# into as many folders as make some 25,000 pages, indexed as a compile indexes it; then, in a real
# browser engine, the time of the very first query after the search page has loaded (the index read for
# the first time included; goal: at most 50 ms) and the median and slowest times of queries typed a
# character at a time. Usage: bench/search_large_bench.sh BUILD_DIR [PAGES]
set -euo pipefail
build=$(cd "${1:?usage: search_large_bench.sh BUILD_DIR [PAGES]}" && pwd)
want=${2:-25000}
bench="$build/bench/bench_search_index"
[ -x "$bench" ] || { echo "search_large_bench: $bench was not built" >&2; exit 1; }
docs=/usr/share/doc/python3.11/html
if [ ! -d "$docs" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3.11-doc >/dev/null
fi
work=$(mktemp -d /tmp/search-large.XXXXXX)
trap 'rm -rf "$work"' EXIT
mapfile -t pages < <(cd "$docs" && find . -name '*.html' | sort)
copies=$(((want + ${#pages[@]} - 1) / ${#pages[@]}))
for i in $(seq 1 "$copies"); do
    mkdir -p "$work/set/v$i"
    (cd "$docs" && cp --parents -t "$work/set/v$i" "${pages[@]}")
done
echo "set: $(find "$work/set" -name '*.html' | wc -l) pages ($copies copies of the Python 3.11 manual)"
QUERIES=${QUERIES:-"os.path,f-string,dict,asyncio gather,subprocess run,xylophone"} \
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-1} \
    "$bench" "$work/set" 2>/dev/null
