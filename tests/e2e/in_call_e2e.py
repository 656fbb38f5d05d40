#!/usr/bin/python3
"""In a call and in the sound settings, end to end as a subscriber would:
the phone under Xvfb with the Qt backend against the local test stack,
PulseAudio's null sinks and sources as sound devices and a test phone as
the far end. Real keys and clicks (xdotool), controls found through the
accessibility bus.

    in_call_e2e.py BIN_DIR REPO_ROOT
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN, ROOT = sys.argv[1], sys.argv[2]
RUN_DIR = os.environ.get("QV_RUN_DIR", os.path.join(ROOT, "run-data", "test"))
NUMBER, PASSWORD = "13800000001", "123456"
LIMIT = 30  # seconds for every wait
TAG = str(os.getpid())
SINK_A, SINK_B = "qvE2eSinkA" + TAG, "qvE2eSinkB" + TAG
SOURCE_A, SOURCE_B = "qvE2eSourceA" + TAG, "qvE2eSourceB" + TAG
MAIN, SETTINGS = "Velto网络电话", "声音设置"
MIC_HZ = str(1900 + os.getpid() % 500)
MIC = "Sine source at %s Hz" % MIC_HZ

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phone_driver as pd  # noqa: E402

step = pd.Steps()


def pactl(*args):
    return subprocess.run(["pactl", *args], capture_output=True, text=True).stdout.strip()


def sink_has_stream(name):
    index = [line.split()[0] for line in pactl("list", "short", "sinks").splitlines() if line.split()[1:2] == [name]]
    return bool(index) and any(line.split()[1:2] == index for line in pactl("list", "short", "sink-inputs").splitlines())


class FarPhone(pd.FarPhone):
    """A qv-testphone process that answers at once and reports what it gets."""

    def __init__(self, number):
        super().__init__(BIN, RUN_DIR, number, "--auto-answer", "0")

    def energy(self):
        before = len(self.lines)
        self.send("energy")
        got = []
        pd.wait(lambda: got.extend(l for l in self.lines[before:] if l.startswith("energy")) or bool(got), 5)
        try:
            return float(got[0].split()[1])
        except (IndexError, ValueError):
            return -999.0

    def keys(self):
        return "".join(line[5:] for line in self.lines if line.startswith("dtmf "))


def start_phone(work, env):
    return subprocess.Popen([os.path.join(BIN, "veltophone")], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def stop_phone(phone):
    if phone.poll() is None:
        phone.send_signal(signal.SIGTERM)
        try:
            phone.wait(LIMIT)
        except subprocess.TimeoutExpired:
            phone.kill()


def value(app, name):
    node = pd.find(app, name)
    return node.queryValue().currentValue if node is not None else None


def focused(app, name):
    node = pd.find(app, name)
    return node is not None and node.getState().contains(pd.pyatspi.STATE_FOCUSED)


def tab_to(app, name, limit=15):
    for _ in range(limit):
        if focused(app, name):
            return True
        pd.keys("Tab")
    return focused(app, name)


def choose(app, combo, item):
    node = pd.find(app, combo)
    for i in range(node.childCount):
        child = node[i]
        if child.name == item:
            action = child.queryAction()
            for k in range(action.nActions):
                if action.getName(k) == "select":
                    action.doAction(k)
                    return True
    return False


def config(work):
    try:
        return open(os.path.join(work, "QVPhone", "config.conf"), encoding="utf-8", errors="replace").read()
    except OSError:
        return ""


def main():
    if not os.environ.get("DISPLAY") or shutil.which("xdotool") is None or pd.pyatspi is None:
        print("no X display (run inside scripts/with-display): skipped")
        return 77
    # The demo data as the stack began: earlier tests change passwords and
    # numbers, and their wrong passwords count against this address.
    if not step(pd.control("reset") == "OK", "test stack answers"):
        return 1
    if not pactl("info"):
        print("no PulseAudio server: skipped")
        return 77
    modules = [pactl("load-module", "module-null-sink", "sink_name=" + n, "sink_properties=device.description=" + n)
               for n in (SINK_A, SINK_B)]
    modules += [pactl("load-module", "module-null-source", "source_name=" + n, "description=" + n)
                for n in (SOURCE_A, SOURCE_B)]
    work = tempfile.mkdtemp(prefix="qv-incall-e2e-")
    env = dict(os.environ)
    env["USER"] = "incall-%d" % os.getpid()
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    # A real microphone: a tone source the subscriber chooses below.
    env.pop("QV_SIP_USE_FILES", None)
    modules.append(pactl("load-module", "module-sine-source", "source_name=qvE2eMic" + TAG, "frequency=" + MIC_HZ))
    far = FarPhone("1391%07d" % (os.getpid() % 10000000))
    phones = []
    try:
        run(work, env, far, phones)
    except Exception as error:  # a control that never showed up, a tool that failed
        step(False, "the run went on to the end (%s)" % error)
    finally:
        for phone in phones:
            stop_phone(phone)
        far.close()
        for m in modules:
            if m:
                pactl("unload-module", m)
        shutil.rmtree(work, ignore_errors=True)
    return step.summary()


def log_in(app, work, env, phones, remembered):
    login = pd.wait_window("登录", LIMIT)
    if login is None:
        return None
    if not remembered:
        pd.type_into(app, login, "user", NUMBER)
        pd.type_into(app, login, "password", PASSWORD)
        pd.click_control(app, login, "check_pwd")
    pd.click_control(app, login, "login_btn")
    return pd.wait_window(MAIN, LIMIT)


def run(work, env, far, phones):
    phone = start_phone(work, env)
    phones.append(phone)
    step(pd.wait_window("登录", LIMIT) is not None, "the login window appears")
    app = pd.wait_app(phone.pid, LIMIT)
    main_win = log_in(app, work, env, phones, remembered=False)
    if not step(main_win is not None, "the main window appears after login"):
        return
    step(pd.wait(lambda: far.seen("registered"), LIMIT), "the far end is registered")

    # Ctrl+D opens the sound settings.
    pd.focus(main_win)
    pd.keys("ctrl+d")
    settings = pd.wait_window(SETTINGS, LIMIT)
    if not step(settings is not None, "Ctrl+D opens the sound settings window"):
        return
    expected = {
        "captureCombo": "combo box", "playbackCombo": "combo box", "ringerCombo": "combo box",
        "dtmfCombo": "combo box", "micLevel": "progress bar", "speakerVolume": "slider", "micVolume": "slider",
        "testToneBtn": "push button",
    }
    for name, role in expected.items():
        node = pd.find(app, name)
        step(node is not None and node.getRoleName() == role, "%s is a %s on the bus" % (name, role))
    step(pd.find(app, "speakerVolume").name == "扬声器音量", "the speaker slider is named")
    step(pd.find(app, "micLevel").name == "麦克风音量指示", "the level meter is named")
    step(pd.wait(lambda: any(pd.find(app, "playbackCombo")[i].name == SINK_B
                             for i in range(pd.find(app, "playbackCombo").childCount)), LIMIT),
         "the second null sink is listed")

    # By keyboard: Tab to the speaker slider, End; to the microphone's, Left.
    pd.focus(settings)
    step(tab_to(app, "speakerVolume"), "Tab reaches the speaker slider")
    pd.keys("End")
    step(pd.wait(lambda: value(app, "speakerVolume") == 100, LIMIT), "End turns the speaker up")
    step(tab_to(app, "micVolume"), "Tab reaches the microphone slider")
    pd.keys("Left", "Left")
    step(pd.wait(lambda: value(app, "micVolume") == 40, LIMIT), "Left turns the microphone down")

    # The tone source as the microphone: the meter shows its level.
    step(choose(app, "captureCombo", MIC), "the tone source is chosen as the microphone")
    step(pd.wait(lambda: value(app, "micLevel") > 50, LIMIT), "the level meter shows the tone (%r)"
         % value(app, "micLevel"))

    # The second sink for playback, and the test tone plays there.
    step(choose(app, "playbackCombo", SINK_B), "the second sink is chosen through the bus")
    step(pd.wait(lambda: pd.find(app, "playbackCombo").name == SINK_B, LIMIT), "the choice shows")
    pd.click_control(app, settings, "testToneBtn")
    step(pd.wait(lambda: sink_has_stream(SINK_B), LIMIT), "the test tone plays on the chosen sink")
    step(not sink_has_stream(SINK_A), "nothing plays on the other sink")
    pd.click_control(app, settings, "closebtn")
    step(pd.wait(lambda: not pd.windows(SETTINGS), LIMIT), "the settings window closes")
    kept = config(work)
    step("speakerVolume=100" in kept and "micVolume=40" in kept and SINK_B in kept,
         "the settings file keeps the choice (%r)" % kept)

    # A call: dial with the keyboard, talk, press keys, mute.
    pd.focus(main_win)
    pd.keys(*list(far.number))
    pd.click_control(app, main_win, "CalledBtn")
    step(pd.wait(lambda: far.seen("state StreamsRunning"), LIMIT), "the far end answers")
    step(pd.wait(lambda: pd.control_text(app, "callstatus") == "通话中", LIMIT), "the call shows 通话中")
    pd.focus(main_win)
    pd.keys("1", "numbersign", "KP_Multiply", "5")
    step(pd.wait(lambda: far.keys() == "1#*5", LIMIT), "the far end gets the keys in order (%r)" % far.keys())
    step(pd.wait(lambda: far.energy() > -25, LIMIT), "the far end hears us")
    pd.click_control(app, main_win, "muteBtn")
    mute = pd.find(app, "muteBtn")
    step(pd.wait(lambda: mute.getState().contains(pd.pyatspi.STATE_CHECKED), LIMIT), "the mute button shows muted")
    step(pd.wait(lambda: far.energy() < -41, LIMIT), "muted: the far end hears nothing")
    pd.focus(main_win)
    pd.keys("ctrl+m")
    step(pd.wait(lambda: not mute.getState().contains(pd.pyatspi.STATE_CHECKED), LIMIT), "Ctrl+M unmutes")
    step(pd.wait(lambda: far.energy() > -25, LIMIT), "the far end hears us again")
    pd.click_control(app, main_win, "hangupBtn")
    step(pd.wait(lambda: far.seen("state End"), LIMIT), "the call ends")

    # A restart keeps the settings.
    stop_phone(phone)
    phone = start_phone(work, env)
    phones.append(phone)
    app = pd.wait_app(phone.pid, LIMIT)
    main_win = log_in(app, work, env, phones, remembered=True)
    if not step(main_win is not None, "the phone starts again"):
        return
    pd.click_control(app, main_win, "soundSettingsBtn")
    step(pd.wait_window(SETTINGS, LIMIT) is not None, "the sound button opens the settings in one click")
    step(pd.wait(lambda: pd.find(app, "playbackCombo").name == SINK_B, LIMIT), "the chosen sink is kept")
    step(value(app, "speakerVolume") == 100 and value(app, "micVolume") == 40, "the volumes are kept")


if __name__ == "__main__":
    sys.exit(main())
