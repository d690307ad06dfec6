"""Reads the running program through the accessibility bus, as a screen reader
does, and checks what it finds: the folder tree's rows and selected row, the
labels' texts, and the two pop-up menus. Argument: the folder of pictures."""
import subprocess, sys, time

import pyatspi

folder = sys.argv[1]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def program(timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "Marrowfen Browser":
                return a
        time.sleep(0.2)
    sys.exit("the program is not on the accessibility bus")


def everything(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.childCount):
        try:
            yield from everything(node.getChildAtIndex(i), depth + 1)
        except Exception:
            pass


def first(root, role, name=None, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        for a in everything(root):
            try:
                if a.getRoleName() == role and (name is None or a.name == name) and \
                        pyatspi.STATE_SHOWING in a.getState().getStates():
                    return a
            except Exception:
                pass
        time.sleep(0.2)
    return None


def right_click(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(e.x + min(e.width // 2, 60)), str(e.y + e.height // 2),
                    "click", "3"], check=True)


def escape():
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    time.sleep(0.4)


app = program()
tree = first(app, "tree", "Folders")
check(tree is not None, "the folder tree is on the bus")
if tree is not None:
    # The folder shown settles once the window is up.
    end = time.time() + 10
    table = tree.queryTable()
    while time.time() < end and (table.nSelectedRows != 1 or
                                 table.getAccessibleAt(table.getSelectedRows()[0], 0).name != "inner"):
        time.sleep(0.2)
    rows = [table.getAccessibleAt(r, 0).name for r in range(table.nRows)]
    check(tree.childCount == table.nRows + 1, f"{table.nRows} rows, after the header")
    selected = list(table.getSelectedRows())
    check(len(selected) == 1 and rows[selected[0]] == "inner", f"the selected row is the folder shown: {selected}")
    at = rows.index("inner") if "inner" in rows else -1
    check(at > 0 and rows[at - 1] == "pics" and rows[at + 1] == "other", "rows in the order shown")

labels = [a.name for a in everything(app) if a.getRoleName() == "label"]
check(f"Contents of: {folder}/inner/" in labels, "the caption reads the folder shown")
check("0 File(s)" in labels, "the file count panel reads its count")

if tree is not None:
    right_click(table.getAccessibleAt(selected[0], 0))
    menu = first(app, "popup menu", "Folder commands")
    check(menu is not None and [menu.getChildAtIndex(i).name for i in range(menu.childCount)] ==
          ["Create New Dir", "Rename", "Delete"], "the folder tree's pop-up menu")
    escape()
files = first(app, "tree", "Files") or first(app, "table", "Files")
check(files is not None, "the file list is on the bus")
if files is not None:
    right_click(files)
    check(first(app, "popup menu", "File commands") is not None, "the file list's pop-up menu")
    escape()

sys.exit(1 if failures else 0)
