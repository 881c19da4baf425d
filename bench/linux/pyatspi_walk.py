#!/usr/bin/python3
# The baseline: a pyatspi walk of the same tree the adapter snapshots (SHOWING elements below
# SHOWING parents, depth <= 24; VISIBLE in place of SHOWING for GTK 4, which never sets it),
# reading role, name, description, states, extents, and the text of text fields. Prints
# "pyatspi median_ms=<x> elements=<n>".
import statistics
import sys
import time

import pyatspi

TEXT_ROLES = {pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON}


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth, kept):
    if depth > 24:
        return 0
    role = node.getRole()
    node.name
    node.description
    states = node.getState()
    if depth > 0 and not states.contains(kept):
        return 0
    try:
        node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        pass
    if role in TEXT_ROLES:
        try:
            node.queryText().getText(0, -1)
        except NotImplementedError:
            pass
    count = 1
    for child in node:
        if child is not None:
            count += walk(child, depth + 1, kept)
    return count


def main():
    pid, runs = int(sys.argv[1]), int(sys.argv[2])
    app = find_app(pid)
    if app is None:
        print("pyatspi: no application with pid %d" % pid, file=sys.stderr)
        return 1
    gtk4 = app.get_toolkit_name() == "GTK" and app.get_toolkit_version().startswith("4.")
    kept = pyatspi.STATE_VISIBLE if gtk4 else pyatspi.STATE_SHOWING
    times, count = [], 0
    for _ in range(runs):
        pyatspi.Registry.clearCache() if hasattr(pyatspi.Registry, "clearCache") else None
        app.clear_cache()
        start = time.monotonic()
        count = walk(app, 0, kept)
        times.append((time.monotonic() - start) * 1000)
    print("pyatspi median_ms=%.2f elements=%d" % (statistics.median(times), count))
    return 0


if __name__ == "__main__":
    sys.exit(main())
