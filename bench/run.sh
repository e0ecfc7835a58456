#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# One command, one run, figures side by side:   bench/run.sh [BUILD_DIR]
# - a batch converted through Quorvel's encoder tool against the same encode run by FFmpeg itself
# - the duration probe through the tool against ffprobe itself
# - start-up until the window is shown, and the program's peak memory while it converts a batch
# - a phone-like 1080p H.264 clip through the tool (encoded in parts on every core) against the
#   engine's single pass with the same settings, wall and CPU time
# - many short clips: the tool's own cost per file
# - adding many files through the window: time per file and the longest pause of its event loop,
#   against the same probes one after another, and a camera folder of 5,000 clips dropped
# - every container a user brings (30 s of 720p each), an HLG phone clip, an AVI with keyframes
#   8 s apart and a camcorder's 12 Mbit/s transport stream: the tool against the engine's single
#   pass with the same settings, medians of interleaved rounds, with both CPU times, the cores the
#   tool kept busy, when its parts started, how it went about each and whether the results match
#   (frames, the streams' start and end, PSNR against the source)
# - a phone's worth of short clips (12 of 5 s, 720p H.264) through the window, files side by side,
#   against the engine's single passes one after another, and both pinned to one core
# - the encoder's settings: the tool at qualities 0, 25, 50, 75 and 99 against the engine's single
#   pass with its default settings at the same quantiser, size, PSNR and CPU time
# BENCH_ONLY=quality, BENCH_ONLY=containers or BENCH_ONLY=batch runs that part alone.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
clips=${BENCH_CLIPS:-3}
seconds=${BENCH_SECONDS:-60}
probes=${BENCH_PROBES:-10}
rounds=${BENCH_ROUNDS:-5}
phone_seconds=${BENCH_PHONE_SECONDS:-30}
shorts=${BENCH_SHORTS:-20}
adds=${BENCH_ADDS:-200}
camera_files=${BENCH_CAMERA_FILES:-5000}

cmake --build "$build" --target quorvel quorvel_encoder quorvel_bench >/dev/null
tool=$PWD/$build/bin/ffmpeg
driver=$PWD/$build/bench/quorvel_bench
engine=$(command -v ffmpeg)
probe=$(command -v ffprobe)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/tool" "$work/direct" "$work/window" "$work/phone" "$work/short" \
    "$work/short-out"

now() { date +%s%N; }
ms() { echo $((($2 - $1) / 1000000)); }

# CPU seconds of this shell's children so far (user + system), from the times built-in, which
# must run in this shell itself, not in a command substitution's.
cpu_mark() { times > "$work/times"; }
cpu() { sed -n 2p "$work/times" | awk '{ gsub(/[ms]/, " "); split($0, f, " "); print f[1] * 60 + f[2] + f[3] * 60 + f[4] }'; }
containers_seconds=${BENCH_CONTAINER_SECONDS:-30}
container_rounds=${BENCH_CONTAINER_ROUNDS:-3}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The engine's single pass: the tool's own one-pass command line at quality 50 (for HLG, with the
# tool's tone mapping).
even="scale=w='max(2,trunc(iw/2)*2)':h='max(2,trunc(ih/2)*2)'"
tone_map="zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc:t=linear:npl=203,format=gbrpf32le,zscale=p=bt709,tonemap=mobius:param=0.8:desat=0:peak=4.926,zscale=t=bt709:m=bt709:r=tv,format=yuv420p"
single_pass() {
    filters=$even
    case "$1" in *hlg*) filters="$even,$tone_map" ;; esac
    "$engine" -nostdin -hide_banner -nostats -v error -y -i "file:$1" -map '0:V:0?' -map '0:a?' \
        -vf "$filters" -c:v mpeg4 -mbd bits -q:v 8 \
        -c:a aac -b:a 144k -map_metadata 0 -max_muxing_queue_size 4096 -movflags +faststart+write_colr -f mp4 "$2" </dev/null
}
through_tool() {
    rm -f "$2"
    "$tool" -i "$1" -vcodec mpeg4 -aq 50 -acodec aac -strict experimental -aq 50 "$2" >/dev/null 2>&1
}
# The tool with no probe answer kept from the program's adding of the file: a runtime folder of
# its own, empty.
# Its notes go to cold.log, for when its parts started.
cold_tool() {
    rm -rf "$work/cold-runtime" "$2"
    mkdir -m 700 "$work/cold-runtime"
    XDG_RUNTIME_DIR="$work/cold-runtime" QUORVEL_ENCODER_VERBOSE=1 "$tool" -i "$1" -vcodec mpeg4 \
        -aq 50 -acodec aac -strict experimental -aq 50 "$2" >/dev/null 2>"$work/cold.log"
}
parts_at() { sed -n 's/.*converting in [0-9]* parts[^(]*(at \([0-9]*\) ms).*/\1/p'; }
frames() {
    "$probe" -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of csv=p=0 "$1" | head -n 1 | tr -d ,
}
# The largest difference, in ms, between the two files' streams' start times and ends.
apart_ms() {
    "$probe" -v error -show_entries stream=start_time,duration -of csv=p=0 "$1" > "$work/a.txt"
    "$probe" -v error -show_entries stream=start_time,duration -of csv=p=0 "$2" > "$work/b.txt"
    paste -d, "$work/a.txt" "$work/b.txt" | awk -F, '{
        d = $1 - $3; if (d < 0) d = -d; if (d > m) m = d
        e = ($1 + $2) - ($3 + $4); if (e < 0) e = -e; if (e > m) m = e }
        END { printf "%.0f", m * 1000 }'
}
psnr() {
    "$engine" -nostdin -i "$1" -i "$2" -lavfi \
        "[0:v]settb=AVTB,setpts=PTS-STARTPTS[a];[1:v]settb=AVTB,setpts=PTS-STARTPTS[b];[a][b]psnr" \
        -f null - 2>&1 | sed -n 's/.*average:\([0-9.]*\).*/\1/p'
}
container_bench() {
    mkdir -p "$work/containers"
    src="-f lavfi -i testsrc2=size=1280x720:rate=25:duration=$containers_seconds -f lavfi -i sine=frequency=440:duration=$containers_seconds"
    c="$work/containers"
    echo "Making $containers_seconds s of 720p in each container..."
    # shellcheck disable=SC2086
    {
        "$engine" -nostdin -v error $src -c:v mpeg4 -q:v 4 -bf 2 -c:a libmp3lame -b:a 128k "$c/in.avi"
        "$engine" -nostdin -v error $src -c:v wmv2 -b:v 4M -c:a wmav2 -b:a 128k "$c/in.wmv"
        "$engine" -nostdin -v error $src -c:v mpeg2video -b:v 6M -bf 2 -g 15 -c:a mp2 -b:a 192k -f vob "$c/in.mpg"
        "$engine" -nostdin -v error $src -c:v libx264 -preset veryfast -g 50 -bf 2 -c:a ac3 -b:a 192k -f mpegts "$c/in.ts"
        "$engine" -nostdin -v error $src -c:v libx264 -preset veryfast -g 50 -c:a aac -b:a 128k "$c/in.flv"
        "$engine" -nostdin -v error $src -c:v libx264 -preset veryfast -g 50 -c:a aac -b:a 128k -movflags +faststart "$c/in.mp4"
        "$engine" -nostdin -v error $src -c:v libx264 -preset veryfast -g 50 -c:a aac -b:a 128k "$c/in.mov"
        # A phone's HDR: 10-bit HEVC in HLG. Xvid's long groups of pictures: keyframes 8 s apart.
        "$engine" -nostdin -v error $src -vf "zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=arib-std-b67:m=bt2020nc:p=bt2020:r=tv:npl=203,format=yuv420p10le" \
            -c:v libx265 -preset veryfast -x265-params log-level=error -tag:v hvc1 -color_primaries bt2020 \
            -color_trc arib-std-b67 -colorspace bt2020nc -c:a aac -b:a 128k "$c/in-hlg.mp4"
        "$engine" -nostdin -v error $src -c:v mpeg4 -q:v 4 -bf 2 -g 200 -sc_threshold 1000000000 \
            -c:a libmp3lame -b:a 128k "$c/in-gop.avi"
        # A camcorder's AVCHD-like stream: 1080p H.264 at 12 Mbit/s, AC-3 sound.
        "$engine" -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$containers_seconds" \
            -f lavfi -i "sine=frequency=440:duration=$containers_seconds" -c:v libx264 -preset veryfast \
            -b:v 12M -maxrate 12M -bufsize 12M -g 25 -bf 2 -c:a ac3 -b:a 256k -f mpegts "$c/in-cam.ts"
    }
    echo
    echo "$containers_seconds s of 720p at quality 50, medians of $container_rounds interleaved rounds, $(nproc) cores;"
    echo "limit: the tool's CPU time over all cores against the single pass's time; CPU: the tool's"
    echo "against the single pass's (goal <= 1.05); busy: the cores the tool kept busy, its CPU time"
    echo "over its time (goal >= 1.85 while the parts run); parts at: when its parts started, with the"
    echo "answer kept from adding and cold (median; goal <= 200 ms); PSNR against the source; apart:"
    echo "the largest difference of the streams' starts and ends"
    printf '%-7s %9s %9s %9s %6s %6s %6s %13s %6s %5s %14s %9s %16s %7s  %s\n' "input" "tool" "cold" \
        "engine" "ratio" "cold" "limit" "CPU tool/eng" "CPU" "busy" "parts at/cold" "frames" \
        "PSNR tool/eng" "apart" "how the tool went about it"
    for kind in avi wmv mpg ts flv mp4 mov hlg gop cam; do
        case "$kind" in
        hlg) in="$c/in-hlg.mp4" ;;
        gop) in="$c/in-gop.avi" ;;
        cam) in="$c/in-cam.ts" ;;
        *) in="$c/in.$kind" ;;
        esac
        : > "$work/tool_times"; : > "$work/single_times"; : > "$work/tool_cpu"; : > "$work/single_cpu"
        : > "$work/cold_times"; : > "$work/cold_parts"
        round=1
        while [ "$round" -le "$container_rounds" ]; do
            t0=$(now); cold_tool "$in" "$c/cold.mp4"; t1=$(now)
            ms "$t0" "$t1" >> "$work/cold_times"
            parts_at < "$work/cold.log" >> "$work/cold_parts"
            # As the program runs it: the file was probed when it was added, untimed.
            "$tool" -i "$in" > /dev/null 2>&1
            cpu_mark; c0=$(cpu); t0=$(now); through_tool "$in" "$c/tool.mp4"; t1=$(now)
            cpu_mark; c1=$(cpu); single_pass "$in" "$c/single.mp4"; t2=$(now); cpu_mark; c2=$(cpu)
            ms "$t0" "$t1" >> "$work/tool_times"; ms "$t1" "$t2" >> "$work/single_times"
            awk -v x="$c0" -v y="$c1" 'BEGIN { print (y - x) * 1000 }' >> "$work/tool_cpu"
            awk -v x="$c1" -v y="$c2" 'BEGIN { print (y - x) * 1000 }' >> "$work/single_cpu"
            round=$((round + 1))
        done
        a=$(median < "$work/tool_times"); b=$(median < "$work/single_times")
        cold=$(median < "$work/cold_times")
        a_cpu=$(median < "$work/tool_cpu"); b_cpu=$(median < "$work/single_cpu")
        # The best the tool could do: its CPU time spread over every core.
        limit=$(awk -v t="$a_cpu" -v n="$(nproc)" -v w="$b" 'BEGIN { printf "%.2f", t / n / w }')
        how=$(QUORVEL_ENCODER_VERBOSE=1 "$tool" -i "$in" -vcodec mpeg4 -aq 50 -acodec aac \
            -strict experimental -aq 50 "$c/again.mp4" 2>&1 >/dev/null | sed -n 's/.*note: //p' \
            | grep -v '^joined' | paste -sd ';' -)
        rm -f "$c/again.mp4"
        busy=$(awk -v t="$a_cpu" -v w="$a" 'BEGIN { printf "%.2f", t / w }')
        parts_at=$(echo "$how" | parts_at)
        cold_parts=$(median < "$work/cold_parts")
        printf '%-7s %6s ms %6s ms %6s ms %6s %6s %6s %5.1f/%-5.1f s %6s %5s %14s %4s/%-4s %6s/%-6s dB %4s ms  %s\n' \
            "$kind" "$a" "$cold" "$b" "$(ratio "$a" "$b")" "$(ratio "$cold" "$b")" "$limit" \
            "$(awk -v t="$a_cpu" 'BEGIN { print t / 1000 }')" \
            "$(awk -v t="$b_cpu" 'BEGIN { print t / 1000 }')" \
            "$(ratio "$a_cpu" "$b_cpu")" "$busy" "${parts_at:--}/${cold_parts:--} ms" \
            "$(frames "$c/tool.mp4")" "$(frames "$c/single.mp4")" \
            "$(psnr "$c/tool.mp4" "$in" | cut -c1-6)" "$(psnr "$c/single.mp4" "$in" | cut -c1-6)" \
            "$(apart_ms "$c/tool.mp4" "$c/single.mp4")" "$how"
    done
}
batch_clips=${BENCH_BATCH_CLIPS:-12}
batch_rounds=${BENCH_BATCH_ROUNDS:-3}
# The single pass as a command of its own, so that taskset can pin it.
printf '%s\n' '#!/bin/sh' \
    "exec '$engine' -nostdin -hide_banner -nostats -v error -y -i \"file:\$1\" -map '0:V:0?' -map '0:a?' -vf \"scale=w='max(2,trunc(iw/2)*2)':h='max(2,trunc(ih/2)*2)'\" -c:v mpeg4 -mbd bits -q:v 8 -c:a aac -b:a 144k -map_metadata 0 -max_muxing_queue_size 4096 -movflags +faststart+write_colr -f mp4 \"\$2\" </dev/null" \
    > "$work/single-pass"
chmod +x "$work/single-pass"
# The window converts the batch (Convert to completion); the engine converts the same files one
# after another with the tool's one-pass command line; then both again pinned to one core.
batch_bench() {
    b="$work/batch"
    mkdir -p "$b/in" "$b/window" "$b/engine"
    echo "Making $batch_clips clips of 5 s (720p H.264, AAC)..."
    i=1
    while [ "$i" -le "$batch_clips" ]; do
        "$engine" -nostdin -v error -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=5" \
            -f lavfi -i "sine=frequency=440:duration=5" -c:v libx264 -preset veryfast -g 60 \
            -pix_fmt yuv420p -c:a aac -b:a 128k "$b/in/c$i.mp4"
        i=$((i + 1))
    done
    for pin in "" "taskset -c 0"; do
        : > "$work/window_times"; : > "$work/loop_times"
        round=1
        while [ "$round" -le "$batch_rounds" ]; do
            rm -f "$b"/window/*.mp4
            w=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} $pin "$driver" convert "$b/window" "$b"/in/*.mp4 2>/dev/null)
            echo "$w" | sed -n 's/^batch_ms //p' >> "$work/window_times"
            failed=$(echo "$w" | sed -n 's/^failed //p')
            t0=$(now)
            for f in "$b"/in/*.mp4; do $pin "$work/single-pass" "$f" "$b/engine/$(basename "$f")"; done
            t1=$(now)
            ms "$t0" "$t1" >> "$work/loop_times"
            round=$((round + 1))
        done
        a=$(median < "$work/window_times"); e=$(median < "$work/loop_times")
        whole=0
        for f in "$b"/window/*.mp4; do
            [ "$(frames "$f")" = 150 ] && whole=$((whole + 1))
        done
        if [ -n "$pin" ]; then label="  the same, both pinned to one core"; goal=1.05; else
            label="$batch_clips clips of 5 s through the window"; goal=0.80; fi
        printf '%-44s %10s ms %10s ms %8s   (goal <= %s; %s/%s outputs whole, %s failed)\n' \
            "$label" "$a" "$e" "$(ratio "$a" "$e")" "$goal" "$whole" "$batch_clips" "$failed"
    done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# The encoder's settings against the engine's defaults: the tool at five qualities against the
# engine's single pass at the same quantiser and bit rate with its default settings; both files'
# size, PSNR against the source and CPU time (medians of interleaved rounds).
quality_bench() {
    q="$work/quality"
    mkdir -p "$q"
    quality_seconds=${BENCH_QUALITY_SECONDS:-10}
    echo "Making ${quality_seconds} s of a 1080p phone-like clip and of a 720p WMV..."
    "$engine" -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$quality_seconds" \
        -f lavfi -i "sine=frequency=440:duration=$quality_seconds" -c:v libx264 -preset veryfast \
        -g 60 -pix_fmt yuv420p -c:a aac -b:a 128k "$q/phone.mp4"
    "$engine" -nostdin -v error -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$quality_seconds" \
        -f lavfi -i "sine=frequency=440:duration=$quality_seconds" -c:v wmv2 -b:v 4M -c:a wmav2 \
        -b:a 128k "$q/clip.wmv"
    echo
    echo "The tool's encoder settings against the engine's defaults at the same quantiser, medians of"
    echo "$container_rounds interleaved rounds: size tool/engine (goal at 50 <= 0.80), PSNR against the"
    echo "source (goal: not lower by more than 0.1 dB), CPU tool/engine (goal at 50 <= 1.10)"
    printf '%-6s %3s %3s %12s %12s %6s %15s %8s %11s %6s\n' "input" "Q" "q:v" "tool" "engine" "size" \
        "PSNR tool/eng" "dB" "CPU t/e" "CPU"
    for in in "$q/phone.mp4" "$q/clip.wmv"; do
        for quality in 0 25 50 75 99; do
            qv=$(awk -v q="$quality" 'BEGIN { printf "%d", 31 * (2 / 31) ^ (q / 99) + 0.5 }')
            kbps=$(awk -v q="$quality" 'BEGIN { printf "%d", 64 * 5 ^ (q / 99) + 0.5 }')
            : > "$work/q_tool_cpu"; : > "$work/q_engine_cpu"
            round=1
            while [ "$round" -le "$container_rounds" ]; do
                rm -f "$q/tool.mp4"
                # As the program runs it: the file was probed when it was added, untimed.
                "$tool" -i "$in" > /dev/null 2>&1
                cpu_mark; c0=$(cpu)
                "$tool" -i "$in" -vcodec mpeg4 -aq "$quality" -acodec aac -strict experimental \
                    -aq "$quality" "$q/tool.mp4" >/dev/null 2>&1
                cpu_mark; c1=$(cpu)
                "$engine" -nostdin -hide_banner -nostats -v error -y -i "file:$in" -map '0:V:0?' \
                    -map '0:a?' -vf "$even" -c:v mpeg4 -q:v "$qv" -c:a aac -b:a "${kbps}k" \
                    -map_metadata 0 -max_muxing_queue_size 4096 -f mp4 "$q/engine.mp4" </dev/null
                cpu_mark; c2=$(cpu)
                awk -v x="$c0" -v y="$c1" 'BEGIN { print (y - x) * 1000 }' >> "$work/q_tool_cpu"
                awk -v x="$c1" -v y="$c2" 'BEGIN { print (y - x) * 1000 }' >> "$work/q_engine_cpu"
                round=$((round + 1))
            done
            a=$(stat -c %s "$q/tool.mp4"); b=$(stat -c %s "$q/engine.mp4")
            pa=$(psnr "$q/tool.mp4" "$in" | cut -c1-6); pb=$(psnr "$q/engine.mp4" "$in" | cut -c1-6)
            a_cpu=$(median < "$work/q_tool_cpu"); b_cpu=$(median < "$work/q_engine_cpu")
            printf '%-6s %3s %3s %12s %12s %6s %15s %+8.2f %5.1f/%-5.1f %6s\n' \
                "$(basename "$in" | sed 's/\..*//')" "$quality" "$qv" "$a" "$b" "$(ratio "$a" "$b")" \
                "$pa/$pb" "$(awk -v x="$pa" -v y="$pb" 'BEGIN { print x - y }')" \
                "$(awk -v t="$a_cpu" 'BEGIN { print t / 1000 }')" \
                "$(awk -v t="$b_cpu" 'BEGIN { print t / 1000 }')" "$(ratio "$a_cpu" "$b_cpu")"
        done
    done
}
if [ "${BENCH_ONLY:-}" = quality ]; then
    echo "$(nproc) cores"
    quality_bench
    exit 0
fi
if [ "${BENCH_ONLY:-}" = containers ]; then
    echo "$(nproc) cores"
    container_bench
    exit 0
fi
if [ "${BENCH_ONLY:-}" = batch ]; then
    echo "$(nproc) cores"
    batch_bench
    exit 0
fi

echo "Making $clips clips of $seconds s (640x360, 25 fps, MPEG-2 video with MP2 sound)..."
i=1
while [ "$i" -le "$clips" ]; do
    "$engine" -nostdin -v error -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:duration=$seconds" \
        -c:v mpeg2video -q:v 4 -c:a mp2 "$work/in/clip$i.mpg"
    i=$((i + 1))
done

# Quality 50 is the slider's default: quantiser 8 and 144 kb/s in the tool's scale. The direct
# run uses the engine arguments the tool gives for it.
tool_batch() {
    for f in "$work"/in/*.mpg; do
        name=$(basename "$f" .mpg)
        rm -f "$work/tool/$name.mp4"
        "$tool" -i "$f" -vcodec mpeg4 -aq 50 -acodec aac -strict experimental -aq 50 \
            "$work/tool/$name.mp4" >/dev/null 2>&1
    done
}
direct_batch() {
    for f in "$work"/in/*.mpg; do
        name=$(basename "$f" .mpg)
        "$engine" -nostdin -hide_banner -nostats -v error -y -i "file:$f" -map 0:V:0 -map '0:a:0?' \
            -vf "scale=w='max(2,trunc(iw/2)*2)':h='max(2,trunc(ih/2)*2)'" \
            -c:v mpeg4 -mbd bits -q:v 8 -c:a aac -b:a 144k -max_muxing_queue_size 4096 -movflags +faststart+write_colr -f mp4 \
            "$work/direct/$name.mp4" </dev/null
    done
}
# Interleaved rounds, best of each side, so that a busy moment of the machine hits both alike.
tool_ms=
direct_ms=
round=1
while [ "$round" -le "$rounds" ]; do
    t0=$(now); tool_batch; t1=$(now); direct_batch; t2=$(now)
    a=$(ms "$t0" "$t1"); b=$(ms "$t1" "$t2")
    if [ -z "$tool_ms" ] || [ "$a" -lt "$tool_ms" ]; then tool_ms=$a; fi
    if [ -z "$direct_ms" ] || [ "$b" -lt "$direct_ms" ]; then direct_ms=$b; fi
    round=$((round + 1))
done

echo "Making a ${phone_seconds} s 1080p H.264 clip with AAC sound, as phones make them..."
"$engine" -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$phone_seconds" \
    -f lavfi -i "sine=frequency=440:duration=$phone_seconds" -c:v libx264 -preset veryfast -g 60 \
    -pix_fmt yuv420p -c:a aac -b:a 128k -movflags +faststart "$work/phone/in.mp4"
echo "Making $shorts clips of 1 s..."
i=1
while [ "$i" -le "$shorts" ]; do
    "$engine" -nostdin -v error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=1" \
        -f lavfi -i "sine=frequency=440:duration=1" -c:v libx264 -preset veryfast -c:a aac \
        "$work/short/s$i.mp4"
    i=$((i + 1))
done

phone_tool() {
    rm -f "$work/phone/tool.mp4"
    "$tool" -i "$work/phone/in.mp4" -vcodec mpeg4 -aq 50 -acodec aac -strict experimental -aq 50 \
        "$work/phone/tool.mp4" >/dev/null 2>&1
}
# The engine's single pass with the tool's settings; THREADS=1 gives its encoder one thread.
phone_direct() {
    "$engine" -nostdin -hide_banner -nostats -v error -y -i "file:$work/phone/in.mp4" \
        -map 0:0 -map 0:1 -vf "scale=w='max(2,trunc(iw/2)*2)':h='max(2,trunc(ih/2)*2)'" \
        -c:v mpeg4 -mbd bits -q:v 8 ${THREADS:+-threads $THREADS} -c:a aac -b:a 144k \
        -max_muxing_queue_size 4096 -movflags +faststart+write_colr -f mp4 "$work/phone/direct.mp4" </dev/null
}
phone_tool_ms=; phone_direct_ms=; phone_one_thread_ms=; phone_tool_cpu=; phone_direct_cpu=
round=1
while [ "$round" -le "$rounds" ]; do
    cpu_mark; c0=$(cpu); t0=$(now); phone_tool; t1=$(now); cpu_mark; c1=$(cpu)
    phone_direct; t2=$(now); cpu_mark; c2=$(cpu)
    THREADS=1 phone_direct; t3=$(now)
    a=$(ms "$t0" "$t1"); b=$(ms "$t1" "$t2"); c=$(ms "$t2" "$t3")
    if [ -z "$phone_tool_ms" ] || [ "$a" -lt "$phone_tool_ms" ]; then
        phone_tool_ms=$a; phone_tool_cpu=$(awk -v x="$c0" -v y="$c1" 'BEGIN { printf "%.1f", y - x }')
    fi
    if [ -z "$phone_direct_ms" ] || [ "$b" -lt "$phone_direct_ms" ]; then
        phone_direct_ms=$b; phone_direct_cpu=$(awk -v x="$c1" -v y="$c2" 'BEGIN { printf "%.1f", y - x }')
    fi
    if [ -z "$phone_one_thread_ms" ] || [ "$c" -lt "$phone_one_thread_ms" ]; then phone_one_thread_ms=$c; fi
    round=$((round + 1))
done
parts=$(QUORVEL_ENCODER_VERBOSE=1 "$tool" -i "$work/phone/in.mp4" -vcodec mpeg4 -aq 50 -acodec aac \
    -strict experimental -aq 50 "$work/phone/again.mp4" 2>&1 >/dev/null | sed -n 's/.*note: //p' \
    | grep -v '^joined' | paste -sd ';' -)

short_tool() {
    for f in "$work"/short/s*.mp4; do
        out="$work/short-out/tool-$(basename "$f")"
        rm -f "$out"
        "$tool" -i "$f" -vcodec mpeg4 -aq 50 -acodec aac -strict experimental -aq 50 "$out" \
            >/dev/null 2>&1
    done
}
short_direct() {
    for f in "$work"/short/s*.mp4; do
        "$engine" -nostdin -hide_banner -nostats -v error -y -i "file:$f" -map 0:0 -map 0:1 \
            -vf "scale=w='max(2,trunc(iw/2)*2)':h='max(2,trunc(ih/2)*2)'" -c:v mpeg4 -mbd bits -q:v 8 \
            -c:a aac -b:a 144k -f mp4 "$work/short-out/direct-$(basename "$f")" </dev/null
    done
}
short_tool_ms=; short_direct_ms=
round=1
while [ "$round" -le "$rounds" ]; do
    t0=$(now); short_tool; t1=$(now); short_direct; t2=$(now)
    a=$(ms "$t0" "$t1"); b=$(ms "$t1" "$t2")
    if [ -z "$short_tool_ms" ] || [ "$a" -lt "$short_tool_ms" ]; then short_tool_ms=$a; fi
    if [ -z "$short_direct_ms" ] || [ "$b" -lt "$short_direct_ms" ]; then short_direct_ms=$b; fi
    round=$((round + 1))
done

clip="$work/in/clip1.mpg"
t0=$(now)
i=0
while [ "$i" -lt "$probes" ]; do "$tool" -i "$clip" >/dev/null 2>&1; i=$((i + 1)); done
t1=$(now)
i=0
while [ "$i" -lt "$probes" ]; do
    "$probe" -v error -show_entries format=duration -of csv=p=0 "$clip" >/dev/null
    i=$((i + 1))
done
t2=$(now)
probe_tool_ms=$(ms "$t0" "$t1")
probe_direct_ms=$(ms "$t1" "$t2")

startup=$(BENCH_T0_NS=$(now) QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$driver" startup 2>/dev/null \
    | sed -n 's/^startup_ms //p')
window=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$driver" convert "$work/window" "$work"/in/*.mpg 2>/dev/null)
window_ms=$(echo "$window" | sed -n 's/^batch_ms //p')
peak_kib=$(echo "$window" | sed -n 's/^peak_rss_kib //p')
failed=$(echo "$window" | sed -n 's/^failed //p')

mkdir "$work/add"
i=1
while [ "$i" -le "$adds" ]; do cp "$work/short/s1.mp4" "$work/add/a$i.mp4"; i=$((i + 1)); done
added=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$driver" add "$work"/add/*.mp4 2>/dev/null)
serial_add_ms=$(echo "$added" | sed -n 's/^serial_ms //p')
add_ms=$(echo "$added" | sed -n 's/^add_ms //p')
add_pause_ms=$(echo "$added" | sed -n 's/^longest_pause_ms //p')

# A phone's camera folder of years: the same clip under 5,000 names (hard links), dropped.
mkdir "$work/camera"
i=1
while [ "$i" -le "$camera_files" ]; do ln "$work/short/s1.mp4" "$work/camera/c$i.mp4"; i=$((i + 1)); done
dropped=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$driver" drop "$work/camera" 2>/dev/null)
drop_ms=$(echo "$dropped" | sed -n 's/^drop_ms //p')
drop_pause_ms=$(echo "$dropped" | sed -n 's/^longest_pause_ms //p')
drop_rows=$(echo "$dropped" | sed -n 's/^rows //p')

echo
printf '%-44s %12s %12s %8s\n' "measure" "Quorvel" "FFmpeg" "ratio"
printf '%-44s %10s ms %10s ms %8s   (goal <= 1.03)\n' "batch of $clips x $seconds s, quality 50, best of $rounds" \
    "$tool_ms" "$direct_ms" "$(ratio "$tool_ms" "$direct_ms")"
printf '%-44s %10s ms\n' "the tool's own time per file" "$(((tool_ms - direct_ms) / clips))"
printf '%-44s %10s ms %10s ms %8s\n' "duration probe x $probes" \
    "$probe_tool_ms" "$probe_direct_ms" "$(ratio "$probe_tool_ms" "$probe_direct_ms")"
printf '%-44s %10s ms\n' "start-up until the window is shown" "$startup"
printf '%-44s %10s ms   (%s failed)\n' "same batch through the window" "$window_ms" "$failed"
printf '%-44s %10s MiB\n' "program's peak memory while converting" \
    "$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
printf '%-44s %10s ms %10s ms %8s   (goal <= 0.80 on 2 cores)\n' \
    "${phone_seconds} s 1080p H.264 clip, best of $rounds" "$phone_tool_ms" "$phone_direct_ms" \
    "$(ratio "$phone_tool_ms" "$phone_direct_ms")"
printf '%-44s %10s s  %10s s\n' "  its CPU time" "$phone_tool_cpu" "$phone_direct_cpu"
printf '%-44s %25s ms\n' "  engine's single pass, one encoder thread" "$phone_one_thread_ms"
printf '%-44s %s (%s cores)\n' "  how the tool went about it" "$parts" "$(nproc)"
printf '%-44s %10s ms %10s ms %8s\n' "$shorts clips of 1 s, best of $rounds" "$short_tool_ms" \
    "$short_direct_ms" "$(ratio "$short_tool_ms" "$short_direct_ms")"
printf '%-44s %10s ms\n' "the tool's own time per short file" \
    "$(((short_tool_ms - short_direct_ms) / shorts))"
printf '%-44s %10s ms %10s ms %8s   (goal <= 10 ms a file, window)\n' \
    "adding $adds files, per file (window, serial)" \
    "$(awk -v t="$add_ms" -v n="$adds" 'BEGIN { printf "%.1f", t / n }')" \
    "$(awk -v t="$serial_add_ms" -v n="$adds" 'BEGIN { printf "%.1f", t / n }')" \
    "$(ratio "$add_ms" "$serial_add_ms")"
printf '%-44s %10s ms   (goal <= 100 ms)\n' "  longest pause of the event loop" "$add_pause_ms"
printf '%-44s %10s ms   (goal <= 10 ms a file; %s rows)\n' \
    "a folder of $camera_files files dropped, per file" \
    "$(awk -v t="$drop_ms" -v n="$camera_files" 'BEGIN { printf "%.2f", t / n }')" "$drop_rows"
printf '%-44s %10s ms\n' "  longest pause of the event loop" "$drop_pause_ms"
quality_bench
container_bench
batch_bench
