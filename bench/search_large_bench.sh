#!/usr/bin/env bash
# The search on a large book: Debian's Python 3.11 manual (python3.11-doc, installed when missing) copied
# into as many folders as make some 25,000 pages, indexed as a compile indexes it; then, in a real
# browser engine, the time of the very first query after the search page has loaded (the index read for
# the first time included; goal: at most 50 ms), the median and slowest times of queries typed a
# character at a time, and the page's own work per keystroke.
# Side by side: the same book's search page with the search page's script of revision BEFORE (default
# a986fa6, before the scores were kept in typed arrays; the index is the same), each loaded afresh for
# each first query, taking turns. FOLDER instead of the copies: any folder of pages (rust-doc's
# /usr/share/doc/rust-doc/html has 32,101). Usage: bench/search_large_bench.sh BUILD_DIR [PAGES|FOLDER]
set -euo pipefail
build=$(cd "${1:?usage: search_large_bench.sh BUILD_DIR [PAGES|FOLDER]}" && pwd)
want=${2:-25000}
before=${BEFORE:-a986fa6}
bench="$build/bench/bench_search_index"
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$bench" ] || { echo "search_large_bench: $bench was not built" >&2; exit 1; }
work=$(mktemp -d /tmp/search-large.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ -d "$want" ]; then
    set_dir=$want
    echo "set: $(find "$set_dir" -name '*.html' | wc -l) pages of $set_dir"
    queries=${QUERIES:-"Range,Vec,std::vec,HashMap insert,iter,xylophone"}
else
    docs=/usr/share/doc/python3.11/html
    if [ ! -d "$docs" ]; then
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3.11-doc >/dev/null
    fi
    mapfile -t pages < <(cd "$docs" && find . -name '*.html' | sort)
    copies=$(((want + ${#pages[@]} - 1) / ${#pages[@]}))
    for i in $(seq 1 "$copies"); do
        mkdir -p "$work/set/v$i"
        (cd "$docs" && cp --parents -t "$work/set/v$i" "${pages[@]}")
    done
    set_dir=$work/set
    echo "set: $(find "$set_dir" -name '*.html' | wc -l) pages ($copies copies of the Python 3.11 manual)"
    queries=${QUERIES:-"os.path,f-string,dict,asyncio gather,subprocess run,xylophone"}
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-1}

# The book's search page as this build makes it (its size and build time said once), and the same page
# with the script of BEFORE.
SEARCH_PAGE="$work/after.html" QUERIES=xylophone "$bench" "$set_dir" 2>/dev/null | sed -n '1,/^read + index/p'
git -C "$here/.." show "$before:assets/search/quillary-search.html" > "$work/before-template.html"
python3 - "$work/after.html" "$work/before-template.html" "$work/before.html" <<'EOF'
import sys
page = open(sys.argv[1], encoding="utf-8").read()
template = open(sys.argv[2], encoding="utf-8").read()
def part(name):
    opening = 'id="quillary-%s">' % name
    start = page.index(opening) + len(opening)
    return page[start:page.index("</script>", start)]
book, contents, index = part("book"), part("contents"), part("index")
# A script from before the contents had their own element finds them in the book's JSON.
if "@CONTENTS@" not in template:
    book = book[:-1] + ',"contents":' + contents + "}"
out, at = "", 0
for marker, text in (("@BOOK@", book), ("@CONTENTS@", contents), ("@INDEX@", index)):
    found = template.find(marker, at)
    if found >= 0:
        out, at = out + template[at:found] + text, found + len(marker)
open(sys.argv[3], "w", encoding="utf-8").write(out + template[at:])
EOF

# Each first query on a page loaded afresh, the two taking turns; the keystroke figures of every run.
IFS=, read -r -a list <<< "$queries"
for first in "${list[@]:0:3}"; do
    rest=$(printf '%s\n' "${list[@]}" | grep -vxF -- "$first" | paste -sd, -)
    for which in before after; do
        out=$(QUERIES="$first,$rest" "$bench" "$work/$which.html" 2>/dev/null)
        printf '%-6s %s\n' "$which" "$(grep '^first query' <<< "$out")"
        grep -E "^(page ready|results painted|the page's work)" <<< "$out" | sed "s/^/$which   /"
    done
done
