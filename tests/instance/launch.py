"""Launches a desktop entry the way desktops do (GIO, as GNOME's launchers
and file managers use it): for a DBusActivatable entry, an
org.freedesktop.Application call to the entry's name on the session bus,
which the bus starts the program for. Waits for the call's answer.
Usage: launch.py DESKTOP-ID [PATH...]"""
import sys

from gi.repository import Gio, GLib

app = Gio.DesktopAppInfo.new(sys.argv[1])
if app is None:
    sys.exit(f"no desktop entry {sys.argv[1]} in the data folders")
loop = GLib.MainLoop()
result = {}


def done(info, res):
    try:
        result["ok"] = info.launch_uris_finish(res)
    except GLib.Error as e:
        result["error"] = e.message
    loop.quit()


uris = [Gio.File.new_for_commandline_arg(p).get_uri() for p in sys.argv[2:]]
app.launch_uris_async(uris, None, None, done)
GLib.timeout_add_seconds(30, loop.quit)
loop.run()
if not result.get("ok"):
    sys.exit(f"launch failed: {result.get('error', 'no answer within 30 s')}")
