#!/usr/bin/env bash
# The eBook's content server beside nginx (one worker, keep-alive off) on loopback, in one run, over the
# same files: nginx serves them unpacked, the eBook from its container. Prints each figure beside the
# peer's and their ratio:
#   - requests per second for a 4 KiB page (wrk, "Connection: close"; goal: at least 1.0 x nginx), and
#     each server's CPU time per request, which still tells them apart when wrk is the limit
#   - throughput for a 200 MB file (goal: at least 0.5 x nginx)
#   - the eBook's peak memory growth while it streams that file (goal: under 32 MB)
#   - a 4 KiB page asked for while another client holds a 200 MB download that it does not read: the
#     slowest of 20 answers (goal: under 50 ms)
#   - time from starting "BOOK --serve" on a book of 2000 files to the first byte of its start page
#     (goal: under 10 ms), beside nginx's time from start to first byte over the same files
# Usage: bench/serve_bench.sh BUILD_DIR (make bench passes it). Installs wrk and nginx-light if missing.
set -euo pipefail
build=$(cd "${1:?usage: serve_bench.sh BUILD_DIR}" && pwd)
bookview="$build/launcher/bookview"
packer="$build/bench/serve_bench_book"
for program in "$bookview" "$packer"; do
    [ -x "$program" ] || { echo "serve_bench: $program was not built" >&2; exit 1; }
done

missing=()
command -v wrk >/dev/null || missing+=(wrk)
[ -x /usr/sbin/nginx ] || missing+=(nginx-light)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "serve_bench: installing ${missing[*]}"
    # RUNLEVEL=1 keeps the package from starting a system-wide nginx: this benchmark runs its own.
    $sudo env RUNLEVEL=1 DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

work=$(mktemp -d /tmp/serve-bench.XXXXXX)
chmod 755 "$work"
book_pid=""
nginx_pid=""
cleanup() {
    for pid in "$book_pid" "$nginx_pid"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# --- the files ---------------------------------------------------------------------------------
site="$work/site"
many="$work/many"
mkdir -p "$site" "$many"
{
    printf '<!DOCTYPE html>\n<html><head><title>Page</title></head><body>\n'
    for i in $(seq 1 200); do printf '<p>Paragraph %03d of the benchmark page.</p>\n' "$i"; done
} >"$work/page.full"
head -c 4096 "$work/page.full" >"$site/page.html"
head -c 200000000 /dev/urandom >"$site/big.bin"
printf '<html><body>start</body></html>\n' >"$many/index.html"
line=$(printf 'x%.0s' $(seq 1 1500))
for i in $(seq 1 1999); do printf '<p>%s %d</p>\n' "$line" "$i" >"$many/page$i.html"; done
chmod -R a+rX "$work"

strip -o "$work/stub" "$bookview"
"$packer" "$work/stub" "$site" "$site/page.html" "$work/site.exe"
"$packer" "$work/stub" "$many" "$many/index.html" "$work/many.exe"

# --- the servers -------------------------------------------------------------------------------
free_port() {
    local port
    while :; do
        port=$((30000 + RANDOM % 20000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}

nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
user root;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 0;
    default_type application/octet-stream;
    types { text/html html; }
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    server { listen 127.0.0.1:$nginx_port; root /; }
}
EOF
[ "$(id -u)" -eq 0 ] || sed -i '/^user root;/d' "$work/nginx/nginx.conf"

start_nginx() {
    /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>>"$work/nginx/error.log" &
    nginx_pid=$!
}
stop_nginx() {
    kill "$nginx_pid" && wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
}

# Starts BOOK --serve with its output in a pipe; sets book_pid and book_address once it has spoken.
mkfifo "$work/fifo"
start_book() {
    "$1" --serve >"$work/fifo" 2>>"$work/book.err" &
    book_pid=$!
    exec 4<"$work/fifo"
    read -r book_address <&4
}
stop_book() {
    exec 4<&-
    kill -TERM "$book_pid"
    local code=0
    wait "$book_pid" || code=$?
    [ "$code" -eq 0 ] || echo "serve_bench: the eBook ended with code $code after SIGTERM" >&2
    book_pid=""
}

kb() { awk '/^'"$2"':/ { print $2 }' "/proc/$1/status"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Runs wrk on URL for the small page; prints "requests/s requests cpu-ticks" where the ticks are the CPU
# time the server process PID spent meanwhile. On a machine with few cores the client can be the
# limit, and then the server's CPU time per request tells the two servers apart.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
wrk_rps() {
    local before after
    before=$(cpu_ticks "$2")
    wrk -t1 -c8 -d4s -H "Connection: close" "$1" >"$work/wrk.out"
    after=$(cpu_ticks "$2")
    awk -v ticks=$((after - before)) '/requests in/ { n = $1 } /^Requests\/sec:/ { r = $2 }
        END { print r, n, ticks }' "$work/wrk.out"
}
# Transfer/sec of wrk in MB/s.
wrk_mbps() {
    wrk -t1 -c1 -d10s --timeout 60s -H "Connection: close" "$1" | awk '/^Transfer\/sec:/ {
        v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[A-Za-z]+$/, "", v)
        f = (u == "GB") ? 1024 : (u == "MB") ? 1 : (u == "KB") ? 1 / 1024 : 1 / 1048576
        printf "%.0f", v * f }'
}
best() { printf '%s\n' "$@" | sort -g | tail -1; }

# --- small page: requests per second, five rounds each, alternating; the best of each counts --------
start_nginx
start_book "$work/site.exe"
book_port=$(echo "$book_address" | sed -E 's|http://127\.0\.0\.1:([0-9]+).*|\1|')
until curl -s -o /dev/null "http://127.0.0.1:$nginx_port$site/page.html"; do sleep 0.05; done
book_page="http://127.0.0.1:$book_port$site/page.html"
nginx_page="http://127.0.0.1:$nginx_port$site/page.html"
cmp <(curl -s "$book_page") "$site/page.html" || { echo "serve_bench: the eBook served a wrong page" >&2; exit 1; }
nginx_worker=$(pgrep -P "$nginx_pid" | head -1)
book_rps=() nginx_rps=()
book_runs="" nginx_runs=""
for round in 1 2 3 4 5; do
    run=$(wrk_rps "$book_page" "$book_pid")
    book_rps+=("${run%% *}") book_runs+="$run"$'\n'
    run=$(wrk_rps "$nginx_page" "$nginx_worker")
    nginx_rps+=("${run%% *}") nginx_runs+="$run"$'\n'
done
b=$(best "${book_rps[@]}") n=$(best "${nginx_rps[@]}")
# Microseconds of server CPU per request over all rounds.
cpu_per_request() { awk -v hz="$(getconf CLK_TCK)" 'NF == 3 { n += $2; t += $3 } END { printf "%.1f", t / hz * 1e6 / n }'; }
bc=$(printf '%s' "$book_runs" | cpu_per_request) nc=$(printf '%s' "$nginx_runs" | cpu_per_request)
stop_book

# --- large file: throughput, and the eBook's memory while it streams -----------------------------
start_book "$work/site.exe"
book_port=$(echo "$book_address" | sed -E 's|http://127\.0\.0\.1:([0-9]+).*|\1|')
book_big="http://127.0.0.1:$book_port$site/big.bin"
nginx_big="http://127.0.0.1:$nginx_port$site/big.bin"
rss_before=$(kb "$book_pid" VmRSS)
cmp <(curl -s "$book_big") "$site/big.bin" || { echo "serve_bench: the eBook served a wrong file" >&2; exit 1; }
book_mbps=$(wrk_mbps "$book_big")
nginx_mbps=$(wrk_mbps "$nginx_big")
hwm_after=$(kb "$book_pid" VmHWM)
stop_book
stop_nginx

# --- a small page beside a stalled large download ----------------------------------------------
start_book "$work/site.exe"
hostport=${book_address#http://}
hostport=${hostport%%/*}
book_port=${hostport#*:}
# The download is asked for and never read: the server's socket fills and must wait on this client.
exec 6<>"/dev/tcp/127.0.0.1/$book_port"
printf 'GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n\r\n' "$book_port" >&6
sleep 0.2
beside_ms=0
for trial in $(seq 1 20); do
    t0=${EPOCHREALTIME/./}
    exec 5<>"/dev/tcp/127.0.0.1/$book_port"
    printf 'GET /page.html HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n\r\n' "$book_port" >&5
    cat <&5 >/dev/null
    exec 5<&-
    took=$(((${EPOCHREALTIME/./} - t0) / 1000))
    [ "$took" -le "$beside_ms" ] || beside_ms=$took
done
exec 6<&-
stop_book

# --- start to first byte, 2000 files --------------------------------------------------------------
# Timed inside this shell (no clock or client program is started): from starting the server to the
# first line of the start page's answer, read through bash's own /dev/tcp.
us_now() { echo "${EPOCHREALTIME/./}"; }
first_line() { # PORT PATH: sends a GET, prints the status line; fails when nothing listens yet
    exec 5<>"/dev/tcp/127.0.0.1/$1" || return 1
    printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$2" "$1" >&5
    local status
    read -r status <&5
    exec 5<&-
    echo "$status"
}
book_ttfb=() nginx_ttfb=() help_ms=() true_ms=()
many_page="$many/index.html"
for trial in 1 2 3 4 5; do
    t0=$(us_now)
    start_book "$work/many.exe"
    hostport=${book_address#http://}
    hostport=${hostport%%/*}
    status=$(first_line "${hostport#*:}" "${book_address#http://$hostport}")
    book_ttfb+=($((($(us_now) - t0) / 1000)))
    stop_book
    case "$status" in "HTTP/1.1 200 OK"*) ;; *) echo "serve_bench: the eBook answered '$status'" >&2; exit 1 ;; esac

    t0=$(us_now)
    start_nginx
    until status=$(first_line "$nginx_port" "$many_page" 2>/dev/null); do :; done
    nginx_ttfb+=($((($(us_now) - t0) / 1000)))
    stop_nginx

    # The share of that time the program spends before its first line of code runs. "BOOK --help"
    # does nothing else.
    t0=$(us_now)
    "$work/many.exe" --help >/dev/null
    help_ms+=($((($(us_now) - t0) / 1000)))
    # The floor: starting a program that does nothing at all.
    t0=$(us_now)
    /bin/true
    true_ms+=($((($(us_now) - t0) / 1000)))
done
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
bt=$(median "${book_ttfb[@]}") nt=$(median "${nginx_ttfb[@]}") ht=$(median "${help_ms[@]}")
tt=$(median "${true_ms[@]}")

# The same start timed by a client of our own, without the shell's costs, beside starting /bin/true.
start_client=$("$build/bench/bench_serve_start" "$work/many.exe" 21 | tail -1)

# --- report ------------------------------------------------------------------------------------
printf '%-44s %12s %12s %8s\n' "figure" "eBook" "nginx" "ratio"
printf '%-44s %12.0f %12.0f %8s  (goal >= 1.00)\n' "4 KiB page, requests/s (best of 5)" "$b" "$n" "$(ratio "$b" "$n")"
printf '%-44s %12s %12s %8s  (lower is better)\n' "4 KiB page, server CPU per request, us" "$bc" "$nc" "$(ratio "$bc" "$nc")"
printf '%-44s %12s %12s %8s  (goal >= 0.50)\n' "200 MB file, MB/s" "$book_mbps" "$nginx_mbps" \
    "$(ratio "$book_mbps" "$nginx_mbps")"
growth=$(((hwm_after - rss_before) / 1024))
printf '%-44s %12s %12s %8s  (goal < 32 MB)\n' "eBook peak RSS growth while streaming, MB" "$growth" "-" \
    "$(ratio "$growth" 32)"
printf '%-44s %12s %12s %8s\n' "eBook RSS before / peak, MB" "$((rss_before / 1024))/$((hwm_after / 1024))" "-" "-"
printf '%-44s %12s %12s %8s  (goal < 50 ms)\n' "4 KiB page beside a stalled 200 MB download, ms" "$beside_ms" "-" "-"
printf '%-44s %12s %12s %8s  (goal <= 10 ms)\n' "start to first byte, 2000 files, ms (median)" "$bt" "$nt" \
    "$(ratio "$bt" "$nt")"
printf '%-44s %12s %12s %8s\n' "  of which program start alone (--help), ms" "$ht" "$tt" "$(ratio "$ht" "$tt")"
printf '%-44s\n' "  (beside it: /bin/true, the cost of starting any program on this machine now)"
echo "timed by bench_serve_start, 2000 files (median of 21, ms):   eBook  /bin/true  ratio"
echo "  $start_client"
