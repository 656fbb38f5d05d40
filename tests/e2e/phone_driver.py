"""Acting on the phone's windows as a person would, under an X display:
windows by title and screenshots through xdotool and ImageMagick, controls
through the accessibility bus (the skin name of a control is its
accessible description), real mouse and keyboard input through xdotool."""
import hashlib
import os
import sqlite3
import subprocess
import threading
import time
import urllib.request

try:
    import pyatspi
except ImportError:  # the accessibility bindings are a test dependency
    pyatspi = None


class Steps:
    """The checks of one run: each printed as an ok or FAIL line as it is
    made, the failed ones kept for the summary and the exit status."""

    def __init__(self):
        self.passed = 0
        self.failures = []

    def __call__(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if ok:
            self.passed += 1
        else:
            self.failures.append(what)
        return ok

    def summary(self, tail=""):
        print("%d passed, %d failed%s" % (self.passed, len(self.failures), tail), flush=True)
        return 1 if self.failures else 0


def control(command):
    """One request to the test service's control port (reset, logs, ...)."""
    with urllib.request.urlopen("http://127.0.0.1:8909/control/" + command, timeout=10) as r:
        return r.read().decode()


def kamcmd(run_dir, *args):
    return subprocess.run(["kamcmd", "-s", "unix:" + os.path.join(run_dir, "kamailio_ctl"), *args],
                          capture_output=True, text=True).stdout


def registered_at_kamailio(run_dir, number):
    return ("AoR: " + number) in kamcmd(run_dir, "ul.lookup", "location", number + "@127.0.0.1")


class FarPhone:
    """A qv-testphone process registered at kamailio under its own number,
    password "far-end"; what it prints is kept in `lines`. `args` go to
    the test phone (--auto-answer, --serve, ...)."""

    def __init__(self, bin_dir, run_dir, number, *args):
        self.run_dir = run_dir
        self._subscriber("INSERT OR REPLACE INTO subscriber (username, domain, ha1, ha1b) VALUES (?, '127.0.0.1', ?, ?)",
                         number,
                         # The server keeps digests only: HA1 of user, realm and password.
                         hashlib.md5(("%s:127.0.0.1:far-end" % number).encode()).hexdigest(),
                         hashlib.md5(("%s@127.0.0.1:127.0.0.1:far-end" % number).encode()).hexdigest())
        self.number = number
        self.lines = []
        self.proc = subprocess.Popen([os.path.join(bin_dir, "qv-testphone"), "--user", number, "--password", "far-end",
                                      *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _subscriber(self, sql, *values):
        db = sqlite3.connect(os.path.join(self.run_dir, "veltophone.sqlite"), timeout=10)
        db.execute(sql, values)
        db.commit()
        db.close()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.strip())

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def count(self, text):
        return sum(1 for line in list(self.lines) if line.startswith(text))

    def seen(self, text):
        return any(text in line for line in list(self.lines))

    def close(self, forget=False):
        """Ends the process; `forget` also takes its number off the server."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        if forget:
            self._subscriber("DELETE FROM subscriber WHERE username = ?", self.number)


def wait(pred, limit, every=0.1):
    end = time.time() + limit
    while time.time() < end:
        try:
            if pred():
                return True
        except Exception:  # a window or control that is just going away
            pass
        time.sleep(every)
    return bool(pred())


def settle():
    """Lets a window finish painting before a screenshot."""
    time.sleep(0.5)


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout


def windows(title):
    out = xdo("search", "--onlyvisible", "--name", "^%s$" % title)
    return [w for w in out.split() if w]


def wait_window(title, limit):
    found = []
    wait(lambda: found.extend(windows(title)) or bool(found), limit)
    return found[0] if found else None


def geometry(wid):
    values = {}
    for line in xdo("getwindowgeometry", "--shell", wid).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return (values.get("X", 0), values.get("Y", 0), values.get("WIDTH", 0), values.get("HEIGHT", 0))


def screenshot(wid, path):
    subprocess.run(["import", "-window", wid, path], capture_output=True)


def focus(wid):
    xdo("windowactivate", "--sync", wid)
    x, y, w, h = geometry(wid)
    # Without a window manager keys go to the window under the pointer.
    xdo("mousemove", str(x + w // 2), str(y + 12))


def keys(*names):
    for name in names:
        xdo("key", "--delay", "40", name)
        time.sleep(0.05)


# ---- Accessibility ----

def wait_app(pid, limit):
    if pyatspi is None:
        return None
    found = []

    def look():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                found.append(app)
                return True
        return False
    wait(look, limit, 0.2)
    return found[0] if found else None


def find(app, name):
    if app is None:
        return None
    stack = [app]
    while stack:
        node = stack.pop()
        try:
            if node.description == name or (node.name == name and node.childCount == 0):
                return node
            stack.extend(node[i] for i in range(node.childCount))
        except Exception:
            continue
    return None


def control_rect(app, name):
    node = find(app, name)
    if node is None:
        return None
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (ext.x, ext.y, ext.width, ext.height)


def control_text(app, name):
    node = find(app, name)
    if node is None:
        return None
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return node.name


def click_control(app, wid, name, limit=30):
    found = []
    wait(lambda: found.append(control_rect(app, name)) or found[-1] is not None, limit, 0.2)
    rect = found[-1] if found else None
    if rect is None:
        raise RuntimeError("no control %s on the accessibility bus" % name)
    x, y, w, h = rect
    xdo("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    time.sleep(0.05)
    xdo("click", "1")
    time.sleep(0.1)


def type_into(app, wid, name, text):
    click_control(app, wid, name)
    xdo("type", "--delay", "40", text)
    time.sleep(0.1)


# ---- Tray and message boxes ----

def tray_icon():
    """The screen centre of the phone's icon in the tray (trayer's area)."""
    for wid in xdo("search", "--maxdepth", "10", "--class", "veltophone").split():
        x, y, w, h = geometry(wid)
        if 0 < w <= 64 and 0 < h <= 64:
            return x + w // 2, y + h // 2
    trays = [w for w in xdo("search", "--class", "trayer").split() if geometry(w)[2] > 20]
    if not trays:
        return None
    x, y, w, h = geometry(trays[-1])
    return x + w - 12, y + h // 2


def tray_menu_choose(item, index, count, limit):
    """Right-clicks the phone's icon in the tray and chooses item `index`
    (of `count`) of the menu that opens, by its text on the accessibility
    bus when the menu is there, else by its place in the menu window."""
    icon = tray_icon()
    if icon is None:
        return False
    before = set(xdo("search", "--onlyvisible", "--class", "veltophone").split())
    xdo("mousemove", "--sync", str(icon[0]), str(icon[1]))
    xdo("click", "3")
    menu = []

    def menu_window():
        for wid in xdo("search", "--onlyvisible", "--class", "veltophone").split():
            if wid not in before:
                x, y, w, h = geometry(wid)
                if 0 < h <= 40 * count + 20:
                    menu.append((x, y, w, h))
                    return True
        return False
    if not wait(menu_window, limit, 0.2):
        return False
    node = None
    if pyatspi is not None:
        for app in pyatspi.Registry.getDesktop(0):
            node = _find_role_name(app, pyatspi.ROLE_MENU_ITEM, item)
            if node is not None:
                break
    if node is not None:
        ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = ext.x + ext.width // 2, ext.y + ext.height // 2
    else:
        mx, my, mw, mh = menu[0]
        x, y = mx + mw // 2, my + int(mh * (2 * index + 1) / (2 * count))
    xdo("mousemove", "--sync", str(x), str(y))
    time.sleep(0.2)
    xdo("click", "1")
    return True


def _find_role_name(root, role, name):
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if node.getRole() == role and node.name == name:
                return node
            stack.extend(node[i] for i in range(node.childCount))
        except Exception:
            continue
    return None


def answer_message_box(caption, key, limit):
    """Answers the message box with that caption from the keyboard
    ("Return" presses its default button)."""
    box = wait_window(caption, limit)
    if box is None:
        return False
    x, y, w, h = geometry(box)
    xdo("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    xdo("windowfocus", "--sync", box)
    time.sleep(0.2)
    xdo("key", key)
    return True
