#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# One command, one run, figures side by side:   bench/run.sh [BUILD_DIR]
# - a batch converted through Quorvel's encoder tool against the same encode run by FFmpeg itself
# - the duration probe through the tool against ffprobe itself
# - start-up until the window is shown, and the program's peak memory while it converts a batch
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
clips=${BENCH_CLIPS:-3}
seconds=${BENCH_SECONDS:-60}
probes=${BENCH_PROBES:-10}
rounds=${BENCH_ROUNDS:-5}

cmake --build "$build" --target quorvel quorvel_encoder quorvel_bench >/dev/null
tool=$PWD/$build/bin/ffmpeg
driver=$PWD/$build/bench/quorvel_bench
engine=$(command -v ffmpeg)
probe=$(command -v ffprobe)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/tool" "$work/direct" "$work/window"

now() { date +%s%N; }
ms() { echo $((($2 - $1) / 1000000)); }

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
            -c:v mpeg4 -q:v 8 -c:a aac -b:a 144k -max_muxing_queue_size 4096 -f mp4 \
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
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
