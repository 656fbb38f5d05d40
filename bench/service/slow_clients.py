#!/usr/bin/python3
"""Figures of the account API under attack. Held connections: one client
address opens many connections that stay idle or trickle their request a
byte at a time, and another address (a client socket bound to 127.0.0.2)
times real logins meanwhile; then how long the held connections last.
Guesses: an account slowed by wrong passwords is guessed at from many
addresses at once, each guess waiting on a worker, while the owner and
another subscriber log in. Registrations: how many trial accounts one
address creates in a row. Prints figures; nothing here passes or fails.

    bench/service/slow_clients.py [HELD [MODE [GUESSERS]]]

HELD connections (default 1000) from 127.0.0.1 to 127.0.0.1:8899, MODE
"idle" (connect, send nothing), "trickle" (a request line, then one header
byte every second) or "both" (half each, the default); GUESSERS guesses at
once (default 64 and 200). Uses the service listening on 127.0.0.1:8899,
with its own limits and delays.
"""
import hashlib
import resource
import socket
import sys
import threading
import time
import urllib.parse

API = ("127.0.0.1", 8899)
SALT = "!*!mwtqd%@%"


def sign(text):
    return hashlib.md5((text + SALT).encode()).hexdigest()


def scramble(password):
    """The phone's fixed substitution (web/sign.h): letters mirrored, digits moved by five."""
    out = []
    for c in password[:32]:
        if c.isascii() and c.isalpha():
            c = chr(187 - ord(c))
        elif c.isdigit():
            c = chr(ord(c) + 5 if c <= "4" else ord(c) - 5)
        out.append(c)
    return "".join(out)


def login_target(phone, password):
    query = urllib.parse.urlencode({"phone": phone, "pwd": scramble(password), "agent_id": "-1",
                                    "sign": sign(phone), "pv": "pc", "v": "1.2"})
    return "/reg?" + query


def get_from(source, target, limit=15.0):
    """One GET on a new connection from `source`; (seconds, body or None)."""
    start = time.monotonic()
    try:
        with socket.socket() as s:
            s.settimeout(limit)
            s.bind((source, 0))
            s.connect(API)
            s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % target).encode())
            raw = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                raw += chunk
        body = raw.split(b"\r\n\r\n", 1)[1].decode("utf-8", "replace") if b"\r\n\r\n" in raw else None
        return time.monotonic() - start, body
    except OSError:
        return time.monotonic() - start, None


class Held:
    """Connections from 127.0.0.1 that never finish a request."""

    def __init__(self, count, mode):
        self.socks = []
        self.refused = 0
        self.trickling = []
        for i in range(count):
            s = socket.socket()
            s.setblocking(False)
            try:
                s.connect(API)
            except BlockingIOError:
                pass
            except OSError:
                self.refused += 1
                s.close()
                continue
            self.socks.append(s)
            if mode == "trickle" or (mode == "both" and i % 2):
                self.trickling.append(s)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.trickle, daemon=True)
        self.thread.start()

    def trickle(self):
        time.sleep(0.2)
        for s in self.trickling:
            try:
                s.send(b"GET /reg?phone=1 HTTP/1.1\r\n")
            except OSError:
                pass
        while not self.stop.wait(1.0):
            for s in self.trickling:
                try:
                    s.send(b"X")
                except OSError:
                    pass

    def open_count(self):
        """Connections the service has not closed yet."""
        alive = 0
        for s in self.socks:
            try:
                data = s.recv(65536, socket.MSG_PEEK)
                # Whatever the service answered, it closes after it.
                alive += 0 if data == b"" or data.startswith(b"HTTP/") else 1
            except BlockingIOError:
                alive += 1
            except OSError:
                pass
        return alive

    def close(self):
        self.stop.set()
        self.thread.join()
        for s in self.socks:
            s.close()


def guesses(count):
    """`count` guesses at once at the trial demo account, each from an
    address of its own, for 8 s, after nine wrong ones have slowed it."""
    phone = "13900000002"
    for i in range(9):
        get_from("127.0.3.%d" % (i + 1), login_target(phone, "wrong"), 30)
    stop = threading.Event()
    done = [0]
    lock = threading.Lock()

    def guess(n):
        k = 0
        while not stop.is_set():
            k += 1
            get_from("127.%d.%d.%d" % (4 + n // 250, n % 250 + 1, k % 250 + 1), login_target(phone, "guess"), 30)
            with lock:
                done[0] += 1

    threads = [threading.Thread(target=guess, args=(n,), daemon=True) for n in range(count)]
    start = time.monotonic()
    for t in threads:
        t.start()
    time.sleep(1.0)
    other = [get_from("127.0.0.2", login_target("13800000001", "123456")) for _ in range(3)]
    owner = get_from("127.0.0.2", login_target(phone, "123456"), 30)
    stop.set()
    for t in threads:
        t.join()
    print("%d guesses at once on a slowed account (%d answered in %.1f s): another subscriber's logins %s; "
          "the owner's login %.3f s %s"
          % (count, done[0], time.monotonic() - start,
             ", ".join("%.3f s%s" % (t, "" if b and '"result":"0"' in b else " (not logged in)") for t, b in other),
             owner[0], "logged in" if owner[1] and '"result":"0"' in owner[1] else "NOT LOGGED IN"))


def main():
    held_count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    mode = sys.argv[2] if len(sys.argv) > 2 else "both"
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, held_count + 256)), hard))

    took, body = get_from("127.0.0.2", login_target("13800000001", "123456"))
    print("login from 127.0.0.2, nothing held: %.3f s %s" % (took, "answered" if body else "NO ANSWER"))

    start = time.monotonic()
    held = Held(held_count, mode)
    print("held: %d connections from 127.0.0.1 (%s), %d refused at connect, opened in %.2f s"
          % (len(held.socks), mode, held.refused, time.monotonic() - start))
    time.sleep(1.0)
    print("still open after 1 s: %d" % held.open_count())
    times = []
    for _ in range(5):
        took, body = get_from("127.0.0.2", login_target("13800000001", "123456"))
        times.append((took, body is not None and '"result":"0"' in body))
    print("logins from 127.0.0.2 while held: " +
          ", ".join("%.3f s%s" % (t, "" if ok else " (no answer)") for t, ok in times))
    took, body = get_from("127.0.0.1", login_target("13800000001", "123456"))
    print("login from 127.0.0.1 (the holding address) while held: %.3f s, %s"
          % (took, "answered" if body and body.startswith("{") else "refused" if body else "no answer"))
    for after in (6, 12, 20, 30):
        while time.monotonic() - start < after:
            time.sleep(0.2)
        print("still open %2d s after opening: %d" % (after, held.open_count()))
    held.close()

    guessers = [int(sys.argv[3])] if len(sys.argv) > 3 else [64, 200]
    for count in guessers:
        guesses(count)

    # Trial accounts from one address in a row.
    created = 0
    start = time.monotonic()
    replies = {}
    for i in range(40):
        phone = "157%08d" % ((int(time.time() * 1000) + i) % 100000000)
        query = urllib.parse.urlencode({"phone": phone, "pwd": scramble("bench-pass-1"), "agent_id": "",
                                        "sign": sign(phone), "pv": "pc", "v": "1.2"})
        _, body = get_from("127.0.0.9", "/reg?" + query)
        result = (body or "no answer").split('"result":"')[-1].split('"')[0]
        replies[result] = replies.get(result, 0) + 1
        created += result == "0"
    print("registrations from 127.0.0.9: %d of 40 created in %.2f s; results %s"
          % (created, time.monotonic() - start, replies))


if __name__ == "__main__":
    main()
