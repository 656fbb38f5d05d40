#!/usr/bin/python3
"""A picture of every window of the phone, taken from the real phone under
Xvfb with the Qt backend against the local test stack, so the pictures in
the README follow the skins as they change. Each window is opened the way a
subscriber opens it (real clicks and keys, controls found through the
accessibility bus), checked to be there and painted, and kept in
artifacts/screens/.

    screens_e2e.py BIN_DIR REPO_ROOT
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN, ROOT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
OUT = os.path.join(ROOT, "artifacts", "screens")
RUN_DIR = os.environ.get("QV_RUN_DIR", os.path.join(ROOT, "run-data", "test"))
NUMBER, PASSWORD = "13800000001", "123456"
LOGIN, MAIN, CENTRE = "登录", "Velto网络电话", "设置菜单"
LIMIT = 30  # seconds for every wait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phone_driver as pd  # noqa: E402

step = pd.Steps()


def colours(path):
    """How many colours the picture holds: one or two for a window that
    never painted."""
    out = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True).stdout
    return int(out) if out.strip().isdigit() else 0


def shoot(wid, name, what, geometry=None):
    """A picture of the window `wid` as artifacts/screens/NAME.png; a step
    that fails when the window is missing or shows nothing."""
    if not step(wid is not None, what + " appears"):
        return False
    pd.settle()
    path = os.path.join(OUT, name + ".png")
    pd.xdo("windowraise", wid)
    time.sleep(0.2)
    # Cut from the screen: ImageMagick's grab of a window with the web
    # view's own surface in it never returns.
    x, y, w, h = geometry or pd.geometry(wid)
    try:
        subprocess.run(["import", "-window", "root", path], capture_output=True, timeout=LIMIT)
        subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path],
                       capture_output=True, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        pass
    n = colours(path) if os.path.exists(path) else 0
    size = subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True).stdout
    return step(n > 8 and size == "%dx%d" % (w, h), "%s is painted (%s.png, %s of %dx%d+%d+%d, %d colours)"
                % (what, name, size, w, h, x, y, n))


class FarPhone(pd.FarPhone):
    """A qv-testphone that calls the phone."""

    def __init__(self, number):
        super().__init__(BIN, RUN_DIR, number, "--serve")


def window_node(app, title):
    """The accessible node of the phone's window with that title."""
    for i in range(app.childCount):
        try:
            if app[i].name == title:
                return app[i]
        except Exception:
            continue
    return None


def click_in(app, title, name):
    """Clicks the control `name` of the window `title` (several windows have
    a "closebtn")."""
    node = []

    def look():
        win = window_node(app, title)
        found = pd.find(win, name) if win is not None else None
        node[:] = [found]
        return found is not None
    if not pd.wait(look, LIMIT, 0.2):
        raise RuntimeError("no control %s in the window %s" % (name, title))
    ext = node[0].queryComponent().getExtents(pd.pyatspi.DESKTOP_COORDS)
    pd.xdo("mousemove", "--sync", str(ext.x + ext.width // 2), str(ext.y + ext.height // 2))
    time.sleep(0.05)
    pd.xdo("click", "1")
    time.sleep(0.1)


def close_window(app, title):
    click_in(app, title, "closebtn")
    return step(pd.wait(lambda: not pd.windows(title), LIMIT), "the window %s closes" % title)


def status(app):
    return pd.control_text(app, "callstatus")


def main():
    if not os.environ.get("DISPLAY") or shutil.which("xdotool") is None or pd.pyatspi is None \
            or shutil.which("identify") is None:
        print("no X display, accessibility bus or ImageMagick (run inside scripts/with-display): skipped")
        return 77
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    os.makedirs(OUT)
    # The demo data as the stack began: the demo book, balance and password.
    step(pd.control("reset") == "OK", "test stack answers")
    work = tempfile.mkdtemp(prefix="qv-screens-e2e-")
    # The stand-in browser: nothing leaves the machine.
    browser_dir = os.path.join(work, "browser")
    os.makedirs(browser_dir)
    with open(os.path.join(browser_dir, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(browser_dir, "xdg-open"), 0o755)
    env = dict(os.environ)
    env["PATH"] = browser_dir + os.pathsep + env.get("PATH", "")
    env["USER"] = "screens-e2e-%d" % os.getpid()
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["QV_SIP_USE_FILES"] = os.path.join(BIN, "sound", "ringback.wav")
    far = FarPhone("1396%07d" % (os.getpid() % 10000000))
    phone = subprocess.Popen([os.path.join(BIN, "veltophone")], cwd=work, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    started = time.time()
    try:
        run(phone, far)
    except Exception as error:  # a control that never showed up, a tool that failed
        step(False, "the run went on to the end (%s)" % error)
    finally:
        if phone.poll() is None:
            phone.send_signal(signal.SIGTERM)
            try:
                phone.wait(10)
            except subprocess.TimeoutExpired:
                phone.kill()
        far.close()
        out = phone.stdout.read().decode(errors="replace") if phone.stdout else ""
        if step.failures and out.strip():
            print("--- phone output ---\n" + out[-4000:])
        shutil.rmtree(work, ignore_errors=True)
        pd.control("reset")
    return step.summary(" in %.0f s; pictures in %s" % (time.time() - started, OUT))


def run(phone, far):
    login = pd.wait_window(LOGIN, LIMIT)
    app = pd.wait_app(phone.pid, LIMIT)
    if not shoot(login, "login-window", "the login window") or not step(app is not None, "the phone is on the bus"):
        return

    # Registration: the same window in its second view.
    pd.click_control(app, login, "registerBtn")
    step(pd.wait(lambda: pd.control_text(app, "login_btn") == "返回登录", LIMIT), "the registration view shows")
    pd.type_into(app, login, "user", "13812345678")
    shoot(login, "login-registration", "the registration view")
    pd.click_control(app, login, "login_btn")
    step(pd.wait(lambda: pd.control_text(app, "login_btn") == "登  录", LIMIT), "back to the login view")

    pd.click_control(app, login, "reset_password")
    shoot(pd.wait_window("找回密码", LIMIT), "password-retrieval", "the password retrieval window")
    close_window(app, "找回密码")

    # Log in.
    pd.click_control(app, login, "user")
    pd.keys("End", *(["BackSpace"] * 16))
    pd.xdo("type", "--delay", "40", NUMBER)
    pd.type_into(app, login, "password", PASSWORD)
    pd.click_control(app, login, "login_btn")
    main_win = pd.wait_window(MAIN, LIMIT)
    if not step(main_win is not None, "the main window appears after login"):
        return
    step(pd.wait(lambda: pd.control_text(app, "userNameLayout") == NUMBER + "正式用户", LIMIT), "the subscriber kind shows")
    step(pd.wait(lambda: pd.control_text(app, "RemainderMoney") == "58.60", LIMIT), "the balance shows")
    pd.focus(main_win)
    pd.keys(*"1380013")
    step(pd.wait(lambda: pd.control_text(app, "input_phoneText") == "1380013", LIMIT), "keys reach the dial pad")
    shoot(main_win, "main-window-dialing", "the main window (拨号)")
    pd.keys(*(["BackSpace"] * 7))

    # A message box: a number too short to call.
    pd.keys("1", "2", "3")
    pd.click_control(app, main_win, "CalledBtn")
    shoot(pd.wait_window("提示", LIMIT), "message-box", "a message box")
    step(pd.answer_message_box("提示", "Return", LIMIT) and pd.wait(lambda: not pd.windows("提示"), LIMIT),
         "the message box is answered")
    pd.focus(main_win)
    pd.keys(*(["BackSpace"] * 3))

    # In a call with the demo callee.
    step(pd.wait(lambda: far.count("registered") > 0, LIMIT), "the far phone is registered")
    pd.keys(*"600600")
    pd.click_control(app, main_win, "CalledBtn")
    step(pd.wait(lambda: status(app) == "通话中", LIMIT), "the call to 600600 shows 通话中")
    step(pd.wait(lambda: pd.control_text(app, "calledTimer_s") not in (None, "00"), LIMIT), "the talk time runs")
    shoot(main_win, "main-window-calling", "the main window in a call")
    pd.click_control(app, main_win, "hangupBtn")
    step(pd.wait(lambda: status(app) in ("", None), LIMIT), "the call ends")

    # An incoming call, answered: the blue answer button.
    far.send("call " + NUMBER)
    step(pd.wait(lambda: status(app) in ("来电..", "电话呼入"), LIMIT), "the incoming call shows")
    shoot(main_win, "main-window-incoming", "the main window with an incoming call")
    pd.click_control(app, main_win, "answer_btn")
    step(pd.wait(lambda: far.count("state StreamsRunning") >= 1, LIMIT), "the incoming call is answered")
    far.send("hangup 1")
    step(pd.wait(lambda: far.count("state Released") >= 1 and status(app) in ("", None), LIMIT),
         "the far end hangs up")
    # Another that rings out unanswered: a missed call in the history.
    far.send("call " + NUMBER)
    step(pd.wait(lambda: status(app) in ("来电..", "电话呼入"), LIMIT), "a second incoming call shows")
    far.send("hangup")
    step(pd.wait(lambda: far.count("state Released") >= 2 and status(app) in ("", None), LIMIT),
         "the second call is given up")

    # The history and the address book.
    pd.click_control(app, main_win, "tab_heade3")
    step(pd.wait(lambda: pd.find(app, "calledList_node") is not None, LIMIT), "the history lists the calls")
    pd.click_control(app, main_win, "calledList_node")
    step(pd.wait(lambda: pd.find(app, "calledListItemBtn") is not None, LIMIT), "a group of the history opens")
    shoot(main_win, "main-window-history", "the main window (通话记录)")
    pd.click_control(app, main_win, "tab_heade2")
    step(pd.wait(lambda: pd.find(app, "clistElmentCon") is not None, LIMIT), "the address book lists the demo book")
    shoot(main_win, "main-window-contacts", "the main window (通讯录)")

    # The contact editor, with the first contact.
    pd.click_control(app, main_win, "clistElmentCon")
    pd.click_control(app, main_win, "edit_mailList_info")
    shoot(pd.wait_window("通讯录管理", LIMIT), "contact-editor", "the contact editor")
    close_window(app, "通讯录管理")

    # The chat window: a double click on a contact.
    rect = pd.control_rect(app, "clistElmentCon")
    pd.xdo("mousemove", "--sync", str(rect[0] + 60), str(rect[1] + rect[3] // 2))
    pd.xdo("click", "--repeat", "2", "--delay", "80", "1")
    chat = pd.wait_window("与.*聊天", LIMIT)
    shoot(chat, "chat-window", "the chat window")
    if chat is not None:
        title = pd.xdo("getwindowname", chat).strip()
        close_window(app, title)

    # The sound settings.
    pd.xdo("windowraise", main_win)
    pd.click_control(app, main_win, "soundSettingsBtn")
    shoot(pd.wait_window("声音设置", LIMIT), "sound-settings", "the sound settings window")
    close_window(app, "声音设置")

    # The account centre, page by page.
    pd.xdo("windowraise", main_win)
    pd.click_control(app, main_win, "mainuneuBtn")
    centre = pd.wait_window(CENTRE, LIMIT)
    if not step(centre is not None, "the account centre appears"):
        return
    step(pd.wait(lambda: pd.control_text(app, "meun_balance") == "58.60", LIMIT), "the centre shows the balance")
    # Where the window is, asked before the web view is in it: X answers
    # for the window oddly once the view's own surface is there.
    place = pd.geometry(centre)
    pages = [("myInfoOption", "account"), ("rechargeCard", "recharge"), ("changMobil", "change-mobile"),
             ("changePwd", "change-password"), ("recharge_fare", "online-recharge"),
             ("single_search", "call-search"), ("recharge_search", "recharge-search"),
             ("TariffDescription", "tariffs"), ("RechargeDescription", "recharge-notes"),
             ("recommentFriend", "recommend"), ("aboutQuova", "about"), ("helpCenter", "help"),
             ("quovaWebSite", "web-site")]
    for option, name in pages:
        click_in(app, CENTRE, option)
        selected = []
        pd.wait(lambda: selected.append(pd.find(window_node(app, CENTRE), option).getState().contains(
            pd.pyatspi.STATE_CHECKED)) or selected[-1], LIMIT, 0.2)
        if option in ("myInfoOption", "rechargeCard", "changMobil", "changePwd"):
            time.sleep(0.3)
        else:
            time.sleep(1.5)  # the service's page loads into the browser
        shoot(centre, "account-centre-" + name, "the account centre (%s)" % option, place)
    close_window(app, CENTRE)


if __name__ == "__main__":
    sys.exit(main())
