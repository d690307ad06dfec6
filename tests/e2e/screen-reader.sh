#!/usr/bin/env bash
# What a screen reader finds in the real program: starts it under a private X
# server and accessibility bus, in a home of its own over a folder of
# pictures, and reads it through AT-SPI (screen_reader.py).
# Usage: screen-reader.sh PROGRAM    (run inside dbus-run-session)
set -u
program=${1:?program}
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; run scripts/setup --test"; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi is missing; run scripts/setup --test"; exit 1; }

t=$(mktemp -d /tmp/mf-screen-reader.XXXXXX)
export HOME="$t/home" XDG_CONFIG_HOME="$t/config" XDG_DATA_HOME="$t/data" XDG_CACHE_HOME="$t/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Marrowfen Browser" "$t/pics/inner" "$t/pics/other"
for name in a b c; do cp "$here/../../data/categories/wood/Pine Tile.bmp" "$t/pics/$name.bmp"; done
printf '[Settings]\nFirst=False\nLastDir=%s/pics/inner/\n' "$t" >"$XDG_CONFIG_HOME/Marrowfen Browser/Marrowfen Browser.ini"

for _ in $(seq 20); do
  n=$(( 200 + RANDOM % 700 ))
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bpid=$!
trap 'kill "$apid" "$bpid" "$xpid" 2>/dev/null; wait 2>/dev/null; rm -rf "$t"' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
"$program" >"$t/program.log" 2>&1 & apid=$!

/usr/bin/python3 "$here/screen_reader.py" "$t/pics"
status=$?
if grep -q 'QAccessible' "$t/program.log"; then
  echo "the program's log has accessibility warnings:"; grep 'QAccessible' "$t/program.log" | sort | uniq -c | head
  status=1
fi
exit $status
