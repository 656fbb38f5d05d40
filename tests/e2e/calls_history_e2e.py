#!/usr/bin/python3
"""Calls, call history and address book end to end, as a subscriber would:
the phone under Xvfb with the Qt backend against the local test stack
(service, kamailio, the demo callee 600600, the trial subscriber's stand-in
mobile) and a test phone of its own. Real clicks and keys (xdotool),
controls found through the accessibility bus, the service's data read from
its database, the call log read from the phone's data folder.

    calls_history_e2e.py BIN_DIR REPO_ROOT
"""
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

BIN, ROOT = sys.argv[1], sys.argv[2]
ART = os.path.join(ROOT, "artifacts")
RUN_DIR = os.environ.get("QV_RUN_DIR", os.path.join(ROOT, "run-data", "test"))
REGULAR, TRIAL, PASSWORD, REGULAR_UID = "13800000001", "13900000002", "123456", 10001
MAIN, LOGIN, EDITOR = "Velto网络电话", "登录", "通讯录管理"
LIMIT = 30  # seconds for every wait
TAG = "%07d" % (os.getpid() % 10000000)
CALLER = "1391" + TAG    # a test phone of this run
NOBODY = "1392" + TAG    # a number nobody has registered

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phone_driver as pd  # noqa: E402

step = pd.Steps()


def callback_requests():
    return json.loads(pd.control("requests?path=/call"))


def registered(number):
    return pd.registered_at_kamailio(RUN_DIR, number)


def service_db():
    return sqlite3.connect("file:%s?mode=ro" % os.path.join(RUN_DIR, "veltophone.sqlite"), uri=True, timeout=10)


def service_book(uid=REGULAR_UID):
    """The address book as the service stores it: (id, name, phone, cornet)."""
    db = service_db()
    try:
        return db.execute("SELECT id, name, phone, cornet FROM contacts WHERE uid = ? ORDER BY id", (uid,)).fetchall()
    finally:
        db.close()


def mobile_log():
    try:
        return open(os.path.join(RUN_DIR, "mobile.log"), encoding="utf-8", errors="replace").read()
    except OSError:
        return ""


def mobile_idle():
    """The stand-in mobile answers busy while an earlier callback rings it."""
    log = mobile_log()
    return log.count("state IncomingReceived") == log.count("state Released")


class TestPhone(pd.FarPhone):
    """A qv-testphone process registered at kamailio under its own number,
    taken off the server again when it closes."""

    def __init__(self, number):
        super().__init__(BIN, RUN_DIR, number)

    def close(self):
        super().close(forget=True)


class Phone:
    """The softphone in a working folder of its own."""

    def __init__(self, work, user, factory=None, config=None):
        self.work = work
        self.config = config or os.path.join(work, "config")
        os.makedirs(work)
        if factory:
            # In the engine's own folder: the working folder's files are not read.
            engine = os.path.join(self.config, "Linphone")
            os.makedirs(engine, mode=0o700)
            with open(os.path.join(engine, "veltophonerc.factory"), "w") as f:
                f.write(factory)
        env = dict(os.environ)
        env["USER"] = "calls-history-%s-%d" % (user, os.getpid())  # its own single-instance pipe
        env["XDG_CONFIG_HOME"] = self.config
        env["QV_SIP_USE_FILES"] = os.path.join(BIN, "sound", "ringback.wav")
        self.output = open(os.path.join(work, "phone.out"), "wb")
        self.proc = subprocess.Popen([os.path.join(BIN, "veltophone")], cwd=work, env=env,
                                     stdout=self.output, stderr=subprocess.STDOUT)
        self.app = None
        self.main = None

    def log_in(self, number):
        login = pd.wait_window(LOGIN, LIMIT)
        if not step(login is not None, "%s: the login window appears" % number):
            return False
        self.app = pd.wait_app(self.proc.pid, LIMIT)
        pd.type_into(self.app, login, "user", number)
        pd.type_into(self.app, login, "password", PASSWORD)
        pd.click_control(self.app, login, "login_btn")
        self.main = pd.wait_window(MAIN, LIMIT)
        return step(self.main is not None, "%s: the main window appears after login" % number)

    def call_log(self, number):
        try:
            return open(os.path.join(self.work, "QVPhone", "calledLog%s.called" % number), "rb").read()
        except OSError:
            return None

    def engine_config(self):
        try:
            return open(os.path.join(self.config, "Linphone", "veltophonerc"), encoding="utf-8",
                        errors="replace").read()
        except OSError:
            return ""

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(LIMIT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.output.close()
        out = open(self.output.name, "rb").read().decode(errors="replace")
        if step.failures and out.strip():
            print("--- phone output ---\n" + out[-4000:])


# ---- The accessibility tree below one control ----

def below(node, name):
    """The control of that skin name inside `node` (itself included)."""
    stack = [node]
    while stack:
        n = stack.pop()
        try:
            if n.description == name:
                return n
            stack.extend(n[i] for i in range(n.childCount))
        except Exception:
            continue
    return None


def items(app, list_name):
    node = pd.find(app, list_name)
    if node is None:
        return []
    return [node[i] for i in range(node.childCount) if node[i].getRoleName() == "list item"]


def shown(node):
    return node is not None and node.getState().contains(pd.pyatspi.STATE_SHOWING)


def rect(node):
    ext = node.queryComponent().getExtents(pd.pyatspi.DESKTOP_COORDS)
    return ext.x, ext.y, ext.width, ext.height


def click_node(node):
    x, y, w, h = rect(node)
    pd.xdo("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    time.sleep(0.05)
    pd.xdo("click", "1")
    time.sleep(0.1)


def type_text(app, wid, name, text):
    """Types into an edit one character at a time, each checked: xdotool
    types a Chinese character through a key it maps for the moment, and on
    a loaded machine the phone may read the key before the mapping and get
    nothing or another character."""
    pd.click_control(app, wid, name)
    for char in text:
        before = pd.control_text(app, name) or ""
        for _ in range(4):
            pd.xdo("type", "--delay", "60", char)
            if pd.wait(lambda: pd.control_text(app, name) == before + char, 3):
                break
            if (pd.control_text(app, name) or "") != before:
                pd.keys("BackSpace")
                pd.wait(lambda: pd.control_text(app, name) == before, 3)


def contacts(app):
    """(name, phone) of every contact item, top to bottom."""
    out = []
    for item in items(app, "Maillist"):
        name, phone = below(item, "user_text"), below(item, "phoneText_Number")
        out.append((name.name if name else None, phone.name if phone else None))
    return out


def contact_item(app, phone):
    for item in items(app, "Maillist"):
        node = below(item, "phoneText_Number")
        if node is not None and node.name == phone:
            return item
    return None


def record_headers(app):
    """The group headers of the call history, top to bottom."""
    return [below(i, "calledPhone_node").name for i in items(app, "calledListUI")
            if i.description == "calledList_node" and below(i, "calledPhone_node") is not None]


def record_group(app, title_start):
    """The header and the rows of the group whose title begins so."""
    group = []
    for item in items(app, "calledListUI"):
        if item.description == "calledList_node":
            if group:
                break
            title = below(item, "calledPhone_node")
            if title is not None and title.name.startswith(title_start):
                group.append(item)
        elif group:
            group.append(item)
    return group


def message_box(caption):
    """Waits for a message box with that caption; its text, or None."""
    if pd.wait_window(caption, LIMIT) is None:
        return None
    found = []

    def look():
        for app in pd.pyatspi.Registry.getDesktop(0):
            for i in range(app.childCount if app is not None else 0):
                box = app[i]
                if box.getRoleName() == "alert" and box.name == caption:
                    texts = [box[k].name for k in range(box.childCount)
                             if box[k].getRoleName() == "label" and box[k].name]
                    if texts:
                        found.append("".join(texts))
                        return True
        return False
    pd.wait(look, LIMIT, 0.2)
    return found[0] if found else ""


def answer(caption, key="Return"):
    """Reads the message box with that caption and answers it; its text."""
    text = message_box(caption)
    if text is None:
        return None
    pd.answer_message_box(caption, key, LIMIT)
    pd.wait(lambda: not pd.windows(caption), LIMIT)
    return text


def choose_filter(phone, text):
    """Opens the history's filter combo with a click and picks `text`."""
    choices = ["全部记录", "呼入记录", "拨出记录", "未接记录"]
    before = set(pd.xdo("search", "--onlyvisible", "--class", "veltophone").split())
    pd.click_control(phone.app, phone.main, "sortCombo")
    menu = []

    def menu_window():
        for wid in pd.xdo("search", "--onlyvisible", "--class", "veltophone").split():
            if wid not in before:
                x, y, w, h = pd.geometry(wid)
                if 0 < h <= 40 * len(choices) + 20:
                    menu.append((x, y, w, h))
                    return True
        return False
    if not pd.wait(menu_window, LIMIT, 0.2):
        return False
    x, y, w, h = menu[-1]
    index = choices.index(text)
    pd.xdo("mousemove", "--sync", str(x + w // 2), str(y + int(h * (2 * index + 1) / (2 * len(choices)))))
    time.sleep(0.2)
    pd.xdo("click", "1")
    return pd.wait(lambda: pd.find(phone.app, "sortCombo").name == text, LIMIT)


def status(phone):
    return pd.control_text(phone.app, "callstatus")


def records(data):
    """The records of a call log (in code page 936), each a dict of its
    fields."""
    text = (data or b"").decode("cp936", errors="replace")
    out = []
    for piece in text.split(";"):
        if piece:
            out.append(dict(field.split("=", 1) for field in piece.split(",") if "=" in field))
    return out


# ---- The run ----

def main():
    if not os.environ.get("DISPLAY") or shutil.which("xdotool") is None or pd.pyatspi is None:
        print("no X display or accessibility bus (run inside scripts/with-display): skipped")
        return 77
    os.makedirs(ART, exist_ok=True)
    # The demo data as the stack began: earlier tests change the book, the
    # passwords and numbers, and their wrong passwords count against this
    # address.
    if not step(pd.control("reset") == "OK", "test stack answers"):
        return 1
    work = tempfile.mkdtemp(prefix="qv-calls-history-e2e-")
    caller = None
    phones = []
    try:
        caller = TestPhone(CALLER)
        regular(work, phones, caller)
        trial(work, phones, caller)
    except Exception as error:  # a control that never showed up, a tool that failed
        step(False, "the run went on to the end (%s: %s)" % (type(error).__name__, error))
    finally:
        for phone in phones:
            phone.stop()
        if caller is not None:
            caller.close()
        shutil.rmtree(work, ignore_errors=True)
        pd.control("reset")
    return step.summary()


def regular(work, phones, caller):
    # The engine gives up on an incoming call nobody answers after 6 s
    # instead of its 30.
    phone = Phone(os.path.join(work, "regular"), "regular", factory="[sip]\ninc_timeout=6\n")
    phones.append(phone)
    if not phone.log_in(REGULAR):
        return
    app = phone.app
    step(pd.wait(lambda: registered(REGULAR), LIMIT), "the account is registered at kamailio")
    step(pd.wait(lambda: caller.count("registered") > 0, LIMIT), "the test phone is registered")

    # ---- The address book ----
    pd.click_control(app, phone.main, "tab_heade2")
    book = service_book()
    expected = [(name, number) for _, name, number, _ in reversed(book)]
    step(len(book) == 12, "the demo book holds twelve contacts (%d)" % len(book))
    step(pd.wait(lambda: contacts(app) == expected, LIMIT),
         "the 通讯录 page shows the demo book, the last contact on top (%r)" % contacts(app))
    pd.settle()
    pd.screenshot(phone.main, os.path.join(ART, "contacts-page.png"))

    # 新建: a contact with a Chinese name.
    pd.click_control(app, phone.main, "add_mailList_info")
    editor = pd.wait_window(EDITOR, LIMIT)
    if not step(editor is not None, "新建 opens the contact editor"):
        return
    step(pd.control_text(app, "currentInfo") == "添加通讯：", "the editor is in add mode")
    type_text(app, editor, "ContactesName", "王小明")
    type_text(app, editor, "ContactesPhone", "13712345678")
    step(pd.wait(lambda: pd.control_text(app, "ContactesName") == "王小明"
                 and pd.control_text(app, "ContactesPhone") == "13712345678", LIMIT), "the typed contact shows")
    pd.settle()
    pd.screenshot(editor, os.path.join(ART, "contact-editor.png"))
    pd.click_control(app, editor, "saveContacetBtn")
    step(answer("提示") == "操作成功", "the new contact is saved")
    step(pd.wait(lambda: not pd.windows(EDITOR), LIMIT), "the editor closes after saving")
    step(pd.wait(lambda: contacts(app)[:1] == [("王小明", "13712345678")] and len(contacts(app)) == 13, LIMIT),
         "the new contact is on top of the list (%r)" % contacts(app)[:2])
    added = [row for row in service_book() if row[1:] == ("王小明", "13712345678", "5678")]
    step(len(added) == 1, "the service stores the contact with its short number")

    # 编辑: the contact selected in the list, changed.
    click_node(contact_item(app, "13712345678"))
    pd.click_control(app, phone.main, "edit_mailList_info")
    editor = pd.wait_window(EDITOR, LIMIT)
    if not step(editor is not None, "编辑 opens the contact editor"):
        return
    step(pd.wait(lambda: pd.control_text(app, "ContactesName") == "王小明"
                 and pd.control_text(app, "ContactesPhone") == "13712345678", LIMIT),
         "the editor shows the selected contact")
    step(pd.control_text(app, "currentInfo") == "修改通讯：", "the editor is in edit mode")
    for box, value in (("ContactesName", "王大明"), ("ContactesPhone", "13712340000")):
        pd.click_control(app, editor, box)
        pd.keys("End", *(["BackSpace"] * 12))
        type_text(app, editor, box, value)
    pd.click_control(app, editor, "saveContacetBtn")
    step(answer("提示") == "操作成功", "the change is saved")
    step(pd.wait(lambda: not pd.windows(EDITOR), LIMIT), "the editor closes after the change")
    step(pd.wait(lambda: contacts(app)[:1] == [("王大明", "13712340000")] and len(contacts(app)) == 13, LIMIT),
         "the list shows the changed contact (%r)" % contacts(app)[:2])
    if added:
        step(service_book() == book + [(added[0][0], "王大明", "13712340000", "0000")],
             "the service changed that contact in place")

    # 删除: the changed contact, after a confirmation.
    click_node(contact_item(app, "13712340000"))
    pd.click_control(app, phone.main, "del_mailList_info")
    step(answer("Velto提示") == "确认删除吗？", "删除 asks first")
    step(answer("提示") == "删除成功", "the contact is deleted")
    step(pd.wait(lambda: contacts(app) == expected, LIMIT), "the list is the demo book again")
    step(service_book() == book, "the service's book is the demo book again")

    # ---- Calls ----
    log = lambda: records(phone.call_log(REGULAR))  # noqa: E731
    # The demo contact from its call button: the demo callee answers.
    click_node(below(contact_item(app, "600600"), "quovabtn_list"))
    step(pd.wait(lambda: status(phone) == "通话中", LIMIT), "the call to 语音测试 connects (通话中)")
    step(pd.control_text(app, "calledUserName") == "600600", "the call area shows the number (%r)"
         % pd.control_text(app, "calledUserName"))
    pd.click_control(app, phone.main, "hangupBtn")
    step(pd.wait(lambda: len(log()) == 1, LIMIT), "the finished call is recorded")
    first = log()[:1]
    step(first and first[0].get("phone") == "600600" and first[0].get("calledUser") == "语音测试"
         and first[0].get("calledType") == "callOut", "the record names 600600 and 语音测试 (%r)" % first)

    # An incoming call that the caller gives up about a second after it rang.
    caller.send("call " + REGULAR)
    step(pd.wait(lambda: status(phone) == "来电.." and shown(pd.find(app, "answer_btn")), LIMIT),
         "the incoming call is announced")
    step(pd.control_text(app, "calledUserName") == CALLER, "the announcement shows the caller's number")
    caller.send("hangup 1")
    step(pd.wait(lambda: len(log()) == 2, LIMIT), "the call is recorded when the caller gives up")
    missed = log()[1:2]
    step(missed and missed[0].get("phone") == CALLER and missed[0].get("calledType") == "callIn"
         and missed[0].get("state") == "missed", "it is recorded as missed with the caller's number (%r)" % missed)
    step(pd.wait(lambda: status(phone) == "未接听", LIMIT), "the call area says 未接听")
    step(pd.wait(lambda: not shown(pd.find(app, "answer_btn")), LIMIT), "the answer button goes")

    # One left ringing until the engine gives up is missed too.
    caller.send("call " + REGULAR)
    step(pd.wait(lambda: status(phone) == "来电..", LIMIT), "the second incoming call is announced")
    step(pd.wait(lambda: len(log()) == 3, LIMIT), "the call nobody answers is recorded when the engine gives up")
    unanswered = log()[2:3]
    step(unanswered and unanswered[0].get("phone") == CALLER and unanswered[0].get("state") == "missed",
         "as missed with the caller's number (%r)" % unanswered)
    step(pd.wait(lambda: caller.count("state Released") >= 2, LIMIT), "the caller's call ends")

    # A number nobody has: the failure stays readable.
    pd.focus(phone.main)
    pd.keys(*list(NOBODY))
    step(pd.wait(lambda: pd.control_text(app, "input_phoneText") == NOBODY, LIMIT), "the number is typed")
    pd.click_control(app, phone.main, "CalledBtn")
    seen = pd.wait(lambda: status(phone) == "呼叫失败", LIMIT)
    step(seen, "a call to an unknown number shows 呼叫失败 (%r)" % status(phone))
    if seen:
        since = time.time()
        kept = pd.wait(lambda: status(phone) != "呼叫失败" or time.time() - since > 1.5, 5, 0.05)
        step(kept and time.time() - since > 1.5, "呼叫失败 is still there a second and a half later")
    step(pd.wait(lambda: len(log()) == 4, LIMIT), "the failed call is recorded")
    failed = log()[3:4]
    step(failed and failed[0].get("phone") == NOBODY and failed[0].get("state") == "Call failed",
         "as failed (%r)" % failed)

    # ---- The history ----
    pd.click_control(app, phone.main, "tab_heade3")
    every = ["语音测试(1)", CALLER + "(2)", NOBODY + "(1)"]
    step(pd.wait(lambda: record_headers(app) == every, LIMIT),
         "通话记录 shows a group per number (%r)" % record_headers(app))
    step(all(not shown(i) for i in items(app, "calledListUI") if i.description != "calledList_node"),
         "the groups start closed")
    cases = [("未接记录", [CALLER + "(2)"]),
             ("呼入记录", []),
             ("拨出记录", ["语音测试(1)", NOBODY + "(1)"]),
             ("全部记录", every)]
    for choice, headers in cases:
        step(choose_filter(phone, choice), "the filter %s is chosen" % choice)
        step(pd.wait(lambda: record_headers(app) == headers, LIMIT),
             "%s shows %r (%r)" % (choice, headers, record_headers(app)))
    # The missed calls' rows, opened: the number and the time, no duration.
    group = record_group(app, CALLER)
    if step(len(group) == 3, "the missed calls' group holds two rows"):
        click_node(group[0])
        step(pd.wait(lambda: shown(group[1]) and shown(group[2]), LIMIT), "a click on the header opens the group")
        rows = [row.name.split() for row in group[1:]]
        step(all(len(r) == 3 and r[2] == CALLER for r in rows), "the rows show the caller's number (%r)" % rows)
    pd.settle()
    pd.screenshot(phone.main, os.path.join(ART, "records-page.png"))

    # Redial from the row of the demo call.
    group = record_group(app, "语音测试")
    if not step(len(group) == 2, "the demo call's group holds one row"):
        return
    click_node(group[0])
    step(pd.wait(lambda: shown(group[1]), LIMIT), "its group opens")
    click_node(below(group[1], "calledListItemBtn"))
    step(pd.wait(lambda: status(phone) == "通话中", LIMIT), "重拨 calls 600600 again (通话中)")
    step(pd.control_text(app, "calledUserName") == "600600",
         "the redialled call shows the number (%r)" % pd.control_text(app, "calledUserName"))
    pd.click_control(app, phone.main, "hangupBtn")
    step(pd.wait(lambda: len(log()) == 5, LIMIT), "the redialled call is recorded")
    again = log()[4:5]
    step(again and again[0].get("phone") == "600600" and again[0].get("calledUser") == "语音测试",
         "under the contact's name (%r)" % again)
    pd.click_control(app, phone.main, "tab_heade3")
    step(pd.wait(lambda: "语音测试(2)" in record_headers(app), LIMIT),
         "the demo group counts two calls (%r)" % record_headers(app))

    # Delete the older demo call: open the group, choose its lower row.
    group = record_group(app, "语音测试")
    older = log()[0].get("index")
    if step(len(group) == 3, "the demo group holds two rows"):
        click_node(group[0])
        step(pd.wait(lambda: shown(group[2]), LIMIT), "the group opens")
        click_node(group[2])
        pd.click_control(app, phone.main, "deleterecord")
        step(answer("提示") == "确认要删除吗!", "删除所选 asks first")
        step(pd.wait(lambda: "语音测试(1)" in record_headers(app), LIMIT),
             "the group counts one call again (%r)" % record_headers(app))
        step(len(log()) == 4 and all(r.get("index") != older for r in log()),
             "the older call left the call log, the others stayed")

    # 清空记录: the page and the file are empty.
    pd.click_control(app, phone.main, "removeAllcalledBtn")
    step(answer("提示") == "你确认要清空拨打记录表吗？", "清空记录 asks first")
    step(pd.wait(lambda: not items(app, "calledListUI"), LIMIT), "the history page is empty")
    step(phone.call_log(REGULAR) == b"", "the call log file is empty")
    phone.stop()
    phones.remove(phone)

    # A start in a fresh working folder (no settings file) over the account
    # the engine saved: the login adds no second credential and calls work.
    step(phone.engine_config().count("[auth_info_") == 1, "the engine saved one credential")
    again = Phone(os.path.join(work, "fresh"), "regular", config=phone.config)
    phones.append(again)
    if not again.log_in(REGULAR):
        return
    step(pd.wait(lambda: registered(REGULAR), LIMIT), "registered again at kamailio")
    pd.focus(again.main)
    pd.keys(*list("600600"))
    pd.click_control(again.app, again.main, "CalledBtn")
    step(pd.wait(lambda: status(again) == "通话中", LIMIT), "a call to 600600 connects (%r)" % status(again))
    pd.click_control(again.app, again.main, "hangupBtn")
    step(pd.wait(lambda: len(records(again.call_log(REGULAR))) == 1, LIMIT), "and is recorded")
    step(again.engine_config().count("[auth_info_") == 1, "the engine still keeps one credential (%d)"
         % again.engine_config().count("[auth_info_"))
    again.stop()
    phones.remove(again)


def trial(work, phones, far):
    # The stand-in mobile answers busy while an earlier callback rings it.
    step(pd.wait(mobile_idle, 2 * LIMIT), "the stand-in mobile is idle")
    phone = Phone(os.path.join(work, "trial"), "trial")
    phones.append(phone)
    if not phone.log_in(TRIAL):
        return
    app = phone.app
    step(pd.wait(lambda: "体验用户" in (pd.control_text(app, "userNameLayout") or ""), LIMIT),
         "the main window shows a trial subscriber (%r)" % pd.control_text(app, "userNameLayout"))
    far.send("autoanswer 0")
    rings = mobile_log().count("state IncomingReceived")
    far_rings = far.count("state IncomingReceived")
    pd.control("requests/clear")
    pd.focus(phone.main)
    pd.keys(*list(far.number))
    pd.click_control(app, phone.main, "CalledBtn")
    step(answer("提示") == "您当前是体验用户，只能使用回拨功能！", "the trial notice shows")
    step(answer("提示") == "提交成功！", "the callback is accepted")
    step(pd.wait(lambda: mobile_log().count("state IncomingReceived") > rings, LIMIT), "the stand-in mobile rings")
    step(pd.wait(lambda: far.count("state StreamsRunning") > 0 and far.count("state IncomingReceived") > far_rings,
                 LIMIT), "once it answers, the number asked for is called and connects")
    asked = callback_requests()
    step(len(asked) == 1 and asked[0]["params"].get("called") == far.number,
         "exactly one /call request, for that number (%r)" % asked)
    step(not shown(pd.find(app, "answer_btn")) and status(phone) != "来电..", "the softphone gets no call")
    step(not records(phone.call_log(TRIAL)), "and records none")
    far.send("hangup")
    step(pd.wait(lambda: mobile_log().count("state End") >= mobile_log().count("state IncomingReceived"), LIMIT),
         "the number hangs up: the mobile's leg ends too")
    step(len(callback_requests()) == 1, "still one /call request")
    step(pd.wait(mobile_idle, LIMIT), "the stand-in mobile is idle again")


if __name__ == "__main__":
    sys.exit(main())
