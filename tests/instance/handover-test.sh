#!/usr/bin/env bash
# One program, one window, tried on the installed program as a desktop runs
# it: a private X server, a private session bus (whose service folders hold
# the installed service file) and accessibility bus, a home of its own.
#   - A second start hands over on the session bus: it ends at once with
#     status 0, one program stays, showing the folder and picture given
#     (relative to the second start's own working folder), in front.
#   - The same without a session bus, through the per-user socket; a socket
#     left by a run that was killed does not stop the next start, and one
#     that hangs does not keep a start from opening its own window.
#   - A start while the first one's splash is up is shown once it has gone.
#   - The desktop entry's D-Bus activation (GIO's launch, DBusActivatable)
#     starts the program through its service file, and reaches it later.
#   - The background commands neither hand over nor take the program's place.
# Usage: handover-test.sh BUILD_DIR
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool xprop xclock dbus-daemon dbus-monitor gdbus /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; run scripts/setup --test"; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi, gi' 2>/dev/null || { echo "python3-pyatspi or python3-gi is missing; run scripts/setup --test"; exit 1; }

t=$(mktemp -d /tmp/mf-handover.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  # Qt's own removal cannot reach a name that is not UTF-8; rm can.
  [ -n "${KEEP:-}" ] || rm -rf "$t"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

cmake --install "$build" --prefix "$t/prefix" >"$t/install.log" 2>&1 || { cat "$t/install.log"; echo "FAIL: cmake --install"; exit 1; }
prog="$t/prefix/bin/marrowfen-browser"
entry="$t/prefix/share/applications/org.marrowfen.Browser.desktop"
service="$t/prefix/share/dbus-1/services/org.marrowfen.Browser.service"

# The desktop entry and the service file the bus starts it by.
grep -qx 'DBusActivatable=true' "$entry" || fail "the desktop entry is not DBusActivatable"
desktop-file-validate "$entry" || fail "desktop-file-validate"
[ "$(sed -n 's/^Name=//p' "$service")" = org.marrowfen.Browser ] || fail "the service's name is not the desktop entry's"
[ "$(sed -n 's/^Exec=//p' "$service")" = "$prog --dbus-service" ] || fail "the service does not start the installed program: $(cat "$service")"

export HOME="$t/home" XDG_CONFIG_HOME="$t/config" XDG_DATA_HOME="$t/data" XDG_CACHE_HOME="$t/cache"
export XDG_RUNTIME_DIR="$t/run" XDG_DATA_DIRS="$t/prefix/share:/usr/share"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Marrowfen Browser" "$XDG_RUNTIME_DIR" "$t/a" "$t/b" "$t/elsewhere" "$t/caf"$'\xe9'
chmod 700 "$XDG_RUNTIME_DIR"
for name in "Pine Tile" Oak; do cp "$here/../../data/categories/wood/Pine Tile.bmp" "$t/b/$name.bmp"; done
cp "$here/../../data/categories/wood/Pine Tile.bmp" "$t/a/x.bmp"
printf '[Settings]\nFirst=False\nLastDir=%s/a/\n' "$t" >"$XDG_CONFIG_HOME/Marrowfen Browser/Marrowfen Browser.ini"

for _ in $(seq 20); do
  n=$(( 200 + RANDOM % 700 ))
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
# The bus starts services with its own environment: the one set above.
dbus-daemon --session --nofork --print-address=3 3>"$t/bus" & pids+=($!)
for _ in $(seq 100); do [ -s "$t/bus" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$t/bus")
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & pids+=($!)
a11y=
for _ in $(seq 100); do
  a11y=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress 2>/dev/null |
         sed -n "s/^('\(.*\)',)$/\1/p")
  [ -n "$a11y" ] && break; sleep 0.1
done
[ -n "$a11y" ] || { echo "FAIL: no accessibility bus"; exit 1; }

shown() { /usr/bin/python3 "$here/shown.py" "$@"; }
# The program processes running from the installed copy.
programs() {
  local p count=0
  for p in $(pgrep -x marrowfen-brows); do
    [ "$(readlink "/proc/$p/exe")" = "$prog" ] && count=$((count + 1))
  done
  echo $count
}
# The pid of the window that has the keyboard focus.
focused() { xdotool getwindowfocus getwindowpid 2>/dev/null; }
# Waits until the main window of program $1 is shown (the splash has gone).
window_of() {
  for _ in $(seq 200); do
    # (the splash has the same title)
    for w in $(xdotool search --all --onlyvisible --pid "$1" --name '^The Marrowfen Browser$' 2>/dev/null); do
      xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q SPLASH || return 0
    done
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null || { wait "$1"; echo "the program ended with $?"; }; cat "$t/first.log"; fail "no window of $1"
}
# Gives the focus to another program's window, so coming to the front shows.
focus_elsewhere() {
  xclock & pids+=($!)
  local w=
  for _ in $(seq 50); do w=$(xdotool search --sync --pid $! 2>/dev/null | head -1); [ -n "$w" ] && break; sleep 0.1; done
  xdotool windowfocus --sync "$w" 2>/dev/null
}
# Starts a second program and checks it hands over: it ends by itself with
# status 0 (one that went on as a program of its own is ended by timeout);
# how long it took is only said (bench/handover measures it).
second() {
  local from=$1; shift
  local start=$(date +%s%N)
  (cd "$from" && timeout 20 "$prog" "$@") >"$t/second.log" 2>&1
  local rc=$? ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ $rc = 0 ] && ok "a second start ($*) handed over and ended ($ms ms)" ||
    { cat "$t/second.log"; fail "the second start ($*) ended with $rc after $ms ms"; }
}
# Waits until no program of the installed copy runs.
none_left() { for _ in $(seq 100); do [ "$(programs)" = 0 ] && return 0; sleep 0.1; done; fail "a program is still running"; }

echo "== on the session bus"
"$prog" "$t/a" >"$t/first.log" 2>&1 & first=$!; pids+=($first)
shown "$t/a/" || fail "the first start does not show its folder"
window_of "$first"
focus_elsewhere
[ "$(focused)" != "$first" ] || fail "the test could not take the focus away"
# A monitor watches once it has said it lost its own name.
monitoring() { for _ in $(seq 100); do grep -q 'member=NameLost' "$1" 2>/dev/null && return 0; sleep 0.05; done; fail "no monitor"; }
dbus-monitor --session "interface='org.freedesktop.Application'" >"$t/monitor.log" 2>&1 & pids+=($!)
monitoring "$t/monitor.log"
second "$t/elsewhere" "../b/Pine Tile.bmp"
shown "$t/b/" "Pine Tile.bmp" && ok "the running program shows the picture handed over" || fail "the picture handed over is not shown"
for _ in $(seq 50); do [ "$(focused)" = "$first" ] && break; sleep 0.1; done
[ "$(focused)" = "$first" ] && ok "its window came to the front" ||
  { xwininfo -id "$(xdotool getwindowfocus -f)" | head -3; xdotool search --pid "$first"; fail "the window did not come to the front (focus: $(xdotool getwindowfocus -f) of $(focused))"; }
grep -q 'member=Open' "$t/monitor.log" && ok "handed over by org.freedesktop.Application.Open" || fail "no Open call on the bus"
[ "$(programs)" = 1 ] || fail "$(programs) programs run"
second "$t" "caf"$'\xe9'
shown "$t/caf"$'\xef\xbf\xbd/' && ok "a folder whose name is not UTF-8" || fail "the folder not UTF-8 is not shown"
gdbus call --session --dest org.marrowfen.Browser --object-path /org/marrowfen/Browser \
  --method org.freedesktop.Application.ActivateAction "'x'" "[]" "{}" >"$t/action.log" 2>&1
grep -q 'NotSupported' "$t/action.log" && ok "ActivateAction of an unknown action is refused" || { cat "$t/action.log"; fail "ActivateAction"; }

echo "== the background commands"
calls=$(grep -c 'member=' "$t/monitor.log")
for command in --next-background --previous-background --stop-rotating; do
  timeout 20 "$prog" "$command" >"$t/bg.log" 2>&1
  rc=$?
  [ $rc != 124 ] || fail "$command did not end"
done
[ "$(grep -c 'member=' "$t/monitor.log")" = "$calls" ] && ok "the background commands handed nothing over on the bus" ||
  fail "a background command called the running program: $(tail -5 "$t/monitor.log")"
shown "$t/caf"$'\xef\xbf\xbd/' "" 2 || fail "the background commands changed the window"
[ "$(programs)" = 1 ] || fail "a background command left a program running"
kill "$first"; wait "$first" 2>/dev/null
none_left
[ ! -e "$XDG_RUNTIME_DIR/marrowfen-browser.socket" ] && ok "the socket goes with the program" || fail "the socket was left behind"

# Without the program: a background command never takes its place (the
# name on the bus, the socket), nor calls whoever listens at the socket.
dbus-monitor --session "type='signal',member='NameOwnerChanged',arg0='org.marrowfen.Browser'" >"$t/names.log" 2>&1 & pids+=($!)
monitoring "$t/names.log"
/usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(4); s.settimeout(None)
open(sys.argv[2], "w").close()
while True:
    c, _ = s.accept(); open(sys.argv[2], "a").write("connected\n"); c.close()
' "$XDG_RUNTIME_DIR/marrowfen-browser.socket" "$t/listener.log" & listener=$!; pids+=($listener)
for _ in $(seq 50); do [ -e "$t/listener.log" ] && break; sleep 0.1; done
for command in --next-background --stop-rotating; do
  timeout 20 "$prog" "$command" >"$t/bg.log" 2>&1
done
[ ! -s "$t/listener.log" ] && ok "the background commands never connect to the socket" || fail "a background command connected to the socket"
grep -q 'org.marrowfen.Browser' "$t/names.log" && fail "a background command took the name on the bus" || ok "nor take the name"
kill "$listener"; wait "$listener" 2>/dev/null; rm -f "$XDG_RUNTIME_DIR/marrowfen-browser.socket"

echo "== without a session bus: the per-user socket"
# Qt reaches the accessibility bus only through the session bus: here the
# folder shown is read from what the program keeps when it is closed.
ini="$XDG_CONFIG_HOME/Marrowfen Browser/Marrowfen Browser.ini"
closed_on() {
  kill "$1"; wait "$1" 2>/dev/null
  grep -qx "LastDir=$2" "$ini" && ok "$3" || fail "$3: $(grep LastDir "$ini")"
}
nobus() { exec env -u DBUS_SESSION_BUS_ADDRESS -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON -u QT_ACCESSIBILITY "$@"; }
nobus "$prog" "$t/a" >"$t/first.log" 2>&1 & first=$!; pids+=($first)
window_of "$first"
[ -S "$XDG_RUNTIME_DIR/marrowfen-browser.socket" ] || fail "no socket in the runtime folder"
mode=$(stat -c %a "$XDG_RUNTIME_DIR/marrowfen-browser.socket")
[ "${mode#?}" = 00 ] || fail "the socket is open to others: $mode"
# Killed: its socket stays behind, and the next start takes its place.
kill -9 "$first"; wait "$first" 2>/dev/null
[ -S "$XDG_RUNTIME_DIR/marrowfen-browser.socket" ] || fail "the killed program's socket is not there to try"
nobus "$prog" "$t/a" >"$t/first.log" 2>&1 & first=$!; pids+=($first)
window_of "$first" && ok "a start after a killed one is the first again"
focus_elsewhere
start=$(date +%s%N)
(cd "$t" && nobus timeout 20 "$prog" b) >"$t/second.log" 2>&1
rc=$?; ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ $rc = 0 ] && ok "a second start without a bus handed over and ended ($ms ms)" ||
  { cat "$t/second.log"; fail "second start without a bus: $rc after $ms ms"; }
for _ in $(seq 50); do [ "$(focused)" = "$first" ] && break; sleep 0.1; done
[ "$(focused)" = "$first" ] && ok "its window came to the front" || fail "the window did not come to the front through the socket"
[ "$(programs)" = 1 ] || fail "$(programs) programs run without a bus"
# A program that hangs does not take the start: after the wait the start
# says so and opens a window of its own.
kill -STOP "$first"
nobus "$prog" "$t/b" >"$t/alone.log" 2>&1 & alone=$!; pids+=($alone)
window_of "$alone" && grep -q "did not take this start (it did not answer within 10 s)" "$t/alone.log" &&
  ok "a start that a hung program does not take opens its own window, saying why" || { cat "$t/alone.log"; fail "a hung program"; }
kill "$alone"; wait "$alone" 2>/dev/null
kill -CONT "$first"
closed_on "$first" "$t/b/" "the folder handed over is the one shown"
none_left

echo "== during the splash"
# The name is taken at once; the window comes after the splash's seconds.
"$prog" "$t/a" >"$t/first.log" 2>&1 & first=$!; pids+=($first)
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.marrowfen.Browser 2>/dev/null | grep -q true && break
  sleep 0.05
done
focus_elsewhere
second "$t" b
window_of "$first"
shown "$t/b/" && ok "what came during the splash is shown once it has gone" || fail "the hand-over during the splash is lost"
for _ in $(seq 50); do [ "$(focused)" = "$first" ] && break; sleep 0.1; done
[ "$(focused)" = "$first" ] && ok "and the window is in front" || fail "the window is not in front after the splash"
kill "$first"; wait "$first" 2>/dev/null
none_left

echo "== started by the bus from the desktop entry"
export PATH="$t/prefix/bin:$PATH" # GIO takes only a desktop entry whose program is on the PATH
launch() { /usr/bin/python3 "$here/launch.py" org.marrowfen.Browser.desktop "$@" >"$t/gio.log" 2>&1; }
launch "$t/b" || { cat "$t/gio.log"; fail "the launch through GIO"; }
shown "$t/b/" && ok "D-Bus activation shows the folder" || { cat "$t/gio.log"; fail "D-Bus activation does not show the folder"; }
p=$(pgrep -f -- "$prog --dbus-service" | head -1)
[ -n "$p" ] && ok "the bus started the service's program" || fail "no program started by the bus"
launch "$t/a/x.bmp" || { cat "$t/gio.log"; fail "the second launch through GIO"; }
shown "$t/a/" "x.bmp" && ok "a second launch reaches the program the bus started" || fail "the second launch's picture is not shown"
[ "$(programs)" = 1 ] || fail "$(programs) programs run after two launches"
[ -n "$p" ] && kill "$p"
none_left

[ $failures = 0 ] && echo "one program, one window: ok"
exit $((failures > 0))
