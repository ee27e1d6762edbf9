#!/usr/bin/env python3
"""Measures what the idle player costs on a desktop without a graphics card.

Starts the player on the demo project under its own Xvfb server, a few times
for each drawing back-end, waits until start-up is done (the trace line "4"), then
watches the process for the measuring time and prints its processor share
(user and system time over wall time, in % of one core; the median of the
runs), its peak resident memory and the frames per second it finished (the
frames it finished from start-up to the close request, read from its trace,
over that time; the lowest of the runs) and the frames the window never
showed, because the next one came first (the most of the runs, the close
included). The demo shows only the frame-rate
box at 60 frames a second.

    tools/measure_window.py [--build build] [--seconds 10] [--backend d3d|dd|both]
                            [--size 1024x768x24] [--ini KEY=VALUE ...] [--repeat 3]

--ini sets System.ini keys of the measured copy (e.g. --ini WindowMode=0 for
full screen, --ini DD_VideoStretch=1).
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def read_trace(folder):
    try:
        with open(os.path.join(folder, "DU_Vadi.txt"), "rb") as f:
            return f.read().decode("cp932", "replace")
    except OSError:
        return ""


def write_ini(folder, backend, extra):
    keys = {"Direct3D": "1" if backend == "d3d" else "0", "WindowMode": "1", "Bpp": "0", "VSync": "2",
            "D3D_FontCache": "0", "DD_FontCache": "1", "DD_VideoStretch": "0", "ShowFps": "1", "English": "0"}
    for item in extra:
        k, _, v = item.partition("=")
        keys[k] = v
    with open(os.path.join(folder, "System.ini"), "wb") as f:
        f.write("".join(f"{k}={v}\r\n" for k, v in keys.items()).encode() + b"Exit\r\n")


def start_xvfb(size):
    for n in range(90, 140):
        if os.path.exists(f"/tmp/.X{n}-lock"):
            continue
        proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", size, "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                return proc, f":{n}"
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        proc.kill()
        proc.wait()
    sys.exit("measure_window: no Xvfb display could be started")


def measure(build, demo, backend, seconds, size, extra):
    folder = tempfile.mkdtemp(prefix="q4measure-")
    xvfb = None
    try:
        shutil.copytree(demo, folder, dirs_exist_ok=True)
        shutil.rmtree(os.path.join(folder, "data"), ignore_errors=True)
        shutil.rmtree(os.path.join(folder, "user_data"), ignore_errors=True)
        write_ini(folder, backend, extra)
        xvfb, display = start_xvfb(size)
        env = dict(os.environ, DISPLAY=display, QUORVEL4_TRACE="1", XDG_RUNTIME_DIR=folder)
        env.pop("SDL_VIDEODRIVER", None)
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        player = subprocess.Popen([os.path.join(build, "quorvel4")], cwd=folder, env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while "\r\n4\r\n" not in read_trace(folder):
            if player.poll() is not None or time.time() > deadline:
                player.kill()
                sys.exit(f"measure_window: the player did not start ({backend})")
            time.sleep(0.02)
        started = time.time()
        time.sleep(0.5)  # the first frames settle
        t0, c0 = time.time(), cpu_ticks(player.pid)
        peak, most_threads = 0, 0
        while time.time() - t0 < seconds:
            peak = max(peak, rss_kb(player.pid))
            most_threads = max(most_threads, threads(player.pid))
            time.sleep(0.1)
        t1, c1 = time.time(), cpu_ticks(player.pid)
        ended = time.time()
        player.send_signal(signal.SIGTERM)
        player.wait(timeout=20)
        trace = read_trace(folder)
        frames = presented = None
        for line in trace.splitlines():
            if line.startswith("Frames shown :"):
                frames = int(line.split(":")[1])
            if line.startswith("Frames not shown :"):
                presented = int(line.split(":")[1])
        share = 100.0 * (c1 - c0) / TICKS / (t1 - t0)
        rate = None if frames is None else frames / (ended - started)
        return share, peak / 1024.0, most_threads, rate, presented
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--backend", choices=["d3d", "dd", "both"], default="both")
    ap.add_argument("--size", default="1024x768x24")
    ap.add_argument("--ini", action="append", default=[])
    ap.add_argument("--repeat", type=int, default=3, help="runs per back-end; the median is shown")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    demo = tempfile.mkdtemp(prefix="q4demo-")
    try:
        if subprocess.call([os.path.join(build, "make_demo"), demo]) != 0:
            sys.exit("measure_window: make_demo failed")
        for backend in (["d3d", "dd"] if args.backend == "both" else [args.backend]):
            runs = [measure(build, demo, backend, args.seconds, args.size, args.ini) for _ in range(args.repeat)]
            share = statistics.median(r[0] for r in runs)
            peak = max(r[1] for r in runs)
            most_threads = max(r[2] for r in runs)
            rates = [r[3] for r in runs if r[3] is not None]
            presents = [r[4] for r in runs if r[4] is not None]
            name = "Direct3D" if backend == "d3d" else "DirectDraw"
            made = f"{min(rates):.1f}" if rates else "?"
            lost = f"{max(presents)}" if presents else "?"
            each = " ".join(f"{r[0]:.1f}" for r in runs)
            print(f"{name:10s}  cpu {share:5.1f} % of one core (runs: {each})   peak rss {peak:6.1f} MB   "
                  f"threads {most_threads:2d}   frames/s {made}, frames not shown {lost}")
    finally:
        shutil.rmtree(demo, ignore_errors=True)


if __name__ == "__main__":
    main()
