#!/usr/bin/env bash
# Makes the fuzz targets' seeds with the real compiler and replays each target over its own.
#   replay_seeds.sh FUZZ_BUILD_FOLDER SAMPLE_BOOK_FOLDER
set -euo pipefail
build=$1
seeds=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-seeds.XXXXXX")
trap 'rm -rf "$seeds"' EXIT
"$build/fuzz_make_seeds" "$2" "$seeds"
for target in fuzz_book_index fuzz_options_record fuzz_request fuzz_filter_tokens fuzz_link_check; do
    "$build/$target" "$seeds/$target"
done
