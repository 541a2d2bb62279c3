#!/usr/bin/env bash
# Walks the export sheet under a virtual display as a new user would: the sheet comes up over a window for
# an imported recording, Return saves the video, pictures are taken while it saves and once it is saved,
# Return closes the sheet. Then the saved movie in the throwaway HOME's ~/Videos/Brisma is read back with
# ffprobe. Usage: export-road.sh BUILD_DIR OUT_DIR [light|dark]
set -eu
build=$1; out=$2; look=${3:-light}
program=$build/tests/timeline/export_sheet_road
mkdir -p "$out"
log=$(BRISMA_APPEARANCE=$look KEYS="sleep 6;shot;Return;sleep 1.5;shot;sleep 14;shot;Return;sleep 2" \
      /work/shared/tools/gui-run.sh "$out" 1 env BRISMA_RESOURCES="$build/bin/Resources" "$program")
echo "$log"
home=$(echo "$log" | sed -n 's/^home: \([^ ]*\).*/\1/p')
cat "$out/app.log"
movie="$home/Videos/Brisma/Road Trip.mp4"
test -f "$movie"
ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,avg_frame_rate:format=duration \
  -of compact "$movie"
