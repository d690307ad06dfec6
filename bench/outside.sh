# Sourced by the benches that drive the real program from outside: a private
# X server, a clock, and a wait for a process tree to go quiet.

now() { date +%s.%N; }

# Starts Xvfb on a free display and exports DISPLAY; its pid is in $xvfb.
start_x() {
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp & xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
}

# Waits until the process and every process below it have used no processor
# time for 300 ms, or the milliseconds given (sampled every 20 ms from /proc);
# prints when they last did.
quiet() {
  /usr/bin/python3 - "$1" "${2:-300}" <<'PY'
import os, sys, time
root = int(sys.argv[1])
def ticks():
    parent, used = {}, {}
    for d in os.listdir('/proc'):
        if not d.isdigit():
            continue
        try:
            f = open(f'/proc/{d}/stat').read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        parent[int(d)] = int(f[1])
        used[int(d)] = int(f[11]) + int(f[12])
    total, todo = 0, [root]
    while todo:
        p = todo.pop()
        total += used.get(p, 0)
        todo += [c for c, pp in parent.items() if pp == p]
    return total
last, at, calm = -1, time.time(), 0
while calm < int(sys.argv[2]) // 20:
    t = ticks()
    if t != last:
        last, at, calm = t, time.time(), 0
    else:
        calm += 1
    time.sleep(0.02)
print(f'{at:.3f}')
PY
}
