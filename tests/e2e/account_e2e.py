#!/usr/bin/python3
"""End to end, as a subscriber would: the account centre of the phone under
Xvfb with the Qt backend against the local test stack. Reads the account
data, recharges with a card of each kind, pays online through a stand-in
browser, changes the password and the bound number (watching kamailio's
registrations) and changes the user with the centre open.

    account_e2e.py BIN_DIR REPO_ROOT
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
RUN_DIR = os.environ.get("QV_RUN_DIR", os.path.join(ROOT, "run-data", "test"))
NUMBER, PASSWORD = "13800000001", "123456"
NEW_NUMBER, NEW_PASSWORD = "13812345678", "Secret9"
CENTRE, MAIN, LOGIN = "设置菜单", "Velto网络电话", "登录"
LIMIT = 30  # seconds for every wait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phone_driver as pd  # noqa: E402

step = pd.Steps()


def registered(number):
    return pd.registered_at_kamailio(RUN_DIR, number)


def sip_register_result(number, password):
    """What kamailio answers a test phone registering with these credentials."""
    phone = subprocess.Popen([os.path.join(BIN, "qv-testphone"), "--user", number, "--password", password],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    result = None
    end = time.time() + LIMIT
    while time.time() < end and result is None:
        line = phone.stdout.readline()
        if not line:
            break
        if line.strip() in ("registered", "registration failed"):
            result = line.strip()
    try:
        phone.stdin.write("quit\n")
        phone.stdin.close()
        phone.wait(LIMIT)
    except Exception:
        phone.kill()
    return result


def text(app, name):
    return pd.control_text(app, name)


def answer_box():
    """Answers the next "提示" box with Return; True when it came."""
    return pd.answer_message_box("提示", "Return", LIMIT) and pd.wait(lambda: not pd.windows("提示"), LIMIT)


def clear_and_type(app, wid, name, value):
    pd.click_control(app, wid, name)
    pd.keys("End", *(["BackSpace"] * 24))
    if value:
        pd.xdo("type", "--delay", "40", value)
        time.sleep(0.1)


def main():
    if not os.environ.get("DISPLAY") or shutil.which("xdotool") is None or pd.pyatspi is None:
        print("no X display or accessibility bus (run inside scripts/with-display): skipped")
        return 77
    os.makedirs(ART, exist_ok=True)
    step(pd.control("reset") == "OK", "test stack answers")
    work = tempfile.mkdtemp(prefix="qv-account-e2e-")
    # The stand-in browser: the desktop's opener writes the address down.
    browser_dir = os.path.join(work, "browser")
    os.makedirs(browser_dir)
    opened = os.path.join(work, "opened.txt")
    with open(os.path.join(browser_dir, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\necho \"$1\" >> '%s'\n" % opened)
    os.chmod(os.path.join(browser_dir, "xdg-open"), 0o755)
    env = dict(os.environ)
    env["PATH"] = browser_dir + os.pathsep + env.get("PATH", "")
    env["USER"] = "account-e2e-%d" % os.getpid()
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["QV_SIP_USE_FILES"] = os.path.join(BIN, "sound", "ringback.wav")
    phone = subprocess.Popen([os.path.join(BIN, "veltophone")], cwd=work, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        run(work, phone, opened)
    except Exception as error:
        step(False, "the run went on to the end (%s)" % error)
    finally:
        if phone.poll() is None:
            phone.send_signal(signal.SIGTERM)
            try:
                phone.wait(10)
            except subprocess.TimeoutExpired:
                phone.kill()
        out = phone.stdout.read().decode(errors="replace") if phone.stdout else ""
        if out.strip():
            print("--- phone output ---\n" + out[-4000:])
        shutil.rmtree(work, ignore_errors=True)
        # The demo account's password and number back as they were for the
        # tests after this one.
        pd.control("reset")
    return step.summary()


def raise_window(wid):
    """Brings a window to the top: the account centre opens right over
    the main window and covers it."""
    pd.xdo("windowraise", wid)
    time.sleep(0.2)


def open_centre(app, main_win):
    raise_window(main_win)
    pd.click_control(app, main_win, "mainuneuBtn")
    return pd.wait_window(CENTRE, LIMIT)


def run(work, phone, opened):
    login = pd.wait_window(LOGIN, LIMIT)
    if not step(login is not None, "the login window appears"):
        return
    app = pd.wait_app(phone.pid, LIMIT)
    pd.type_into(app, login, "user", NUMBER)
    pd.type_into(app, login, "password", PASSWORD)
    pd.click_control(app, login, "check_pwd")
    pd.click_control(app, login, "login_btn")
    main_win = pd.wait_window(MAIN, LIMIT)
    if not step(main_win is not None, "the main window appears after login"):
        return
    step(pd.wait(lambda: text(app, "RemainderMoney") == "58.60", LIMIT), "the balance panel shows 58.60")
    step(pd.wait(lambda: registered(NUMBER), LIMIT), "the account is registered at kamailio")

    # The account data.
    centre = open_centre(app, main_win)
    if not step(centre is not None, "the gear opens the account centre"):
        return
    geo = pd.geometry(centre)
    step(geo[2] == 300 and geo[3] == 550, "the account centre is 300 x 550 (%s)" % (geo[2:],))
    step(text(app, "meun_user_text") == NUMBER, "the centre shows the number (%r)" % text(app, "meun_user_text"))
    step(text(app, "meun_balance") == "58.60", "the centre shows the balance (%r)" % text(app, "meun_balance"))
    step(bool(text(app, "balanceValidate")), "the centre shows the validity (%r)" % text(app, "balanceValidate"))
    step(text(app, "packageSetMeal") == "50元包月 【590分钟】", "the centre shows the package (%r)"
         % text(app, "packageSetMeal"))
    step(text(app, "month_left_time") == "372分钟", "the centre shows the minutes left (%r)"
         % text(app, "month_left_time"))
    pd.settle()
    pd.screenshot(centre, os.path.join(ART, "account-centre.png"))
    raise_window(main_win)
    pd.click_control(app, main_win, "logoBtn")
    step(not pd.wait(lambda: len(pd.windows(CENTRE)) > 1, 2), "the avatar does not open a second centre")
    raise_window(centre)

    # A card of each kind.
    pd.click_control(app, centre, "rechargeCard")
    pd.click_control(app, centre, "rechargeForAccount")
    pd.settle()
    pd.screenshot(centre, os.path.join(ART, "account-centre-recharge.png"))
    cards = [("mobileCard", "30", "29000000000000001", "800000000000000001", "88.60"),
             ("unicomCard", "50", "360000000000002", "8000000000000000002", "138.60"),
             ("quovaCard", "100", "980000000000000000003", "800003", "238.60")]
    for option, amount, number, password, balance in cards:
        pd.click_control(app, centre, option)
        if option == "quovaCard":
            step(answer_box(), "the own card shows its notice")
        clear_and_type(app, centre, "rechargeNum", amount)
        clear_and_type(app, centre, "cardNum", number)
        clear_and_type(app, centre, "cardpwd", password)
        pd.click_control(app, centre, "submitToRechargeNum")
        step(answer_box(), "%s: the recharge is confirmed" % option)
        step(pd.wait(lambda: text(app, "RemainderMoney") == balance, LIMIT),
             "%s: the balance panel shows %s (%r)" % (option, balance, text(app, "RemainderMoney")))

    # Online: the site's page in the default browser.
    pd.click_control(app, centre, "tenpay")
    pd.click_control(app, centre, "submitToRechargeNum")
    step(pd.wait(lambda: os.path.exists(opened) and "/index/acct" in open(opened).read(), LIMIT),
         "an online option opens the site's recharge page in the browser")
    if os.path.exists(opened):
        step(open(opened).read().strip() == "http://127.0.0.1:8905/index/acct", "the browser got %r"
             % open(opened).read().strip())

    # The password: the SIP account registers again with the new one.
    pd.click_control(app, centre, "changePwd")
    pd.type_into(app, centre, "oldPwd", PASSWORD)
    pd.type_into(app, centre, "newpwd1", NEW_PASSWORD)
    pd.type_into(app, centre, "newpwd2", NEW_PASSWORD)
    pd.kamcmd(RUN_DIR, "ul.rm", "location", NUMBER + "@127.0.0.1")
    step(pd.wait(lambda: not registered(NUMBER), LIMIT), "kamailio forgot the registration before the change")
    pd.click_control(app, centre, "submitChangepwdBtn")
    step(answer_box(), "the password change is confirmed")
    step(pd.wait(lambda: not pd.windows(CENTRE), LIMIT), "the centre closes after the password change")
    step(pd.wait(lambda: registered(NUMBER), LIMIT), "the account registers with the new password")
    step(sip_register_result(NUMBER, PASSWORD) == "registration failed", "kamailio refuses the old password")
    config = open(os.path.join(work, "QVPhone", "config.conf"), "rb").read()
    step(config == b"user=13800000001,pwd=hVXIVG4", "the settings remember the new password (%r)" % config)

    # The number: kamailio's registration moves to the new number.
    centre = open_centre(app, main_win)
    if not step(centre is not None, "the centre opens again"):
        return
    pd.click_control(app, centre, "changMobil")
    # A taken number is refused and the account stays registered as it was.
    pd.type_into(app, centre, "newmobile", "13900000002")
    pd.click_control(app, centre, "save_changeBtn")
    step(answer_box(), "a taken number is refused")
    step(pd.wait(lambda: registered(NUMBER), LIMIT), "after the refusal the old number is registered")
    step(bool(pd.windows(CENTRE)), "the centre stays open after the refusal")
    clear_and_type(app, centre, "newmobile", NEW_NUMBER)
    pd.click_control(app, centre, "save_changeBtn")
    step(answer_box(), "the change of number is confirmed")
    step(pd.wait(lambda: not pd.windows(CENTRE), LIMIT), "the centre closes after the change of number")
    step(pd.wait(lambda: registered(NEW_NUMBER), LIMIT), "kamailio has the new number registered")
    step(pd.wait(lambda: not registered(NUMBER), LIMIT), "kamailio no longer has the old number")
    step(pd.wait(lambda: text(app, "userNameLayout") == NEW_NUMBER + "正式用户", LIMIT),
         "the main window shows the new number (%r)" % text(app, "userNameLayout"))

    # A change of user with the centre open closes it; the login window
    # offers the new number.
    centre = open_centre(app, main_win)
    step(centre is not None, "the centre opens under the new number")
    if centre is not None:
        step(text(app, "meun_user_text") == NEW_NUMBER, "the centre shows the new number")
    raise_window(main_win)
    pd.click_control(app, main_win, "changUserBtn")
    login2 = pd.wait_window(LOGIN, LIMIT)
    step(login2 is not None, "the change of user shows the login window")
    step(pd.wait(lambda: not pd.windows(CENTRE), LIMIT), "the change of user closes the account centre")
    step(pd.wait(lambda: text(app, "user") == NEW_NUMBER, LIMIT),
         "the login window offers the new number (%r)" % text(app, "user"))
    if login2 is not None:
        pd.click_control(app, login2, "closebtn")
        try:
            code = phone.wait(LIMIT)
        except subprocess.TimeoutExpired:
            code = None
        step(code == 0, "the login window's close button ends the phone (%r)" % code)


if __name__ == "__main__":
    sys.exit(main())
