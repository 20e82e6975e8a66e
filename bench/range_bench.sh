#!/usr/bin/env bash
# Byte ranges: what a video's seek costs. The eBook's content server beside nginx (one worker) on
# loopback, over the same 100 MB file: nginx serves it unpacked, the eBook from its container. Prints
# the median time of each request beside the peer's and their ratio:
#   - a 64 KiB slice from the middle and the last 1 MB (goal: a slice costs its own size, not the
#     file's: well under the whole file's time, and within 2 x nginx)
#   - the whole file, for scale
# Every slice is compared with the source bytes first.
# Usage: bench/range_bench.sh BUILD_DIR (make bench passes it). Installs nginx-light if missing.
set -euo pipefail
build=$(cd "${1:?usage: range_bench.sh BUILD_DIR}" && pwd)
bookview="$build/launcher/bookview"
packer="$build/bench/serve_bench_book"
for program in "$bookview" "$packer"; do
    [ -x "$program" ] || { echo "range_bench: $program was not built" >&2; exit 1; }
done
if [ ! -x /usr/sbin/nginx ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "range_bench: installing nginx-light"
    # RUNLEVEL=1 keeps the package from starting a system-wide nginx: this benchmark runs its own.
    $sudo env RUNLEVEL=1 DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        nginx-light >/dev/null
fi

work=$(mktemp -d /tmp/range-bench.XXXXXX)
chmod 755 "$work"
book_pid=""
nginx_pid=""
cleanup() {
    for pid in "$book_pid" "$nginx_pid"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

site="$work/site"
mkdir -p "$site"
size=100000000
head -c "$size" /dev/urandom >"$site/film.webm"
printf '<html><body><video src="film.webm"></video></body></html>\n' >"$site/index.html"
chmod -R a+rX "$work"
strip -o "$work/stub" "$bookview"
"$packer" "$work/stub" "$site" "$site/index.html" "$work/book.exe"

port=$((30000 + RANDOM % 20000))
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
user root;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    keepalive_timeout 0;
    default_type application/octet-stream;
    client_body_temp_path $work/nginx/body;
    server { listen 127.0.0.1:$port; root /; }
}
EOF
[ "$(id -u)" -eq 0 ] || sed -i '/^user root;/d' "$work/nginx/nginx.conf"
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>>"$work/nginx/error.log" &
nginx_pid=$!
"$work/book.exe" --serve >"$work/address" 2>"$work/book.err" &
book_pid=$!
until [ -s "$work/address" ] && curl -s -o /dev/null "http://127.0.0.1:$port$site/index.html"; do sleep 0.05; done
book_base=$(sed -E 's|(http://127\.0\.0\.1:[0-9]+).*|\1|' "$work/address")
book_url="$book_base$site/film.webm"
nginx_url="http://127.0.0.1:$port$site/film.webm"

mid_first=$((size / 2 + 12345))
mid="$mid_first-$((mid_first + 65535))"
tail_range="$((size - 1000000))-"
for url in "$book_url" "$nginx_url"; do
    cmp <(curl -s -r "$mid" "$url") <(tail -c +$((mid_first + 1)) "$site/film.webm" | head -c 65536) ||
        { echo "range_bench: a wrong middle slice from $url" >&2; exit 1; }
    cmp <(curl -s -r "$tail_range" "$url") <(tail -c 1000000 "$site/film.webm") ||
        { echo "range_bench: a wrong last slice from $url" >&2; exit 1; }
done

# Median milliseconds of ROUNDS requests for URL with curl's RANGE (empty: the whole file).
median_ms() {
    local url=$1 range=$2 rounds=$3 args=()
    [ -z "$range" ] || args=(-r "$range")
    for _ in $(seq 1 "$rounds"); do
        curl -s -o /dev/null -w '%{time_total}\n' "${args[@]}" "$url"
    done | sort -g | awk '{ t[NR] = $1 } END { printf "%.2f", t[int((NR + 1) / 2)] * 1000 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
row() { # LABEL RANGE ROUNDS
    local b n
    b=$(median_ms "$book_url" "$2" "$3")
    n=$(median_ms "$nginx_url" "$2" "$3")
    printf '%-28s eBook %9s ms   nginx %9s ms   ratio %s\n' "$1" "$b" "$n" "$(ratio "$b" "$n")"
}
row "64 KiB from the middle" "$mid" 41
row "last 1 MB" "$tail_range" 41
row "whole 100 MB file" "" 5
