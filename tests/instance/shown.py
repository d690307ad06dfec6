"""Waits until the running program shows a folder, as a person would read it
through a screen reader: the caption reads the folder, the selected row of
the file list is the picture given (if any), and exactly one program of that
name is on the accessibility bus. Usage: shown.py FOLDER [PICTURE] [TIMEOUT]
Exit status 0 once it shows them; otherwise 1, with what it showed."""
import sys, time

import pyatspi

folder = sys.argv[1]
picture = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
timeout = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0


def programs():
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == "Marrowfen Browser":
            found.append(a)
    return found


def state():
    apps = programs()
    if len(apps) != 1:
        return f"{len(apps)} programs on the accessibility bus", None, None
    caption, selected = None, None
    for a in pyatspi.findAllDescendants(apps[0], lambda a: a is not None):
        try:
            role = a.getRoleName()
            if role == "label" and a.name.startswith("Contents of: "):
                caption = a.name[len("Contents of: "):]
            elif role in ("tree", "table") and a.name == "Files":
                t = a.queryTable()
                rows = list(t.getSelectedRows())
                selected = t.getAccessibleAt(rows[0], 0).name if len(rows) == 1 else None
        except Exception:
            pass
    return None, caption, selected


end = time.time() + timeout
while True:
    problem, caption, selected = state()
    if problem is None and caption == folder and (picture is None or selected == picture):
        sys.exit(0)
    if time.time() > end:
        print(f"shown: {problem or ''} caption {caption!r}, selected {selected!r}; expected {folder!r}, {picture!r}")
        sys.exit(1)
    time.sleep(0.2)
