#!/usr/bin/python3
"""Asks a running program what a screen reader asks it, through libatspi, and types keys on
the X server as a user does (XTest). APP is the application's name, or its process id. Run by the accessibility tests and benchmarks with
DISPLAY and DBUS_SESSION_BUS_ADDRESS set to their own X server and session bus.

  atspiclient.py type KEY...
      Types the keys (X key names such as Down, KP_Add, KP_Enter, Num_Lock; each pressed
      and released, or only pressed or released with ":press" or ":release" after the name),
      whatever window has the keyboard, 0.15 s apart.
  atspiclient.py type-at-once KEY...
      The same, with no pause between the keys.
  atspiclient.py APP describe
      The application's windows, its list and the list's current line, as one JSON object.
  atspiclient.py APP listen SECONDS [KEY...]
      Listens for focus and selection events of APP, prints "ready", types the keys, listens
      SECONDS more, and prints each event heard as a JSON line.
  atspiclient.py APP ask TIMES
      Asks the list's child count, its current line's name and description TIMES times each,
      with libatspi's cache cleared before each question, and prints the median time of
      each question in microseconds as one JSON object.

Needs Debian's /usr/bin/python3 with gir1.2-atspi-2.0 and python3-xlib.
"""

import json
import statistics
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
from Xlib import X, XK, display  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

FIND_TIMEOUT_SECONDS = 20
KEY_GAP_SECONDS = 0.15

EVENTS = [
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:selected",
    "object:selection-changed",
    "object:active-descendant-changed",
]


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(2)


def find_application(name):
    """The application of that name, or of that process id when name is a number."""
    deadline = time.monotonic() + FIND_TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(index)
            if application is None:
                continue
            if name.isdigit() and application.get_process_id() == int(name):
                return application
            if application.get_name() == name:
                return application
        time.sleep(0.1)
    fail("no application named %s on the accessibility bus" % name)


def states(accessible):
    state_set = accessible.get_state_set()
    names = ["focused", "selected", "active", "focusable"]
    return [n for n in names if state_set.contains(getattr(Atspi.StateType, n.upper()))]


def describe_object(accessible):
    if accessible is None:
        return None
    try:
        return {
            "name": accessible.get_name(),
            "role": accessible.get_role_name(),
            "description": accessible.get_description(),
            "childCount": accessible.get_child_count(),
            "states": states(accessible),
        }
    except GLib.Error as error:  # an object that is gone
        return {"error": error.message}


def find_role(accessible, role, depth=0):
    """The first object of this role below accessible, looking a few levels deep only."""
    if accessible.get_role() == role:
        return accessible
    if depth > 4:
        return None
    for index in range(min(accessible.get_child_count(), 20)):
        child = accessible.get_child_at_index(index)
        found = child and find_role(child, role, depth + 1)
        if found:
            return found
    return None


def describe(name):
    application = find_application(name)
    windows = [application.get_child_at_index(i) for i in range(application.get_child_count())]
    result = {"windows": [describe_object(w) for w in windows if w is not None]}
    for window in windows:
        found = window and find_role(window, Atspi.Role.LIST)
        if found:
            result["list"] = describe_object(found)
            result["line"] = describe_object(found.get_child_at_index(0))
            break
    print(json.dumps(result))


def type_keys(keys, gap=KEY_GAP_SECONDS):
    connection = display.Display()
    for key in keys:
        name, _, half = key.partition(":")
        keycode = connection.keysym_to_keycode(XK.string_to_keysym(name))
        if not keycode or half not in ("", "press", "release"):
            fail("no key %s on this keyboard" % key)
        # The key itself, whatever the modifiers: Num Lock's state decides what it gives.
        if half != "release":
            xtest.fake_input(connection, X.KeyPress, keycode)
        if half != "press":
            xtest.fake_input(connection, X.KeyRelease, keycode)
        connection.sync()
        time.sleep(gap)
    connection.close()


def listen(name, seconds, keys):
    application = find_application(name)
    loop = GLib.MainLoop()

    def report(event):
        try:
            if event.source.get_application() != application:
                return
        except GLib.Error:
            pass
        line = {"type": event.type, "detail1": event.detail1}
        line.update(describe_object(event.source) or {})
        print(json.dumps(line), flush=True)

    listener = Atspi.EventListener.new(report)
    for event in EVENTS:
        listener.register(event)
    print("ready", flush=True)

    def start_typing():
        if keys:
            type_keys(keys)
        GLib.timeout_add(int(seconds * 1000), loop.quit)
        return False

    GLib.timeout_add(200, start_typing)
    loop.run()
    for event in EVENTS:
        listener.deregister(event)


def ask(name, times):
    application = find_application(name)
    the_list = None
    for index in range(application.get_child_count()):
        window = application.get_child_at_index(index)
        the_list = window and find_role(window, Atspi.Role.LIST)
        if the_list:
            break
    if not the_list:
        fail("no list in %s" % name)

    def timed(question):
        samples = []
        for _ in range(times):
            the_list.clear_cache()
            start = time.perf_counter_ns()
            question()
            samples.append((time.perf_counter_ns() - start) / 1000)
        return statistics.median(samples)

    def line():
        line = the_list.get_child_at_index(0)
        line.clear_cache()
        return line

    print(json.dumps({
        "childCount": timed(the_list.get_child_count),
        "name": timed(lambda: line().get_name()),
        "description": timed(lambda: line().get_description()),
    }))


def main(arguments):
    if len(arguments) < 2:
        fail(__doc__)
    if arguments[0] == "type":
        type_keys(arguments[1:])
        return
    if arguments[0] == "type-at-once":
        type_keys(arguments[1:], gap=0)
        return
    name, command = arguments[0], arguments[1]
    if command == "describe":
        describe(name)
    elif command == "listen" and len(arguments) >= 3:
        listen(name, float(arguments[2]), arguments[3:])
    elif command == "ask" and len(arguments) == 3:
        ask(name, int(arguments[2]))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
