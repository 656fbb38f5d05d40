#!/usr/bin/python3
"""The phone against hostile neighbours and failing parts, end to end under
Xvfb with the real stack: the command pipe held, flooded or squatted by
another user; a data folder with a planted link, read-only or full; a
service that hangs, trickles, answers garbage or 5 MiB; the SIP server
stopped at login and in the middle of a call. Asserts what the user sees
(windows and message boxes, texts through the accessibility bus) and that
nothing stored is lost. Figures (exit times, the longest wait of the
accessibility bus) are printed; the limits asserted only catch hangs.

    faults_e2e.py BIN_DIR REPO_ROOT [SCENARIO ...]
"""
import http.server
import os
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

BIN, ROOT = sys.argv[1], sys.argv[2]
ONLY = sys.argv[3:]
ART = os.path.join(ROOT, "artifacts")
RUN_DIR = os.environ.get("QV_RUN_DIR", os.path.join(ROOT, "run-data", "test"))
NUMBER, PASSWORD = "13800000001", "123456"
TRIAL = "13900000002"
LIMIT = 30  # seconds for every wait
HANG_LIMIT = 10  # an exit or an answer slower than this is a hang
MAIN_TITLE = "Velto网络电话"

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phone_driver as pd  # noqa: E402

step = pd.Steps()
figures = []


def figure(text):
    figures.append(text)
    print("     " + text, flush=True)


def registered_at_kamailio(number):
    return pd.registered_at_kamailio(RUN_DIR, number)


class Phone:
    """One phone process in a working folder of its own."""
    count = 0

    def __init__(self, work, extra_env=None, user=None):
        Phone.count += 1
        self.work = work
        self.env = dict(os.environ)
        self.env["USER"] = user or "faults-%d-%d" % (os.getpid(), Phone.count)
        self.env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        self.env["QV_SIP_USE_FILES"] = os.path.join(BIN, "sound", "ringback.wav")
        self.env.update(extra_env or {})
        self.proc = subprocess.Popen([os.path.join(BIN, "veltophone")], cwd=work, env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.app = None

    @property
    def pipe_name(self):
        return os.path.join(self.env["XDG_RUNTIME_DIR"], "veltophone-" + self.env["USER"])

    def wait_app(self):
        self.app = pd.wait_app(self.proc.pid, LIMIT)
        return self.app

    def wait_exit(self, limit=LIMIT):
        try:
            return self.proc.wait(limit)
        except subprocess.TimeoutExpired:
            return None

    def end(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            if self.wait_exit(10) is None:
                self.proc.kill()
                self.proc.wait()
        out = (self.proc.stdout.read() + self.proc.stderr.read()).decode(errors="replace")
        if out.strip():
            print("--- phone output ---\n" + out[-2000:])
        return out


def new_work():
    work = tempfile.mkdtemp(prefix="qv-faults-")
    os.chmod(work, 0o700)
    return work


def log_in(phone, number=NUMBER, password=PASSWORD):
    login = pd.wait_window("登录", LIMIT)
    if login is None or phone.wait_app() is None:
        return None
    # A remembered number is in the box already.
    if pd.control_text(phone.app, "user") != number:
        pd.type_into(phone.app, login, "user", number)
    pd.type_into(phone.app, login, "password", password)
    pd.click_control(phone.app, login, "login_btn")
    return pd.wait_window(MAIN_TITLE, LIMIT)


def box_texts(app):
    """The texts of the open message boxes of the phone, read from the
    accessibility bus."""
    texts = []
    if app is None:
        return texts
    try:
        for i in range(app.childCount):
            win = app[i]
            if win is None or win.name != "提示":
                continue
            stack = [win]
            while stack:
                node = stack.pop()
                if node.name and node.name != "提示" and node.childCount == 0:
                    texts.append(node.name)
                stack.extend(node[j] for j in range(node.childCount))
    except Exception:
        pass
    return texts


def wait_box(app, text, limit=LIMIT):
    """Waits for a 提示 box whose text contains `text`; answers it."""
    found = []

    def look():
        for t in box_texts(app):
            if text in t:
                found.append(t)
                return True
        return False
    if not pd.wait(look, limit, 0.2):
        return None
    pd.answer_message_box("提示", "Return", LIMIT)
    pd.wait(lambda: not any(text in t for t in box_texts(app)), LIMIT, 0.1)
    return found[0]


def answer_all_boxes(app, limit=3):
    """Answers every box that is open now (and those that follow within
    `limit` seconds of the last one)."""
    answered = []
    while pd.wait(lambda: bool(pd.windows("提示")), limit, 0.2):
        answered.extend(box_texts(app))
        pd.answer_message_box("提示", "Return", LIMIT)
        pd.wait(lambda: not pd.windows("提示"), 5, 0.1)
    return answered


class Responsiveness:
    """Asks the phone over the accessibility bus every 100 ms while work is
    under way and keeps the longest answer time."""

    def __init__(self, app, control_name):
        self.app, self.name = app, control_name
        self.longest = 0.0
        self.asked = 0
        self._stop = threading.Event()
        node = pd.find(app, control_name)
        self.node = node
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            t0 = time.time()
            try:
                self.node.queryComponent().getExtents(pd.pyatspi.DESKTOP_COORDS)
                self.app.childCount
            except Exception:
                pass
            self.longest = max(self.longest, time.time() - t0)
            self.asked += 1
            self._stop.wait(0.1)

    def __enter__(self):
        if self.node is not None:
            self.thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        if self.thread.is_alive():
            self.thread.join(HANG_LIMIT + 5)


# ---- Command pipe ----

def hold_connections(name, count):
    held = []
    for _ in range(count):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(5)
        try:
            s.connect(name)
            held.append(s)
        except OSError:
            s.close()
    return held


def scenario_pipe():
    work = new_work()
    phone = Phone(work)
    try:
        if not step(pd.wait_window("登录", LIMIT) is not None and phone.wait_app() is not None,
                    "pipe: the phone starts"):
            return
        # Many short connections, some saying something, some nothing. A
        # burst may find the listen queue full for a moment: the client
        # then tries again, as a patient one would.
        taken = 0
        for i in range(300):
            end = time.time() + 5
            while time.time() < end:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.setblocking(False)
                try:
                    s.connect(phone.pipe_name)
                except BlockingIOError:
                    s.close()
                    time.sleep(0.01)
                    continue
                except OSError:
                    s.close()
                    break
                if i % 2:
                    s.send(b"\0" * 256)
                s.close()
                taken += 1
                break
        step(taken == 300, "pipe: 300 short connections are all taken (%d)" % taken)
        main = log_in(phone)
        step(main is not None, "pipe: the phone is unaffected: the login works after them")
        if main is None:
            return
        held = hold_connections(phone.pipe_name, 40)
        step(len(held) == 40, "pipe: 40 connections held open (%d)" % len(held))
        # "退出" from the tray menu, then Yes.
        step(pd.tray_menu_choose("退出", 2, 3, LIMIT), "pipe: 退出 chosen in the tray menu")
        t0 = time.time()
        pd.answer_message_box("提示", "Return", LIMIT)
        code = phone.wait_exit(HANG_LIMIT)
        figure("exit after 退出 with 40 held pipe connections: %.2f s" % (time.time() - t0))
        step(code == 0, "pipe: 退出 ends the phone with 40 connections held (%r)" % code)
        for s in held:
            s.close()
        phone.end()

        # SIGTERM with 40 held connections.
        again = Phone(work, user=phone.env["USER"])
        if step(pd.wait_window("登录", LIMIT) is not None, "pipe: the phone starts again"):
            held = hold_connections(again.pipe_name, 40)
            t0 = time.time()
            again.proc.send_signal(signal.SIGTERM)
            code = again.wait_exit(HANG_LIMIT)
            figure("exit after SIGTERM with %d held pipe connections: %.2f s" % (len(held), time.time() - t0))
            step(code == 0, "pipe: SIGTERM ends the phone with 40 connections held (%r)" % code)
            for s in held:
                s.close()
        again.end()
    finally:
        phone.end()
        shutil.rmtree(work, ignore_errors=True)


SQUATTER = r"""
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1].encode().replace(b"@", b"\0", 1))
s.listen(8)
print("listening", flush=True)
got = b""
s.settimeout(60)
try:
    c, _ = s.accept()
    c.settimeout(2)
    try:
        got = c.recv(1024)
    except OSError:
        pass
except OSError:
    pass
print("received %d" % len(got), flush=True)
"""


def scenario_squatter():
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        print("squatter: needs root and setpriv: skipped")
        return
    work = new_work()
    user = "faults-squat-%d" % os.getpid()
    squatter = subprocess.Popen(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 sys.executable, "-c", SQUATTER, "@veltophone-" + user],
                                stdout=subprocess.PIPE, text=True)
    try:
        if not step(squatter.stdout.readline().strip() == "listening", "squatter: another user holds the old name"):
            return
        # The phone's socket lives in the user's own runtime folder, where no
        # other user can make a name: it starts as if nobody were there.
        phone = Phone(work, user=user)
        app = phone.wait_app()
        step(pd.wait(lambda: pd.windows("登录"), LIMIT, 0.2), "squatter: the login window opens")
        step(wait_box(app, "另一个用户", 2) is None, "squatter: no box about another user")
        phone.proc.send_signal(signal.SIGTERM)
        phone.wait_exit(LIMIT)
        squatter.terminate()
        out = squatter.communicate(timeout=10)[0]
        step("received 0" in out or "received" not in out, "squatter: nothing was sent to it (%r)" % out)
    finally:
        if squatter.poll() is None:
            squatter.kill()
        shutil.rmtree(work, ignore_errors=True)


# ---- Data folder ----

def read(path):
    with open(path, "rb") as f:
        return f.read()


def scenario_link():
    work = new_work()
    victim = os.path.join(work, "victim.txt")
    with open(victim, "wb") as f:
        f.write(b"not yours")
    data = os.path.join(work, "QVPhone")
    os.mkdir(data, 0o700)
    os.symlink(victim, os.path.join(data, "config.conf"))
    os.symlink(victim, os.path.join(data, "calledLog%s.called" % NUMBER))
    phone = Phone(work)
    try:
        main = log_in(phone)
        step(main is not None, "link: the login works")
        text = wait_box(phone.app, "无法保存")
        step(text is not None, "link: one box says the settings cannot be saved (%r)" % text)
        step(read(victim) == b"not yours", "link: nothing was written through the links")
        step(len(answer_all_boxes(phone.app)) == 0, "link: no second box")
    finally:
        phone.end()
        shutil.rmtree(work, ignore_errors=True)

    # A data folder open to everyone is refused with a clear message.
    work = new_work()
    os.mkdir(os.path.join(work, "QVPhone"))
    os.chmod(os.path.join(work, "QVPhone"), 0o777)
    phone = Phone(work)
    try:
        text = wait_box(phone.wait_app(), "其他用户写入")
        step(text is not None, "open folder: a box refuses it (%r)" % text)
        code = phone.wait_exit(LIMIT)
        step(code not in (0, None), "open folder: the phone exits non-zero (%r)" % code)
    finally:
        phone.end()
        shutil.rmtree(work, ignore_errors=True)


def scenario_small_folder(kind):
    work = new_work()
    data = os.path.join(work, "QVPhone")
    os.mkdir(data, 0o700)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", data]).returncode != 0:
        print("%s folder: cannot mount here: skipped" % kind)
        shutil.rmtree(work, ignore_errors=True)
        return
    config = b"user=13800000001,pwd=,CalledListIndex=7"
    log = ("calledUser=,phone=13900000000,time=2026-01-01 10:00:00,timeLen=7秒,calledType=callOut,"
           "state=,index=7;").encode("gbk")
    with open(os.path.join(data, "config.conf"), "wb") as f:
        f.write(config)
    log_path = os.path.join(data, "calledLog%s.called" % NUMBER)
    with open(log_path, "wb") as f:
        f.write(log)
    if kind == "read-only":
        subprocess.run(["mount", "-o", "remount,ro", data], check=True)
    else:
        for name, block in (("filler", 4096), ("filler2", 1)):
            fd = os.open(os.path.join(data, name), os.O_WRONLY | os.O_CREAT, 0o600)
            try:
                while True:
                    os.write(fd, b"f" * block)
            except OSError:
                pass
            os.close(fd)
    phone = Phone(work)
    try:
        main = log_in(phone)
        step(main is not None, "%s folder: the login works" % kind)
        text = wait_box(phone.app, "无法保存")
        step(text is not None, "%s folder: one box says the settings cannot be saved (%r)" % (kind, text))
        if main is not None:
            pd.wait(lambda: pd.control_text(phone.app, "userNameLayout") == NUMBER + "正式用户", LIMIT)
        step(len(answer_all_boxes(phone.app)) == 0, "%s folder: no second box" % kind)
        step(read(os.path.join(data, "config.conf")) == config, "%s folder: the settings are byte-identical" % kind)
        step(read(log_path) == log, "%s folder: the call log is byte-identical" % kind)
    finally:
        phone.end()
        subprocess.run(["umount", "-l", data])
        shutil.rmtree(work, ignore_errors=True)


# ---- A hostile service ----

class Hostile:
    """Stands in for the account API server on 127.0.0.2:8899: requests
    that `proxied` accepts go to the real service, the others get the
    misbehaviour of `mode`."""

    def __init__(self):
        self.mode = "proxy"
        self.proxied = lambda path, query: True
        hostile = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
                mode = "proxy" if hostile.proxied(url.path, query) else hostile.mode
                try:
                    if mode == "proxy":
                        with urllib.request.urlopen("http://127.0.0.1:8899" + self.path, timeout=10) as r:
                            body = r.read()
                        self._send(body)
                    elif mode == "hang":
                        time.sleep(60)
                    elif mode == "trickle":
                        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n")
                        for ch in b'{"result":"0","uid":"1","sign":"x"}    ':
                            self.wfile.write(bytes([ch]))
                            self.wfile.flush()
                            time.sleep(2)
                    elif mode == "garbage":
                        self._send(bytes(range(256)) * 3 + b"\xff\xfe{{{:::,,,")
                    elif mode == "big":
                        self._send(b"x" * (5 << 20))
                except OSError:
                    pass

            def _send(self, body):
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server(("127.0.0.2", 8899), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def measured(phone, control_name, what, expect, limit=LIMIT):
    """Waits for a box containing `expect` while the bus is asked every
    100 ms; checks the answer times and the box."""
    with Responsiveness(phone.app, control_name) as r:
        text = wait_box(phone.app, expect, limit)
    figure("%s: longest accessibility answer %.0f ms over %d questions" % (what, r.longest * 1000, r.asked))
    step(r.asked > 0 and r.longest < 2.0, "%s: the window keeps answering (%.0f ms)" % (what, r.longest * 1000))
    step(text is not None, "%s: the box says %r (%r)" % (what, expect, text))
    step(phone.proc.poll() is None, "%s: the phone is still running" % what)


def scenario_service():
    try:
        hostile = Hostile()
    except OSError as error:
        print("service: cannot serve on 127.0.0.2:8899 (%s): skipped" % error)
        return
    env = {"QV_HOST_API": "127.0.0.2", "QV_HTTP_TIMEOUT": "4", "QV_HTTP_CONNECT_TIMEOUT": "2"}
    try:
        for mode in ("hang", "trickle", "garbage", "big"):
            failed = "网络连接失败" if mode != "garbage" else ""
            hostile.mode = mode
            work = new_work()
            phone = Phone(work, env)
            try:
                login = pd.wait_window("登录", LIMIT)
                if not step(login is not None and phone.wait_app() is not None, "%s: the phone starts" % mode):
                    continue
                # Login (on its own thread already): the right message. The
                # update question of the login window always gets through.
                hostile.proxied = lambda path, q: path == "/msglist"
                pd.type_into(phone.app, login, "user", NUMBER)
                pd.type_into(phone.app, login, "password", PASSWORD)
                pd.click_control(phone.app, login, "login_btn")
                # Garbage that begins with a zero byte reads as an empty reply.
                measured(phone, "user", "%s login" % mode, failed or "登录失败")
                answer_all_boxes(phone.app)

                # Registration: a foreground request of the login window.
                pd.click_control(phone.app, login, "registerBtn")
                pd.type_into(phone.app, login, "password2", PASSWORD)
                pd.click_control(phone.app, login, "registerBtn")
                measured(phone, "user", "%s registration" % mode, failed or "未知错误")
                answer_all_boxes(phone.app)
                pd.click_control(phone.app, login, "login_btn")  # back to the login view

                # A trial subscriber logs in through the real service; the
                # balance and the callback meet the hostile one.
                hostile.proxied = lambda path, q: (path in ("/msglist", "/user_type") or
                                                   (path == "/reg" and q.get("agent_id") == ["-1"]))
                pd.click_control(phone.app, login, "user")
                pd.xdo("key", "End")
                pd.xdo("key", "--repeat", "15", "--delay", "20", "BackSpace")
                pd.type_into(phone.app, login, "user", TRIAL)
                pd.click_control(phone.app, login, "login_btn")
                main = pd.wait_window(MAIN_TITLE, LIMIT)
                if not step(main is not None, "%s: the trial subscriber logs in" % mode):
                    continue
                if failed:
                    measured(phone, "userNameLayout", "%s balance" % mode, failed)
                answer_all_boxes(phone.app)
                pd.focus(main)
                pd.keys("1", "3", "9", "0", "0", "0", "0", "0", "0", "0", "0")
                pd.click_control(phone.app, main, "CalledBtn")
                step(wait_box(phone.app, "回拨") is not None, "%s: the trial box comes first" % mode)
                if failed:
                    measured(phone, "userNameLayout", "%s callback" % mode, failed)
                answer_all_boxes(phone.app)
                t0 = time.time()
                phone.proc.send_signal(signal.SIGTERM)
                code = phone.wait_exit(HANG_LIMIT)
                figure("%s: exit after SIGTERM: %.2f s" % (mode, time.time() - t0))
                step(code == 0, "%s: SIGTERM ends the phone (%r)" % (mode, code))
            finally:
                phone.end()
                shutil.rmtree(work, ignore_errors=True)

        # SIGTERM while a foreground request hangs.
        hostile.mode = "hang"
        hostile.proxied = lambda path, q: path == "/msglist"
        work = new_work()
        phone = Phone(work, dict(env, QV_HTTP_TIMEOUT="30"))
        try:
            login = pd.wait_window("登录", LIMIT)
            if step(login is not None and phone.wait_app() is not None, "hang: the phone starts"):
                pd.click_control(phone.app, login, "registerBtn")
                pd.type_into(phone.app, login, "user", NUMBER)
                pd.type_into(phone.app, login, "password", PASSWORD)
                pd.type_into(phone.app, login, "password2", PASSWORD)
                pd.click_control(phone.app, login, "registerBtn")
                t0 = time.time()
                phone.proc.send_signal(signal.SIGTERM)
                code = phone.wait_exit(HANG_LIMIT)
                figure("exit after SIGTERM during a hanging registration: %.2f s" % (time.time() - t0))
                step(code == 0, "hang: SIGTERM during a waiting registration ends the phone (%r)" % code)
        finally:
            phone.end()
            shutil.rmtree(work, ignore_errors=True)
    finally:
        hostile.close()


# ---- The SIP server goes and comes back ----

def kamailio(command):
    env = dict(os.environ, QV_RUN_DIR=RUN_DIR)
    return subprocess.run([os.path.join(ROOT, "scripts", "kamailio"), command], env=env,
                          capture_output=True, text=True).returncode == 0


def sip_state(app):
    return pd.control_text(app, "sipStateText") or ""


def scenario_sip_server():
    callee = subprocess.run([os.path.join(BIN, "qv-service"), "callee"], capture_output=True, text=True).stdout.split()
    if len(callee) < 2 or not kamailio("status"):
        print("sip server: no stack kamailio or demo callee: skipped")
        return
    work = new_work()
    far = None
    restarted = False
    phone = None
    try:
        # Down at login.
        step(kamailio("stop"), "sip: kamailio stopped")
        restarted = True
        phone = Phone(work)
        main = log_in(phone)
        if not step(main is not None, "sip: the login works while the SIP server is down"):
            return
        shown = pd.wait(lambda: sip_state(phone.app).startswith("未注册"), LIMIT)
        step(shown, "sip: the main window says the account is not registered (%r)" % sip_state(phone.app))
        step(NUMBER + "正式用户" == pd.control_text(phone.app, "userNameLayout"),
             "sip: the subscriber kind is still shown")
        pd.focus(main)
        pd.keys(*list(callee[0]))
        t0 = time.time()
        pd.click_control(phone.app, main, "CalledBtn")
        text = wait_box(phone.app, "未注册到服务器", HANG_LIMIT)
        figure("a call while the SIP server is down fails after %.2f s" % (time.time() - t0))
        step(text is not None, "sip: a call while down fails at once with a clear text (%r)" % text)
        step(not pd.control_text(phone.app, "callstatus"), "sip: no call line was taken")
        step(pd.control_text(phone.app, "input_phoneText") == callee[0], "sip: the number stays for a retry")

        # Back: registered within seconds, and a call works.
        step(kamailio("start"), "sip: kamailio started again")
        t0 = time.time()
        shown = pd.wait(lambda: sip_state(phone.app) == "已注册", LIMIT)
        figure("registered again %.1f s after the SIP server came back" % (time.time() - t0))
        step(shown, "sip: the main window shows 已注册 (%r)" % sip_state(phone.app))
        step(pd.wait(lambda: registered_at_kamailio(NUMBER), LIMIT), "sip: kamailio holds the account")
        far = subprocess.Popen([os.path.join(BIN, "qv-testphone"), "--user", callee[0], "--password", callee[1],
                                "--auto-answer", "300"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        pd.wait(lambda: far.stdout.readline().strip() == "registered", LIMIT, 0)
        # The number is still there: calling again is one press.
        pd.click_control(phone.app, main, "CalledBtn")
        talking = pd.wait(lambda: pd.control_text(phone.app, "callstatus") == "通话中", LIMIT)
        step(talking, "sip: the next call connects (%r)" % pd.control_text(phone.app, "callstatus"))

        # Down in the middle of the call, then back.
        step(kamailio("stop"), "sip: kamailio stopped during the call")
        t0 = time.time()
        shown = pd.wait(lambda: sip_state(phone.app).startswith("未注册"), LIMIT)
        figure("the loss shown %.1f s after the SIP server stopped" % (time.time() - t0))
        step(shown, "sip: mid-call, the window says the account is not registered (%r)" % sip_state(phone.app))
        step(kamailio("start"), "sip: kamailio started again")
        t0 = time.time()
        shown = pd.wait(lambda: sip_state(phone.app) == "已注册", LIMIT)
        figure("registered again %.1f s after the SIP server came back mid-call" % (time.time() - t0))
        step(shown, "sip: 已注册 again (%r)" % sip_state(phone.app))
        pd.click_control(phone.app, main, "hangupBtn")
        step(phone.proc.poll() is None, "sip: the phone still runs")
    finally:
        if far is not None:
            far.terminate()
            try:
                far.wait(10)
            except subprocess.TimeoutExpired:
                far.kill()
        if phone is not None:
            phone.end()
        if not kamailio("status"):
            kamailio("start")
        if restarted:
            # The restarted server has forgotten the stack's demo callee:
            # give later tests a whole stack again.
            env = dict(os.environ, QV_RUN_DIR=RUN_DIR, QV_BIN_DIR=BIN)
            subprocess.run([os.path.join(ROOT, "scripts", "stack"), "stop"], env=env, capture_output=True)
            subprocess.run([os.path.join(ROOT, "scripts", "stack"), "start", "--test"], env=env, capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


SCENARIOS = [
    ("pipe", scenario_pipe),
    ("squatter", scenario_squatter),
    ("link", scenario_link),
    ("read-only", lambda: scenario_small_folder("read-only")),
    ("full", lambda: scenario_small_folder("full")),
    ("service", scenario_service),
    ("sip", scenario_sip_server),
]


def main():
    if not os.environ.get("DISPLAY") or shutil.which("xdotool") is None or pd.pyatspi is None:
        print("no X display or accessibility bus (run inside scripts/with-display): skipped")
        return 77
    os.makedirs(ART, exist_ok=True)
    step(pd.control("reset") == "OK", "test stack answers")
    for name, run in SCENARIOS:
        if ONLY and name not in ONLY:
            continue
        print("== %s" % name, flush=True)
        try:
            run()
        except Exception as error:  # a control that never showed up, a tool that failed
            step(False, "%s: the scenario went on to the end (%s)" % (name, error))
        # Nothing of a scenario may linger into the next.
        for box in pd.windows("提示"):
            pd.answer_message_box("提示", "Return", 5)
    print("\n".join(["figures:"] + ["  " + f for f in figures]))
    return step.summary()


if __name__ == "__main__":
    sys.exit(main())
