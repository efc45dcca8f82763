#!/usr/bin/python3
"""A stand-in for a screen reader on the accessibility bus: it follows the
terminal's text changes and caret moves and, as a reader speaks the line the
caret is on, reads that line at every caret move. Prints how many events it
saw when it is stopped (SIGTERM).

    /usr/bin/python3 bench/a11y_listener.py    (DBUS_SESSION_BUS_ADDRESS names the session bus)
"""
import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

counts = {"text": 0, "caret": 0}


def on_text(event):
    counts["text"] += 1


def on_caret(event):
    counts["caret"] += 1
    try:
        Atspi.Text.get_string_at_offset(event.source, event.detail1, Atspi.TextGranularity.LINE)
    except GLib.Error:
        pass  # the object went


def stop(*_):
    print("a11y_listener: %d text-changed and %d caret-moved events" % (counts["text"], counts["caret"]), flush=True)
    loop.quit()


Atspi.init()
text = Atspi.EventListener.new(on_text)
text.register("object:text-changed")
caret = Atspi.EventListener.new(on_caret)
caret.register("object:text-caret-moved")
loop = GLib.MainLoop()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
print("listening", flush=True)
loop.run()
sys.exit(0)
