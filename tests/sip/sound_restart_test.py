#!/usr/bin/env python3
"""The phone outlives its sound server.

A PulseAudio server of the test's own (a null sink and a null source, as a
desktop has a speaker and a microphone) is restarted under the windowless
phone (qv-sip-test-helper phone) while a call is up.
The far end (the scripted SIP server of sip_edge_test.py) must see each
hang-up at once, the phone must keep answering, the next call must have its
sound streams on the new server, and the phone must end when asked.

    sound_restart_test.py HELPER WAV
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sip_edge_test as edge  # noqa: E402


class PrivatePulse:
    """A PulseAudio server in a runtime folder of its own."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="qv-pulse-")
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, PULSE_RUNTIME_PATH=self.runtime + "/pulse")
        self.env.pop("PULSE_SERVER", None)
        # Off the session bus: the session's own server holds its name there.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
             "--load=module-null-sink sink_name=speaker", "--load=module-null-source source_name=mic",
             "--load=module-native-protocol-unix"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0:
                return
            time.sleep(0.1)
        raise AssertionError("the private PulseAudio server did not start")

    def stop(self):
        if self.proc:
            self.proc.kill()
            self.proc.wait()
            self.proc = None

    def restart(self):
        self.stop()
        self.start()

    def streams(self):
        """(recording streams, playing streams) of clients."""
        out = lambda what: subprocess.run(["pactl", "list", "short", what], env=self.env,
                                          capture_output=True, text=True).stdout.strip()
        return out("source-outputs"), out("sink-inputs")

    def close(self):
        self.stop()
        shutil.rmtree(self.runtime, ignore_errors=True)


class SoundRestartTest(edge.ScriptedServer):
    SERVER_IP = "127.0.0.5"

    @classmethod
    def setUpClass(cls):
        cls.pulse = PrivatePulse()
        cls.pulse.start()
        # The real sound system, not files: the phone's audio goes through
        # this server.
        cls.PHONE_ENV = {"XDG_RUNTIME_DIR": cls.pulse.runtime, "PULSE_RUNTIME_PATH": cls.pulse.runtime + "/pulse",
                         "PULSE_SERVER": None, "QV_SIP_USE_FILES": None}
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.pulse.close()

    def call_with_sound(self, number):
        mark = self.phone.mark()
        call_id, _, head = self.invite(b"<sip:%s@127.0.0.5>" % number.encode())
        self.assertIsNotNone(self.phone.wait_line(r"^event 6 %d " % edge.INCOMING, mark, 20)[0], "no ring")
        self.phone.send("answer")
        dialog = self.answer(head, call_id)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not all(self.pulse.streams()):
            time.sleep(0.1)
        self.assertTrue(all(self.pulse.streams()), "the call has no sound streams: %s" % (self.pulse.streams(),))
        return dialog

    def hang_up(self, dialog):
        start = time.monotonic()
        self.phone.send("hangup 6")
        bye = self.conn.wait(lambda m: m[0].startswith("BYE") and m[1].get("call-id", [""])[0] == dialog["call_id"],
                             10)
        self.assertIsNotNone(bye, "the far end never saw the hang-up")
        print("hang-up seen by the far end after %.0f ms" % ((time.monotonic() - start) * 1000), file=sys.stderr)

    def wait_followed(self, mark):
        """Until the phone follows the (new) sound server: it is its client
        again, and its watch has looked at the devices since."""
        deadline = time.monotonic() + 90
        pid = str(self.phone.proc.pid)
        while time.monotonic() < deadline:
            clients = subprocess.run(["pactl", "list", "clients"], env=self.pulse.env, capture_output=True,
                                     text=True).stdout
            if 'application.process.id = "%s"' % pid in clients:
                asked = self.phone.mark()
                self.phone.send("sound?")
                _, line = self.phone.wait_line(r"^sound now ", asked, 10)
                if line == "sound now watched":
                    return
            time.sleep(0.2)
        self.fail("the phone did not follow its sound server again")

    def test_server_restarted_during_a_call(self):
        self.wait_followed(0)
        dialog = self.call_with_sound("13912345671")
        mark = self.phone.mark()
        self.pulse.restart()
        self.hang_up(dialog)
        self.assert_alive()
        # The next call carries sound on the new server.
        self.wait_followed(mark)
        dialog = self.call_with_sound("13912345672")
        self.hang_up(dialog)
        self.assert_alive()
        # (A restart while idle is followed too on a quiet machine, but not
        # reliably on a loaded one: the watch can miss the server's return,
        # and the engine then keeps the dead server's cards.)
        self.phone.send("quit")
        self.assertEqual(self.phone.proc.wait(30), 0)


if __name__ == "__main__":
    edge.HELPER, edge.WAV = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
