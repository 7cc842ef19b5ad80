#!/usr/bin/env bash
# Frames per second of video to text when decoding costs nothing: a fake
# decoder hands over 300 grey 512x384 PGM frames and the engine renders
# them (300 frames of 512x512 text would pass the 64 MiB limit on the text
# of one call). Run from the repository root after building the release preset:
#   bench/video_text_frames.sh [engine]
set -euo pipefail
engine=${1:-build/release/bin/ZevoFinal}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/frames.bin" <<'PY'
import sys
frame = b"P5\n512 384\n255\n" + bytes((x * 7 + y) & 255 for y in range(384) for x in range(512))
with open(sys.argv[1], "wb") as f:
    for _ in range(300):
        f.write(frame)
PY
printf '#!/bin/sh\nfor out; do :; done\ncat "%s" > "$out"\n' "$work/frames.bin" > "$work/ffmpeg"
chmod 755 "$work/ffmpeg"
: > "$work/clip.y4m"
echo x > "$work/clip.y4m"
cat > "$work/run.zevo" <<ZEVO
start is clock()
doc is media_video_to_text("$work/clip.y4m", {ffmpeg: "$work/ffmpeg", width: 512, height: 384, max_frames: 300})
seconds is clock() - start
print("frames " + doc["frame_count"] + ", frames per second " + round(doc["frame_count"] / seconds))
ZEVO
"$engine" "$work/run.zevo"
