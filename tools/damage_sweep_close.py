"""The close pass of tools/damage_sweep.py (--close): the player closed by
SIGTERM at a random moment of each route. It runs on displays of its own (an
Xvfb for each run at once, on the first free display numbers or, with
--first-display N, on :N and the numbers after it; --wm starts a window
manager on each), where a box waits for a person as on a desktop, and the
routes' scripts lose their own close. For every route, back-end and load it
runs --close-runs times; the loads:

  none   the demo as it is; the moment anywhere in the route's span
  big    the route's file replaced by --big-mb MB of random bytes (all
         through: a stage file's own header would let its end check refuse
         it before the loader thread reads it); keep the size under the one
         the file's kind may have, or the read is refused at once
  slow   each KiB of the route's file comes --slow-ms ms after the last,
         as from a slow disk or a network folder (the player's test switch
         QUORVEL4_SLOW_READ)

The route's file: title data/System.dat (read by start-up, before the window
is shown), story, map and challenge the stage they play, replay the replay
file. A route's span is measured first, on the display, by a run that is not
closed: from its start to its end (the script's close, the program's own
end, or its first box, which SIGTERM then ends). With a load, the moment
falls from the file's first read on. The moments are fractions of the span
drawn from --seed (printed first: the same seed draws the same fractions);
--close-at S closes every run at S seconds, as each run's rerun command does.
Each run is sorted by classify_close (its doc string lists the classes:
CRASH, TOO-EARLY, HANG, ENDED-FIRST, SUSPECT, SLOW-CLOSE, CLOSED,
FAILED-CLOSE). A crash's backtrace comes from its core file where the system
writes one into the game folder (core_pattern "core"), else from runs under
gdb; a hang's from gdb before the kill. Output in build/damage-sweep/close/:
summary.md, details.md, results.tsv, spans.json and runs/<case>/.

    tools/damage_sweep.py --close [--seed N] [--close-runs 8]
                          [--close-loads none,big,slow] [--big-mb 60]
                          [--slow-ms 50] [--term-grace 10] [--slow-close 3]
                          [--routes ...] [--backends d3d,dd] [--wm openbox]
                          [--first-display N] [--close-at S] [-j 4] [--list]
                          [--report]
"""
import concurrent.futures
import contextlib
import dataclasses
import json
import os
import queue
import random
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from damage_sweep import (BACKENDS, DEFAULT_BACKENDS, LATE_SNAP, ROUTES, SANITIZER, TERM_GRACE, back_end_of,
                          build_template, check, class_counts, counted, ended, fenced, files_used, frames_shown,
                          gdb_backtrace, group_heading, group_lines, groups_of, keep_outputs, log_lines, log_print,
                          no_core, player_env, read_text, records_as_done, route_reached, set_ini, split_list, table,
                          trace_lines, write_details, write_summary, write_tsv)

# What a close run's route reads besides the demo as it is: nothing, its file
# replaced by a large one of random bytes, or its file read slowly.
CLOSE_LOADS = ["none", "big", "slow"]

# The file of each route that the big and slow loads change: the one that
# route reads on its own way (the title's is read by start-up, before the
# window is shown; the replay's stage is inside the replay file).
CLOSE_FILES = {
    "title": "data/System.dat",
    "story": "data/stg4/w01-1.stg4_001",
    "map": "data/stg4/w02-1.stg4_001",
    "challenge": "data/stg4/c01-1.stg4_001",
    "replay": "user_data/rpl4/*.rpl4_833",
}

# The classes of a close run, in the order of the reports.
CLOSE_LETTER = {"CRASH": "C", "HANG": "H", "SUSPECT": "S", "SLOW-CLOSE": "L", "FAILED-CLOSE": "F",
                "CLOSED": "K", "ENDED-FIRST": "E", "TOO-EARLY": "T"}
# The classes whose runs say nothing more than their counts.
CLOSE_QUIET = ("CLOSED", "FAILED-CLOSE", "ENDED-FIRST", "TOO-EARLY")

FAILURE_LINE = "異常終了"
# The line of a start-up that failed, which ends the program before its game
# runs: its failure line.
START_FAILURE_LINE = "InitApp "
# The window procedure's close, in the order it runs.
WINDOW_CLOSE_LINES = ["WM_CLOSE 成功！", "WM_DESTROY"]
# A close that came before there was a window to close (while the display was
# asked or the window made): the program ends as it was asked, with no
# window procedure to run.
CLOSED_BEFORE_WINDOW = "closed before the window was made"
# How the trace of a program whose drawing layer stood ends: the end frees
# everything and counts the frames, or ends at once on a thread that the close
# gave up on.
DRAWING_STARTED = "DDInit成功"
GIVEN_UP = "the program ends without freeing"
TRACE_ENDS = ["Frames shown : ", GIVEN_UP]
WINDOW_SHOWN = "GameLoop first frame"
# A box that waits for a person on a display is said on the error output
# without an answer ("[message box] <caption>: <text>"); a box answered at
# once (headless, or not shown) adds " -> <answer>". Its text may run over
# lines: it ends where the next line of the player's own begins.
DISPLAY_BOX = re.compile(r"^\[message box\] (?!not shown )(.*?)(?: -> (-?\d+))?\n(?=\[|\Z)", re.S | re.M)
# The caption of a failure's box.
ERROR_CAPTION = "エラー"
# Error boxes of start-up that do not end it.
START_NOTICES = ("System.ini の読み込みに失敗しました！",)
# How long a close may fall after the first box of a route whose measuring
# run ended there: the box waits for a person, and a close during it is a
# close as any other.
BOX_WAIT = 2.0


def start_xvfb(number=None):
    """An X server of our own; (display name, process). Without a number it
    takes the first free one; it tells its number through -displayfd when it
    is ready, so that servers side by side never share one. With a number,
    that display or none: one in use stops the pass, with Xvfb's reason."""
    check(shutil.which("Xvfb"), "no Xvfb: the close pass runs on a display of its own")
    r, w = os.pipe()
    with tempfile.TemporaryFile() as said:
        proc = subprocess.Popen(["Xvfb", *([f":{number}"] if number is not None else []), "-displayfd", str(w),
                                 "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=said, start_new_session=True)
        os.close(w)
        told, deadline = b"", time.monotonic() + 30
        while not told.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([r], [], [], 1)
            if ready:
                got = os.read(r, 16)
                if not got:
                    break
                told += got
        os.close(r)
        if not told.strip().isdigit():
            proc.kill()
            proc.wait()
            said.seek(0)
            why = [line.replace("(EE)", "").strip() for line in said.read().decode("utf-8", "replace").splitlines()]
            why = [line for line in why if line]
            check(False, "Xvfb did not start" + ("" if number is None else f" on :{number}") +
                  (": " + " / ".join(why[-3:]) if why else ""))
    return ":" + told.decode().strip(), proc


class Displays:
    """One X server per run at once (with a window manager when asked for);
    a run borrows one for its time. With a first number they are that
    display and the ones after it, else the first free ones."""

    def __init__(self, count, wm=None, first=None):
        self.procs, self.free, self.names = [], queue.Queue(), []
        try:
            for i in range(count):
                name, proc = start_xvfb(None if first is None else first + i)
                self.procs.append(proc)
                self.names.append(name)
                if wm:
                    self.procs.append(subprocess.Popen([wm], env={**os.environ, "DISPLAY": name},
                                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                       stderr=subprocess.DEVNULL, start_new_session=True))
                self.free.put(name)
        except BaseException:
            self.close()
            raise

    @contextlib.contextmanager
    def one(self):
        name = self.free.get()
        try:
            yield name
        finally:
            self.free.put(name)

    def close(self):
        for proc in reversed(self.procs):
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self.procs = []


def without_close(script):
    """A route's script without the closes it ends with: the close is the signal's."""
    return ",".join(item for item in script.split(",")
                    if not re.search(r":(close|snap:" + re.escape(LATE_SNAP) + r")$", item))


@dataclasses.dataclass
class CloseRun:
    status: int = None       # exit status; None when ended by a signal or killed
    signal: int = None       # the signal that ended it
    hung: bool = False       # still running `grace` seconds after SIGTERM: killed
    term_at: float = None    # seconds after the start when SIGTERM was sent; None: the run ended first
    end_after: float = None  # seconds from SIGTERM to the end
    grace: float = 0.0
    seconds: float = 0.0
    window_dat: bool = False  # user_data/Window.dat written by the run
    backtrace: str = ""
    stderr: str = ""
    log: str = ""
    trace: str = ""


def in_order(text, lines):
    at = 0
    for line in lines:
        found = text.find(line, at)
        if found < 0:
            return False
        at = found + len(line)
    return True


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


def close_boxes(stderr):
    """The boxes the error output tells, shown on a display or answered:
    [{"caption", "text", "answer" (None while it waited)}]."""
    out = []
    for m in DISPLAY_BOX.finditer(stderr):
        caption, _, text = m.group(1).partition(": ")
        out.append({"caption": caption, "text": text.strip(),
                    "answer": None if m.group(2) is None else int(m.group(2))})
    return out


def start_failure_boxes(run):
    """The texts of the failure boxes that start-up showed (before the game's
    first frame): each ends start-up, however it is closed."""
    if WINDOW_SHOWN in run.trace:
        return []
    return [b["text"] for b in close_boxes(run.stderr) if b["caption"] == ERROR_CAPTION
            and not any(b["text"].startswith(n) for n in START_NOTICES)]


def classify_close(run, slow_close, damaged):
    """(class, reason) of a close run; `damaged` says whether a file of the
    run was damaged (without, only the close ends it, with status 0):
      CRASH        ended by a signal (status 128+N counts as signal N), or a
                   sanitizer report on its error output
      TOO-EARLY    ended by the SIGTERM itself before it had written a log:
                   the signal came before the program set its handler, and
                   the default action ended a program that had done nothing
      HANG         still running `grace` seconds after SIGTERM
      ENDED-FIRST  ended before the SIGTERM was sent: no close was tried
      SUSPECT      ended, but not in order: a status other than 0 and 1, a
                   status the log's failure lines ("異常終了", or a failed
                   start-up's "InitApp") disagree with (one with 1, none with
                   0), a start-up failure's box (caption "エラー", before the
                   game's first frame) followed by status 0 or by no failure
                   line (the failure lost when the close ended its box),
                   status 1 with no file damaged (the close
                   reported as a failure), a log whose last line is cut, no
                   user_data/Window.dat written although the window was
                   shown, status 0 without the window procedure's close in
                   the trace (unless the close came before the window was
                   made), a trace that does not end as the program's end
                   writes it
      SLOW-CLOSE   in order, but more than `slow_close` seconds after SIGTERM
      CLOSED       status 0 in order
      FAILED-CLOSE status 1 in order, with its one "異常終了" line"""
    number = run.signal
    if number is None and run.status is not None and 128 < run.status < 128 + 65:
        number = run.status - 128
    if number is not None:
        if number == signal.SIGTERM and run.term_at is not None and not run.log.strip():
            return "TOO-EARLY", "ended by SIGTERM before writing its log"
        return "CRASH", f"signal {signal_name(number)}" + ("" if run.signal is not None else f" (status {run.status})")
    sanitizer = SANITIZER.search(run.stderr)
    if sanitizer:
        return "CRASH", f"sanitizer report ({sanitizer.group(0)})"
    if run.hung:
        return "HANG", f"still running {run.grace:.0f} s after SIGTERM (killed)"
    failures = [line for line in log_lines(run.log)
                if line.startswith(FAILURE_LINE) or line.startswith(START_FAILURE_LINE)]
    if run.term_at is None:
        return "ENDED-FIRST", f"status {run.status}" + (f", {failures[0]}" if failures else "")
    wrong = []
    if run.status not in (0, 1):
        wrong.append(f"status {run.status}")
    elif run.status == 1 and not failures:
        wrong.append(f"status 1 without a '{FAILURE_LINE}' line in the log")
    elif run.status == 0 and failures:
        wrong.append(f"status 0 after a '{FAILURE_LINE}' line in the log")
    elif run.status == 1 and not damaged:
        wrong.append(f"status 1 with no file damaged ({failures[0]})")
    lost = start_failure_boxes(run)
    if lost and (run.status == 0 or not failures):
        wrong.append(f"the start-up failure's box ({lost[0].splitlines()[0]}) ended as a close: status "
                     f"{run.status}" + ("" if failures else f", no '{START_FAILURE_LINE.strip()}' line"))
    if len(failures) > 1:
        wrong.append(f"{len(failures)} '{FAILURE_LINE}' lines in the log")
    if run.log and not run.log.endswith("\n"):
        wrong.append("the log's last line is cut")
    if WINDOW_SHOWN in run.trace and not run.window_dat:
        wrong.append("the window was shown but user_data/Window.dat was not written")
    if run.status == 0 and not in_order(run.trace, WINDOW_CLOSE_LINES) and CLOSED_BEFORE_WINDOW not in run.trace:
        wrong.append("status 0 without the window's close in the trace")
    if DRAWING_STARTED in run.trace and not any(end in run.trace for end in TRACE_ENDS):
        wrong.append("the trace does not end as the program's end writes it")
    if wrong:
        return "SUSPECT", "; ".join(wrong)
    notes = []
    if GIVEN_UP in run.trace:
        notes.append("a thread given up on still ran at the end")
    if run.end_after is not None and run.end_after > slow_close:
        return "SLOW-CLOSE", "; ".join([f"ended {run.end_after:.1f} s after SIGTERM"] + notes)
    if run.status == 1:
        notes.insert(0, failures[0])
    return ("CLOSED" if run.status == 0 else "FAILED-CLOSE"), "; ".join(notes)


def window_dat_stamp(folder):
    try:
        return (folder / "user_data" / "Window.dat").stat().st_mtime_ns
    except OSError:
        return None


def allow_core():
    """A core file where the system writes one, for the backtrace of a crash
    as it happened (a crash in a narrow window seldom comes again under gdb)."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def core_files(folder):
    return [p for p in [folder / "core", *folder.glob("core.[0-9]*")] if p.is_file()]


def core_backtrace(player, folder):
    """gdb's backtrace of every thread from the core file a crash left in
    `folder` (the system's core_pattern "core" puts it there), else ''."""
    cores = core_files(folder)
    if not cores or not shutil.which("gdb"):
        return ""
    try:
        out = subprocess.run(["gdb", "-batch", "-ex", "set pagination off", "-ex", "thread apply all bt 30",
                              str(player), str(cores[0])], capture_output=True, text=True, errors="replace",
                             timeout=300, stdin=subprocess.DEVNULL).stdout
    except subprocess.TimeoutExpired:
        return ""
    finally:
        for core in cores:
            core.unlink(missing_ok=True)
    return "\n".join(line for line in out.splitlines() if re.match(r"^(Thread |#)", line))


def close_outputs_cleared(folder):
    (folder / "run").mkdir(exist_ok=True)
    os.chmod(folder / "run", 0o700)
    for name in ("DU_Vadi.txt", "Report_Game.txt", "stderr.txt", "gdb.txt", LATE_SNAP + ".png"):
        (folder / name).unlink(missing_ok=True)


def run_close(player, folder, script, env_extra, moment, grace):
    """Runs the player in `folder` on `script` (with no close of its own) and
    sends SIGTERM `moment` seconds after its start; kills it `grace` seconds
    later if it has not ended, with gdb's backtrace of every thread first."""
    close_outputs_cleared(folder)
    stamp = window_dat_stamp(folder)
    env = player_env(folder, script)
    env.update(env_extra)
    run = CloseRun(grace=grace)
    with open(folder / "stderr.txt", "wb") as err:
        proc = subprocess.Popen([str(player)], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err, preexec_fn=allow_core, start_new_session=True)
        start = time.monotonic()
        try:
            code = proc.wait(timeout=max(0.0, moment))
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGTERM)
            termed = time.monotonic()
            run.term_at = termed - start
            try:
                code = proc.wait(timeout=grace)
                run.end_after = time.monotonic() - termed
            except subprocess.TimeoutExpired:
                run.hung = True
                run.backtrace = gdb_backtrace(proc.pid)
                os.killpg(proc.pid, signal.SIGKILL)  # its own process group (a new session)
                proc.wait()
                code = None
        run.seconds = time.monotonic() - start
    ended(run, code, folder)
    run.window_dat = window_dat_stamp(folder) not in (None, stamp)
    return run


def child_of(pid):
    """The process that `pid` started (gdb's program), or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        if int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
            return int(entry)
    return None


def gdb_close_backtrace(player, folder, script, env_extra, moment, grace):
    """Runs the player under gdb in `folder`, SIGTERM `moment` seconds after
    the program started; the backtrace of every thread when it stopped on a
    signal, else ''."""
    if not shutil.which("gdb"):
        return ""
    close_outputs_cleared(folder)
    env = player_env(folder, script)
    env.update(env_extra)
    with open(folder / "gdb.txt", "w") as out:
        gdb = subprocess.Popen(["gdb", "-batch", "-ex", "set pagination off", "-ex", "handle SIGPIPE nostop noprint",
                                "-ex", "handle SIGTERM nostop noprint pass", "-ex", "run 2>stderr.txt",
                                "-ex", "thread apply all bt 30", "--args", str(player)],
                               cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                               preexec_fn=no_core, start_new_session=True)
        program, deadline = None, time.monotonic() + 60
        while program is None and gdb.poll() is None and time.monotonic() < deadline:
            child = child_of(gdb.pid)
            try:
                if child and os.path.realpath(f"/proc/{child}/exe") == str(player):
                    program = child
            except OSError:
                pass
            time.sleep(0.01)
        if program is not None:
            time.sleep(moment)
            try:
                os.kill(program, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            gdb.wait(timeout=grace + 120)
        except subprocess.TimeoutExpired:
            if program is not None:
                try:
                    os.kill(program, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            gdb.kill()
            gdb.wait()
    text = read_text(folder / "gdb.txt", "utf-8")
    if "received signal" not in text:
        return ""
    return "\n".join(line for line in text.splitlines() if re.match(r"^(Thread |#)", line))


@dataclasses.dataclass
class CloseCase:
    route: str
    backend: str
    load: str
    repeat: int = 0

    @property
    def ident(self):
        return f"close--{self.route}--{self.backend}--{self.load}--{self.repeat}"


def close_file(template, route):
    """The file (path in the game folder) that a route's big and slow loads change."""
    found = sorted(template.glob(CLOSE_FILES[route]))
    check(found, f"the demo has no {CLOSE_FILES[route]} for the route '{route}'")
    return found[0].relative_to(template).as_posix()


def big_file(out, template, rel, megabytes):
    """A file of `megabytes` MB of random bytes, made once for `rel`; its
    path. Random all through: a stage file with its own header kept would be
    refused by its end check before the loader thread reads it."""
    path = out / "big" / (re.sub(r"[^A-Za-z0-9._-]+", "_", rel) + f".{megabytes}MB")
    if not path.exists():
        path.parent.mkdir(parents=True, exist_ok=True)
        rng = random.Random(f"{rel}|big")
        part = path.with_suffix(".part")
        with open(part, "wb") as f:
            left = int(megabytes * (1 << 20))
            while left > 0:
                n = min(left, 1 << 24)
                f.write(rng.randbytes(n))
                left -= n
        part.rename(path)
    return path


def prepare_close(args, template, folder, route, backend, load):
    """The game folder of a close run, and the environment its player runs in."""
    if folder.exists():
        shutil.rmtree(folder)
    shutil.copytree(template, folder, symlinks=True)
    set_ini(folder, BACKENDS[backend])
    env = {}
    if load != "none":
        rel = close_file(template, route)
        if load == "big":
            shutil.copyfile(args.big_files[rel], folder / rel)
        elif load == "slow":
            env["QUORVEL4_SLOW_READ"] = f"{args.slow_ms}:{rel}"
    return env


def display_env(name):
    return {"DISPLAY": name, "SDL_VIDEODRIVER": "x11"}


def read_seen(stderr, folder, rel):
    """Whether the player's error output so far says that it opened `rel`
    (a path in the game folder `folder`) to read it."""
    return "read" in files_used(stderr, folder).get(rel, {})


def measure_span(args, template, work, displays, route_name, backend, load):
    """The route's span in a run that is not closed: {"seconds": from the
    start to its end (the route's own close, the program's own end, or its
    first box, which waits for a person on a display: SIGTERM ends that
    run), "end": which, "read": seconds to the first read of the load's
    file}. The undamaged run must reach the route's stage."""
    route = ROUTES[route_name]
    folder = work / f"span--{route_name}--{backend}--{load}"
    env = prepare_close(args, template, folder, route_name, backend, load)
    rel = close_file(template, route_name) if load != "none" else None
    close_outputs_cleared(folder)
    env_all = player_env(folder, route.script)
    span, how, read = None, "", None
    with displays.one() as name:
        env_all.update(env)
        env_all.update(display_env(name))
        with open(folder / "stderr.txt", "wb") as err:
            proc = subprocess.Popen([str(args.player)], cwd=folder, env=env_all, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=err, preexec_fn=no_core,
                                    start_new_session=True)
            start = time.monotonic()
            while span is None:
                try:
                    code = proc.wait(timeout=0.02)
                    span, how = time.monotonic() - start, f"status {code}" if code >= 0 else \
                        f"signal {signal_name(-code)}"
                except subprocess.TimeoutExpired:
                    elapsed = time.monotonic() - start
                    said = (folder / "stderr.txt").read_bytes()
                    if rel and read is None and read_seen(said.decode("utf-8", "replace"), folder, rel):
                        read = elapsed
                    if b"[message box]" in said:
                        span, how = elapsed, "a box"
                    elif elapsed > args.timeout:
                        span, how = elapsed, "the time limit"
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=args.term_grace)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
    if load == "none":
        trace = read_text(folder / "DU_Vadi.txt", "cp932")
        reached, why = route_reached(trace, route)
        if how != "status 0" or not reached or frames_shown(trace) < route.close:
            keep_outputs(folder, args.out / "runs" / folder.name, True)
            sys.exit(f"damage_sweep: the undisturbed {backend} run of the route '{route_name}' on the display "
                     f"ended with {how} {'' if reached else '(' + why + ')'}; see {args.out / 'runs' / folder.name}")
    if rel and read is None and read_seen(read_text(folder / "stderr.txt", "utf-8"), folder, rel):
        read = span  # in the last moment before the end
    shutil.rmtree(folder, ignore_errors=True)
    return {"seconds": round(span, 2), "end": how, "read": None if read is None else round(read, 2)}


def close_moment(args, case, span):
    """The seconds after the start at which a run's SIGTERM goes, and its
    fraction of the window it falls in, which depends only on --seed and the
    case: the whole span without a load; with one, the part of the span from
    the first read of the load's file on, where the close falls in its read
    (or in what follows from it). With --close-at, that moment, and no
    fraction."""
    if args.close_at is not None:
        return None, args.close_at
    fraction = random.Random(f"{args.seed}|{case.route}|{case.backend}|{case.load}|{case.repeat}").random()
    begin = span["read"] if case.load != "none" and span.get("read") is not None else 0.0
    end = span["seconds"] + (BOX_WAIT if span.get("end") == "a box" else 0.0)
    return fraction, begin + fraction * (end - begin)


def close_rerun_command(args, case, moment):
    extra = ""
    if case.load == "big":
        extra = f" --big-mb {args.big_mb:g}"
    elif case.load == "slow":
        extra = f" --slow-ms {args.slow_ms}"
    if args.wm:
        extra += f" --wm {args.wm}"
    if args.first_display is not None:
        extra += f" --first-display {args.first_display}"
    return (f"tools/damage_sweep.py --close --routes {case.route} --backends {case.backend} "
            f"--close-loads {case.load}{extra} --close-at {moment:.2f}")


def run_close_case(args, template, work, displays, case, spans):
    folder = work / case.ident
    env = prepare_close(args, template, folder, case.route, case.backend, case.load)
    measured = spans[f"{case.route}/{case.backend}/{case.load}"]
    span = measured["seconds"]
    fraction, moment = close_moment(args, case, measured)
    script = without_close(ROUTES[case.route].script)
    with displays.one() as name:
        env_all = {**env, **display_env(name)}
        run = run_close(args.player, folder, script, env_all, moment, args.term_grace)
        cls, reason = classify_close(run, args.slow_close, case.load == "big")
        backtrace = run.backtrace
        if cls == "CRASH":
            backtrace = core_backtrace(args.player, folder)
            if backtrace:
                backtrace = "(from the core file of the run)\n" + backtrace
        rerun = cls == "CRASH" and not backtrace and args.crash_retries
        if rerun:
            for attempt in range(args.crash_retries):
                env = prepare_close(args, template, folder, case.route, case.backend, case.load)
                bt = gdb_close_backtrace(args.player, folder, script, {**env, **display_env(name)}, moment,
                                         args.term_grace)
                if bt:
                    backtrace = f"(gdb, attempt {attempt + 1} of {args.crash_retries})\n{bt}"
                    break
            else:
                backtrace = f"(did not crash again under gdb in {args.crash_retries} attempts)"
    rel = close_file(template, case.route) if case.load != "none" else ""
    record = {
        "case": case.ident, "route": case.route, "backend": case.backend, "load": case.load, "file": rel,
        "repeat": case.repeat, "class": cls, "reason": reason, "span": span, "read": measured.get("read"),
        "fraction": None if fraction is None else round(fraction, 4),
        "moment": round(moment, 2), "term_at": None if run.term_at is None else round(run.term_at, 2),
        "end_after": None if run.end_after is None else round(run.end_after, 2),
        "status": run.status, "signal": signal_name(run.signal) if run.signal else None,
        "seconds": round(run.seconds, 1), "window_shown": WINDOW_SHOWN in run.trace, "window_dat": run.window_dat,
        "failures": [line for line in log_lines(run.log) if line.startswith(FAILURE_LINE)],
        "boxes": close_boxes(run.stderr), "drawn_by": back_end_of(run.log),
        "last_stderr": [line for line in run.stderr.splitlines() if not line.startswith("[file] ")][-8:],
        "last_log": log_lines(run.log)[-8:], "last_trace": trace_lines(run.trace)[-15:],
        "backtrace": backtrace, "rerun": close_rerun_command(args, case, moment),
    }
    for core in core_files(folder):
        core.unlink()
    if cls not in CLOSE_QUIET:
        if rerun:
            # The outputs of the run that crashed, not of the gdb runs.
            (folder / "stderr.txt").write_text(run.stderr)
            (folder / "Report_Game.txt").write_bytes(run.log.encode("cp932", errors="replace"))
            (folder / "DU_Vadi.txt").write_bytes(run.trace.encode("cp932", errors="replace"))
        keep_outputs(folder, args.out / "runs" / case.ident, args.keep)
    shutil.rmtree(folder, ignore_errors=True)
    return record


def close_main(args):
    routes = split_list(args.routes, ROUTES, "routes") or list(ROUTES)
    backends = split_list(args.backends, BACKENDS, "back-ends") or DEFAULT_BACKENDS
    # In a window: the placement kept in Window.dat at the close is part of its order.
    check(set(backends) <= {"d3d", "dd"}, "the close pass runs the back-ends in a window: d3d and dd")
    loads = split_list(args.close_loads, CLOSE_LOADS, "loads") or CLOSE_LOADS
    check(args.first_display is None or args.first_display >= 0,
          f"--first-display takes a display's number, 0 or more, not {args.first_display}")
    if args.seed is None:
        args.seed = random.randrange(1 << 31)
    cases = [CloseCase(route, backend, load, n) for route in routes for backend in backends for load in loads
             for n in range(1 if args.close_at is not None else args.close_runs)]
    if args.list:
        for c in cases:
            print(c.ident)
        print(f"{len(cases)} runs, seed {args.seed}")
        return
    check(args.player.exists(), f"no player at {args.player}")
    check(args.make_demo.exists(), f"no demo builder at {args.make_demo}")
    args.out.mkdir(parents=True, exist_ok=True)
    log_print(f"close pass, seed {args.seed} (the same moments again: --seed {args.seed})")
    # The displays first: one in use stops the pass before the demo is built.
    displays = Displays(args.jobs, args.wm, args.first_display)
    log_print(f"displays {' '.join(displays.names)}" + (f", {args.wm} on each" if args.wm else ""))
    try:
        log_print(f"building the demo and its user_data in {args.out / 'template'} ...")
        template = build_template(args, args.out)
        args.big_files = {}
        if "big" in loads:
            for route in routes:
                rel = close_file(template, route)
                args.big_files[rel] = big_file(args.out, template, rel, args.big_mb)
        work = args.out / "work"
        if (args.out / "runs").exists():
            shutil.rmtree(args.out / "runs")
        work.mkdir(exist_ok=True)
        started = time.monotonic()
        needed = sorted({(c.route, c.backend, c.load) for c in cases})
        log_print(f"{len(needed)} runs not closed, for the routes' spans, {args.jobs} at once ...")
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {k: pool.submit(measure_span, args, template, work, displays, *k) for k in needed}
            spans = {"/".join(k): f.result() for k, f in futures.items()}
        for k, s in spans.items():
            log_print(f"  {k}: {s['seconds']:.1f} s ({s['end']})")
        log_print(f"{len(cases)} runs closed by SIGTERM, {args.jobs} at once ...")
        results, lock = [], threading.Lock()
        with open(args.out / "results.jsonl", "w") as stream, \
                concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = [pool.submit(run_close_case, args, template, work, displays, c, spans) for c in cases]
            for record in records_as_done(futures):
                with lock:
                    results.append(record)
                    stream.write(json.dumps(record, ensure_ascii=False) + "\n")
                    stream.flush()
                    if record["class"] not in CLOSE_QUIET:
                        log_print(f"  {record['class']:<12} {record['case']} at {record['moment']:.2f} s  "
                                  f"{record['reason']}")
                    if len(results) % 50 == 0:
                        log_print(f"  {len(results)}/{len(cases)} runs in {time.monotonic() - started:.0f} s")
    finally:
        displays.close()
    shutil.rmtree(work, ignore_errors=True)
    (args.out / "spans.json").write_text(json.dumps({"seed": args.seed, "spans": spans}, indent=1))
    order = {c.ident: i for i, c in enumerate(cases)}
    results.sort(key=lambda r: order[r["case"]])
    write_close_reports(args, results, spans, routes, backends, loads, time.monotonic() - started)


def add_arguments(parser):
    """The close pass's arguments, in a group of their own."""
    close = parser.add_argument_group("the close pass")
    close.add_argument("--close", action="store_true",
                       help="the close pass instead: SIGTERM at a random moment of each route, on a display")
    close.add_argument("--seed", type=int, help="the seed of the moments (default: a new one, printed)")
    close.add_argument("--close-runs", type=int, default=8,
                       help="runs of each route, back-end and load (default 8)")
    close.add_argument("--close-loads", action="append", help=f"of {','.join(CLOSE_LOADS)} (default all)")
    close.add_argument("--close-at", type=float,
                       help="SIGTERM this many seconds after the start, once per route, back-end and load")
    close.add_argument("--big-mb", type=float, default=60,
                       help="the size of the big load's file in MB (default 60); keep it under the size "
                            "its kind may have (64 MiB for the game's record files), or the read is "
                            "refused at once")
    close.add_argument("--slow-ms", type=int, default=50,
                       help="milliseconds between the KiB of the slow load's file (default 50)")
    close.add_argument("--term-grace", type=float, default=TERM_GRACE,
                       help=f"seconds a run has to end after SIGTERM (default {TERM_GRACE}); then HANG")
    close.add_argument("--slow-close", type=float, default=3,
                       help="an end later than this many seconds after SIGTERM is SLOW-CLOSE (default 3)")
    close.add_argument("--wm", help="a window manager to run on each display (openbox, i3; default none)")
    close.add_argument("--first-display", type=int, metavar="N",
                       help="the number of the first display: the pass runs on :N to :N+J-1 (-j J) and stops "
                            "if one is in use (default: the first free numbers)")


def main(args):
    """The close pass, or with --report its reports again from its results."""
    if args.report:
        results = [json.loads(line) for line in open(args.out / "results.jsonl")]
        saved = json.loads((args.out / "spans.json").read_text())
        args.seed = saved["seed"]
        order = {k: i for i, k in enumerate(saved["spans"])}
        results.sort(key=lambda r: (order.get(f"{r['route']}/{r['backend']}/{r['load']}", 0), r["repeat"]))
        present = lambda key, known: [x for x in known if x in {r[key] for r in results}]
        write_close_reports(args, results, saved["spans"], present("route", ROUTES), present("backend", BACKENDS),
                            present("load", CLOSE_LOADS), 0)
        return
    close_main(args)


# --------------------------------------------------------------------------
# Reports


def close_cell(results):
    """The counts of the runs' classes as letters: "3C 5K"."""
    counts = class_counts(results)
    return " ".join(f"{counts[c]}{CLOSE_LETTER[c]}" for c in CLOSE_LETTER if c in counts) or "."


def write_close_reports(args, results, spans, routes, backends, loads, seconds):
    out = args.out
    counts = class_counts(results)
    write_tsv(out / "results.tsv", results,
              ["route", "backend", "load", "file", "class", "reason", "span", "moment", "term_at", "end_after",
               "status", "signal", "window_shown", "window_dat", "seconds"])
    s = ["# Damage sweep: the close pass", ""]
    took = f" in {seconds / 60:.1f} min" if seconds else ""
    s.append(f"{len(results)} runs{took}, seed {args.seed}, player {args.player}, on a display of their own; "
             f"SIGTERM at a random moment of the route's span, {args.term_grace:g} s to end: " +
             counted(counts, CLOSE_LETTER) + ".")
    s.append("")
    s.append(f"The same moments again: `tools/damage_sweep.py --close --seed {args.seed}` with the same "
             "--routes, --backends, --close-loads and --close-runs (each moment is a fraction of its span, "
             "measured again in each pass).")
    s.append("")
    s.append("Loads: none (the demo as it is); big (the route's file replaced by "
             f"{args.big_mb:g} MB of random bytes); slow (each KiB of the route's file comes "
             f"{args.slow_ms} ms after the last, as from a slow disk). The route's files: " +
             ", ".join(f"{r} {CLOSE_FILES[r]}" for r in routes) + ".")
    s.append("")
    s.append("CRASH: ended by a signal or with a sanitizer report. HANG: still running after the grace "
             "(gdb's backtrace, then SIGKILL). SUSPECT: ended, but not in order (the status and the log's "
             f"'{FAILURE_LINE}' lines disagree, status 1 with no file damaged (loads none and slow), the log's "
             "last line cut, no user_data/Window.dat written "
             "after the window was shown, status 0 without the window's close in the trace (a close before "
             "the window was made has none), the trace not "
             f"ended by the program's end). SLOW-CLOSE: in order, but more than {args.slow_close:g} s after "
             "SIGTERM. CLOSED: status 0 in order. FAILED-CLOSE: status 1 in order with its one failure line. "
             "ENDED-FIRST: the run ended before its moment (no close tried). TOO-EARLY: SIGTERM's default "
             "action ended it before it wrote its log (before the program set its handler).")
    s.append("")
    s.append("Spans, in seconds from the start to the end of a run not closed (its route's close, its own end, or "
             "its first box, which waits for a person on a display), with the first read of the load's file. "
             "Without a load SIGTERM falls anywhere in the span; with one, from that read on.")
    s.append("")
    rows = []
    for route in routes:
        for load in loads:
            row = [route, load]
            for b in backends:
                sp = spans.get(f"{route}/{b}/{load}")
                row.append(f"{sp['seconds']:.1f} ({sp['end']}" +
                           (f"; read from {sp['read']:.1f}" if sp.get("read") is not None else "") + ")"
                           if sp else ".")
            rows.append(row)
    s += table(["route", "load", *backends], rows)
    s.append("")
    s.append("Counts per route and load: " + ", ".join(f"{letter} {c}" for c, letter in CLOSE_LETTER.items()) + ".")
    s.append("")
    cells = {}
    for r in results:
        cells.setdefault((r["route"], r["load"], r["backend"]), []).append(r)
    s += table(["route", "load", *backends],
               [[route, load, *(close_cell(cells.get((route, load, b), [])) for b in backends)]
                for route in routes for load in loads])
    s.append("")
    s.append("## Runs that did not close in order, by class and reason")
    s.append("")
    # The seconds to the end differ from run to run: not a group of their own.
    for (cls, reason), rs in groups_of(results, [c for c in CLOSE_LETTER if c not in CLOSE_QUIET],
                                       lambda r: (r["class"],
                                                  re.sub(r"\d+(\.\d+)? s after", "N s after", r["reason"]))):
        s += group_heading(cls, reason, rs)
        by = {}
        for r in rs:
            by.setdefault(f"{r['backend']}/{r['route']}/{r['load']}", []).append(r)
        for k, runs in by.items():
            s.append(f"- {k} (span {runs[0]['span']:.1f} s): SIGTERM at " +
                     ", ".join(f"{r['moment']:.2f} s" + (f" (ended {r['end_after']:.1f} s later)"
                                                         if r["end_after"] is not None and cls != "CRASH"
                                                         else "") for r in runs))
        s += group_lines("Last lines of the error output", sorted({line for r in rs for line in r["last_stderr"][-2:]}),
                         8)
        s.append("")
    write_summary(out, s, counts, CLOSE_LETTER)

    def about(r, d):
        d.append(f"- route {r['route']}, back-end {r['backend']} (the log says {r['drawn_by']}), load {r['load']}"
                 f"{' (' + r['file'] + ')' if r['file'] else ''}")
        d.append(f"- **{r['class']}**{' - ' + r['reason'] if r['reason'] else ''}")
        where = "" if r["fraction"] is None else f"{r['fraction']:.3f} of the window, "
        d.append(f"- SIGTERM at {r['moment']:.2f} s ({where}span {r['span']:.1f} s"
                 f"{'' if r.get('read') is None else ', the file read from ' + format(r['read'], '.1f') + ' s'}); "
                 f"sent at {r['term_at']} s, ended {r['end_after']} s after it; status {r['status']}, signal "
                 f"{r['signal']}, {r['seconds']} s in all")
        d.append(f"- window shown: {'yes' if r['window_shown'] else 'no'}; user_data/Window.dat written: "
                 f"{'yes' if r['window_dat'] else 'no'}; failure lines: " +
                 (" | ".join(r["failures"]) if r["failures"] else "none"))
        for b in r["boxes"]:
            d.append(f"- box: {b['caption']}: {b['text']}" +
                     (" (waited for a person)" if b["answer"] is None else f" -> {b['answer']}"))
        d.append(f"- rerun: `{r['rerun']}`; its outputs: runs/{r['case']}/")
        fenced(d, "Last lines of the error output", r["last_stderr"])

    write_details(out, "Damage sweep, the close pass: the runs that did not close in order",
                  [r for r in results if r["class"] not in CLOSE_QUIET], about)
