#!/usr/bin/env bash
# Save -> page repainted for quillary preview (browser view and the book's own window) beside mkdocs serve,
# and an idle preview on 20,000 folders beside python3 -m http.server: bench/bench_preview.cpp.
#   bench/preview_bench.sh BUILD [SAVES]
set -euo pipefail
build=${1:-build}
export QTWEBENGINE_DISABLE_SANDBOX=1
if command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_preview" "$build/quillary" "${2:-20}"
fi
QT_QPA_PLATFORM=offscreen exec "$build/bench/bench_preview" "$build/quillary" "${2:-20}"
