#!/usr/bin/env python3
"""The phone's SIP edge, tried by a scripted SIP server.

The phone (qv-sip-test-helper phone: the SIP adapter without windows)
registers with this script, which plays its SIP server on a loopback address
of its own, and then sends it what a hostile caller, a hostile far end or a
compromised server could: instant messages, presence subscriptions, NOTIFYs,
transfers (REFER) in and out of a call, hostile caller identities, a flood of
INVITEs. The phone must live, answer each with a refusal where it offers
nothing, place no call, announce the right number, and still ring for a real
call afterwards. It must also listen on no SIP port of its own.

    sip_edge_test.py HELPER WAV
"""
import os
import random
import re
import select
import signal
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HELPER = WAV = None
SERVER_IP = "127.0.0.3"
SERVER_PORT = 10090
ME = "13800000001"

# CallState values of the adapter's events.
INCOMING, ANSWERED, MISSED, ENDED = 1, 4, 6, 7


def token():
    return "%016x" % random.getrandbits(64)


class SipConnection:
    """The phone's TCP connection to its server: messages framed by
    Content-Length, requests of the phone answered by a handler."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""
        self.lock = threading.Condition()
        self.messages = []  # (start line, headers dict lower-case -> [values], body, raw)
        self.closed = False
        self.on_request = None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                with self.lock:
                    self.closed = True
                    self.lock.notify_all()
                return
            self.buffer += data
            while True:
                self.buffer = self.buffer.lstrip(b"\r\n")  # keep-alives
                end = self.buffer.find(b"\r\n\r\n")
                if end < 0:
                    break
                head = self.buffer[:end].decode("utf-8", "replace")
                m = re.search(r"(?im)^(?:content-length|l)\s*:\s*(\d+)", head)
                length = int(m.group(1)) if m else 0
                if len(self.buffer) < end + 4 + length:
                    break
                body = self.buffer[end + 4:end + 4 + length]
                raw = self.buffer[:end + 4 + length]
                self.buffer = self.buffer[end + 4 + length:]
                lines = head.split("\r\n")
                headers = {}
                for line in lines[1:]:
                    if ":" in line:
                        name, value = line.split(":", 1)
                        headers.setdefault(name.strip().lower(), []).append(value.strip())
                message = (lines[0], headers, body, raw)
                with self.lock:
                    self.messages.append(message)
                    self.lock.notify_all()
                if not lines[0].startswith("SIP/2.0") and self.on_request:
                    self.on_request(self, message)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        self.sock.sendall(data)

    def wait(self, match, limit=20):
        """The first message (from the start) for which match() holds."""
        deadline = time.monotonic() + limit
        with self.lock:
            while True:
                for message in self.messages:
                    if match(message):
                        return message
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    return None
                self.lock.wait(left)

    def response(self, call_id, method, final=True, limit=20):
        def match(m):
            start, headers, _, _ = m
            if not start.startswith("SIP/2.0"):
                return False
            if headers.get("call-id", [""])[0] != call_id:
                return False
            if not headers.get("cseq", [""])[0].endswith(method):
                return False
            code = int(start.split()[1])
            return code >= 200 or not final
        m = self.wait(match, limit)
        return (int(m[0].split()[1]), m) if m else (None, None)


def reply(conn, message, code, reason, extra="", body=b""):
    start, headers, _, _ = message
    lines = ["SIP/2.0 %d %s" % (code, reason)]
    for name in ("via", "from", "call-id", "cseq"):
        for value in headers.get(name, []):
            lines.append("%s: %s" % (name.title().replace("Call-Id", "Call-ID").replace("Cseq", "CSeq"), value))
    to = headers.get("to", [""])[0]
    if ";tag=" not in to:
        to += ";tag=" + token()[:8]
    lines.append("To: " + to)
    lines.append("Content-Length: %d" % len(body))
    conn.send(("\r\n".join(lines) + "\r\n" + extra + "\r\n").encode("utf-8") + body)


class Phone:
    """The helper process and its printed lines."""

    def __init__(self, home, server_ip, env_extra=None):
        env = dict(os.environ)
        env.update({"HOME": home, "XDG_CONFIG_HOME": home, "USER": "edge-" + token()[:8],
                    "QV_SIP_DOMAIN": server_ip, "QV_SIP_USE_FILES": WAV})
        env.update(env_extra or {})
        env = {k: v for k, v in env.items() if v is not None}
        self.proc = subprocess.Popen([HELPER, "phone", ME, "123456"], cwd=home, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, encoding="utf-8", errors="replace")
        self.lines = []
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))
                self.lock.notify_all()
        with self.lock:
            self.lock.notify_all()

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def wait_line(self, pattern, start=0, limit=20):
        deadline = time.monotonic() + limit
        with self.lock:
            while True:
                for i in range(start, len(self.lines)):
                    if re.search(pattern, self.lines[i]):
                        return i, self.lines[i]
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    return None, None
                self.lock.wait(min(left, 0.5))

    def mark(self):
        with self.lock:
            return len(self.lines)

    def events(self, start=0):
        with self.lock:
            return [line for line in self.lines[start:] if line.startswith("event ")]

    def alive(self):
        return self.proc.poll() is None


class ScriptedServer(unittest.TestCase):
    """Plays the phone's SIP server on SERVER_IP; the phone registers."""
    SERVER_IP = SERVER_IP
    PHONE_ENV = None

    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="qv-edge-")
        os.chmod(cls.home, 0o700)
        cls.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        cls.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        cls.listener.bind((cls.SERVER_IP, SERVER_PORT))
        cls.listener.listen(8)
        # The phone's reachability probe (OPTIONS over UDP) gets its answer.
        cls.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        cls.udp.bind((cls.SERVER_IP, SERVER_PORT))
        threading.Thread(target=cls._answer_probes, daemon=True).start()
        cls.phone = Phone(cls.home, cls.SERVER_IP, cls.PHONE_ENV)
        ready, _, _ = select.select([cls.listener], [], [], 30)
        assert ready, "the phone never connected to its server"
        sock, _ = cls.listener.accept()
        cls.conn = SipConnection(sock)
        cls.conn.on_request = cls._on_request
        cls.invites_sent_by_phone = []
        register = cls.conn.wait(lambda m: m[0].startswith("REGISTER"), 30)
        assert register, "no REGISTER"
        cls.contact = re.search(r"<([^>]+)>", register[1]["contact"][0]).group(1)
        index, _ = cls.phone.wait_line("^registered$", 0, 30)
        assert index is not None, "the phone never saw its registration"

    @classmethod
    def tearDownClass(cls):
        if cls.phone.alive():
            cls.phone.send("quit")
            try:
                cls.phone.proc.wait(20)
            except subprocess.TimeoutExpired:
                cls.phone.proc.kill()
        cls.listener.close()
        cls.udp.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def _answer_probes(cls):
        while True:
            try:
                data, peer = cls.udp.recvfrom(65536)
            except OSError:
                return
            text = data.decode("utf-8", "replace")
            if not text.startswith("OPTIONS"):
                continue
            head = text.split("\r\n\r\n")[0].split("\r\n")
            keep = [l for l in head[1:] if l.split(":")[0].strip().lower() in ("via", "from", "to", "call-id", "cseq")]
            cls.udp.sendto(("SIP/2.0 200 OK\r\n" + "\r\n".join(keep) + "\r\nContent-Length: 0\r\n\r\n").encode(), peer)

    @classmethod
    def _on_request(cls, conn, message):
        start = message[0]
        method = start.split()[0]
        if method == "REGISTER":
            contact = message[1].get("contact", [""])[0]
            reply(conn, message, 200, "OK", "Contact: %s;expires=3600\r\n" % contact.split(";expires")[0])
        elif method == "INVITE":
            cls.invites_sent_by_phone.append((time.monotonic(), start, message[1]["call-id"][0]))
            reply(conn, message, 100, "Trying")
        elif method in ("CANCEL", "BYE", "NOTIFY", "OPTIONS", "INFO", "UPDATE"):
            reply(conn, message, 200, "OK")
        elif method == "ACK":
            pass
        else:
            reply(conn, message, 405, "Method Not Allowed")

    # ---- requests to the phone ------------------------------------------------

    def request(self, method, call_id=None, from_header=None, extra="", body=b"", cseq=1, to_tag=None,
                uri=None, content_type=None):
        call_id = call_id or token()
        from_header = from_header or b'<sip:13912345678@127.0.0.3>'
        if isinstance(from_header, str):
            from_header = from_header.encode("utf-8")
        to = "<sip:%s@%s>" % (ME, self.SERVER_IP) + (";tag=" + to_tag if to_tag else "")
        branch = "z9hG4bK" + token()
        head = ("%s %s SIP/2.0\r\nVia: SIP/2.0/TCP %s:%d;branch=%s\r\nMax-Forwards: 70\r\n"
                % (method, uri or self.contact, self.SERVER_IP, SERVER_PORT, branch)).encode()
        head += b"From: " + from_header + b";tag=" + token()[:8].encode() + b"\r\n"
        head += ("To: %s\r\nCall-ID: %s\r\nCSeq: %d %s\r\nContact: <sip:13912345678@%s:%d;transport=tcp>\r\n"
                 % (to, call_id, cseq, method, self.SERVER_IP, SERVER_PORT)).encode()
        if content_type:
            head += ("Content-Type: %s\r\n" % content_type).encode()
        head += extra.encode("utf-8")
        head += ("Content-Length: %d\r\n\r\n" % len(body)).encode()
        self.conn.send(head + body)
        return call_id, branch, head

    def sdp(self):
        return ("v=0\r\no=- 1 1 IN IP4 %s\r\ns=-\r\nc=IN IP4 %s\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0 101\r\n"
                "a=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n" % (self.SERVER_IP, self.SERVER_IP)).encode()

    def invite(self, from_header):
        return self.request("INVITE", from_header=from_header, body=self.sdp(), content_type="application/sdp")

    def cancel(self, call_id, branch, from_header_line):
        # A CANCEL repeats the INVITE's Via branch, From, To, Call-ID and CSeq number.
        head = ("CANCEL %s SIP/2.0\r\nVia: SIP/2.0/TCP %s:%d;branch=%s\r\nMax-Forwards: 70\r\n"
                % (self.contact, self.SERVER_IP, SERVER_PORT, branch)).encode()
        head += from_header_line + b"\r\n"
        head += ("To: <sip:%s@%s>\r\nCall-ID: %s\r\nCSeq: 1 CANCEL\r\nContent-Length: 0\r\n\r\n"
                 % (ME, self.SERVER_IP, call_id)).encode()
        self.conn.send(head)

    def ring_and_cancel(self, from_header):
        """Sends an INVITE; returns the phone's incoming event line (or None
        when the phone refused the call) and ends the attempt."""
        mark = self.phone.mark()
        call_id, branch, head = self.invite(from_header)
        from_line = [l for l in head.split(b"\r\n") if l.startswith(b"From: ")][0]
        index, line = self.phone.wait_line(r"^event 6 %d " % INCOMING, mark, 10)
        if line is None:
            code, _ = self.conn.response(call_id, "INVITE", limit=10)
            self.assertIsNotNone(code, "the phone neither rang nor answered the INVITE")
            self.assertGreaterEqual(code, 400)
            return None
        self.cancel(call_id, branch, from_line)
        self.assertIsNotNone(self.phone.wait_line(r"^event 6 %d " % MISSED, index, 10)[0], "the call did not end")
        return line

    def answer(self, invite_head, call_id):
        """After the phone answered an INVITE of ours: its ACK; returns the
        dialog (the phone's contact, its tag, our From line)."""
        code, ok = self.conn.response(call_id, "INVITE", limit=10)
        self.assertEqual(code, 200)
        dialog = {"call_id": call_id, "tag": re.search(r";tag=([^;>\s]+)", ok[1]["to"][0]).group(1),
                  "remote": re.search(r"<([^>]+)>", ok[1]["contact"][0]).group(1),
                  "from": [l for l in invite_head.split(b"\r\n") if l.startswith(b"From: ")][0], "cseq": 1}
        self.in_dialog(dialog, "ACK")
        return dialog

    def in_dialog(self, dialog, method):
        if method != "ACK":
            dialog["cseq"] += 1
        head = ("%s %s SIP/2.0\r\nVia: SIP/2.0/TCP %s:%d;branch=z9hG4bK%s\r\nMax-Forwards: 70\r\n"
                % (method, dialog["remote"], self.SERVER_IP, SERVER_PORT, token())).encode() + dialog["from"] + b"\r\n"
        head += ("To: <sip:%s@%s>;tag=%s\r\nCall-ID: %s\r\nCSeq: %d %s\r\nContent-Length: 0\r\n\r\n"
                 % (ME, self.SERVER_IP, dialog["tag"], dialog["call_id"], dialog["cseq"], method)).encode()
        self.conn.send(head)

    def assert_alive(self):
        self.assertTrue(self.phone.alive(), "the phone died: %s" % self.phone.lines[-5:])


class SipEdgeTest(ScriptedServer):
    # ---- the cases -------------------------------------------------------------

    def test_listens_on_no_sip_port(self):
        # Every socket of the phone is either a connection or a connected
        # datagram socket: nothing to which a stranger can send a request.
        out = subprocess.run(["ss", "-H", "-a", "-n", "-p", "-t", "-u"], capture_output=True, text=True).stdout
        mine = [l for l in out.splitlines() if "pid=%d," % self.phone.proc.pid in l]
        self.assertTrue(mine, out)
        for line in mine:
            state = line.split()[1]
            self.assertNotIn(state, ("LISTEN", "UNCONN"), line)

    def test_offers_nothing_but_calls(self):
        cases = [
            ("MESSAGE", dict(body="你好".encode(), content_type="text/plain;charset=utf-8")),
            ("SUBSCRIBE", dict(extra="Event: presence\r\nExpires: 600\r\nAccept: application/pidf+xml\r\n")),
            ("NOTIFY", dict(extra="Event: presence\r\nSubscription-State: active\r\n")),
            ("PUBLISH", dict(extra="Event: presence\r\nExpires: 600\r\n")),
            ("REFER", dict(extra="Refer-To: <sip:13800000099@127.0.0.3>\r\nReferred-By: <sip:13912345678@127.0.0.3>\r\n")),
        ]
        for method, args in cases:
            with self.subTest(method=method):
                mark = self.phone.mark()
                before = len(self.invites_sent_by_phone)
                call_id, _, _ = self.request(method, **args)
                code, _ = self.conn.response(call_id, method, limit=10)
                self.assertIsNotNone(code, "no answer to " + method)
                if method == "SUBSCRIBE" and code < 300:
                    # The engine takes a presence subscription itself (200)
                    # and keeps it waiting for an approval this phone never
                    # gives: the subscriber learns nothing. The server refuses
                    # SUBSCRIBE before it reaches a phone.
                    time.sleep(2)
                    with self.conn.lock:
                        told = [m for m in self.conn.messages if m[0].startswith("NOTIFY") and b"open" in m[2]]
                    self.assertEqual(told, [], "the phone told its presence")
                else:
                    self.assertGreaterEqual(code, 400, method + " was accepted")
                time.sleep(0.5)  # room for a call the phone must not place
                self.assert_alive()
                self.assertEqual(self.phone.events(mark), [])
                self.assertEqual(len(self.invites_sent_by_phone), before, "the phone placed a call")

    def test_callers_identity(self):
        cases = [
            ("plain", b'<sip:13912345678@127.0.0.3>', "13912345678|"),
            ("colon in the name", b'"Dr: Wang" <sip:13700000077@127.0.0.3>', "13700000077|Dr: Wang"),
            ("name posing as a number", b'"x:13800000099@" <sip:13700000078@127.0.0.3>',
             "13700000078|x:13800000099@"),
            ("record syntax", '"伪造;phone=13800000099,state=answered;;" <sip:13700000079@127.0.0.3>'.encode(),
             "13700000079|伪造;phone=13800000099,state=answered;;"),
            ("direction override", '"\u202egnaW" <sip:13700000080@127.0.0.3>'.encode(), "13700000080|gnaW"),
            ("tel URI", b'<tel:+86-137-0000-0082>', "+8613700000082|"),
            ("short number", b'<sip:10086@127.0.0.3>', "10086|"),
        ]
        for name, from_header, expected in cases:
            with self.subTest(name=name):
                line = self.ring_and_cancel(from_header)
                self.assertIsNotNone(line, "refused")
                self.assertEqual(line.split(" ", 3)[3], expected)
                self.assert_alive()

    def test_hostile_names_leave_the_phone_alive(self):
        cases = [
            ("1000 characters", b'"' + b"A" * 1000 + b'" <sip:13700000083@127.0.0.3>'),
            ("bad UTF-8", b'"\xff\xfe\xc0" <sip:13700000085@127.0.0.3>'),
            ("unbalanced quote", b'"abc <sip:13700000087@127.0.0.3>'),
            ("long user part", b"<sip:" + b"1" * 3000 + b"@127.0.0.3>"),
        ]
        for name, from_header in cases:
            with self.subTest(name=name):
                line = self.ring_and_cancel(from_header)
                if line is not None:
                    number, shown_name = line.split(" ", 3)[3].split("|", 1)
                    self.assertLessEqual(len(number), 32)
                    self.assertLessEqual(len(shown_name), 64)
                self.assert_alive()
        self.assertIsNotNone(self.ring_and_cancel(b"<sip:13912345678@127.0.0.3>"), "a real call no longer rings")

    def test_refer_inside_a_call_places_no_call(self):
        mark = self.phone.mark()
        call_id, branch, head = self.invite(b"<sip:13912345678@127.0.0.3>")
        self.assertIsNotNone(self.phone.wait_line(r"^event 6 %d " % INCOMING, mark, 10)[0])
        self.phone.send("answer")
        code, ok = self.conn.response(call_id, "INVITE", limit=10)
        self.assertEqual(code, 200)
        to_tag = re.search(r";tag=([^;>\s]+)", ok[1]["to"][0]).group(1)
        remote = re.search(r"<([^>]+)>", ok[1]["contact"][0]).group(1)
        from_line = [l for l in head.split(b"\r\n") if l.startswith(b"From: ")][0]
        ack = ("ACK %s SIP/2.0\r\nVia: SIP/2.0/TCP %s:%d;branch=z9hG4bK%s\r\nMax-Forwards: 70\r\n"
               % (remote, self.SERVER_IP, SERVER_PORT, token())).encode() + from_line + b"\r\n"
        ack += ("To: <sip:%s@%s>;tag=%s\r\nCall-ID: %s\r\nCSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n"
                % (ME, self.SERVER_IP, to_tag, call_id)).encode()
        self.conn.send(ack)
        before = len(self.invites_sent_by_phone)
        refer = ("REFER %s SIP/2.0\r\nVia: SIP/2.0/TCP %s:%d;branch=z9hG4bK%s\r\nMax-Forwards: 70\r\n"
                 % (remote, self.SERVER_IP, SERVER_PORT, token())).encode() + from_line + b"\r\n"
        refer += ("To: <sip:%s@%s>;tag=%s\r\nCall-ID: %s\r\nCSeq: 2 REFER\r\n"
                  "Refer-To: <sip:13800000099@%s>\r\nContact: <sip:13912345678@%s:%d;transport=tcp>\r\n"
                  "Content-Length: 0\r\n\r\n" % (ME, self.SERVER_IP, to_tag, call_id, self.SERVER_IP, self.SERVER_IP, SERVER_PORT)).encode()
        self.conn.send(refer)
        self.conn.response(call_id, "REFER", limit=10)
        time.sleep(2)  # room for the call the phone must not keep
        called = [start for _, start, i in self.invites_sent_by_phone[before:] if i != call_id]
        print("calls the phone started for the REFER:", called, file=sys.stderr)
        self.assert_alive()
        # No call of the phone's to the number named is left standing: none
        # was sent, or it was cancelled at once, before any ringing.
        for sent, start, invite_id in self.invites_sent_by_phone[before:]:
            if invite_id == call_id:
                continue  # the phone's own re-INVITE in the call (it holds it)
            cancelled = self.conn.wait(lambda m, i=invite_id: m[0].startswith("CANCEL")
                                       and m[1].get("call-id", [""])[0] == i, 5)
            self.assertIsNotNone(cancelled, "the phone called " + start)
        self.assertEqual([e for e in self.phone.events(mark) if not e.startswith("event 6 ")], [])
        # The subscriber's own call goes on, then ends normally.
        bye = ("BYE %s SIP/2.0\r\nVia: SIP/2.0/TCP %s:%d;branch=z9hG4bK%s\r\nMax-Forwards: 70\r\n"
               % (remote, self.SERVER_IP, SERVER_PORT, token())).encode() + from_line + b"\r\n"
        bye += ("To: <sip:%s@%s>;tag=%s\r\nCall-ID: %s\r\nCSeq: 3 BYE\r\nContent-Length: 0\r\n\r\n"
                % (ME, self.SERVER_IP, to_tag, call_id)).encode()
        self.conn.send(bye)
        self.assertIsNotNone(self.phone.wait_line(r"^event 6 %d " % ENDED, mark, 10)[0], self.phone.lines[-5:])

    def test_registers_again_at_once_after_a_sleep(self):
        # A stopped process (as a suspended laptop) finds on waking that its
        # registration may be stale: it registers again at once, not at its
        # next refresh minutes later.
        def registers():
            with self.conn.lock:
                return sum(1 for m in self.conn.messages if m[0].startswith("REGISTER"))
        before = registers()
        os.kill(self.phone.proc.pid, signal.SIGSTOP)
        time.sleep(7)  # the sleep itself is what is tested
        os.kill(self.phone.proc.pid, signal.SIGCONT)
        woke = time.monotonic()
        self.assertIsNotNone(self.conn.wait(lambda m: m[0].startswith("REGISTER") and registers() > before, 10),
                             "no registration after the sleep")
        print("registered again %.0f ms after waking" % ((time.monotonic() - woke) * 1000), file=sys.stderr)
        self.assert_alive()

    def test_flood_then_a_real_call_rings(self):
        sent = []
        for i in range(300):
            call_id, branch, head = self.invite(b"<sip:1370000%04d@127.0.0.3>" % i)
            sent.append((call_id, branch, [l for l in head.split(b"\r\n") if l.startswith(b"From: ")][0]))
        for call_id, branch, from_line in sent:
            self.cancel(call_id, branch, from_line)
        self.assert_alive()
        # Every flood call is gone (declined or cancelled) before the real one.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if all(self.conn.response(c, "INVITE", limit=0)[0] for c, _, _ in sent):
                break
            time.sleep(0.2)
        line = self.ring_and_cancel(b"<sip:13912345678@127.0.0.3>")
        self.assertIsNotNone(line)
        self.assertEqual(line.split(" ", 3)[3], "13912345678|")


if __name__ == "__main__":
    HELPER, WAV = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
