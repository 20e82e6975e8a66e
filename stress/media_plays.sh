#!/usr/bin/env bash
# Film plays through the media panel, one after another, in a window under Xvfb, while the screen is
# photographed over and over (every start-up of the book included): a frame that waits too long for
# the window ends a film with a stream error, and this run counts them.
#   stress/media_plays.sh [BUILD] [PROCESSES] [PLAYS_PER_PROCESS] [PLAY_MS]
# Defaults: 100 books started one after another, 3 plays each (300 plays, a third of them the first
# play of a fresh process), each film shown for 1000 ms. Needs ffmpeg, xvfb-run and ImageMagick's import.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
processes=${2:-100}
per_process=${3:-3}
play_ms=${4:-1000}
driver="$build/stress/media_play_stress"
packer="$build/bench/serve_bench_book"
for program in "$driver" "$packer"; do
    [ -x "$program" ] || { echo "media_plays: $program was not built" >&2; exit 1; }
done
for tool in ffmpeg xvfb-run import; do
    command -v "$tool" >/dev/null || { echo "media_plays: $tool is missing (apt-get install ffmpeg xvfb imagemagick)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/media-plays.XXXXXX)
keep=""
trap '[ -n "$keep" ] || rm -rf "$work"' EXIT
mkdir -p "$work/site"
# A film of 640 × 360 pictures with noise, so every frame is decoded in full: MPEG-4 video, PCM sound.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=20 \
    -f lavfi -i sine=duration=20 -vf noise=alls=12:allf=t -c:v mpeg4 -b:v 4M -c:a pcm_s16le "$work/site/film.avi"
printf '<p>films</p>' >"$work/site/index.html"
head -c 380000 /dev/zero >"$work/stub"
"$packer" "$work/stub" "$work/site" "$work/site/index.html" "$work/book.exe" >/dev/null
film_path=$(printf '%s' "$work/site/film.avi" | tr 'A-Z' 'a-z')
echo "media_plays: $processes books x $per_process plays of a $(($(stat -c %s "$work/site/film.avi") / 1000000)) MB film, ${play_ms} ms each, screenshots throughout"

export driver work film_path processes per_process play_ms
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    # Photographs of the whole screen, one after another, for as long as the books run.
    ( n=0; while :; do import -window root "$work/shot.png" 2>/dev/null; n=$((n + 1)); echo $n >"$work/shots"; done ) &
    shooter=$!
    for p in $(seq 1 "$processes"); do
        for try in 1 2; do
            code=0
            "$driver" "$work/book.exe" "$film_path" 3 "$per_process" "$play_ms" >>"$work/plays.log" 2>"$work/book.err" ||
                code=$?
            { echo "== book $p"; cat "$work/book.err"; } >>"$work/stderr.log"
            # Under load the X server now and then refuses a new client; that book has not begun.
            if [ "$code" -ne 0 ] && [ "$try" -eq 1 ] && grep -q "could not connect to display" "$work/book.err"; then
                echo "book $p: the X server refused it; started again" >>"$work/refused.log"
                continue
            fi
            [ "$code" -eq 0 ] || echo "book $p ended with code $code" >>"$work/ends.log"
            break
        done
    done
    kill $shooter 2>/dev/null || true
    wait 2>/dev/null || true
'
plays=$(grep -c '^play ' "$work/plays.log" || true)
ok=$(grep -c '^play [0-9]* ok' "$work/plays.log" || true)
errors=$(grep -c '^play [0-9]* error' "$work/plays.log" || true)
stream=$(grep -ci 'stream' "$work/plays.log" || true)
shots=$(cat "$work/shots" 2>/dev/null || echo 0)
echo "media_plays: plays=$plays ok=$ok errors=$errors stream_error_lines=$stream screenshots=$shots"
first=$(awk '/^play 1 ok/ { sub("first_frame_ms=", "", $4); print $4 }' "$work/plays.log" | sort -n)
later=$(awk '/^play [2-9][0-9]* ok|^play [1-9][0-9]+ ok/ { sub("first_frame_ms=", "", $4); print $4 }' "$work/plays.log" | sort -n)
median() { awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }
worst() { tail -1 | sed 's/^$/-/'; }
echo "media_plays: first frame ms, first play of a book: median $(echo "$first" | median), worst $(echo "$first" | worst);" \
    "later plays: median $(echo "$later" | median), worst $(echo "$later" | worst)"
grep -E '^play [0-9]+ error|^warning' "$work/plays.log" | sort | uniq -c | sed 's/^/  /' || true
touch "$work/ends.log" "$work/refused.log"
sed 's/^/  /' "$work/refused.log" "$work/ends.log"
if [ "$plays" -ne $((processes * per_process)) ] || [ "$errors" -ne 0 ] || [ "$stream" -ne 0 ] || [ -s "$work/ends.log" ]; then
    keep=1
    echo "media_plays: FAILED; the logs stay in $work"
    exit 1
fi
echo "media_plays: all plays sound"
