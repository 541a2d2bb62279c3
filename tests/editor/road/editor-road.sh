#!/usr/bin/env bash
# The editor's road as a new user walks it, under a virtual display: import a recording (Ctrl+I, the file
# dialog), split it, play the second part at 2×, add a zoom and aim it with a click on the picture, pick
# another phone and a colour for the background. A picture of every step goes to OUTDIR; at the end the project
# the store saved is printed, so the walk can be checked against what the user did.
# The inspector's column of the clips step and of the zoom step is cut out as clips-panel.png and
# zoom-panel.png (the pictures in docs/).
# Usage: editor-road.sh BUILD_DIR OUTDIR [light|dark]   (STEPS="…" replaces the walk, for trying steps)
set -eu
build=$(realpath "$1"); out=$(realpath -m "$2"); look=${3:-light}
mkdir -p "$out"
template=$(mktemp -d); movies=$(mktemp -d); home=
trap 'rm -rf "$template" "$movies" ${home:+"$home"}' EXIT
# The user's recording, a phone screen that moves a little, in a folder of its own (the run's HOME is made
# later and its path is not known here).
movie="$movies/Checkout Flow.mp4"
ffmpeg -v error -f lavfi -i "gradients=s=590x1280:c0=0x3a7bd5:c1=0x00d2ff:speed=0.02:d=10:r=30" \
  -vf "drawbox=x=0:y=0:w=590:h=150:color=white@0.85:t=fill,drawbox=x=40:y=200+20*sin(t):w=510:h=260:color=white@0.7:t=fill,drawbox=x=40:y=500:w=510:h=180:color=white@0.55:t=fill,drawbox=x=40:y=720:w=240:h=240:color=white@0.5:t=fill,drawbox=x=310:y=720:w=240:h=240:color=white@0.5:t=fill,format=yuv420p" \
  -c:v libx264 -preset veryfast -t 10 "$movie"
# The settings file: the colour scheme, and no welcome sheet or import advice over the window.
mkdir -p "$template/.config/Brisma"
printf '{"BrismaSkipWelcome": true, "macImportAdviceSeen": true, "appearance": "%s"}\n' "$look" \
  >"$template/.config/Brisma/Brisma.json"
# The window opens centred on the 1920 × 1200 screen; the points below are its controls there.
import="click 1300 400;sleep 1;ctrl+i;sleep 2;type $movie;Return;sleep 6;shot"
# Clips tool, the playhead to the middle of the timeline, Split, then 2× for the second part.
clips="click 1631 235;sleep 1;click 947 1009;sleep 1;click 1385 314;sleep 1;shot;click 1610 446;sleep 1;shot"
# Add Zoom in the toolbar, then a click on the top card of the picture aims it.
zoom="click 1576 188;sleep 1;shot;click 857 442;sleep 1;shot"
# The iPhone tool, its model menu, "iPhone Air".
phone="click 1359 235;sleep 2;click 1576 307;sleep 1;click 1575 391;sleep 2;shot"
# The Background tool, its Colors choice and the first colour.
background="click 1426 235;sleep 2;click 1590 318;sleep 2;click 1370 377;sleep 2;shot"
walk="$import;$clips;$zoom;$phone;$background"
steps=${STEPS:-$walk}; steps=${steps//MOVIE/$movie}
log=$(KEYS="$steps" HOME_TEMPLATE="$template" \
  /work/shared/tools/gui-run.sh "$out" 4 env BRISMA_RESOURCES="$build/bin/Resources" "$build/bin/Brisma")
echo "$log"
home=${log##*home: }; home=${home%% *}
cat "$out/app.log"
saved=$(ls "$home"/.local/share/Brisma/Projects/*/project.json 2>/dev/null | head -1)
[ -n "$saved" ] || { echo "road: no project was saved"; exit 1; }
cat "$saved"; echo
[ -n "${STEPS:-}" ] && exit 0
# What the walk must have left in the saved project.
python3 - "$saved" <<'PY'
import json, sys
p = json.load(open(sys.argv[1]))
clips, zooms = p.get("clipList", []), p.get("zooms", [])
faults = []
if len(clips) != 2: faults.append(f"{len(clips)} clips, not the two halves of the split")
elif abs(clips[0]["end"] - clips[1]["start"]) > 1e-9: faults.append("the halves do not meet at the cut")
if not clips or clips[-1].get("speed") != 2: faults.append("the second part does not play at 2x")
if len(zooms) != 1: faults.append(f"{len(zooms)} zooms, not one")
elif (zooms[0]["x"], zooms[0]["y"]) == (0.5, 0.4): faults.append("the zoom was not aimed")
if p.get("device") != "iPhone Air": faults.append(f"the phone is {p.get('device')}, not the iPhone Air")
if not p.get("background", "").startswith("solid:"): faults.append(f"the background is {p.get('background')}, not a colour")
for f in faults: print("road:", f)
print("road: the saved project is what the walk did" if not faults else "road: FAILED")
sys.exit(1 if faults else 0)
PY
# The inspector column of the speed step and of the aim step.
if [ -z "${STEPS:-}" ]; then
  convert "$out/shot-3.png" -crop 348x660+1320+206 +repage "$out/clips-panel.png"
  convert "$out/shot-5.png" -crop 348x720+1320+206 +repage "$out/zoom-panel.png"
fi
