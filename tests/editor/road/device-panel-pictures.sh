#!/usr/bin/env bash
# The device panel in the real program: the editor opened by editor-pictures.sh on a recording whose device
# is a flat iPhone moved off centre, or the foldable in its flat or its 3-D style; the inspector column is
# cut out of the window into OUT.
# Usage: device-panel-pictures.sh BUILD_DIR OUT.png [light|dark] [phone|duo-flat|duo-3d]
set -eu
here=$(dirname "$(realpath "$0")")
build=$1; out=$2; look=${3:-light}; variant=${4:-phone}
case "$variant" in
  phone) DEVICE='"device":"iPhone 17 Pro","color":"Cosmic Orange","deviceX":0.05' ;;
  duo-flat) DEVICE='"device":"iPhone Duo","color":"Star White","duoStyleName":"flat","duoScreenName":"outerClosed"' ;;
  duo-3d) DEVICE='"device":"iPhone Duo","color":"Night Sky","duoStyleName":"3d","duoPoseName":"tent","duoFill":true' ;;
esac
window=$(mktemp --suffix=.png)
DEVICE=$DEVICE "$here/editor-pictures.sh" "$build" "$window" "$look"
# The inspector is the window's right-hand column.
width=$(identify -format %w "$window")
convert "$window" -crop "380x+$((width - 380))+0" +repage -trim +repage "$out"
