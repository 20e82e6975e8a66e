#!/usr/bin/env bash
# Compiling a book of 1000 files (200 MB, mixed sizes) against cat of the same files into one file and
# tar cf of the tree, side by side in one run. Each runs five times on a warm cache; the best counts.
# The compile runs with the book's search (the default; the pages here are random bytes, which the
# search leaves out as not text) and without it (--no-search).
# Goal: the compile at most 1.5 x cat and no slower than tar, with the search and without it. GNU cat copies with copy_file_range inside
# the kernel; the compile, like tar, must pass every byte through its own memory to scramble it.
set -euo pipefail
build=${1:-build}
quillary="$build/quillary"
[ -x "$quillary" ] || { echo "bench_compile: $quillary was not built" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_compile.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# 10 files of 8 MB, 90 of 1 MB, 900 of 32 KB: 80 + 90 + 28.8 MB in 10 folders, named for the
# default filters. Slices of one random blob: contents do not matter to any of the three.
head -c $((8 << 20)) /dev/urandom > "$work/blob"
exts=(htm html jpg png pdf wav css txt mp3 gif)
n=0
make_file() { # size
    local dir="$tree/part$((n % 10))"
    mkdir -p "$dir"
    head -c "$1" "$work/blob" > "$dir/file$n.${exts[$((n % ${#exts[@]}))]}"
    n=$((n + 1))
}
for _ in $(seq 10); do make_file $((8 << 20)); done
for _ in $(seq 90); do make_file $((1 << 20)); done
for _ in $(seq 900); do make_file $((32 << 10)); done
mapfile -t files < <(cd "$tree" && find . -type f | sort)
total=$(du -sb "$tree" | cut -f1)

now() { date +%s%N; }
# The compile alone: the link check reads every page once more (here 40 MB of random bytes named as
# pages) and is timed on its own line below.
run_compile() { "$quillary" build "$tree" -o "$work/book.exe" --title Bench --author B --home H --email E \
    --no-link-check > /dev/null; }
run_bare() { "$quillary" build "$tree" -o "$work/bare.exe" --title Bench --author B --home H --email E \
    --no-link-check --no-search > /dev/null; }
run_cat() { (cd "$tree" && cat "${files[@]}" > "$work/cat.out"); }
run_tar() { tar cf "$work/tree.tar" -C "$tree" .; }

# Rounds interleave the three, so a busy moment on the machine touches all of them alike.
cat "${files[@]/#/$tree/}" > /dev/null # warm the cache
declare -A best=()
for _ in 1 2 3 4 5; do
    for tool in compile bare cat tar; do
        start=$(now)
        "run_$tool"
        t=$(($(now) - start))
        if [ -z "${best[$tool]:-}" ] || [ "$t" -lt "${best[$tool]}" ]; then best[$tool]=$t; fi
    done
done
secs() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
t_compile=$(secs "${best[compile]}")
t_bare=$(secs "${best[bare]}")
t_cat=$(secs "${best[cat]}")
t_tar=$(secs "${best[tar]}")
peak_kb=$( { /usr/bin/time -f "%M" "$quillary" build "$tree" -o "$work/book.exe" --title Bench --author B \
             --home H --email E --no-link-check > /dev/null; } 2>&1 | tail -1)
start=$(now)
"$quillary" check "$tree" > /dev/null
t_check=$(secs $(($(now) - start)))

printf "tree: %d files, %d bytes\n" "${#files[@]}" "$total"
printf "quillary build  %s s   (book %d bytes, peak memory %d KB)\n" "$t_compile" "$(stat -c %s "$work/book.exe")" "$peak_kb"
printf "  --no-search    %s s   (book %d bytes)\n" "$t_bare" "$(stat -c %s "$work/bare.exe")"
printf "cat             %s s\n" "$t_cat"
printf "tar cf          %s s\n" "$t_tar"
printf "quillary check  %s s   (the link check a build adds unless --no-link-check)\n" "$t_check"
awk -v q="$t_compile" -v b="$t_bare" -v c="$t_cat" -v t="$t_tar" 'BEGIN {
    printf "quillary / cat = %.2f, --no-search / cat = %.2f (goal <= 1.50)\n", q / c, b / c
    printf "quillary / tar = %.2f, --no-search / tar = %.2f (goal <= 1.00)\n", q / t, b / t }'
