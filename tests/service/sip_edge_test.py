#!/usr/bin/env python3
"""The stack's SIP server against hostile requests, over raw sockets.

Methods a voice phone does not take, over-long or garbled identities and
another subscriber's From are refused before anything reaches the phone;
a flooding source is ignored while another source is still answered; a
phone on TCP that listens on no port is reached over the connection it
registered on, for a call and for the requests inside it.

Uses the running stack (scripts/stack start --test): its folder is
$QV_RUN_DIR, else run-data/test, with kamailio.pid and the database;
the SIP server listens on 127.0.0.1:10090.
    sip_edge_test.py [SOURCE_DIR]
"""
import hashlib
import os
import re
import secrets
import select
import socket
import sqlite3
import sys
import time
import unittest

SERVER = ("127.0.0.1", 10090)
DOMAIN = "127.0.0.1"
ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
RUN_DIR = os.environ.get("QV_RUN_DIR") or os.path.join(ROOT, "run-data", "test")
LIMIT = 10.0  # seconds for anything to arrive; loopback needs milliseconds


def token():
    return secrets.token_hex(8)


class Message:
    """A SIP request or response as received."""

    def __init__(self, raw):
        head, _, self.body = raw.partition(b"\r\n\r\n")
        lines = head.decode("utf-8", "replace").split("\r\n")
        self.first = lines[0]
        self.headers = [tuple(part.strip() for part in line.split(":", 1)) for line in lines[1:] if ":" in line]
        parts = self.first.split(" ", 2)
        self.is_response = parts[0] == "SIP/2.0"
        self.code = int(parts[1]) if self.is_response else 0
        self.method = self.get("CSeq").split()[-1] if self.is_response else parts[0]
        self.uri = "" if self.is_response else parts[1]

    def all(self, name):
        return [value for key, value in self.headers if key.lower() == name.lower()]

    def get(self, name):
        values = self.all(name)
        return values[0] if values else ""


def uri_of(nameaddr):
    match = re.search(r"<([^>]*)>", nameaddr)
    return match.group(1) if match else nameaddr.split(";")[0]


class Phone:
    """A subscriber's SIP end over UDP (bound to `host`, its Contact is its
    own socket) or over one TCP connection whose Contact names a port where
    nothing listens, as a phone without a listening port may send."""

    def __init__(self, number, password, transport="udp", host="127.0.0.1"):
        self.number, self.password, self.transport = number, password, transport
        if transport == "udp":
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.sock.bind((host, 0))
            self.local = self.sock.getsockname()
            self.contact_port = self.local[1]
        else:
            self.sock = socket.create_connection(SERVER, timeout=LIMIT)
            self.local = self.sock.getsockname()
            nobody = socket.socket()
            nobody.bind(("127.0.0.1", 0))
            self.contact_port = nobody.getsockname()[1]
            nobody.close()
        self.contact = "<sip:%s@%s:%d;transport=%s>" % (number, self.local[0], self.contact_port, transport)
        self.tag = token()
        self.pending = b""
        self.inbox = []
        self.cseq = 0

    def close(self):
        self.sock.close()

    def send(self, text):
        data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text
        if self.transport == "udp":
            self.sock.sendto(data, SERVER)
        else:
            self.sock.sendall(data)

    def _read(self, timeout):
        """Messages that arrived within `timeout` (all that are there)."""
        if not select.select([self.sock], [], [], timeout)[0]:
            return []
        if self.transport == "udp":
            return [Message(self.sock.recv(65535))]
        chunk = self.sock.recv(65535)
        if not chunk:
            raise ConnectionError("the SIP server closed the connection")
        self.pending += chunk
        found = []
        while b"\r\n\r\n" in self.pending.lstrip(b"\r\n"):
            self.pending = self.pending.lstrip(b"\r\n")  # keep-alives between messages
            head, _, rest = self.pending.partition(b"\r\n\r\n")
            length = int((re.search(rb"(?im)^(?:content-length|l)\s*:\s*(\d+)", head) or [0, b"0"])[1])
            if len(rest) < length:
                break
            found.append(Message(head + b"\r\n\r\n" + rest[:length]))
            self.pending = rest[length:]
        return found

    def receive(self, match, limit=LIMIT):
        """The first message for which `match` holds (others are kept)."""
        end = time.monotonic() + limit
        while True:
            for i, message in enumerate(self.inbox):
                if match(message):
                    return self.inbox.pop(i)
            left = end - time.monotonic()
            if left <= 0:
                return None
            self.inbox += self._read(left)

    def via(self, branch):
        return "SIP/2.0/%s %s:%d;branch=z9hG4bK%s;rport" % (self.transport.upper(), self.local[0], self.local[1], branch)

    def request(self, method, ruri, to, extra=(), from_user=None, from_name="", to_tag="", call_id=None,
                contact=True):
        self.cseq += 1
        from_ = "%s<sip:%s@%s>;tag=%s" % ('"%s" ' % from_name if from_name else "", from_user or self.number,
                                          DOMAIN, self.tag)
        lines = ["%s %s SIP/2.0" % (method, ruri), "Via: " + self.via(token()), "Max-Forwards: 70",
                 "From: " + from_, "To: " + to + (";tag=" + to_tag if to_tag else ""),
                 "Call-ID: " + (call_id or token()), "CSeq: %d %s" % (self.cseq, method)]
        if contact:
            lines.append("Contact: " + self.contact)
        lines += list(extra)
        return "\r\n".join(lines + ["Content-Length: 0", "", ""])

    def transact(self, text, credentials=True):
        """Sends a request, answering a digest challenge once; the final
        response, or None."""
        response = self._final(text)
        if credentials and response is not None and response.code in (401, 407):
            response = self._final(self.with_credentials(text, response))
        return response

    def with_credentials(self, text, challenge):
        """The request again, as a new transaction, with digest credentials
        for the challenge response."""
        request = Message(text.encode("utf-8", "surrogateescape"))
        header = "WWW-Authenticate" if challenge.code == 401 else "Proxy-Authenticate"
        fields = dict(re.findall(r'(\w+)="?([^",]*)"?', challenge.get(header)))
        ha1 = hashlib.md5(("%s:%s:%s" % (self.number, fields["realm"], self.password)).encode()).hexdigest()
        ha2 = hashlib.md5(("%s:%s" % (request.method, request.uri)).encode()).hexdigest()
        answer = 'username="%s", realm="%s", nonce="%s", uri="%s"' % (
            self.number, fields["realm"], fields["nonce"], request.uri)
        if "qop" in fields:
            cnonce = token()
            digest = hashlib.md5(("%s:%s:00000001:%s:auth:%s" % (ha1, fields["nonce"], cnonce, ha2)).encode())
            answer += ', qop=auth, nc=00000001, cnonce="%s"' % cnonce
        else:
            digest = hashlib.md5(("%s:%s:%s" % (ha1, fields["nonce"], ha2)).encode())
        answer += ', response="%s", algorithm=MD5' % digest.hexdigest()
        if "opaque" in fields:
            answer += ', opaque="%s"' % fields["opaque"]
        self.cseq += 1
        text = re.sub(r"(?m)^CSeq: \d+", "CSeq: %d" % self.cseq, text)
        text = re.sub(r"branch=z9hG4bK\w+", "branch=z9hG4bK" + token(), text)
        return text.replace("\r\nMax-Forwards:", "\r\n%s: Digest %s\r\nMax-Forwards:" % (
            "Authorization" if challenge.code == 401 else "Proxy-Authorization", answer), 1)

    def _final(self, text):
        """The final response to a request, sent again now and then over UDP
        as a SIP client does."""
        request = Message(text.encode("utf-8", "surrogateescape"))
        cseq = request.get("CSeq")
        call_id = request.get("Call-ID")
        end = time.monotonic() + LIMIT
        wait = 0.5
        while time.monotonic() < end:
            self.send(text)
            response = self.receive(lambda m: m.is_response and m.code >= 200 and m.get("CSeq") == cseq
                                    and m.get("Call-ID") == call_id,
                                    min(wait, end - time.monotonic()) if self.transport == "udp" else LIMIT)
            if response is not None:
                return response
            wait *= 2
        return None

    def register(self):
        return self.transact(self.request("REGISTER", "sip:" + DOMAIN, "<sip:%s@%s>" % (self.number, DOMAIN),
                                          extra=["Expires: 600"]))

    def reply(self, request, code, reason, to_tag=None, contact=False):
        """A response to `request`, as the phone sends it."""
        to = request.get("To")
        if to_tag and ";tag=" not in to:
            to += ";tag=" + to_tag
        lines = ["SIP/2.0 %d %s" % (code, reason)] + ["Via: " + v for v in request.all("Via")]
        lines += ["Record-Route: " + r for r in request.all("Record-Route")]
        lines += ["From: " + request.get("From"), "To: " + to, "Call-ID: " + request.get("Call-ID"),
                  "CSeq: " + request.get("CSeq")]
        if contact:
            lines.append("Contact: " + self.contact)
        self.send("\r\n".join(lines + ["Content-Length: 0", "", ""]))

    def in_dialog(self, method, dialog, cseq=None):
        """A request inside a dialog: to its remote target, through its
        route set."""
        lines = ["%s %s SIP/2.0" % (method, dialog["target"]), "Via: " + self.via(token()), "Max-Forwards: 70",
                 "From: " + dialog["local"], "To: " + dialog["remote"], "Call-ID: " + dialog["call_id"],
                 "CSeq: %d %s" % (cseq or dialog["cseq"], method)]
        lines += ["Route: " + r for r in dialog["route"]]
        return "\r\n".join(lines + ["Content-Length: 0", "", ""])


def add_subscriber(number, password):
    db = sqlite3.connect(os.path.join(RUN_DIR, "veltophone.sqlite"), timeout=10)
    # The server keeps digests only: HA1 of user, realm and password.
    db.execute("INSERT OR REPLACE INTO subscriber (username, domain, ha1, ha1b) VALUES (?, ?, ?, ?)",
               (number, DOMAIN, hashlib.md5(("%s:%s:%s" % (number, DOMAIN, password)).encode()).hexdigest(),
                hashlib.md5(("%s@%s:%s:%s" % (number, DOMAIN, DOMAIN, password)).encode()).hexdigest()))
    db.commit()
    db.close()


def remove_subscribers(numbers):
    db = sqlite3.connect(os.path.join(RUN_DIR, "veltophone.sqlite"), timeout=10)
    db.executemany("DELETE FROM subscriber WHERE username = ?", [(n,) for n in numbers])
    db.commit()
    db.close()


def keepalive(phone):
    return phone.transact("\r\n".join([
        "OPTIONS sip:%s:%d SIP/2.0" % SERVER, "Via: " + phone.via(token()), "Max-Forwards: 70",
        "From: <sip:probe@%s>;tag=%s" % (DOMAIN, token()), "To: <sip:%s:%d>" % SERVER, "Call-ID: " + token(),
        "CSeq: 1 OPTIONS", "Content-Length: 0", "", ""]), credentials=False)


class SipEdgeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(RUN_DIR, "kamailio.pid")) as f:
            os.kill(int(f.read().strip()), 0)  # the stack's SIP server runs
        base = "1370%07d" % (os.getpid() % 10000000)
        cls.numbers = [base[:-1] + str(i) for i in range(3)]
        for n in cls.numbers:
            add_subscriber(n, "edge-" + n)
        cls.phones = []

    @classmethod
    def tearDownClass(cls):
        for phone in cls.phones:
            phone.close()
        remove_subscribers(cls.numbers)

    def phone(self, index, **kwargs):
        phone = Phone(self.numbers[index], "edge-" + self.numbers[index], **kwargs)
        self.phones.append(phone)
        return phone

    def registered(self, index, **kwargs):
        phone = self.phone(index, **kwargs)
        response = phone.register()
        self.assertIsNotNone(response, "no answer to REGISTER")
        self.assertEqual(response.code, 200, response.first)
        return phone

    def test_hostile_requests_are_refused_before_the_phone(self):
        victim = self.registered(0)
        caller = self.phone(1)
        to = "<sip:%s@%s>" % (victim.number, DOMAIN)
        ruri = "sip:%s@%s" % (victim.number, DOMAIN)
        long_param = ";x=" + "a" * 600
        # What is sent (method, changes to a plain request from the caller)
        # and what comes back: 405 for methods the phone does not take; 400
        # or 414 for identities it must not be shown; 420 for extensions the
        # server does not know; 403 for credentials of another subscriber; a
        # challenge for what passes the checks (the names in a REGISTER are
        # sent nowhere, so they may be long).
        cases = [
            ("MESSAGE", {"extra": ["Content-Type: text/plain"]}, 405),
            ("SUBSCRIBE", {"extra": ["Event: presence", "Expires: 60"]}, 405),
            ("NOTIFY", {"extra": ["Event: presence", "Subscription-State: active"]}, 405),
            ("PUBLISH", {"extra": ["Event: presence"]}, 405),
            ("REFER", {"extra": ["Refer-To: <sip:600600@%s>" % DOMAIN]}, 405),
            ("REFER", {"to_tag": token(), "extra": ["Refer-To: <sip:600600@%s>" % DOMAIN,
                                                     "Route: <sip:%s:%d;lr>" % SERVER]}, 405),
            ("FROBNICATE", {}, 405),
            ("INVITE", {"from_name": "x" * 1100}, 400),
            ("INVITE", {"from_name": "x" * 129}, 400),
            ("INVITE", {"from_name": "Zhang\x00San"}, 400),
            ("INVITE", {"from_name": "Zhang\x07San"}, 400),
            ("INVITE", {"from_name": "\x1b[2J"}, 400),
            ("INVITE", {"to": '"%s" %s' % ("y" * 300, to)}, 400),
            ("INVITE", {"to": '"Li\x07Si" %s' % to}, 400),
            ("INVITE", {"to": "<%s%s>" % (ruri, long_param)}, 400),
            ("INVITE", {"contact": False, "extra": ["Contact: <sip:%s@127.0.0.1:5060%s>" % (caller.number, long_param)]},
             400),
            ("INVITE", {"contact": False, "extra": ['Contact: "%s" <sip:%s@127.0.0.1:5060>' % ("z" * 200, caller.number)]},
             400),
            ("INVITE", {"ruri": ruri + long_param}, 414),
            ("REGISTER", {"ruri": "sip:" + DOMAIN, "to": "<sip:%s@%s>" % (caller.number, DOMAIN), "contact": False,
                          "extra": ["Contact: <sip:%s@127.0.0.1:5060%s>" % (caller.number, long_param)]}, 400),
            ("REGISTER", {"ruri": "sip:" + DOMAIN, "to": "<sip:%s@%s>" % (caller.number, DOMAIN),
                          "from_name": "x" * 1100, "contact": False,
                          "extra": ['Contact: "%s" <sip:%s@127.0.0.1:5060>' % ("x" * 1100, caller.number)]}, 401),
            ("INVITE", {"extra": ["Proxy-Require: com.example.anything"]}, 420),
            ("INVITE", {"from_user": victim.number, "credentials": True}, 403),
            ("INVITE", {"from_name": "x" * 128}, 407),
            ("INVITE", {"from_name": "张" * 42}, 407),
            ("INVITE", {"from_name": "Zhang\tSan"}, 407),
        ]
        for method, changes, expected in cases:
            changes = dict(changes)
            with self.subTest(method=method, changes=repr(changes)[:120]):
                credentials = changes.pop("credentials", False)
                text = caller.request(method, changes.pop("ruri", ruri), changes.pop("to", to), **changes)
                response = caller.transact(text, credentials=credentials)
                self.assertIsNotNone(response, "no answer")
                self.assertEqual(response.code, expected, response.first)
                if expected == 405:
                    allow = response.get("Allow")
                    self.assertIn("INVITE", allow)
                    self.assertNotIn(method, allow)
        # Nothing of that reached the phone: the first request it gets is
        # an OPTIONS relayed after them all.
        options = caller.request("OPTIONS", ruri, to)
        first = caller.transact(options, credentials=False)
        self.assertIsNotNone(first)
        self.assertEqual(first.code, 407, first.first)
        caller.send(caller.with_credentials(options, first))
        got = victim.receive(lambda m: not m.is_response)
        self.assertIsNotNone(got, "the OPTIONS did not reach the phone")
        self.assertEqual(got.method, "OPTIONS", got.first)
        victim.reply(got, 200, "OK", to_tag=victim.tag)
        self.assertIsNotNone(caller.receive(lambda m: m.is_response and m.code == 200
                                            and m.get("Call-ID") == got.get("Call-ID")))

    def test_flooding_source_is_ignored_while_another_is_answered(self):
        flood = Phone("flood", "", host="127.0.0.4")
        other = Phone("other", "", host="127.0.0.2")
        self.phones += [flood, other]
        callee = self.numbers[0]
        to = "<sip:%s@%s>" % (callee, DOMAIN)

        def burst(n):
            """n calls from the flooding source; how many were answered."""
            ids = set()
            for _ in range(n):
                call_id = token()
                ids.add(call_id)
                flood.send(flood.request("INVITE", "sip:%s@%s" % (callee, DOMAIN), to, call_id=call_id))
            answered = set()
            while answered != ids:
                got = flood.receive(lambda m: m.is_response and m.get("Call-ID") in ids - answered, limit=1.0)
                if got is None:
                    break
                answered.add(got.get("Call-ID"))
            return len(answered)

        self.assertGreater(burst(10), 0, "the server does not answer at all")
        sent = 10
        while burst(50) > 0:
            sent += 50
            self.assertLess(sent, 20000, "a flood of %d calls was never limited" % sent)
        # Still flooding, and another source is answered.
        burst(50)
        response = keepalive(other)
        self.assertIsNotNone(response, "the other source got no answer during the flood")
        self.assertEqual(response.code, 200)
        # The flooding source is let in again once it calms down.
        end = time.monotonic() + 60
        while (response := keepalive(flood)) is None:
            self.assertLess(time.monotonic(), end, "the flooding source was never let in again")
        self.assertEqual(response.code, 200)

    def test_tcp_phone_without_a_port_is_reached_over_its_connection(self):
        udp = self.registered(1)
        tcp = self.registered(2, transport="tcp")
        # The TCP phone called, and the TCP phone calling; either way the
        # UDP phone ends the call, and its requests inside the dialog reach
        # the TCP phone over its connection too.
        for caller, callee in ((udp, tcp), (tcp, udp)):
            with self.subTest(caller=caller.transport, callee=callee.transport):
                invite = caller.request("INVITE", "sip:%s@%s" % (callee.number, DOMAIN),
                                        "<sip:%s@%s>" % (callee.number, DOMAIN))
                challenge = caller.transact(invite, credentials=False)
                self.assertIsNotNone(challenge)
                self.assertEqual(challenge.code, 407, challenge.first)
                invite = caller.with_credentials(invite, challenge)
                caller.send(invite)
                incoming = callee.receive(lambda m: m.method == "INVITE" and not m.is_response)
                self.assertIsNotNone(incoming, "the INVITE did not reach the %s phone" % callee.transport)
                callee.reply(incoming, 200, "OK", to_tag=callee.tag, contact=True)
                call_id = Message(invite.encode()).get("Call-ID")
                ok = caller.receive(lambda m: m.is_response and m.code == 200 and m.get("Call-ID") == call_id)
                self.assertIsNotNone(ok, "the answer did not reach the %s phone" % caller.transport)
                caller_dialog = {"target": uri_of(ok.get("Contact")), "route": ok.all("Record-Route")[::-1],
                                 "local": ok.get("From"), "remote": ok.get("To"), "call_id": call_id,
                                 "cseq": caller.cseq}
                callee_dialog = {"target": uri_of(incoming.get("Contact")), "route": incoming.all("Record-Route"),
                                 "local": ok.get("To"), "remote": ok.get("From"), "call_id": call_id, "cseq": 1}
                caller.send(caller.in_dialog("ACK", caller_dialog))
                self.assertIsNotNone(callee.receive(lambda m: m.method == "ACK" and m.get("Call-ID") == call_id),
                                     "the ACK did not reach the %s phone" % callee.transport)
                far, near, dialog = (caller, callee, caller_dialog) if caller is udp else (callee, caller, callee_dialog)
                bye = far.in_dialog("BYE", dialog, cseq=dialog["cseq"] + 1)
                far.send(bye)
                got = near.receive(lambda m: m.method == "BYE" and not m.is_response and m.get("Call-ID") == call_id)
                self.assertIsNotNone(got, "the BYE did not reach the %s phone" % near.transport)
                near.reply(got, 200, "OK")
                self.assertIsNotNone(far.receive(lambda m: m.is_response and m.method == "BYE"
                                                 and m.get("Call-ID") == call_id))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
