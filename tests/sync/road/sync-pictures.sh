#!/usr/bin/env bash
# The sync as two new users would meet it, under a virtual display, over a PouchDB Server on a free loopback
# port: device A starts with two recordings and a server address in its settings and opens the settings
# sheet (the status moves to "Up to date"); device B starts fresh with the same address and restores them
# through a slow loopback proxy (the sidebar's restoring line, then the recordings with their downloading
# spinners, then whole).
# Usage: sync-pictures.sh BUILD_DIR OUTDIR
set -eu
build=$(realpath "$1"); out=$(realpath -m "$2")
mkdir -p "$out"
serverdir=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
echo '{}' >"$serverdir/config.json"
"$build/node/node_modules/.bin/pouchdb-server" --port "$port" --host 127.0.0.1 --in-memory --no-stdout-logs \
  --config "$serverdir/config.json" --dir "$serverdir" >"$serverdir/log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do curl -s "http://127.0.0.1:$port/" >/dev/null && break; sleep 0.2; done

settings() { # HOME PORT
  mkdir -p "$1/.config/Brisma"
  printf '{"BrismaSkipWelcome": true, "macImportAdviceSeen": true, "syncServer": "http://127.0.0.1:%s"}\n' "$2" \
    >"$1/.config/Brisma/Brisma.json"
}
recording() { # HOME ID NAME CREATED COLOURS
  local folder="$1/Documents/Projects/$2"
  mkdir -p "$folder"
  ffmpeg -v error -f lavfi -i "gradients=s=590x1280:$5:speed=0.02:d=6:r=30" \
    -vf "drawbox=x=0:y=0:w=590:h=150:color=white@0.85:t=fill,drawbox=x=40:y=220:w=510:h=300:color=white@0.7:t=fill,noise=alls=30:allf=t,format=yuv420p" \
    -c:v libx264 -preset ultrafast -b:v 24M -maxrate 24M -bufsize 8M -t 6 "$folder/recording.mp4"
  cat >"$folder/project.json" <<JSON
{"id":"$2","name":"$3","created":$4,"duration":6,"trimStart":0,"trimEnd":6,
 "device":"iPhone 17 Pro","color":"Cosmic Orange","background":"light-wave","aspect":"9:16","deviceScale":0.86,
 "cleanStatusBar":true,"zooms":[]}
JSON
}

a=$(mktemp -d)
settings "$a" "$port"
recording "$a" 6A1F3C2E-8B44-4D0B-9E57-2C1B7F0A9D31 "App Walkthrough" 788918400 "c0=0x3a7bd5:c1=0x00d2ff"
recording "$a" 1C2D3E4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F "Onboarding Flow" 788832000 "c0=0xf7971e:c1=0xffd200"
# A: the settings sheet at once (syncing), then once the first pass is done.
KEYS="click 1650 188;sleep 0.3;shot;sleep 12;shot" HOME_TEMPLATE="$a" \
  /work/shared/tools/gui-run.sh "$out/a" 1 env BRISMA_RESOURCES="$build/bin/Resources" "$build/bin/Brisma"
# B: nothing of its own, its server 2 MB a second away; the shots follow the restore.
slow=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$(dirname "$0")/slow-proxy.py" "$slow" "$port" 2000000 &
proxy=$!
trap 'kill $server $proxy 2>/dev/null' EXIT
b=$(mktemp -d)
settings "$b" "$slow"
KEYS="shot;sleep 2;shot;sleep 4;shot;sleep 10;shot;click 1650 188;sleep 1;shot" HOME_TEMPLATE="$b" \
  /work/shared/tools/gui-run.sh "$out/b" 1 env BRISMA_RESOURCES="$build/bin/Resources" "$build/bin/Brisma"
cat "$out/a/app.log" "$out/b/app.log"
