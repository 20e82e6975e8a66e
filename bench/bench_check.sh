#!/usr/bin/env bash
# The link check of real pages, before and after: `quillary check` of two builds side by side on
# Debian's CMake manual (package cmake-doc, Sphinx, some 1,900 pages and style sheets), in instructions
# (perf stat where the machine counts them, else callgrind: one pass each, so the machine's load does
# not enter), the best wall time of five passes and the peak memory, and whether both find the same.
# Usage: bench_check.sh BEFORE AFTER [FOLDER], each a creator program (build/creator/quillary-program,
# which checks without being packed). For the tree before a change: git archive COMMIT | tar -x -C DIR,
# then build the target quillary_program there.
# Goal: the check after costs no more instructions than before.
set -euo pipefail
before=${1:?usage: bench_check.sh BEFORE AFTER [FOLDER]}
after=${2:?usage: bench_check.sh BEFORE AFTER [FOLDER]}
docs=${3:-/usr/share/doc/cmake-doc/html}
[ -d "$docs" ] || { echo "bench_check: no $docs (apt-get install cmake-doc, or name a folder)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_check.XXXXXX")
trap 'rm -rf "$work"' EXIT

instructions() { # program -> instructions of one check
    local count
    count=$(perf stat -x, -e instructions:u -- "$1" check "$docs" 2>&1 >/dev/null | awk -F, '/instructions/ { print $1 }')
    if [[ "$count" =~ ^[0-9]+$ ]]; then
        echo "$count"
    else
        valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$1" check "$docs" >/dev/null 2>&1 || true
        awk '/^summary:/ { print $2 }' "$work/cg"
    fi
}
best() { # program -> best wall time of five checks, in ms, and peak memory of the last, in KB
    local best=999999 start end ms
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        /usr/bin/time -f %M -o "$work/mem" "$1" check "$docs" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        [ "$ms" -lt "$best" ] && best=$ms
    done
    echo "$best $(cat "$work/mem")"
}

"$before" check "$docs" > "$work/before.txt" 2>&1 || true
"$after" check "$docs" > "$work/after.txt" 2>&1 || true
echo "before: $(tail -1 "$work/before.txt")"
echo "after:  $(tail -1 "$work/after.txt")"
cmp -s "$work/before.txt" "$work/after.txt" && echo "same findings" || echo "the findings differ (diff the two programs' output)"
a=$(instructions "$before")
b=$(instructions "$after")
awk -v a="$a" -v b="$b" 'BEGIN { printf "instructions: before %.2f billion, after %.2f billion (%+.1f %%; goal: at most 0 %%)\n", a / 1e9, b / 1e9, (b / a - 1) * 100 }'
read -r ta ma <<< "$(best "$before")"
read -r tb mb <<< "$(best "$after")"
echo "best of five: before $ta ms, after $tb ms; peak memory: before $ma KB, after $mb KB"
