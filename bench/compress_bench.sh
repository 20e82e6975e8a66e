#!/usr/bin/env bash
# A book made with --compress beside `zip -9 -r` of the same folder, and what compression costs in serving.
# Prints, side by side:
#   - book size with --compress / zip -9 (goal: at most 1.2), and without --compress / zip -9, on a
#     generated Sphinx-like set of 3000 pages and on Debian's Python 3.11 and CMake manuals
#     (python3.11-doc, cmake-doc; installed when missing)
#   - requests per second for a 40 KB page stored compressed, sent as gzip and sent decoded, each beside
#     the same page stored whole (goal: at least 1.0 for gzip)
# Usage: bench/compress_bench.sh BUILD_DIR (a build with quillary and launcher/bookview).
set -euo pipefail
build=$(cd "${1:?usage: compress_bench.sh BUILD_DIR}" && pwd)
quillary="$build/quillary"
[ -x "$quillary" ] || { echo "compress_bench: $quillary was not built" >&2; exit 1; }

missing=()
[ -d /usr/share/doc/python3.11/html ] || missing+=(python3.11-doc)
[ -d /usr/share/doc/cmake-doc/html ] || missing+=(cmake-doc)
command -v wrk >/dev/null || missing+=(wrk)
command -v zip >/dev/null || missing+=(zip)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "compress_bench: installing ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

work=$(mktemp -d /tmp/compress-bench.XXXXXX)
book_pid=""
cleanup() {
    [ -z "$book_pid" ] || kill "$book_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mb() { awk -v a="$1" 'BEGIN { printf "%.1f MB", a / 1e6 }'; }

# A Sphinx-like set: pages of varied prose in the classic theme's frame, with its style sheets and scripts.
python3 - "$work/sphinx" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(7)
words = ("the module function returns value object list string path file directory argument option default "
         "class method attribute instance error exception raise type integer float bytes encoding buffer "
         "stream socket thread process lock event queue timeout signal handler callback iterator generator "
         "context manager decorator descriptor property slot weak reference garbage collector interpreter").split()
os.makedirs(f"{root}/_static", exist_ok=True)
with open(f"{root}/_static/basic.css", "w") as f:
    for i in range(600):
        f.write(f"div.body p.x{i} {{ margin: {i % 9}px; color: #{i * 2654435761 % 16777216:06x}; }}\n")
with open(f"{root}/_static/doctools.js", "w") as f:
    for i in range(400):
        f.write(f"function helper{i}(a, b) {{ return a.replace(/x{i}/g, b) + '{random.choice(words)}'; }}\n")
for n in range(3000):
    folder = f"{root}/{['library', 'reference', 'howto', 'tutorial'][n % 4]}"
    os.makedirs(folder, exist_ok=True)
    body = []
    for s in range(random.randint(4, 30)):
        body.append(f"<section id=\"s{s}\"><h2>Section {s}<a class=\"headerlink\" href=\"#s{s}\">¶</a></h2>")
        for p in range(random.randint(1, 6)):
            body.append("<p>" + " ".join(random.choice(words) for _ in range(random.randint(20, 90))) + ".</p>")
        body.append("</section>")
    with open(f"{folder}/page{n}.html", "w") as f:
        f.write(f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>Page {n} — Docs</title>
<link rel="stylesheet" href="../_static/basic.css"><script src="../_static/doctools.js"></script></head><body>
<div class="related" role="navigation"><h3>Navigation</h3><ul><li><a href="../genindex.html">index</a></li></ul></div>
<div class="document"><div class="body" role="main"><h1>Page {n}</h1>{''.join(body)}</div></div>
<div class="sphinxsidebar" role="navigation"><h3>This Page</h3></div></body></html>""")
with open(f"{root}/index.html", "w") as f:
    f.write("<html><body><h1>Docs</h1></body></html>")
PY

size_row() { # name, folder
    local name=$1 folder=$2
    (cd "$folder" && zip -9 -r -q "$work/$name.zip" .)
    "$quillary" build "$folder" --all --no-link-check -o "$work/$name-plain.exe" >/dev/null 2>&1
    "$quillary" build "$folder" --all --no-link-check --compress -o "$work/$name-compressed.exe" >/dev/null 2>&1
    local zipped plain compressed
    zipped=$(stat -c %s "$work/$name.zip")
    plain=$(stat -c %s "$work/$name-plain.exe")
    compressed=$(stat -c %s "$work/$name-compressed.exe")
    printf '%-26s zip -9 %10s   book %10s (%s x zip)   --compress %10s (%s x zip)\n' "$name" "$(mb "$zipped")" \
        "$(mb "$plain")" "$(ratio "$plain" "$zipped")" "$(mb "$compressed")" "$(ratio "$compressed" "$zipped")"
    rm -f "$work/$name.zip" "$work/$name-plain.exe" "$work/$name-compressed.exe"
}
echo "Book size beside zip -9 -r of the same folder:"
size_row "generated Sphinx-like" "$work/sphinx"
size_row "python3.11-doc" /usr/share/doc/python3.11/html
size_row "cmake-doc" /usr/share/doc/cmake-doc/html

# --- serving a 40 KB page --------------------------------------------------------------------------
mkdir -p "$work/page"
head -c 40960 "$(find "$work/sphinx/library" -name '*.html' -size +40k | head -1)" >"$work/page/index.html"
"$quillary" build "$work/page" --all --no-search --no-link-check -o "$work/page-plain.exe" >/dev/null
"$quillary" build "$work/page" --all --no-search --no-link-check --compress -o "$work/page-compressed.exe" >/dev/null
mkfifo "$work/fifo"
rate() { # book, extra wrk arguments...
    local book=$1 address
    shift
    "$book" --serve >"$work/fifo" 2>>"$work/book.err" &
    book_pid=$!
    exec 4<"$work/fifo"
    read -r address <&4
    wrk -t1 -c8 -d4s -H "Connection: close" "$@" "${address%/*}/index.html" | awk '/^Requests\/sec:/ { print $2 }'
    exec 4<&-
    kill -TERM "$book_pid"
    wait "$book_pid" 2>/dev/null || true
    book_pid=""
}
plain=$(rate "$work/page-plain.exe")
plain_gzip=$(rate "$work/page-plain.exe" -H "Accept-Encoding: gzip")
gzipped=$(rate "$work/page-compressed.exe" -H "Accept-Encoding: gzip")
decoded=$(rate "$work/page-compressed.exe")
echo "A 40 KB page, requests per second:"
printf '  stored whole            %8.0f\n' "$plain"
printf '  stored gzip, sent gzip  %8.0f (%s x whole)\n' "$gzipped" "$(ratio "$gzipped" "$plain_gzip")"
printf '  stored gzip, decoded    %8.0f (%s x whole)\n' "$decoded" "$(ratio "$decoded" "$plain")"
