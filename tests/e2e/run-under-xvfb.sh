#!/usr/bin/env bash
# Runs one test program against a private X server of its own, as a person's
# desktop would show it. Usage: run-under-xvfb.sh PROGRAM [ARGS...]
set -u
command -v Xvfb >/dev/null || { echo "Xvfb is not installed; run scripts/setup"; exit 1; }
for _ in $(seq 20); do
  n=$(( 200 + RANDOM % 700 ))
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
trap 'kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
DISPLAY=":$n" QT_QPA_PLATFORM=xcb "$@"
