#!/usr/bin/python3
"""The program on the accessibility bus, read as a screen reader reads it.

Each run starts a desktop of its own (Xvfb with openbox), a private D-Bus
session bus with the AT-SPI bus launcher and registry on it, and the real
binary connected to a loopback host of the test's. The bus is read through
GObject introspection's Atspi, with the system's python3.

    ORVANDALE_BINARY=build/orvandale /usr/bin/python3 tests/a11y/a11y_test.py [Test.name]
"""
import os
import queue
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

SKIPPED = 77  # the exit code ctest reports as a skipped test

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as missing_bindings:
    print("skipped: no Atspi bindings for this python (%s); tools/install-deps installs them" % missing_bindings)
    raise SystemExit(SKIPPED)

BINARY = os.environ.get("ORVANDALE_BINARY", "build/orvandale")
TIMEOUT = 30.0  # seconds for something to appear on a loaded machine
ROWS = 24

procs = []  # what the module started, ended newest first
folder = None


def start(argv, **kwargs):
    proc = subprocess.Popen(argv, start_new_session=True, **kwargs)
    procs.append(proc)
    return proc


def stop(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(5)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    if proc in procs:
        procs.remove(proc)


def wait_for(check, what, timeout=TIMEOUT):
    """Polls `check` (pumping the bus's events meanwhile) until it gives a true value."""
    deadline = time.monotonic() + timeout
    while True:
        pump(0.05)
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)


def pump(seconds):
    """Runs the default main context for a while: Atspi's events arrive there."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.005)


def setUpModule():
    global folder
    missing = [t for t in ("Xvfb", "openbox", "dbus-daemon") if not shutil.which(t)]
    missing += [p for p in ("/usr/libexec/at-spi-bus-launcher",) if not os.path.exists(p)]
    if missing:
        print("skipped: not installed: " + " ".join(missing) + "; tools/install-deps installs them")
        raise SystemExit(SKIPPED)
    unittest.addModuleCleanup(stop_everything)  # also when a step below fails
    folder = tempfile.mkdtemp(prefix="orvandale-a11y-")
    for sub in ("config", "data", "cache", "runtime"):
        os.makedirs(os.path.join(folder, sub))
    os.chmod(os.path.join(folder, "runtime"), 0o700)
    os.environ.update(HOME=folder, XDG_CONFIG_HOME=folder + "/config", XDG_DATA_HOME=folder + "/data",
                      XDG_CACHE_HOME=folder + "/cache", XDG_RUNTIME_DIR=folder + "/runtime", GDK_BACKEND="x11")
    for name in ("NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "GTK_MODULES"):
        os.environ.pop(name, None)
    r, w = os.pipe()
    start(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], pass_fds=(w,),
          stderr=subprocess.DEVNULL)
    os.close(w)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(r, 64)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        display += chunk
    os.close(r)
    os.environ["DISPLAY"] = ":" + display.decode().strip()
    start(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bus = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
    bus.stdout.close()
    # The launcher starts the accessibility bus and the registry on it.
    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stderr=subprocess.DEVNULL)
    Atspi.init()
    wait_for(lambda: Atspi.get_desktop(0) is not None, "the registry's desktop")


def stop_everything():
    for proc in reversed(list(procs)):
        stop(proc)
    if folder:
        shutil.rmtree(folder, ignore_errors=True)


class Host:
    """A loopback host: accepts the program's connection and sends what the test gives it."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.outgoing = queue.Queue()
        self.connected = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        conn, _ = self.listener.accept()
        self.connected.set()
        with conn:
            conn.settimeout(0.05)
            while True:
                try:
                    data = self.outgoing.get(timeout=0.05)
                except queue.Empty:
                    data = b""
                if data is None:
                    return
                if data:
                    conn.settimeout(None)
                    conn.sendall(data)
                    conn.settimeout(0.05)
                try:
                    if conn.recv(4096) == b"":
                        return
                except socket.timeout:
                    pass
                except OSError:
                    return

    def send(self, data):
        self.outgoing.put(data)

    def close(self):
        self.outgoing.put(None)
        self.listener.close()


def children(obj):
    return [obj.get_child_at_index(i) for i in range(obj.get_child_count())]


def descendants(obj, depth=0):
    """Every object below `obj`, depth first (the tree of a small program)."""
    if depth > 25:
        return
    for child in children(obj):
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def our_application():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is not None and app.get_name() == "orvandale":
            return app
    return None


def find(root, role, name=None):
    for obj in descendants(root):
        try:
            if obj.get_role() == role and (name is None or obj.get_name() == name):
                return obj
        except GLib.Error:
            continue  # an object that went while the tree was walked
    return None


def text_of(obj):
    return Atspi.Text.get_text(obj, 0, Atspi.Text.get_character_count(obj))


def click(obj, button=1, times=1):
    """Clicks the middle of the object with the mouse, as a user would."""
    where = obj.get_position(Atspi.CoordType.SCREEN)
    size = obj.get_size()
    subprocess.run(["xdotool", "mousemove", str(where.x + size.x // 2), str(where.y + size.y // 2), "click",
                    "--repeat", str(times), "--delay", "100", str(button)], check=True)


def start_program(arguments):
    """The program, its standard error kept in a file for assert_quiet."""
    errors = tempfile.NamedTemporaryFile(prefix="stderr-", dir=folder, delete=False)
    proc = start([BINARY] + arguments, stdout=subprocess.DEVNULL, stderr=errors)
    errors.close()
    proc.errors = errors.name
    return proc


def assert_quiet(test, proc):
    """GLib's critical messages and warnings mean a call went wrong, even when the test saw nothing of it."""
    with open(proc.errors, errors="replace") as f:
        complaints = [line for line in f if any(word in line for word in ("CRITICAL", "WARNING **", "Sanitizer",
                                                                          "runtime error"))]
    test.assertEqual(complaints, [], "the program's complaints on standard error")


def relation_targets(obj, kind):
    targets = []
    for relation in obj.get_relation_set():
        if relation.get_relation_type() == kind:
            targets += [relation.get_target(i) for i in range(relation.get_n_targets())]
    return targets


class Program(unittest.TestCase):
    """The program connected to a host of the test's; the terminal object found on the bus."""

    def setUp(self):
        self.host = Host()
        self.program = start_program(["127.0.0.1", str(self.host.port)])
        self.assertTrue(self.host.connected.wait(TIMEOUT), "the program did not connect")
        self.app = wait_for(our_application, "the application on the bus")
        self.title = "127.0.0.1"
        self.terminal = wait_for(lambda: find(self.app, Atspi.Role.TERMINAL, self.title), "the terminal object")

    def tearDown(self):
        self.host.close()
        stop(self.program)
        assert_quiet(self, self.program)

    def show(self, data):
        self.host.send(data)

    def wait_text(self, expected_rows, what):
        expected = "\n".join(expected_rows + [""] * (ROWS - len(expected_rows)))
        try:
            wait_for(lambda: text_of(self.terminal) == expected, what, timeout=15)
        except AssertionError:
            self.assertEqual(text_of(self.terminal), expected, what)

    def caret(self):
        return Atspi.Text.get_caret_offset(self.terminal)


class TerminalText(Program):
    def test_text_is_the_screen_live_and_scrolled_back(self):
        # Known rows, line-drawing characters among them, and blanks that end rows.
        self.show(b"\x1b[H\x1b[2Jfirst row   \r\n  second row\r\n\x1b(0lqqk\x1b(B box\r\n\r\nfifth")
        self.wait_text(["first row", "  second row", "+--+ box", "", "fifth"], "the rows the host wrote")

        # Thirty numbered lines scroll the screen: the live screen is their last 24.
        self.show(b"\x1b[H\x1b[2J" + b"\r\n".join(b"line %d" % n for n in range(1, 31)))
        live = ["line %d" % n for n in range(7, 31)]
        self.wait_text(live, "the screen after a scroll")

        # Back through the history with the scroll bar's arrow: the rows shown are the older lines.
        up = find(self.app, Atspi.Role.PUSH_BUTTON, "Scroll up")
        self.assertIsNotNone(up, "the scroll bar's up arrow by its name")
        bar = find(self.app, Atspi.Role.SCROLL_BAR, "Scroll back")
        self.assertIsNotNone(bar, "the scroll bar by its name")
        self.assertIsNotNone(find(self.app, Atspi.Role.PUSH_BUTTON, "Scroll down"), "the down arrow by its name")
        click(up, times=3)
        self.wait_text(["line %d" % n for n in range(4, 28)], "the rows shown while scrolled back")
        self.assertEqual(self.caret(), -1, "no caret while the cursor is not shown")

        # Output while scrolled back leaves the view where it is; a key brings back the live screen.
        self.show(b"\r\nmore")
        self.wait_text(["line %d" % n for n in range(5, 29)], "the view kept while output arrives")
        subprocess.run(["xdotool", "key", "shift"], check=True)
        self.wait_text(live[1:] + ["more"], "the live screen after a key")
        wait_for(lambda: self.caret() == len("\n".join(live[1:])) + 1 + len("more"), "the caret after 'more'")

        # Exit from the menu's key: the program ends cleanly with the accessible objects it made (a sanitizer
        # build checks for leaks at exit).
        subprocess.run(["xdotool", "key", "alt+x"], check=True)
        self.assertEqual(self.program.wait(TIMEOUT), 0)

    def test_caret_follows_the_cursor(self):
        self.show(b"\x1b[H\x1b[2Jab\r\ncdef")
        self.wait_text(["ab", "cdef"], "two rows")
        self.assertEqual(self.caret(), 3 + 4, "after the last character written")
        moves = []
        listener = Atspi.EventListener.new(lambda event: moves.append(event.detail1))
        listener.register("object:text-caret-moved")
        for sequence, row, column in [(b"\x1b[1;2H", 0, 1), (b"\x1b[2;3H", 1, 2), (b"\x1b[1;1H", 0, 0)]:
            self.show(sequence)
            offset = [0, 3][row] + column
            wait_for(lambda: self.caret() == offset, "the caret at row %d column %d" % (row, column), timeout=15)
            wait_for(lambda: offset in moves, "a caret-moved event to %d" % offset, timeout=15)
        # Each character lies in its cell (a magnifier follows the caret there), and the cell's point gives it back.
        origin = Atspi.Text.get_character_extents(self.terminal, 0, Atspi.CoordType.SCREEN)
        cell = Atspi.Text.get_character_extents(self.terminal, 3 + 2, Atspi.CoordType.SCREEN)
        self.assertGreater(origin.width, 0)
        self.assertEqual((cell.x - origin.x, cell.y - origin.y), (2 * origin.width, origin.height))
        where = self.terminal.get_position(Atspi.CoordType.SCREEN)
        self.assertEqual((origin.x, origin.y), (where.x, where.y))
        self.assertEqual(Atspi.Text.get_offset_at_point(self.terminal, cell.x + 1, cell.y + 1, Atspi.CoordType.SCREEN),
                         3 + 2)
        # A cursor beyond a row's last character stands at the row's end.
        self.show(b"\x1b[1;40H")
        wait_for(lambda: self.caret() == 2, "the caret at the end of the first row", timeout=15)
        listener.deregister("object:text-caret-moved")

    def test_selection_is_the_mouse_selection(self):
        self.show(b"\x1b[H\x1b[2Jalpha beta\r\ngamma delta\r\nepsilon")
        self.wait_text(["alpha beta", "gamma delta", "epsilon"], "three rows")
        x, y = self.terminal.get_position(Atspi.CoordType.SCREEN).x, self.terminal.get_position(Atspi.CoordType.SCREEN).y
        size = self.terminal.get_size()
        cell_w, cell_h = size.x / 80, size.y / ROWS
        # A drag from column 1 of the first row to column 4 of the second.
        subprocess.run(["xdotool", "mousemove", str(int(x + cell_w * 1 + 1)), str(int(y + 1)), "mousedown", "1",
                        "mousemove", str(int(x + cell_w * 4 + 1)), str(int(y + cell_h + 1)), "mouseup", "1"],
                       check=True)
        wait_for(lambda: Atspi.Text.get_n_selections(self.terminal) == 2, "two selected ranges", timeout=15)
        ranges = [Atspi.Text.get_selection(self.terminal, i) for i in range(2)]
        ranges = [(r.start_offset, r.end_offset) for r in ranges]
        self.assertEqual(ranges, [(1, 4), (11 + 1, 11 + 4)])


class TextChanges(Program):
    def test_output_sends_text_changed_events(self):
        events = []
        listener = Atspi.EventListener.new(lambda event: events.append((event.type, event.any_data)))
        listener.register("object:text-changed")
        self.show(b"\x1b[H\x1b[2J")
        self.wait_text([], "a blank screen")
        pump(0.5)
        events.clear()
        self.show(b"hello reader")
        wait_for(lambda: any(t == "object:text-changed:insert" and "hello reader" in str(d) for t, d in events),
                 "an insertion of what the host wrote", timeout=15)
        listener.deregister("object:text-changed")

    def test_flood_sends_a_bounded_number_of_events(self):
        events = []
        listener = Atspi.EventListener.new(lambda event: events.append(event.type))
        listener.register("object:text-changed")
        self.show(b"\x1b[H\x1b[2J")
        self.wait_text([], "a blank screen")
        lines = 100000
        started = time.monotonic()
        body = b"".join(b"flood line %06d with some text to fill the row out a little\r\n" % n for n in range(lines))
        self.show(body + b"end of flood")
        wait_for(lambda: text_of(self.terminal).endswith("end of flood"), "the end of the flood", timeout=120)
        pump(0.5)
        elapsed = time.monotonic() - started
        listener.deregister("object:text-changed")
        # At most one removal and one insertion a frame (60 a second), with room for the event delivery's lag.
        bound = 2 * (int(elapsed * 60) + 10)
        print("%d text-changed events for %d lines in %.2f s" % (len(events), lines, elapsed))
        self.assertGreater(len(events), 0)
        self.assertLessEqual(len(events), bound, "%d events in %.1f s" % (len(events), elapsed))
        self.assertLess(len(events), lines // 10)


def assert_labelled(test, field, name):
    test.assertEqual(field.get_name(), name)
    labels = relation_targets(field, Atspi.RelationType.LABELLED_BY)
    test.assertEqual([label.get_name() for label in labels], [name + ":"], "labelled by its label")
    test.assertIn(field, relation_targets(labels[0], Atspi.RelationType.LABEL_FOR))


class ConnectDialog(unittest.TestCase):
    """Started without a host, the program asks for one."""

    def setUp(self):
        self.program = start_program([])

    def tearDown(self):
        stop(self.program)
        assert_quiet(self, self.program)

    def test_fields_are_labelled(self):
        app = wait_for(our_application, "the application on the bus")
        dialog = wait_for(lambda: find(app, Atspi.Role.DIALOG, "Connect"), "the Connect dialog")
        self.assertTrue(dialog.get_state_set().contains(Atspi.StateType.MODAL))
        combo = find(dialog, Atspi.Role.COMBO_BOX)
        assert_labelled(self, combo, "Connect to")
        entries = [e for e in descendants(dialog) if e.get_role() == Atspi.Role.TEXT]
        self.assertEqual(len(entries), 2, "the combo box's entry and the port field")
        assert_labelled(self, entries[0], "Connect to")
        assert_labelled(self, entries[1], "Port")


class Dialogs(Program):
    def test_host_list_is_labelled(self):
        # The right button on the scroll bar opens the host list.
        click(find(self.app, Atspi.Role.SCROLL_BAR, "Scroll back"), button=3)
        dialog = wait_for(lambda: find(self.app, Atspi.Role.DIALOG, "Connect"), "the host list")
        self.assertTrue(dialog.get_state_set().contains(Atspi.StateType.MODAL))
        lists = [o for o in descendants(dialog) if o.get_role() in (Atspi.Role.TABLE, Atspi.Role.TREE_TABLE,
                                                                      Atspi.Role.LIST, Atspi.Role.TREE)]
        self.assertEqual(len(lists), 1)
        assert_labelled(self, lists[0], "Connect to")

    def test_setup_controls_keep_their_roles_and_names(self):
        self.assertIsNotNone(find(self.app, Atspi.Role.FRAME, self.title), "the frame titled with the host")
        self.assertIsNotNone(find(self.app, Atspi.Role.MENU_BAR), "the menu bar")
        for item in ("New Connection", "Copy", "Setup Dialog", "About..."):
            self.assertIsNotNone(find(self.app, Atspi.Role.MENU_ITEM, item), "the menu item " + item)
        subprocess.run(["xdotool", "key", "alt+s"], check=True)
        dialog = wait_for(lambda: find(self.app, Atspi.Role.DIALOG, "Setup"), "the Setup dialog")
        self.assertTrue(dialog.get_state_set().contains(Atspi.StateType.MODAL))
        shown = {}
        for obj in descendants(dialog):
            role = obj.get_role()
            if role in (Atspi.Role.PUSH_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.DRAWING_AREA):
                shown[obj.get_name()] = role
        button, check, area = Atspi.Role.PUSH_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.DRAWING_AREA
        self.assertEqual(shown, {"OK": button, "Cancel": button, "Select Font...": button, "Text Color...": button,
                                 "Background...": button, "Wrap": check, "Vax DEL key": check,
                                 "Max on Start": check, "Local Echo": check, "CR = CR/LF": check,
                                 "Auto close on exit": check, "Preview": area})
        vax = find(dialog, check, "Vax DEL key")
        self.assertFalse(vax.get_state_set().contains(Atspi.StateType.ENABLED))

    def test_message_box_is_an_alert(self):
        # The host closes the connection: the program says so in a message box.
        self.host.close()
        alert = wait_for(lambda: find(self.app, Atspi.Role.ALERT), "a message box")
        self.assertTrue(alert.get_state_set().contains(Atspi.StateType.MODAL))


if __name__ == "__main__":
    unittest.main()
