#!/usr/bin/python3
# A GTK 3 window the Wayland input tests drive: with "check" one check button fills it, each
# toggle prints "toggled 1" or "toggled 0" and each wheel turn "scroll up" or "scroll down";
# with "entry" a text entry has the focus and prints "text UTF8" after each change. "ready"
# once the window is mapped, "size W H" once a frame of a new size is on screen.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


window = Gtk.Window(title="Nuvrel input target")
window.set_default_size(400, 300)
window.connect("destroy", Gtk.main_quit)
if sys.argv[1:] == ["check"]:
    widget = Gtk.CheckButton(label="Probe check")
    widget.connect("toggled", lambda b: say("toggled %d" % int(b.get_active())))
else:
    widget = Gtk.Entry()
    widget.connect("changed", lambda e: say("text " + e.get_text()))
window.add(widget)


def on_scroll(w, event):
    ok, dx, dy = event.get_scroll_deltas()
    if ok and dy != 0:
        say("scroll %s" % ("down" if dy > 0 else "up"))
    elif event.direction in (Gdk.ScrollDirection.UP, Gdk.ScrollDirection.DOWN):
        say("scroll %s" % ("up" if event.direction == Gdk.ScrollDirection.UP else "down"))
    return True


window.add_events(Gdk.EventMask.SCROLL_MASK | Gdk.EventMask.SMOOTH_SCROLL_MASK)
window.connect("scroll-event", on_scroll)
# Where a click lands is known only once the window shows itself at the size sway gave it: the
# size is told after a frame drawn at it went out.
drawn = [None]


def after_paint(clock):
    size = (window.get_allocated_width(), window.get_allocated_height())
    if size != drawn[0]:
        drawn[0] = size
        GLib.idle_add(lambda: say("size %d %d" % size) and False)


window.connect("realize", lambda w: w.get_frame_clock().connect("after-paint", after_paint))
window.connect("map-event", lambda *a: GLib.idle_add(lambda: say("ready")) and False)
window.show_all()
widget.grab_focus()
Gtk.main()
