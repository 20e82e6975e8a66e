#!/usr/bin/env bash
# Building real documentation sets costs little more than copying them: `quillary build` of Debian's
# CMake manual (cmake-doc), Python's (python3.11-doc) and a generated Sphinx-like set, each side by side
# with the link check and the search on (the default) and with --no-link-check --no-search, plus
# `quillary check` alone. Each runs three times on a warm cache, alternating, the best counts; with
# INSTRUCTIONS=1 each counts its instructions once under callgrind instead (the machine's load does not
# enter; threads' instructions are summed, so the pages read on both cores do not show there).
# Goal: full build / bare build at most 3.
# Usage: bench_docs.sh [BUILD] (a build folder with the packaged quillary). Missing Debian packages
# are installed when the script runs as root, else the set is skipped.
set -euo pipefail
build=${1:-build}
quillary="$build/quillary"
[ -x "$quillary" ] || { echo "bench_docs: $quillary was not built" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_docs.XXXXXX")
trap 'rm -rf "$work"' EXIT

need() { # package, folder
    [ -d "$2" ] && return 0
    if [ "$(id -u)" = 0 ]; then apt-get install -y -q "$1" > /dev/null 2>&1 || true; fi
    [ -d "$2" ]
}

# A Sphinx-like set: 800 pages in 8 folders, each with the theme's side bar, a table of contents, code,
# cross-references between pages and anchors, a style sheet and a script.
generate() { # folder
    local dir=$1 part page i
    mkdir -p "$dir/_static"
    printf 'body { background: url(bg.png) }\n' > "$dir/_static/theme.css"
    printf 'var x = 1;\n' > "$dir/_static/doc.js"
    head -c 2000 /dev/urandom > "$dir/_static/bg.png"
    for part in $(seq 0 7); do
        mkdir -p "$dir/part$part"
        for page in $(seq 0 99); do
            {
                printf '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Page %d of part %d</title>' "$page" "$part"
                printf '<link rel="stylesheet" href="../_static/theme.css"><script src="../_static/doc.js"></script></head><body>'
                printf '<div class="sphinxsidebar" role="navigation"><ul>'
                for i in $(seq 0 30); do printf '<li><a href="../part%d/page%d.html">Part %d</a></li>' $((i % 8)) "$i" "$i"; done
                printf '</ul></div><div class="body"><h1>Page %d<a class="headerlink" href="#top">&para;</a></h1>' "$page"
                for i in $(seq 0 20); do
                    printf '<h2 id="s%d">Section %d</h2><p>The <code>option_%d</code> sets how the builder reads ' "$i" "$i" "$i"
                    printf 'its inputs; see <a href="page%d.html#s%d">the section before</a> and ' $(((page + 1) % 100)) "$i"
                    printf '<a href="https://example.org/doc/%d">the reference</a>. Words &amp; more words, ' "$i"
                    printf 'with &lt;markup&gt; written as text.</p><pre>builder --option-%d=value</pre>' "$i"
                done
                printf '</div></body></html>\n'
            } > "$dir/part$part/page$page.html"
        done
    done
}

instructions() { # command...
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$@" > /dev/null 2>&1 || true
    awk '/^summary:/ { print $2 }' "$work/cg"
}

run_set() { # name, folder
    local name=$1 docs=$2 full bare check t start
    local args=(--title Bench --author B --home H --email E)
    run_full() { "$quillary" build "$docs" --all -o "$work/full.exe" "${args[@]}" > /dev/null 2>&1 || true; }
    run_bare() { "$quillary" build "$docs" --all -o "$work/bare.exe" "${args[@]}" --no-link-check --no-search > /dev/null 2>&1 || true; }
    run_check() { "$quillary" check "$docs" --all > /dev/null 2>&1 || true; }
    if [ "${INSTRUCTIONS:-0}" = 1 ]; then
        full=$(instructions "$quillary" build "$docs" --all -o "$work/full.exe" "${args[@]}")
        bare=$(instructions "$quillary" build "$docs" --all -o "$work/bare.exe" "${args[@]}" --no-link-check --no-search)
        check=$(instructions "$quillary" check "$docs" --all)
        awk -v n="$name" -v f="$full" -v b="$bare" -v c="$check" 'BEGIN {
            printf "%-14s full %.2f, bare %.2f, check %.2f billion instructions: full / bare = %.2f (goal <= 3)\n",
                n, f / 1e9, b / 1e9, c / 1e9, f / b }'
        return
    fi
    run_bare # warm the cache
    full=999999999999 bare=999999999999 check=999999999999
    for _ in 1 2 3; do
        for what in full bare check; do
            start=$(date +%s%N)
            "run_$what"
            t=$(($(date +%s%N) - start))
            case $what in
            full) [ "$t" -lt "$full" ] && full=$t ;;
            bare) [ "$t" -lt "$bare" ] && bare=$t ;;
            check) [ "$t" -lt "$check" ] && check=$t ;;
            esac
        done
    done
    awk -v n="$name" -v f="$full" -v b="$bare" -v c="$check" -v s="$(stat -c %s "$work/full.exe")" 'BEGIN {
        printf "%-14s full %.2f s, bare %.2f s, check %.2f s: full / bare = %.2f (goal <= 3); book %d bytes\n",
            n, f / 1e9, b / 1e9, c / 1e9, f / b, s }'
}

if need cmake-doc /usr/share/doc/cmake-doc/html; then run_set cmake-doc /usr/share/doc/cmake-doc/html; else echo "cmake-doc: not installed, skipped"; fi
if need python3.11-doc /usr/share/doc/python3.11/html; then run_set python3.11-doc /usr/share/doc/python3.11/html; else echo "python3.11-doc: not installed, skipped"; fi
generate "$work/sphinx"
run_set sphinx-like "$work/sphinx"
