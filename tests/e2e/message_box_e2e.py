#!/usr/bin/python3
"""End to end, under Xvfb with the Qt backend: the main window stays usable
while a message box is open. A trial subscriber dials 123456, presses
拨打, confirms the trial message; the service refuses the callback and the
box "号码错误，..." opens, without owner, in its own loop. The subscriber
then opens the 优惠 tab, whose embedded browser shows for the first time
under that box: the phone must neither crash nor lose the box's answer.

    message_box_e2e.py BIN_DIR REPO_ROOT
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN, ROOT = sys.argv[1], sys.argv[2]
ART = os.path.join(ROOT, "artifacts")
NUMBER, PASSWORD = "13900000002", "123456"
LIMIT = 30  # seconds for every wait
CALLBACK_REFUSED = "号码错误，请注意本地外地固定电话号码须加区号！"

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phone_driver as pd  # noqa: E402

step = pd.Steps()


def box_showing(app, text):
    """The open message box that shows `text`, found on the accessibility bus."""
    def visit(node, depth):
        if depth > 6:
            return None
        try:
            if node.name == text:
                return node
            for i in range(node.childCount):
                hit = visit(node[i], depth + 1)
                if hit is not None:
                    return hit
        except Exception:
            return None
        return None
    return visit(app, 0) if app is not None else None


def main():
    if not os.environ.get("DISPLAY") or shutil.which("xdotool") is None or pd.pyatspi is None:
        print("no X display or accessibility bus (run inside scripts/with-display): skipped")
        return 77
    os.makedirs(ART, exist_ok=True)
    step(pd.control("reset") == "OK", "test stack answers")
    work = tempfile.mkdtemp(prefix="qv-box-e2e-")
    env = dict(os.environ)
    env["USER"] = "box-e2e-%d" % os.getpid()
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["QV_SIP_USE_FILES"] = os.path.join(BIN, "sound", "ringback.wav")
    phone = subprocess.Popen([os.path.join(BIN, "veltophone")], cwd=work, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        run(phone)
    except Exception as error:  # a control that never showed up, a tool that failed
        step(False, "the run went on to the end (%s)" % error)
    finally:
        code = phone.poll()
        if code is None:
            phone.send_signal(signal.SIGTERM)
            try:
                phone.wait(10)
            except subprocess.TimeoutExpired:
                phone.kill()
        out = phone.stdout.read().decode(errors="replace") if phone.stdout else ""
        step("Cannot destroy paint device" not in out, "Qt reports no paint device destroyed while painted")
        if out.strip():
            print("--- phone output ---\n" + out[-4000:])
        shutil.rmtree(work, ignore_errors=True)
    return step.summary()


def run(phone):
    login = pd.wait_window("登录", LIMIT)
    if not step(login is not None, "the login window appears"):
        return
    app = pd.wait_app(phone.pid, LIMIT)
    step(app is not None, "the phone is on the accessibility bus")
    pd.type_into(app, login, "user", NUMBER)
    pd.type_into(app, login, "password", PASSWORD)
    pd.click_control(app, login, "login_btn")
    main_win = pd.wait_window("Velto网络电话", LIMIT)
    if not step(main_win is not None, "the main window appears after login"):
        return
    step(pd.wait(lambda: pd.control_text(app, "userNameLayout") == NUMBER + "体验用户", LIMIT),
         "the subscriber is known as a trial subscriber")

    pd.focus(main_win)
    pd.keys("1", "2", "3", "4", "5", "6")
    step(pd.wait(lambda: pd.control_text(app, "input_phoneText") == "123456", LIMIT), "123456 is dialled")
    pd.click_control(app, main_win, "CalledBtn")
    step(pd.wait(lambda: box_showing(app, "您当前是体验用户，只能使用回拨功能！") is not None, LIMIT),
         "the trial message opens")
    step(pd.answer_message_box("提示", "Return", LIMIT), "the trial message is confirmed")
    step(pd.wait(lambda: box_showing(app, CALLBACK_REFUSED) is not None, LIMIT),
         "the refused callback opens its message box")
    pd.settle()
    boxes = pd.windows("提示")
    if boxes:
        pd.screenshot(boxes[0], os.path.join(ART, "callback-refused-box.png"))

    # Under the open box: the offers tab, its browser shown for the first time.
    pd.click_control(app, main_win, "tab_heade4")
    step(pd.wait(lambda: pd.find(app, "webs") is not None, LIMIT), "the offers page with its browser is shown")
    time.sleep(1)  # give a late paint of the browser's first showing its chance to go wrong
    step(phone.poll() is None, "the phone still runs with the box open (%r)" % phone.poll())
    step(box_showing(app, CALLBACK_REFUSED) is not None, "the box is still open over it")

    # The box's answer still ends its loop, and the window goes on working.
    step(pd.answer_message_box("提示", "Return", LIMIT), "the box is answered")
    step(pd.wait(lambda: box_showing(app, CALLBACK_REFUSED) is None, LIMIT), "the box closes")
    pd.click_control(app, main_win, "tab_heade1")
    pd.focus(main_win)
    pd.keys("7")
    # A callback request leaves the number in the box: the key adds to it.
    step(pd.wait(lambda: pd.control_text(app, "input_phoneText") == "1234567", LIMIT),
         "the dial pad works after the box (%r)" % pd.control_text(app, "input_phoneText"))
    step(phone.poll() is None, "the phone is still running at the end (%r)" % phone.poll())


if __name__ == "__main__":
    sys.exit(main())
