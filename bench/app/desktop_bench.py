#!/usr/bin/python3
"""Figures of the desktop phone as a person uses it, each beside its floor,
taken in the same run and interleaved (ours, floor, ours, floor, ...):

  idle          logged in, registered, main window shown, no call: CPU (% of
                one core) and resident memory from /proc, beside
                bench_idle_floor (a registered liblinphone core iterated every
                23 ms and one plain Qt window)
  far ringing   press on the call button -> the far end's engine reports the
                incoming call, beside a bare liblinphone phone (qv-testphone)
                calling the same far end
  in call       press on the call button -> the window shows "通话中" (far end
                answering at once), beside the bare phone's Connected state
  seven lines   six answered calls and one ringing incoming call: CPU and
                memory over 10 s, beside the bare phone with the same calls,
                and beside bench_idle_floor --calls (the registered core with
                a plain window) with the same calls

The timed clicks go through XTest from this process, so their clock starts
when the X server has the click, not when an xdotool process starts.

Needs an X display with the accessibility bus (scripts/with-display) and
the test stack (scripts/stack start --test). Prints one line per figure:
  FIGURE <name> | <unit> | <ours> | <floor>
with medians, for bench/run to gather.

    desktop_bench.py BIN_DIR REPO_ROOT [--runs N] [--idle-seconds S]
"""
import ctypes
import hashlib
import os
import re
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BIN, ROOT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
RUNS = 3
IDLE_SECONDS = float(os.environ.get("QV_BENCH_IDLE_SECONDS", "60"))
args = sys.argv[3:]
while args:
    flag = args.pop(0)
    if flag == "--runs":
        RUNS = int(args.pop(0))
    elif flag == "--idle-seconds":
        IDLE_SECONDS = float(args.pop(0))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import phone_driver as pd  # noqa: E402

LIMIT = 60
NUMBER, PASSWORD = "13800000001", "123456"
CLK = os.sysconf("SC_CLK_TCK")
WORK = tempfile.mkdtemp(prefix="qv-desktop-bench-")
os.environ["TMPDIR"] = WORK


def kamailio_run_dir():
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            argv = open("/proc/%s/cmdline" % pid, "rb").read().split(b"\0")
        except OSError:
            continue
        if not argv or b"kamailio" not in argv[0]:
            continue
        a = [x.decode(errors="replace") for x in argv]
        if "-f" in a and a[a.index("-f") + 1].endswith("service/sip/kamailio.cfg") and "-Y" in a:
            return a[a.index("-Y") + 1]
    return None


RUN_DIR = kamailio_run_dir()


def add_subscriber(number, password):
    # The server keeps digests only: HA1 of user, realm and password.
    realm = "127.0.0.1"
    ha1 = hashlib.md5(("%s:%s:%s" % (number, realm, password)).encode()).hexdigest()
    ha1b = hashlib.md5(("%s@%s:%s:%s" % (number, realm, realm, password)).encode()).hexdigest()
    db = sqlite3.connect(os.path.join(RUN_DIR, "veltophone.sqlite"), timeout=10)
    db.execute("INSERT OR REPLACE INTO subscriber (username, domain, ha1, ha1b) VALUES (?, ?, ?, ?)",
               (number, realm, ha1, ha1b))
    db.commit()
    db.close()


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK


def rss_mb(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024.0
    return 0.0


def cost(pid, seconds):
    """CPU in % of one core over `seconds`, and resident memory at the end."""
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu_seconds(pid), time.monotonic()
    return (c1 - c0) / (t1 - t0) * 100.0, rss_mb(pid)


class Phone:
    """A qv-testphone process: a bare liblinphone core. Lines it prints are
    kept with the time they arrived."""

    def __init__(self, number, password="far-end", argv=None):
        self.number = number
        add_subscriber(number, password)
        argv = argv or [os.path.join(BIN, "qv-testphone"), "--user", number, "--password", password, "--serve"]
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.wait_line("registered", 0, LIMIT):
            raise RuntimeError("test phone %s did not register" % number)

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append((time.monotonic(), line.strip()))

    def mark(self):
        with self.lock:
            return len(self.lines)

    def wait_line(self, prefix, after, limit=LIMIT):
        """The arrival time of the first line from `after` on that starts with `prefix`."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            with self.lock:
                for when, line in self.lines[after:]:
                    if line.startswith(prefix):
                        return when
            time.sleep(0.001)
        return None

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def stop(self):
        try:
            self.send("quit")
            self.proc.wait(10)
        except Exception:
            self.proc.kill()


def median(values):
    return statistics.median(values) if values else None


def start_phone(tag):
    work = tempfile.mkdtemp(prefix="phone-", dir=WORK)
    env = dict(os.environ)
    env["USER"] = "bench-%s-%d" % (tag, os.getpid())
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["QV_SIP_USE_FILES"] = os.path.join(BIN, "sound", "ringback.wav")
    proc = subprocess.Popen([os.path.join(BIN, "veltophone")], cwd=work, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    login = pd.wait_window("登录", LIMIT)
    app = pd.wait_app(proc.pid, LIMIT)
    if login is None or app is None:
        raise RuntimeError("the phone showed no login window")
    pd.type_into(app, login, "user", NUMBER)
    pd.type_into(app, login, "password", PASSWORD)
    pd.click_control(app, login, "login_btn")
    main = pd.wait_window("Velto网络电话", LIMIT)
    if main is None:
        raise RuntimeError("no main window after login")
    registered = pd.wait(lambda: "AoR: " + NUMBER in subprocess.run(
        ["kamcmd", "-s", "unix:" + os.path.join(RUN_DIR, "kamailio_ctl"), "ul.lookup", "location",
         NUMBER + "@127.0.0.1"], capture_output=True, text=True).stdout, LIMIT)
    if not registered:
        raise RuntimeError("the phone did not register")
    return proc, app, main


def end(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Clicker:
    """A left click through the XTest extension from this process. The timed
    clicks must not include starting an xdotool process, which the bare
    phone's figures have no counterpart of: the clock starts as the X server
    is handed the click."""

    def __init__(self):
        x11, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11, self.xtst = x11, xtst
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display for the clicks")

    def click(self):
        """Presses and releases the left button where the pointer is; the
        time the click was handed over."""
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        t = time.monotonic()
        self.x11.XFlush(self.display)
        return t


CLICKER = None


def click_now():
    global CLICKER
    if CLICKER is None:
        CLICKER = Clicker()
    return CLICKER.click()


def press_call(app, main, number):
    """Types the number on the dial pad with the keyboard and presses the
    call button; the time of the press."""
    pd.focus(main)
    # Whatever the box holds from the last call goes first.
    pd.xdo("key", "--delay", "10", *(["BackSpace"] * 24))
    pd.xdo("key", "--delay", "20", *number)
    if not pd.wait(lambda: pd.control_text(app, "input_phoneText") == number, LIMIT, 0.02):
        raise RuntimeError("the dial pad shows %r, not %s" % (pd.control_text(app, "input_phoneText"), number))
    rect = pd.control_rect(app, "CalledBtn")
    if rect is None:
        raise RuntimeError("no call button")
    x, y, w, h = rect
    pd.xdo("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    return click_now()


def redial_from_history(app, main, number):
    """Presses the redial button of the newest record of the history's
    first group, which must be the number's; the time of the press. Once five lines are up the dial
    pad's call button is off, and a sixth call comes from a record or a
    contact."""
    pd.click_control(app, main, "tab_heade3")
    # The records are grouped by number under headers that open on a click.
    shown = pd.control_text(app, "calledPhone_node") or ""
    if number not in shown:
        raise RuntimeError("the history's first group is %r, not %s" % (shown, number))
    pd.click_control(app, main, "calledList_node")
    if not pd.wait(lambda: pd.control_rect(app, "calledListItemBtn") is not None, LIMIT, 0.05):
        raise RuntimeError("no redial button in the history")
    x, y, w, h = pd.control_rect(app, "calledListItemBtn")
    pd.xdo("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    t = time.monotonic()
    pd.xdo("click", "1")
    return t


def node_text(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def note(when, what):
    """False, with a line on stderr, when a step did not happen."""
    if when is None:
        print("desktop_bench: %s did not happen" % what, file=sys.stderr)
    return when is not None


def hang_up_all(fars):
    for f in fars:
        f.send("hangup")
    for f in fars:
        f.send("ring")


def seven_lines(caller, fars, who, cpu, rss):
    """Six answered calls from `caller` and one ringing call to it; its CPU
    and memory over 10 s go onto `cpu` and `rss` when the calls all came
    up. The calls are ended after."""
    for f in fars[:6]:
        f.send("autoanswer 0")
    up = True
    for f in fars[:6]:
        m, mc = f.mark(), caller.mark()
        caller.send("call " + f.number)
        up = up and note(f.wait_line("state StreamsRunning", m), who + ": call to " + f.number)
        # The engine refuses a new call while its last one is still being
        # set up, and the far end streams before the caller has the answer.
        up = up and note(caller.wait_line("state StreamsRunning", mc), who + ": its call to " + f.number + " streams")
    m = caller.mark()
    fars[6].send("call " + caller.number)
    up = up and note(caller.wait_line("state IncomingReceived", m), who + ": incoming call rings")
    if not up:
        print("desktop_bench: %s said:\n  " % who + "\n  ".join(l for _, l in caller.lines[-30:]), file=sys.stderr)
    time.sleep(1)
    if up:
        c, r = cost(caller.proc.pid, 10)
        cpu.append(c)
        rss.append(r)
    hang_up_all(fars)
    caller.send("hangup")


def main():
    if RUN_DIR is None:
        print("desktop_bench: no SIP server of this tree runs (scripts/stack start --test)")
        return 1
    tag = "%d" % (os.getpid() % 100000)
    fars = [Phone("1397%04d%03d" % (int(tag) % 10000, i)) for i in range(7)]
    caller = None
    idle, idle_floor, rss, rss_floor = [], [], [], []
    ring, ring_floor, talk, talk_floor = [], [], [], []
    seven, seven_floor, seven_rss, seven_rss_floor = [], [], [], []
    seven_window_floor, seven_rss_window_floor = [], []
    try:
        for run in range(RUNS):
            # Ours: the desktop phone.
            proc, app, main_win = start_phone(tag)
            try:
                time.sleep(2)  # the start-up requests settle
                c, r = cost(proc.pid, IDLE_SECONDS)
                idle.append(c)
                rss.append(r)
                for f in fars:
                    f.send("ring")
                far = fars[0]
                m = far.mark()
                t0 = press_call(app, main_win, far.number)
                t1 = far.wait_line("state IncomingReceived", m)
                if t1:
                    ring.append((t1 - t0) * 1000)
                # The status label, found once while the call area shows:
                # a walk of the whole window over the accessibility bus
                # takes longer than the answer it would time.
                status = pd.find(app, "callstatus")
                hang_up_all(fars)
                far.wait_line("state Released", m)
                time.sleep(1.5)  # the window ends the line at its next poll
                far.send("autoanswer 0")
                t0 = press_call(app, main_win, far.number)
                if pd.wait(lambda: node_text(status) == "通话中", LIMIT, 0.002):
                    talk.append((time.monotonic() - t0) * 1000)
                hang_up_all(fars)
                time.sleep(1.5)
                # Seven lines: six answered calls, then one ringing incoming.
                for f in fars[:6]:
                    f.send("autoanswer 0")
                up = True
                # Five from the dial pad, the sixth from the history (the
                # only number there is the first far end's).
                for f in fars[1:6] + fars[:1]:
                    m = f.mark()
                    if f is fars[0]:
                        redial_from_history(app, main_win, f.number)
                    else:
                        press_call(app, main_win, f.number)
                    up = up and note(f.wait_line("state StreamsRunning", m), "phone: call to " + f.number)
                m = fars[6].mark()
                fars[6].send("call " + NUMBER)
                up = up and note(fars[6].wait_line("state OutgoingRinging", m), "phone: incoming call rings")
                time.sleep(1)
                if up:
                    c, r = cost(proc.pid, 10)
                    seven.append(c)
                    seven_rss.append(r)
                hang_up_all(fars)
            finally:
                end(proc)
            time.sleep(1)

            # Floors: the bare engine with a plain window, then a bare phone.
            floor_number = "1398%04d%03d" % (int(tag) % 10000, run)
            add_subscriber(floor_number, "floor")
            fp = subprocess.Popen([os.path.join(BIN, "bench_idle_floor"), floor_number, "floor"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                if fp.stdout.readline().strip() == "registered" and pd.wait_window("Velto网络电话", LIMIT):
                    time.sleep(2)
                    c, r = cost(fp.pid, IDLE_SECONDS)
                    idle_floor.append(c)
                    rss_floor.append(r)
            finally:
                end(fp)
            caller = Phone(floor_number + "9", "floor")
            try:
                far = fars[0]
                far.send("ring")
                m = far.mark()
                t0 = time.monotonic()
                caller.send("call " + far.number)
                t1 = far.wait_line("state IncomingReceived", m)
                if t1:
                    ring_floor.append((t1 - t0) * 1000)
                hang_up_all(fars)
                time.sleep(1.5)
                far.send("autoanswer 0")
                m = caller.mark()
                t0 = time.monotonic()
                caller.send("call " + far.number)
                t1 = caller.wait_line("state Connected", m)
                if t1:
                    talk_floor.append((t1 - t0) * 1000)
                hang_up_all(fars)
                caller.send("hangup")
                time.sleep(1.5)
                seven_lines(caller, fars, "bare phone", seven_floor, seven_rss_floor)
            finally:
                caller.stop()
                caller = None
            time.sleep(1)

            # The same calls on a registered core with a plain window.
            caller = Phone(floor_number + "8", "floor", [
                os.path.join(BIN, "bench_idle_floor"), floor_number + "8", "floor", "--calls",
                os.path.join(BIN, "sound", "ringback.wav"), os.path.join(BIN, "sound", "ring.wav")])
            try:
                seven_lines(caller, fars, "core with a window", seven_window_floor, seven_rss_window_floor)
            finally:
                caller.stop()
                caller = None
            time.sleep(1)
    finally:
        for f in fars:
            f.stop()
        subprocess.run(["rm", "-rf", WORK])

    def figure(name, unit, ours, floor):
        o, f = median(ours), median(floor)
        print("FIGURE %s | %s | %s | %s | n=%d/%d" % (name, unit, "-" if o is None else "%.2f" % o,
                                                   "-" if f is None else "%.2f" % f, len(ours), len(floor)))
    figure("idle CPU, logged in (%g s)" % IDLE_SECONDS, "% core", idle, idle_floor)
    figure("idle resident memory", "MB", rss, rss_floor)
    figure("call button -> far end rings", "ms", ring, ring_floor)
    figure("call button -> 通话中 shown", "ms", talk, talk_floor)
    figure("seven lines up: CPU (10 s)", "% core", seven, seven_floor)
    figure("seven lines up: resident memory", "MB", seven_rss, seven_rss_floor)
    figure("seven lines up: CPU (10 s), windowed floor", "% core", seven, seven_window_floor)
    figure("seven lines up: resident memory, windowed floor", "MB", seven_rss, seven_rss_window_floor)
    return 0


if __name__ == "__main__":
    sys.exit(main())
