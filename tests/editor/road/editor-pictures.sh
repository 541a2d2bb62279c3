#!/usr/bin/env bash
# Opens the editor under a virtual display as a new user would after importing a recording: a prepared
# HOME holds one project (a phone-shaped movie) in the legacy projects folder, which the store takes in at
# start; the window selects it and the editor opens. The final picture is copied to OUT.
# Usage: editor-pictures.sh BUILD_DIR OUT.png [light|dark]
# DEVICE may hold the project's device fields as JSON members (the flat phone by default).
set -eu
build=$(realpath "$1"); out=$2; look=${3:-light}
template=$(mktemp -d)
id=6A1F3C2E-8B44-4D0B-9E57-2C1B7F0A9D31
folder="$template/Documents/Projects/$id"
mkdir -p "$folder"
# A phone screen: a soft gradient with a header bar and a few cards that move a little.
ffmpeg -v error -f lavfi -i "gradients=s=590x1280:c0=0x3a7bd5:c1=0x00d2ff:speed=0.02:d=8:r=30" \
  -vf "drawbox=x=0:y=0:w=590:h=150:color=white@0.85:t=fill,drawbox=x=40:y=200+20*sin(t):w=510:h=260:color=white@0.7:t=fill,drawbox=x=40:y=500:w=510:h=180:color=white@0.55:t=fill,drawbox=x=40:y=720:w=240:h=240:color=white@0.5:t=fill,drawbox=x=310:y=720:w=240:h=240:color=white@0.5:t=fill,format=yuv420p" \
  -c:v libx264 -preset veryfast -t 8 "$folder/recording.mp4"
device=${DEVICE:-'"device":"iPhone 17 Pro","color":"Cosmic Orange"'}
cat > "$folder/project.json" <<JSON
{"id":"$id","name":"App Walkthrough","created":788918400,"duration":8,"trimStart":0,"trimEnd":8,
 $device,"background":"light-wave","aspect":"9:16","deviceScale":0.86,
 "cleanStatusBar":true,"zooms":[]}
JSON
# The settings file: the colour scheme, and no welcome sheet over the window.
mkdir -p "$template/.config/Brisma"
printf '{"BrismaSkipWelcome": true, "macImportAdviceSeen": true, "appearance": "%s"}\n' "$look" \
  >"$template/.config/Brisma/Brisma.json"
shots=$(mktemp -d)
# The window opens centred on the 1920 × 1200 screen; the click selects the recording in the sidebar.
KEYS="sleep 4;click 376 361" HOME_TEMPLATE="$template" \
  /work/shared/tools/gui-run.sh "$shots" 10 env BRISMA_RESOURCES="$build/bin/Resources" "$build/bin/Brisma"
convert "$shots/final.png" -trim +repage "$out" 2>/dev/null || cp "$shots/final.png" "$out"
cat "$shots/app.log"
