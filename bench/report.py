#!/usr/bin/python3
"""Runs every bench of a release build inside a prepared session (bench/run
makes it) and prints one table: each figure of ours, its floor measured in
the same run, and the ratio. Figures without a floor of their own follow,
as their benches print them.

    report.py BUILD_DIR REPO_ROOT
"""
import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
import urllib.request

BUILD, ROOT = sys.argv[1], sys.argv[2]
BIN = os.path.join(BUILD, "bin")
RUNS = int(os.environ.get("QV_BENCH_RUNS", "3"))
IDLE = os.environ.get("QV_BENCH_IDLE_SECONDS", "60")
LOGS = os.path.join(BUILD, "bench-logs")
os.makedirs(LOGS, exist_ok=True)

rows = []      # (figure, unit, ours, floor, floor name)
others = []    # (bench, output)


def run(name, argv, timeout=3600, env=None):
    """Runs one bench; its output, also kept in bench-logs/NAME.txt."""
    print("running %s ..." % name, file=sys.stderr, flush=True)
    try:
        p = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=env)
        out = p.stdout + (("\n" + p.stderr) if p.returncode != 0 else "")
    except (OSError, subprocess.TimeoutExpired) as error:
        out = "did not run: %s" % error
    with open(os.path.join(LOGS, name + ".txt"), "w") as f:
        f.write(out)
    return out


def number(pattern, text):
    m = re.search(pattern, text)
    return float(m.group(1)) if m else None


def row(figure, unit, ours, floor, floor_name):
    rows.append((figure, unit, ours, floor, floor_name))


def exe(name):
    path = os.path.join(BIN, name)
    return path if os.access(path, os.X_OK) else None


# The demo subscriber's login request, signed as the phone signs it.
LOGIN_PATH = "/reg?phone=13800000001&pwd=678901&agent_id=-1&sign=%s&pv=pc&v=1.2" % hashlib.md5(
    ("13800000001" + "!*!mwtqd%@%").encode()).hexdigest()


def login_request_ms(samples=20):
    """One login request to the service, as the phone sends it: the floor of
    the login click (the window can do no better than the request)."""
    url = "http://127.0.0.1:8899" + LOGIN_PATH
    times = []
    for _ in range(samples):
        t0 = time.monotonic()
        urllib.request.urlopen(url, timeout=10).read()
        times.append((time.monotonic() - t0) * 1000)
    return statistics.median(times)


# Start-up and login: the phone beside plain Qt windows, interleaved.
if exe("bench_app_startup"):
    out = run("app_startup", [exe("bench_app_startup"), str(max(5, RUNS * 2)), LOGIN_PATH])
    ours = number(r"veltophone: start -> login window painted\s+median\s+([\d.]+)", out)
    row("start -> login window painted", "ms", ours,
        number(r"SIP engine \+ plain Qt window: start -> painted\s+median\s+([\d.]+)", out),
        "SIP engine started + plain Qt window")
    row("start -> login window painted", "ms", ours,
        number(r"minimal Qt window: start -> painted\s+median\s+([\d.]+)", out), "minimal Qt window (no engine)")
    row("login click -> main window painted", "ms",
        number(r"login click -> main window painted\s+median\s+([\d.]+)", out),
        number(r"plain Qt window: click -> request -> second window painted\s+median\s+([\d.]+)", out),
        "plain Qt window: same request, then a second window")
    row("the login request alone", "ms", None, login_request_ms(), "Python client, same request")

# The desktop phone against the bare engine, interleaved.
if exe("veltophone") and exe("bench_idle_floor") and exe("qv-testphone"):
    out = run("desktop", ["/usr/bin/python3", os.path.join(ROOT, "bench", "app", "desktop_bench.py"), BIN, ROOT,
                          "--runs", str(RUNS), "--idle-seconds", IDLE])
    # The first name that matches a figure's name says what its floor was.
    floors = {"windowed": "registered core + plain Qt window, same calls",
              "seven": "bare liblinphone phone (no window), same calls",
              "idle": "registered core + plain Qt window", "memory": "registered core + plain Qt window",
              "rings": "bare liblinphone phone", "通话中": "bare liblinphone phone: Connected"}
    for line in out.splitlines():
        if not line.startswith("FIGURE "):
            continue
        name, unit, ours, floor, _ = [x.strip() for x in line[7:].split("|")]
        floor_name = next((v for k, v in floors.items() if k in name), "")
        row(name, unit, None if ours == "-" else float(ours), None if floor == "-" else float(floor), floor_name)
    if not any(line.startswith("FIGURE ") for line in out.splitlines()):
        others.append(("desktop_bench.py (failed)", out[-3000:]))

# baresip, where the machine has it: an outside reference, not a floor.
if shutil.which("baresip"):
    out = run("baresip", ["/usr/bin/python3", os.path.join(ROOT, "bench", "app", "baresip_bench.py"), BIN,
                          "--idle-seconds", IDLE])
    others.append(("baresip (outside reference)", out))

# What one idle registered phone costs its SIP server: the figure that
# decides how many phones one server carries.
if exe("bench_sip"):
    out = run("sip", [exe("bench_sip"), "--idle-seconds", IDLE])
    row("SIP server load of an idle registered phone", "requests/min",
        number(r"server load of the idle phone\s+([\d.]+)", out), None, "")
    others.append(("sip", out))

for name, argv in [
    ("calls (headless window, in-process)", [exe("bench_calls") or "bench_calls"]),
    ("toolkit_qt_first_paint", [exe("bench_toolkit_qt_first_paint") or "-"]),
    ("toolkit_qt_idle", [exe("bench_toolkit_qt_idle") or "-", "10"]),
    ("toolkit_qt_paint", [exe("bench_toolkit_qt_paint") or "-"]),
    ("toolkit", [exe("qv_toolkit_bench") or "-"]),
    ("storage", [exe("bench_storage") or "-"]),
    ("web", [exe("bench_reply_field") or exe("bench_web") or "-"]),
    ("service", [os.path.join(ROOT, "bench", "service", "wrk.sh"), os.path.join(BIN, "qv-service"),
                 os.path.join(BIN, "bench_trivial_httplib")]),
]:
    if argv[0] != "-" and os.access(argv[0], os.X_OK):
        others.append((name, run(name.split()[0], argv)))
# Benches added later (history, contacts, ...) run when their programs exist.
known = {"bench_app_startup", "bench_minimal_qt_window", "bench_idle_floor", "bench_sip", "bench_calls",
         "bench_toolkit_qt_first_paint", "bench_toolkit_qt_idle", "bench_toolkit_qt_paint", "qv_toolkit_bench",
         "bench_storage", "bench_reply_field", "bench_web", "bench_trivial_httplib"}
for name in sorted(os.listdir(BIN)):
    if (name.startswith("bench_") or name.endswith("_bench")) and name not in known and exe(name):
        others.append((name, run(name, [exe(name)])))


def fmt(v):
    return "-" if v is None else ("%.2f" % v if v < 10 else "%.1f" % v)


load = open("/proc/loadavg").read().split()[:3]
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
print("Machine: %s, %d cores, load average %s at the end; %s runs per figure, medians; idle over %s s"
      % (cpu, os.cpu_count(), " ".join(load), RUNS, IDLE))
print()
print("| figure | unit | ours | floor | ratio | floor measured |")
print("|---|---|---|---|---|---|")
for figure, unit, ours, floor, floor_name in rows:
    ratio = "%.2f×" % (ours / floor) if ours is not None and floor else "-"
    print("| %s | %s | %s | %s | %s | %s |" % (figure, unit, fmt(ours), fmt(floor), ratio, floor_name))
print()
for name, out in others:
    print("== %s" % name)
    print(out.rstrip())
    print()
