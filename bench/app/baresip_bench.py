#!/usr/bin/python3
"""baresip, an outside SIP phone, registered to the same SIP server, as a
reference for the desktop figures: idle CPU and memory of a registered
baresip, and the time from its dial command to the far end ringing. Needs
the test stack (scripts/stack start --test); baresip comes with
scripts/deps --bench.

    baresip_bench.py BIN_DIR [--idle-seconds S] [--calls N]
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.abspath(sys.argv[1])
IDLE, CALLS = 60.0, 10
args = sys.argv[2:]
while args:
    flag = args.pop(0)
    if flag == "--idle-seconds":
        IDLE = float(args.pop(0))
    elif flag == "--calls":
        CALLS = int(args.pop(0))
sys.argv = [sys.argv[0], BIN, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))]
import desktop_bench as db  # noqa: E402  the far-end phones, /proc figures

LIMIT = 60


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    if shutil.which("baresip") is None:
        print("baresip is not installed (scripts/deps --bench)")
        return 0
    if db.RUN_DIR is None:
        print("baresip_bench: no SIP server of this tree runs (scripts/stack start --test)")
        return 1
    conf = tempfile.mkdtemp(prefix="baresip-", dir=db.WORK)
    me = "1396%07d" % (os.getpid() % 10000000)
    db.add_subscriber(me, "bench")
    with open(os.path.join(conf, "config"), "w") as f:
        f.write("poll_method epoll\n"
                "sip_listen 127.0.0.1:%d\n"
                # Only the loopback exists in the bench's network namespace,
                # and baresip looks for its address among the others.
                "net_interface 127.0.0.1\n"
                "audio_player aubridge,bench\n"
                "audio_source ausine,440\n"
                "audio_alert aubridge,bench\n"
                "module_path /usr/lib/baresip/modules\n"
                "module stdio.so\nmodule opus.so\nmodule g711.so\nmodule ausine.so\nmodule aubridge.so\n"
                "module_app account.so\nmodule_app menu.so\n" % free_port())
    with open(os.path.join(conf, "accounts"), "w") as f:
        f.write("<sip:%s@127.0.0.1:10090;transport=udp>;auth_pass=bench;regint=3600\n" % me)
    open(os.path.join(conf, "contacts"), "w").close()
    lines, lock = [], threading.Lock()
    proc = subprocess.Popen(["baresip", "-f", conf], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, bufsize=1)

    def read():
        for line in proc.stdout:
            with lock:
                lines.append(line.strip())
    threading.Thread(target=read, daemon=True).start()
    far = None
    try:
        end = time.monotonic() + LIMIT
        while time.monotonic() < end and not any("200 OK" in l for l in lines):
            time.sleep(0.01)
        if not any("200 OK" in l for l in lines):
            print("baresip did not register:\n" + "\n".join(lines[-20:]))
            return 1
        time.sleep(2)
        cpu, rss = db.cost(proc.pid, IDLE)
        far = db.Phone("1395%07d" % (os.getpid() % 10000000))
        ring = []
        for _ in range(CALLS):
            far.send("ring")
            m = far.mark()
            t0 = time.monotonic()
            proc.stdin.write("/dial sip:%s@127.0.0.1:10090\n" % far.number)
            proc.stdin.flush()
            t1 = far.wait_line("state IncomingReceived", m)
            if t1:
                ring.append((t1 - t0) * 1000)
            far.send("decline busy")
            far.wait_line("state Released", m)
            time.sleep(0.5)
        print("baresip 1.0 registered to the same kamailio (UDP), idle over %g s:" % IDLE)
        print("  idle CPU                   %.2f %% of one core" % cpu)
        print("  idle resident memory       %.1f MB" % rss)
        if ring:
            print("  dial -> far end rings      median %.1f ms  min %.1f  max %.1f  (n=%d)"
                  % (statistics.median(ring), min(ring), max(ring), len(ring)))
        else:
            print("  dial -> far end rings      no samples:\n" + "\n".join(lines[-10:]))
    finally:
        if far:
            far.stop()
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(db.WORK, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
