#!/usr/bin/env bash
# Pictures of the settings dialog, the About window and the category editor
# over the main window, drawn by the windows themselves under a private X
# server (see dialog_shots.cpp for why not a screen capture):
#   tests/dialogs/take_shots.sh BUILD_DIR OUT_DIR
# MF_SHOTS names others to take (category: the small category dialog; splash).
# Needs xvfb.
set -eu
build=${1:?build folder} out=${2:?output folder}
for p in xvfb; do
  dpkg -s "$p" >/dev/null 2>&1 || { echo "missing package: $p" >&2; exit 1; }
done
mkdir -p "$out"
n=$(( 100 + RANDOM % 800 ))
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
trap 'kill $xpid 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
for shot in ${MF_SHOTS:-settings about categories}; do
  DISPLAY=":$n" QT_QPA_PLATFORM=xcb timeout 30 "$build/tests/dialogs/mf_dialog_shots" "$shot" "$out/$shot.png" >/dev/null 2>&1
  echo "$out/$shot.png"
done
