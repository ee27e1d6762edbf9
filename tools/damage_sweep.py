#!/usr/bin/env python3
"""Damage sweep: the player run headless on the demo with one file damaged;
its close pass closes it by a signal at random moments, on a display.

Builds the demo project into a scratch folder with make_demo, makes its data/
from default/ and its user_data/ by playing a few scripted sessions (the
options left with the ranking entered by itself under the fixed name, which
writes Option.dat; Boot.dat from the start-up dialog; Window.dat at every
close; a story whose first stage is cleared, its replay saved with F1, its
ranking entered and the story saved by itself on the way back to the world
map; the challenge stage cleared, which writes Challenge.dat and its ranking).
Then, for every file of that folder, every damage, every back-end and every
route, it copies the folder, damages the one file, runs the player on a
frame-keyed script and sorts the run into one of

  CRASH        ended by a signal, or a sanitizer report on its error output
  HANG         still running at the time limit, and again in a second run
               given twice as long (gdb's backtrace of every thread is kept;
               then SIGTERM, and SIGKILL when that has not ended it within
               TERM_GRACE seconds: the reason says "SIGTERM answered (status
               N)" or "SIGTERM not answered")
  FAILED-CLOSE status 1 after an error box ("[message box] ..." on its error
               output) with a line in its log that the undamaged run lacks
  WENT-ON      status 0 at the script's close, the route's stage played, the
               damaged file read (for a removed one: tried or looked for)
  NOT-READ     the same, but the run never read the damaged file: it proves
               nothing about it
  SUSPECT      anything else: status 0 after the program closed itself (with
               or without a box), the script's close reached but the route's
               stage never played, status 1 without a box or a new log line,
               another status

Which files a run read comes from the player's error output: with
QUORVEL4_TRACE=1 it names each file it opens to read ("[file] read PATH",
"[file] absent PATH" when it is missing) and each one it looks for ("[file]
look PATH").

Damages: missing (removed), cut37 (cut to 37 bytes), half (cut to half its
size), garbage (the same size of random bytes), hdrgarbage (its format's
header kept, random bytes after it: the data version of a record file, the
file header of a BMP, the RIFF header of a WAV, the header chunk of a MIDI
file) and trailing (37 random bytes added after the end). A damage that
cannot apply (a file of 37 bytes or less cut to 37) is left out. The random
bytes depend only on the file's path and the damage, so a rerun repeats them.

Back-ends: d3d (System.ini Direct3D=1) and dd (Direct3D=0), in a window
(WindowMode=1); for user_data/Boot.dat also ask (Direct3D=2: the start-up
dialog, the one reader of Boot.dat, on the title route); dd8 (DirectDraw in full screen at 256 colours, Bpp=8) only
when asked for, the one mode that reads the blend tables bmp/hbt/*.

Routes, each a frame-keyed script that closes a few frames after its end:
  title      the title, then the close
  story      "スタート", slot 2: the new story's world map starts the first stage
  map        "コンティニュー", slot 1: the saved story's world map, the cursor
             walked to the second stage, its list, "ステージに挑む"
  challenge  "チャレンジ", the challenge stage
  replay     "リプレイ", the saved replay chosen in the open dialog (a close
             by time 20 s after the dialog ends a run whose dialog still
             waits: with no file to open it waits for a person)

The undamaged run of each route (twice, on each back-end) gives the log
lines a damaged run is compared with and the files the route reads. Every
route starts the same way, through the title: a file that the title route
reads runs there, and on each other route that reads it more often (again on
its own way, such as a stage's pictures when the stage is set up); any other
file on the routes that read it; a file that no route reads on the title
route, where it comes out NOT-READ, and the summary lists it. The player
reads default/ only when data/ is missing: default/'s files are damaged with
data/ removed, so that the first start copies the damage (the question box
is answered yes), and count as read through their copies in data/. --routes
names the routes of every file; --all-routes runs all five for every file.

Output (in --out): summary.md (the matrix of classes and the runs that were
not WENT-ON grouped by class, reason and box), details.md (each such run:
file, damage, back-end, route, status, whether the file was read, SIGTERM's
answer, boxes, dialogs, new log lines, the log's and the trace's last lines,
backtrace), results.tsv (every run), and runs/<case>/ with the error output,
log and trace of every run that was not WENT-ON or NOT-READ (with --keep, the whole folder, to run the player in by hand).

    tools/damage_sweep.py [--player build/quorvel4] [--make-demo build/make_demo]
                          [-j 4] [--timeout 60] [--out build/damage-sweep]
                          [--files GLOB,...] [--damages missing,...]
                          [--backends d3d,dd] [--routes story,...]
                          [--repeat N] [--keep] [--all-routes] [--list]

GLOB is matched against the file's path in the game folder (data/stg4/*,
user_data/story/Story01.dat, bgm/*.mid). A case that crashed is run again
under gdb (up to --crash-retries times) for its backtrace.

The close pass (--close) closes the player instead, by SIGTERM, at a random
moment of each route, on a display; it is tools/damage_sweep_close.py, whose
description --help shows after this one.
"""
import argparse
import collections
import concurrent.futures
import dataclasses
import fnmatch
import json
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# --------------------------------------------------------------------------
# Scripts

DECIDE, CANCEL, UP, DOWN, RIGHT, F1 = 90, 88, 38, 40, 39, 112


def key(frame, vk):
    return f"#{frame}:key:{vk}"


def shifted(script, by):
    """A frame-keyed script with every frame moved by `by`."""
    out = []
    for item in script.split(","):
        colon = item.index(":")
        out.append(f"#{int(item[1:colon]) + by}{item[colon:]}")
    return ",".join(out)


# The first playing frame of a stage given on the command line; the ways
# below are keyed to it.
FIRST_PLAY_FRAME = 172
# Through the first stage (w01-1) to its goal.
WAY_THROUGH_FIRST_STAGE = "#180:keydown:39,#340:keydown:90,#370:keyup:90,#497:keydown:90,#526:keyup:90,#760:keyup:39"


def way_through_second_layout():
    """Through the second stage's layout (w01-2, c01) to its goal: right held,
    the sword swung at the enemies (a swing stops the walk), jumps over the
    spikes and up the staircase."""
    s = ["#180:keydown:39"]
    for a, b in ((270, 330), (450, 570)):
        for f in range(a, b + 1, 12):
            s.append(f"#{f}:key:88,#{f + 3}:keyup:39,#{f + 4}:keydown:39")
    for j in (376, 860, 905, 950):
        s.append(f"#{j}:keydown:90,#{j + 30}:keyup:90")
    return ",".join(s) + ",#1000:keyup:39"


def decide_through_result_table(frame):
    """Decide at `frame` on a stage-end screen whose ranking is entered by
    itself: the result table that the decide opens holds the game at that
    frame; decide again at its 30th held frame closes it. The key goes up in
    between, so that the second press is a new one."""
    return f"#{frame}:keydown:90,#{frame}.2:keyup:90,#{frame}.30:keydown:90,#{frame}.32:keyup:90"


def join(*items):
    return ",".join(i for i in items if i)


@dataclasses.dataclass
class Setup:
    name: str
    script: str
    ini: dict          # System.ini keys set for the session
    makes: list        # globs under user_data/ that the session must leave


SETUPS = [
    # Down five times to "オプション"; the fourth row (ranking entry) one down
    # to "自動登録(登録名固定)"; back. Direct3D=2 asks in the start-up
    # dialog, which takes its default and writes Boot.dat.
    Setup("options",
          join(*[key(30 + 4 * i, DOWN) for i in range(5)], key(60, DECIDE),
               *[key(100 + 4 * i, DOWN) for i in range(3)], key(114, DECIDE), key(120, DOWN), key(126, DECIDE),
               key(140, CANCEL), "#200:close"),
          {"Direct3D": "2"}, ["Boot.dat", "Option.dat", "Window.dat"]),
    # "スタート", slot 1; the first half to its goal, F1 saves the replay
    # (the save dialog takes its proposed name); the second half to its goal;
    # decide enters the ranking and shows the result table; decide again, and
    # the world map saves the story by itself.
    Setup("story",
          join(key(40, DECIDE), key(60, DECIDE), shifted(WAY_THROUGH_FIRST_STAGE, 262 - FIRST_PLAY_FRAME),
               key(930, F1), key(950, DECIDE), shifted(way_through_second_layout(), 1132 - FIRST_PLAY_FRAME),
               decide_through_result_table(2100), "#2200:close"),
          {}, ["rpl4/*.rpl4_833", "story/Story01.dat", "story/w01.rkg"]),
    # "チャレンジ", its stage to the goal, the ranking and the list again.
    Setup("challenge",
          join(key(30, DOWN), key(34, DOWN), key(40, DECIDE), key(90, DECIDE),
               shifted(way_through_second_layout(), 272 - FIRST_PLAY_FRAME), decide_through_result_table(1200),
               "#1290:close"),
          {}, ["challenge/Challenge.dat", "challenge/c01.rkg"]),
]


# The close by time of a route whose game thread may wait on a dialog, long
# after the frame-keyed close would have ended an undisturbed run; the
# snapshot before it shows that it came.
LATE_SNAP = "late-close"
LATE_CLOSE = f"#50+20000:snap:{LATE_SNAP},#50+20000:close"


@dataclasses.dataclass
class Route:
    name: str
    script: str
    close: int             # the frame of the script's close
    markers: list          # trace lines the route passes, in order
    played: int            # playing frames (state digests) at least, after the stage's set-up


ROUTES = {
    r.name: r for r in [
        Route("title", "#60:close", 60, ["GameLoop first frame"], 0),
        Route("story", join(key(40, DECIDE), key(50, DOWN), key(60, DECIDE), key(270, DECIDE), "#290:close"), 290,
              ["GameLoop first frame", "In SetStage", "Out SetStage"], 20),
        Route("map", join(key(20, DOWN), key(30, DECIDE), key(40, DECIDE), *[key(80 + 4 * i, RIGHT) for i in range(10)],
                          key(140, DECIDE), key(150, UP), key(160, DECIDE), "#370:close"), 370,
              ["GameLoop first frame", "In SetStage", "Out SetStage"], 20),
        Route("challenge", join(key(30, DOWN), key(34, DOWN), key(40, DECIDE), key(90, DECIDE), "#300:close"), 300,
              ["GameLoop first frame", "In SetStage", "Out SetStage"], 20),
        # The open dialog comes at frame 50, in its name field, and waits for
        # the keys given by time after it: Shift+Tab to the list, down to its
        # first file, Enter. Without a file to open the dialog stays, as for
        # a person, and the game waits: the close by time ends it (the
        # frame-keyed one never comes).
        Route("replay", join(*[key(30 + 4 * i, DOWN) for i in range(4)], key(50, DECIDE),
                             "#50+1400:keydown:16,#50+1450:key:9,#50+1500:keyup:16",
                             "#50+1550:key:40,#50+1800:key:13", "#180:close", LATE_CLOSE), 180,
              ["GameLoop first frame", "In SetStage", "Out SetStage"], 20),
    ]
}

BACKENDS = {
    "d3d": {"Direct3D": "1", "WindowMode": "1"},
    "dd": {"Direct3D": "0", "WindowMode": "1"},
    "dd8": {"Direct3D": "0", "WindowMode": "0", "Bpp": "8"},
    "ask": {"Direct3D": "2", "WindowMode": "1"},
}
DEFAULT_BACKENDS = ["d3d", "dd"]
# Files that a start other than the default two reads: the start-up dialog,
# shown only with Direct3D=2, reads Boot.dat for its choices. It is read
# before the title, the same on every route: such a start runs the title
# route alone.
EXTRA_BACKENDS = {"user_data/Boot.dat": ["ask"]}
START_ONLY_BACKENDS = {"ask"}

DAMAGES = ["missing", "cut37", "half", "garbage", "hdrgarbage", "trailing"]

QUESTION_CAPTION = "デフォルトデータ作成の確認"  # the first start's question, not an error

# --------------------------------------------------------------------------
# Files and damages


def file_kind(rel, data):
    suffix = rel.rsplit(".", 1)[-1].lower() if "." in rel else ""
    if suffix == "bmp":
        return "bmp"
    if suffix == "wav":
        return "wav"
    if suffix == "mid":
        return "mid"
    if rel == "System.ini":
        return "ini"
    if data[:4] == (833).to_bytes(4, "little"):
        return "record"
    return "raw"


HEADER_KEPT = {"record": 4, "bmp": 14, "wav": 12, "mid": 14}


def noise(rel, damage, n):
    return random.Random(f"{rel}|{damage}").randbytes(n)


def damaged_bytes(rel, data, damage):
    """The file's bytes after `damage`; None for a removed file. Raises
    ValueError when the damage cannot apply to it."""
    kind = file_kind(rel, data)
    if damage == "missing":
        return None
    if damage == "cut37":
        if len(data) <= 37:
            raise ValueError("not longer than 37 bytes")
        return data[:37]
    if damage == "half":
        if len(data) < 2:
            raise ValueError("too short")
        return data[: len(data) // 2]
    if damage == "garbage":
        return noise(rel, damage, len(data))
    if damage == "hdrgarbage":
        keep = HEADER_KEPT.get(kind)
        if keep is None or len(data) <= keep:
            raise ValueError(f"no header kept for a {kind} file")
        return data[:keep] + noise(rel, damage, len(data) - keep)
    if damage == "trailing":
        return data + noise(rel, damage, 37)
    raise ValueError(damage)


def set_ini(folder, keys):
    """Sets System.ini keys (key=value lines before the "Exit" line)."""
    path = folder / "System.ini"
    text = path.read_bytes().decode("cp932")
    newline = "\r\n" if "\r\n" in text else "\n"
    lines = text.split(newline)
    for k, v in keys.items():
        for i, line in enumerate(lines):
            if line.split("=", 1)[0].strip().lower() == k.lower():
                lines[i] = f"{k}={v}"
                break
        else:
            at = next((i for i, line in enumerate(lines) if line.strip() == "Exit"), len(lines))
            lines.insert(at, f"{k}={v}")
    path.write_bytes(newline.join(lines).encode("cp932"))


# --------------------------------------------------------------------------
# Running the player


@dataclasses.dataclass
class Run:
    status: int = None      # exit status; None when killed at the time limit or by a signal
    signal: int = None
    hung: bool = False
    sigterm: str = ""       # at the time limit: "answered (status N)", "answered (signal X)" or "not answered"
    late_close: bool = False  # the close by time came (LATE_CLOSE)
    seconds: float = 0.0
    backtrace: str = ""
    stderr: str = ""
    log: str = ""
    trace: str = ""


def player_env(folder, script):
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL4_")}
    env.update({
        "SDL_VIDEODRIVER": "dummy",
        "SDL_AUDIODRIVER": "dummy",
        "XDG_RUNTIME_DIR": str(folder / "run"),
        "QUORVEL4_MSGBOX_ANSWER": "1",
        "QUORVEL4_TRACE": "1",
        "QUORVEL4_DIGEST": "1",
        "QUORVEL4_INJECT": script,
    })
    return env


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def read_text(path, encoding):
    try:
        return path.read_bytes().decode(encoding, errors="replace")
    except OSError:
        return ""


def gdb_backtrace(pid):
    if not shutil.which("gdb"):
        return "(no gdb on this machine)"
    try:
        out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "set pagination off",
                              "-ex", "thread apply all bt 30"],
                             capture_output=True, text=True, errors="replace", timeout=120).stdout
    except subprocess.TimeoutExpired:
        return "(gdb did not finish within 120 s)"
    return "\n".join(line for line in out.splitlines() if re.match(r"^(Thread |#)", line))


# Seconds a run still going at its time limit has to end after SIGTERM.
TERM_GRACE = 10


def ended(run, code, folder):
    """A run's end from its return code (None: killed after its time) and
    what it left in `folder`: its error output, log and trace."""
    if code is not None:
        if code < 0:
            run.signal = -code
        else:
            run.status = code
    run.stderr = read_text(folder / "stderr.txt", "utf-8")
    run.log = read_text(folder / "Report_Game.txt", "cp932")
    run.trace = read_text(folder / "DU_Vadi.txt", "cp932")


def run_player(player, folder, script, timeout):
    """Runs the player in `folder` on `script` with the time limit `timeout`."""
    (folder / "run").mkdir(exist_ok=True)
    os.chmod(folder / "run", 0o700)
    for name in ("DU_Vadi.txt", "Report_Game.txt", "stderr.txt", LATE_SNAP + ".png"):
        (folder / name).unlink(missing_ok=True)
    result = Run()
    start = time.monotonic()
    with open(folder / "stderr.txt", "wb") as err:
        proc = subprocess.Popen([str(player)], cwd=folder, env=player_env(folder, script), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err, preexec_fn=no_core, start_new_session=True)
        try:
            code = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            result.hung = True
            result.seconds = time.monotonic() - start
            result.backtrace = gdb_backtrace(proc.pid)
            # A close asked for first, as a desktop asks: whether the program
            # still answers it is part of the finding; then the kill.
            proc.send_signal(signal.SIGTERM)
            try:
                answered = proc.wait(timeout=TERM_GRACE)
                result.sigterm = (f"answered (signal {signal.Signals(-answered).name})" if answered < 0
                                  else f"answered (status {answered})")
            except subprocess.TimeoutExpired:
                result.sigterm = "not answered"
                proc.kill()
                proc.wait()
            code = None
    if not result.hung:
        result.seconds = time.monotonic() - start
    ended(result, code, folder)
    result.late_close = (folder / (LATE_SNAP + ".png")).exists()
    return result


def gdb_crash_backtrace(player, folder, script, timeout):
    """Runs the player under gdb in `folder`; the backtrace of every thread
    when it stopped on a signal, else ''."""
    if not shutil.which("gdb"):
        return ""
    for name in ("DU_Vadi.txt", "Report_Game.txt", "stderr.txt"):
        (folder / name).unlink(missing_ok=True)
    (folder / "run").mkdir(exist_ok=True)
    try:
        out = subprocess.run(["gdb", "-batch", "-ex", "set pagination off", "-ex", "handle SIGPIPE nostop noprint",
                              "-ex", "run 2>stderr.txt", "-ex", "thread apply all bt 30", "--args", str(player)],
                             cwd=folder, env=player_env(folder, script), capture_output=True, text=True,
                             errors="replace", timeout=timeout + 60, stdin=subprocess.DEVNULL,
                             preexec_fn=no_core, start_new_session=True).stdout
    except subprocess.TimeoutExpired:
        return ""
    if "received signal" not in out:
        return ""
    return "\n".join(line for line in out.splitlines() if re.match(r"^(Thread |#)", line))


# --------------------------------------------------------------------------
# Reading a run


BOX = re.compile(r"\[message box\] (.*?) -> (-?\d+)\n", re.S)
SANITIZER = re.compile(r"ERROR: AddressSanitizer|runtime error:|WARNING: ThreadSanitizer|ERROR: LeakSanitizer")


def boxes_of(stderr):
    out = []
    for m in BOX.finditer(stderr):
        caption, _, text = m.group(1).partition(": ")
        out.append({"caption": caption, "text": text.strip(), "answer": int(m.group(2))})
    return out


def dialogs_of(stderr):
    return [line[len("[dialog] "):] for line in stderr.splitlines() if line.startswith("[dialog] ")]


FILE_USE = re.compile(r"^\[file\] (read|absent|look) (.*)$", re.M)


def files_used(stderr, folder):
    """{path in the game folder: {"read"|"absent"|"look": times}} from the
    player's "[file] ..." lines (QUORVEL4_TRACE=1): the files it opened to
    read, tried to open and found missing, or looked for."""
    base = str(folder.resolve()) + "/"
    used = {}
    for what, path in FILE_USE.findall(stderr):
        if path.startswith(base):
            path = path[len(base):]
        elif path.startswith("/"):
            continue                      # outside the game folder
        path = os.path.normpath(path)
        kinds = used.setdefault(path, {})
        kinds[what] = kinds.get(what, 0) + 1
    return used


def read_file(used, rel, damage, fresh):
    """Whether a run with `used` (files_used) read the damaged file: opened it
    to read, or, for a removed one, tried to or looked whether it is there.
    A file of default/ counts through its copy in data/ as well, which the
    first start makes from it."""
    names = [rel]
    if fresh and rel.startswith("default/"):
        names.append("data/" + rel[len("default/"):])
    kinds = {"read", "absent", "look"} if damage == "missing" else {"read"}
    return any(kinds & set(used.get(n, {})) for n in names)


def trace_lines(trace):
    return [line for line in trace.replace("\r\n", "\n").split("\n") if line and not line.startswith("Digest ")]


def frames_shown(trace):
    """The frames the run showed, from the line the trace ends with; else the
    last playing frame, or 0."""
    m = re.search(r"Frames shown : (\d+)", trace)
    if m:
        return int(m.group(1))
    frames = re.findall(r"^Digest (\d+) ", trace, re.M)
    return int(frames[-1]) if frames else 0


def route_reached(trace, route):
    """Whether the trace passes the route's markers in order and then plays
    the route's frames."""
    at = 0
    for marker in route.markers:
        found = trace.find(marker, at)
        if found < 0:
            return False, f"no '{marker}'"
        at = found + len(marker)
    played = len(re.findall(r"^Digest \d+ ", trace[at:], re.M))
    if played < route.played:
        return False, f"{played} playing frames"
    return True, ""


# The lines of the log's machine report whose numbers change from run to run
# (free memory and disk, the process number ...): compared without them.
MACHINE_LINES = re.compile(r"^(OS|CPU|Mem|Vir|HD|VRAM|TextureMem|RefreshRate|RR|VSync)\b")


def normal_line(line):
    """A log line as it is compared with the undamaged run's: the same text,
    but for the numbers of the machine report."""
    line = line.strip()
    return re.sub(r"\d+", "#", line) if MACHINE_LINES.match(line) else line


def log_lines(log):
    return [line for line in log.replace("\r\n", "\n").split("\n") if line.strip()]


def back_end_of(log):
    if "VRAM Total" in log:
        return "dd"
    if "TextureMem" in log or "Device " in log:
        return "d3d"
    return "?"


def classify(run, route, baseline_log, damaged="", read=True):
    """(class, reason) of a run; `baseline_log` holds the normalised log
    lines of the undamaged run, `damaged` the damaged file's path, `read`
    whether the run read it (a run that went on without reading it proved
    nothing about it: NOT-READ)."""
    boxes = [b for b in boxes_of(run.stderr) if b["caption"] != QUESTION_CAPTION]
    new_log = [line for line in log_lines(run.log) if normal_line(line) not in baseline_log]
    named = damaged and any(damaged.replace("/", "\\") in line for line in new_log)
    sanitizer = SANITIZER.search(run.stderr)
    if run.signal is not None:
        return "CRASH", f"signal {signal.Signals(run.signal).name}"
    if sanitizer:
        return "CRASH", f"sanitizer report ({sanitizer.group(0)})"
    if run.hung:
        return "HANG", f"still running after {run.seconds:.0f} s, SIGTERM {run.sigterm}"
    scripted_close = frames_shown(run.trace) >= route.close
    if run.status == 1:
        if not boxes:
            return "SUSPECT", "status 1 without a box"
        if not new_log:
            return "SUSPECT", "status 1 without a new log line"
        return "FAILED-CLOSE", "" if read else "the file never read"
    if run.status == 0:
        reached, why = route_reached(run.trace, route)
        if scripted_close and reached:
            if not read:
                return "NOT-READ", "after a box" if boxes else ""
            return "WENT-ON", "after a box" if boxes else ""
        if run.late_close:
            return "SUSPECT", "status 0 at the close by time, the game waiting on a dialog, route not reached" + \
                (" after a box" if boxes else "") + (", the log names the file" if named else "")
        if not scripted_close:
            return "SUSPECT", "status 0, closed before the script's close" + (" after a box" if boxes else ", no box")
        return "SUSPECT", "status 0 at the script's close, route not reached" + (" after a box" if boxes else "") + \
            (", the log names the file" if named else "") + f" ({why})"
    return "SUSPECT", f"status {run.status}"


def classify_case(run, route, baseline_log, case, folder):
    """classify for a damaged run, with whether it read its file; a reason
    of SUSPECT gets ", the file never read" where it did not."""
    read = read_file(files_used(run.stderr, folder), case.file, case.damage, case.fresh)
    cls, reason = classify(run, route, baseline_log, case.file, read)
    if cls == "SUSPECT" and not read:
        reason += ", the file never read"
    return cls, reason, read


# --------------------------------------------------------------------------
# The sweep


@dataclasses.dataclass
class Case:
    file: str
    damage: str
    backend: str
    route: str
    fresh: bool   # data/ removed: the first start makes it from the damaged default/
    repeat: int = 0

    @property
    def ident(self):
        tag = re.sub(r"[^A-Za-z0-9._-]+", "_", self.file)
        return f"{tag}--{self.damage}--{self.backend}--{self.route}" + (f"--{self.repeat}" if self.repeat else "")


def log_print(*args):
    print(*args, flush=True)


def check(cond, message):
    if not cond:
        sys.exit(f"damage_sweep: {message}")


def build_template(args, out):
    """The demo with data/ and user_data/ made; its folder."""
    template = out / "template"
    if template.exists():
        shutil.rmtree(template)
    made = subprocess.run([str(args.make_demo), str(template)], capture_output=True, text=True)
    check(made.returncode == 0, f"make_demo failed: {made.stderr}")
    shutil.copytree(template / "default", template / "data")
    (template / "user_data").mkdir(exist_ok=True)
    ini = (template / "System.ini").read_bytes()
    for setup in SETUPS:
        set_ini(template, setup.ini)
        run = run_player(args.player, template, setup.script, 240)
        (template / "System.ini").write_bytes(ini)
        check(run.status == 0, f"the set-up session '{setup.name}' ended with {run.status or run.signal}"
              f"{' (time limit)' if run.hung else ''}:\n{run.stderr}\n{run.trace[-3000:]}")
        for glob in setup.makes:
            check(list((template / "user_data").glob(glob)),
                  f"the set-up session '{setup.name}' left no user_data/{glob}")
    option = (template / "user_data" / "Option.dat").read_bytes()
    check(option[20:24] == (3).to_bytes(4, "little"), "Option.dat does not hold the ranking entered by itself")
    for name in ("DU_Vadi.txt", "Report_Game.txt", "stderr.txt"):
        (template / name).unlink(missing_ok=True)
    shutil.rmtree(template / "run", ignore_errors=True)
    return template


def template_files(template):
    files = []
    for path in sorted(template.rglob("*")):
        if path.is_file():
            files.append(path.relative_to(template).as_posix())
    return files


def fresh_for(rel):
    """default/ is read only when data/ is missing: its files are damaged
    with data/ removed, so that the first start copies the damage."""
    return rel.startswith("default/")


def backends_for(rel, backends, asked):
    """The back-ends of a file: those asked for (--backends), else the
    default two and, for a file that only the start-up dialog reads, the
    start that shows it."""
    if asked:
        return backends
    return backends + [b for b in EXTRA_BACKENDS.get(rel, []) if b not in backends]


def uses(baseline, names):
    return sum(baseline["used"].get(n, 0) for n in names)


def routes_for(rel, backend, routes, all_routes, baselines):
    """The routes of a file on a back-end. Asked for by name (--routes),
    those; with --all-routes, all; else those whose undamaged run read the
    file or looked for it (default/ through its copy in data/). Every route
    starts the same way, through the title: a file that the title route
    reads is run there, and on the other routes only where they read it
    more often, again on their own way. A file that no route reads runs
    on the title route, to show that."""
    if routes:
        return routes
    if all_routes:
        return list(ROUTES)
    if backend in START_ONLY_BACKENDS:
        return ["title"]
    fresh = fresh_for(rel)
    names = {rel, "data/" + rel[len("default/"):]} if fresh else {rel}
    at_start = uses(baselines[(fresh, backend, "title")], names)
    reading = [r for r in ROUTES if uses(baselines[(fresh, backend, r)], names) > (0 if r == "title" else at_start)]
    return reading or ["title"]


def prepare(template, case, folder):
    shutil.copytree(template, folder, symlinks=True)
    set_ini(folder, BACKENDS[case.backend])
    if case.fresh:
        shutil.rmtree(folder / "data")
    if case.damage == "none":
        return
    path = folder / case.file
    new = damaged_bytes(case.file, path.read_bytes(), case.damage)
    if new is None:
        path.unlink()
    else:
        path.write_bytes(new)


def keep_outputs(folder, dest, keep_all):
    if dest.exists():
        shutil.rmtree(dest)
    if keep_all:
        shutil.copytree(folder, dest, symlinks=True)
        return
    dest.mkdir(parents=True)
    for name in ("stderr.txt", "Report_Game.txt", "DU_Vadi.txt"):
        if (folder / name).exists():
            shutil.copy2(folder / name, dest / name)


def new_files(template, folder, case):
    """Files the run left that the template lacks (a damaged file kept
    aside, a rewritten one), in user_data/."""
    before = {p.relative_to(template).as_posix() for p in (template / "user_data").rglob("*") if p.is_file()}
    after = {p.relative_to(folder).as_posix() for p in (folder / "user_data").rglob("*") if p.is_file()}
    return sorted(after - before)


def rerun_command(case):
    return (f"tools/damage_sweep.py --files '{case.file}' --damages {case.damage} --backends {case.backend} "
            f"--routes {case.route}")


def records_as_done(futures):
    """The runs' records as they end. A run that fails in the sweep itself
    (not in the player) stops the sweep at once: the runs not yet started are
    dropped, so its error shows now and not after every other run."""
    for future in concurrent.futures.as_completed(futures):
        try:
            yield future.result()
        except BaseException:
            for other in futures:
                other.cancel()
            raise


def run_case(args, template, work, case, baselines):
    folder = work / case.ident
    if folder.exists():
        shutil.rmtree(folder)
    prepare(template, case, folder)
    route = ROUTES[case.route]
    base = baselines[(case.fresh, case.backend, case.route)]["log"]
    run = run_player(args.player, folder, route.script, args.timeout)
    cls, reason, read = classify_case(run, route, base, case, folder)
    if cls == "HANG":
        # A crowded machine slows the frames: a hang counts when a second run,
        # given twice the time, does not end either.
        first = run
        shutil.rmtree(folder)
        prepare(template, case, folder)
        run = run_player(args.player, folder, route.script, 2 * args.timeout)
        cls, reason, read = classify_case(run, route, base, case, folder)
        if cls == "HANG":
            reason += f" (and after {first.seconds:.0f} s in a first run)"
            run.backtrace = (f"(second run, after {run.seconds:.0f} s)\n{run.backtrace}\n\n"
                             f"(first run, after {first.seconds:.0f} s)\n{first.backtrace}")
        else:
            reason = (reason + "; " if reason else "") + f"a first run was still running after {first.seconds:.0f} s"
    record = {
        "case": case.ident, "file": case.file, "damage": case.damage, "backend": case.backend,
        "route": case.route, "fresh": case.fresh, "class": cls, "reason": reason, "read": read,
        "sigterm": run.sigterm,
        "status": run.status, "signal": signal.Signals(run.signal).name if run.signal else None,
        "seconds": round(run.seconds, 1), "frames": frames_shown(run.trace),
        "frames_line": "Frames shown : " in run.trace, "late_close": run.late_close,
        "drawn_by": back_end_of(run.log),
        "boxes": boxes_of(run.stderr), "dialogs": dialogs_of(run.stderr),
        "new_log": [line for line in log_lines(run.log)
                    if normal_line(line) not in base][:30],
        "last_log": log_lines(run.log)[-8:], "last_trace": trace_lines(run.trace)[-15:],
        "user_data_new": new_files(template, folder, case),
        "backtrace": run.backtrace, "rerun": rerun_command(case),
    }
    if cls == "CRASH" and args.crash_retries:
        for attempt in range(args.crash_retries):
            shutil.rmtree(folder)
            prepare(template, case, folder)
            bt = gdb_crash_backtrace(args.player, folder, route.script, args.timeout)
            if bt:
                record["backtrace"] = f"(gdb, attempt {attempt + 1} of {args.crash_retries})\n{bt}"
                break
        else:
            record["backtrace"] = f"(did not crash again under gdb in {args.crash_retries} attempts)"
    if cls not in ("WENT-ON", "NOT-READ"):
        keep_outputs(folder, args.out / "runs" / case.ident, args.keep)
    shutil.rmtree(folder, ignore_errors=True)
    return record


def baseline(args, template, work, fresh, backend, route_name):
    """The undamaged run (two runs, so that a line that one run lacks is no
    damage's), with a check that the route is reached: {"log": its normalised
    log lines, "used": {file read or looked for: times}}."""
    lines, used = set(), {}
    route = ROUTES[route_name]
    for attempt in range(2):
        case = Case("", "none", backend, route_name, fresh, attempt)
        folder = work / f"baseline--{'fresh--' if fresh else ''}{backend}--{route_name}--{attempt}"
        if folder.exists():
            shutil.rmtree(folder)
        prepare(template, case, folder)
        run = run_player(args.player, folder, route.script, args.timeout)
        cls, reason = classify(run, route, {normal_line(x) for x in log_lines(run.log)})
        if cls != "WENT-ON":
            keep_outputs(folder, args.out / "runs" / folder.name, True)
            sys.exit(f"damage_sweep: the undamaged {backend} run of the route '{route_name}'"
                     f"{' from default/' if fresh else ''} is {cls} ({reason}); see {args.out / 'runs' / folder.name}")
        lines |= {normal_line(x) for x in log_lines(run.log)}
        for name, kinds in files_used(run.stderr, folder).items():
            used[name] = max(used.get(name, 0), sum(kinds.values()))
        shutil.rmtree(folder, ignore_errors=True)
    return {"log": lines, "used": used}


def split_list(values, known, what):
    if not values:
        return None
    out = []
    for v in values:
        out += [x for x in v.split(",") if x]
    bad = [x for x in out if known is not None and x not in known]
    if bad:
        check(False, f"unknown {what}: {', '.join(bad)} (known: {', '.join(known)})")
    return out


def parser():
    """The command's arguments, the close pass's among them."""
    import damage_sweep_close as close
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog=__doc__ + "\n" + close.__doc__)
    p.add_argument("--player", type=Path, default=ROOT / "build" / "quorvel4")
    p.add_argument("--make-demo", type=Path, default=ROOT / "build" / "make_demo")
    p.add_argument("-j", "--jobs", type=int, default=4, help="runs at once (default 4)")
    p.add_argument("--timeout", type=float, default=60,
                   help="seconds a run may take (default 60); one that does not end runs again with twice as long")
    p.add_argument("--out", type=Path, help="(default build/damage-sweep, for the close pass build/damage-sweep/close)")
    p.add_argument("--files", action="append", help="globs of files (paths in the game folder), comma-separated")
    p.add_argument("--damages", action="append", help=f"of {','.join(DAMAGES)}")
    p.add_argument("--backends", action="append", help=f"of {','.join(BACKENDS)} (default d3d,dd)")
    p.add_argument("--routes", action="append", help=f"of {','.join(ROUTES)} (default: see above)")
    p.add_argument("--repeat", type=int, default=1, help="runs of each case (default 1)")
    p.add_argument("--all-routes", action="store_true", help="every route for every file")
    p.add_argument("--keep", action="store_true", help="keep the whole folder of each run that was not WENT-ON")
    p.add_argument("--crash-retries", type=int, default=3, help="gdb runs for a crash's backtrace (default 3)")
    p.add_argument("--list", action="store_true", help="list the cases and stop")
    p.add_argument("--report", action="store_true",
                   help="write summary.md and details.md again from the results.jsonl in --out, running nothing")
    close.add_arguments(p)
    return p


def main():
    args = parser().parse_args()
    args.player = args.player.resolve()
    args.make_demo = args.make_demo.resolve()
    if args.out is None:
        args.out = ROOT / "build" / "damage-sweep" / ("close" if args.close else "")
    args.out = args.out.resolve()
    if args.close:
        import damage_sweep_close as close
        close.main(args)
        return
    if args.report:
        results = [json.loads(line) for line in open(args.out / "results.jsonl")]
        routes, damages = list(ROUTES), DAMAGES + ["none"]
        results.sort(key=lambda r: (r["file"], damages.index(r["damage"]), r["backend"], routes.index(r["route"])))
        present = {r["route"] for r in results}
        write_reports(args, results, [], [r for r in ROUTES if r in present],
                      [b for b in BACKENDS if b in {r["backend"] for r in results}], 0)
        return
    check(args.player.exists(), f"no player at {args.player}")
    check(args.make_demo.exists(), f"no demo builder at {args.make_demo}")
    globs = split_list(args.files, None, "files")
    damages = split_list(args.damages, DAMAGES, "damages") or DAMAGES
    asked_backends = bool(args.backends)
    backends = split_list(args.backends, BACKENDS, "back-ends") or DEFAULT_BACKENDS
    routes = split_list(args.routes, ROUTES, "routes")

    args.out.mkdir(parents=True, exist_ok=True)
    log_print(f"building the demo and its user_data in {args.out / 'template'} ...")
    template = build_template(args, args.out)
    files = [f for f in template_files(template) if not globs or any(fnmatch.fnmatch(f, g) for g in globs)]
    check(files, "no file matches --files")

    work = args.out / "work"
    if (args.out / "runs").exists():
        shutil.rmtree(args.out / "runs")
    work.mkdir(exist_ok=True)
    # The undamaged runs first: their log lines are what a damaged run's are
    # compared with, and the files they read choose each file's routes.
    needed = sorted({(fresh_for(rel), backend, route)
                     for rel in files for backend in backends_for(rel, backends, asked_backends)
                     for route in (routes or (["title"] if backend in START_ONLY_BACKENDS and not args.all_routes
                                              else list(ROUTES)))})
    log_print(f"{len(needed)} undamaged runs (twice each) for the routes' log lines and files ...")
    baselines = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {key: pool.submit(baseline, args, template, work, *key) for key in needed}
        for key, future in futures.items():
            baselines[key] = future.result()

    cases, skipped = [], []
    for rel in files:
        data = (template / rel).read_bytes()
        for damage in damages:
            try:
                damaged_bytes(rel, data, damage)
            except ValueError as e:
                skipped.append((rel, damage, str(e)))
                continue
            for backend in backends_for(rel, backends, asked_backends):
                for route in routes_for(rel, backend, routes, args.all_routes, baselines):
                    for n in range(args.repeat):
                        cases.append(Case(rel, damage, backend, route, fresh_for(rel), n))
    unread = sorted({rel for rel in files if not any(
        ({rel, "data/" + rel[len("default/"):]} if fresh_for(rel) else {rel}) & set(baselines[key]["used"])
        for key in baselines if key[0] == fresh_for(rel))})
    if args.list:
        for c in cases:
            print(c.ident)
        print(f"{len(cases)} runs; left out: {len(skipped)} file and damage pairs that do not apply; "
              f"read by no undamaged run: {len(unread)} files")
        return

    log_print(f"{len(cases)} runs, {args.jobs} at once, each at most {args.timeout:.0f} s ...")
    results, lock, started = [], threading.Lock(), time.monotonic()
    with open(args.out / "results.jsonl", "w") as stream, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(run_case, args, template, work, c, baselines) for c in cases]
        for record in records_as_done(futures):
            with lock:
                results.append(record)
                stream.write(json.dumps(record, ensure_ascii=False) + "\n")
                stream.flush()
                if record["class"] not in ("WENT-ON", "NOT-READ"):
                    log_print(f"  {record['class']:<12} {record['case']}  {record['reason']}")
                if len(results) % 50 == 0:
                    log_print(f"  {len(results)}/{len(cases)} runs in {time.monotonic() - started:.0f} s")
    shutil.rmtree(work, ignore_errors=True)
    order = {c.ident: i for i, c in enumerate(cases)}
    results.sort(key=lambda r: order[r["case"]])
    write_reports(args, results, skipped, routes or list(ROUTES),
                  backends + [b for b in BACKENDS if b not in backends and any(c.backend == b for c in cases)],
                  time.monotonic() - started, unread)


# --------------------------------------------------------------------------
# Reports

LETTER = {"WENT-ON": "W", "NOT-READ": "N", "FAILED-CLOSE": "F", "CRASH": "C", "HANG": "H", "SUSPECT": "S"}


# A run's own folder in a text (a dialog gives full paths): <game>.
RUN_FOLDER = re.compile(r"[\\/](?:[^\\/\s]+[\\/])*?work[\\/][^\\/\s]+--[^\\/\s]+(?=[\\/])")


def without_file(record, text):
    """`text` with the damaged file's name (and for a file of default/ its
    copy's in data/) and the run's folder taken out, for grouping."""
    text = RUN_FOLDER.sub("<game>", text)
    name = record["file"].replace("/", "\\")
    text = text.replace(name, "<file>")
    if name.startswith("default\\"):
        text = text.replace("data\\" + name[len("default\\"):], "<file>")
    return text


def box_signature(record):
    """The boxes of a run with the damaged file's name taken out."""
    texts = []
    for b in record["boxes"]:
        if b["caption"] == QUESTION_CAPTION:
            continue
        texts.append(without_file(record, f"{b['caption']}: {b['text']}").replace("\n", " / "))
    return " | ".join(texts) if texts else "(no box)"


def first_of(lines, n):
    """The first n lines joined for a summary, and how many more there are."""
    return " | ".join(lines[:n]) + (f" | ... ({len(lines) - n} more)" if len(lines) > n else "")


def fenced(d, title, lines):
    """Appends to a report a titled block of lines as they are."""
    d.append(f"{title}:")
    d.append("```")
    d += lines
    d.append("```")


# What both passes write of their runs: the count of each class, the table
# of every run (results.tsv) and the tables of their summaries.


def class_counts(results):
    """The number of runs of each class among the records `results`."""
    return collections.Counter(r["class"] for r in results)


def counted(counts, classes):
    """The counts of `classes`, in their order, none left out: "3 CLOSED, 0 CRASH"."""
    return ", ".join(f"{counts.get(c, 0)} {c}" for c in classes)


def write_tsv(path, results, columns):
    """A line of names, then a line of each run: a column is the record's
    value of its name, or (name, function of the record)."""
    columns = [c if isinstance(c, tuple) else (c, lambda r, k=c: r[k]) for c in columns]
    with open(path, "w") as f:
        f.write("\t".join(name for name, _ in columns) + "\n")
        for r in results:
            f.write("\t".join(str(value(r)) for _, value in columns) + "\n")


def table(head, rows):
    """A Markdown table: its head's cells, the rule and each row's cells."""
    return ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)] + \
        ["| " + " | ".join(row) + " |" for row in rows]


def groups_of(results, classes, key):
    """The runs of `classes` grouped by key(run), a tuple of the run's class
    and what else a group shares (its reason ...): (key, runs) in the order of
    `classes`, and within a class in the order of the rest of the key."""
    groups = {}
    for r in results:
        if r["class"] in classes:
            groups.setdefault(key(r), []).append(r)
    for cls in classes:
        for k, rs in sorted(groups.items(), key=lambda kv: kv[0][1:]):
            if k[0] == cls:
                yield k, rs


def group_heading(cls, reason, runs):
    """The heading of a summary's group of runs."""
    return [f"### {cls}{' - ' + reason if reason else ''} ({len(runs)} runs)", ""]


def group_lines(title, lines, n):
    """Lines that a group's runs gave, the first n of them, after a blank
    line: none where they gave none."""
    return ["", f"{title}: " + first_of(lines, n)] if lines else []


def write_details(out, title, runs, about):
    """details.md: under `title` a section of each run, about(run, lines)
    adding its own lines, then its last log and trace lines and its backtrace
    where it has one."""
    d = [f"# {title}", ""]
    for r in runs:
        d += [f"## {r['case']}", ""]
        about(r, d)
        fenced(d, "Last log lines", r["last_log"])
        fenced(d, "Last trace lines", r["last_trace"])
        if r["backtrace"]:
            fenced(d, "Backtrace", [r["backtrace"]])
        d.append("")
    (out / "details.md").write_text("\n".join(d) + "\n")


def write_summary(out, lines, counts, classes):
    """summary.md of `lines`, and its counts said on the output."""
    (out / "summary.md").write_text("\n".join(lines) + "\n")
    log_print(f"{out / 'summary.md'}: " + counted(counts, classes))


def write_reports(args, results, skipped, routes, backends, seconds, unread=()):
    out = args.out
    counts = class_counts(results)
    write_tsv(out / "results.tsv", results,
              ["file", "damage", "backend", "route", "class", "reason", ("read", lambda r: r.get("read", "")),
               "status", "signal", ("sigterm", lambda r: r.get("sigterm", "")), "seconds", "frames",
               ("boxes", box_signature)])

    s = ["# Damage sweep", ""]
    took = f" in {seconds / 60:.1f} min" if seconds else ""
    s.append(f"{len(results)} runs{took}, player {args.player}, time limit {args.timeout:.0f} s: " +
             counted(counts, LETTER) + ".")
    s.append("")
    s.append("In the groups below, a damage without a list of runs failed so in every back-end and route it ran.")
    s.append("")
    for b in backends:
        ran = [r for r in results if r["backend"] == b]
        if ran:
            s.append(f"- {b} ({', '.join(f'{k}={v}' for k, v in BACKENDS[b].items())}): " +
                     counted(class_counts(ran), LETTER))
    s.append("")
    s.append("WENT-ON: the run read the damaged file (or, for a removed one, tried to or looked whether it is "
             "there) and went on to the route's end; NOT-READ: it went on without reading it, which proves "
             "nothing about the file. HANG: still running at the time limit twice; SIGTERM is sent then, and "
             "the reason says whether it ended the run.")
    s.append("")
    s.append("Letters: W WENT-ON, N NOT-READ, F FAILED-CLOSE, C CRASH, H HANG, S SUSPECT, . not run; one letter per "
             f"route, in the order {', '.join(routes)}. default/ is damaged with data/ removed (the first start "
             "copies it). Each file runs on the routes whose undamaged run read it or looked for it; a file that "
             "no route reads, on the title route.")
    s.append("")
    cells = {}
    for r in results:
        k = (r["file"], r["damage"], r["backend"])
        cells.setdefault(k, {}).setdefault(r["route"], []).append(LETTER[r["class"]])
    seen = []
    for r in results:
        if (r["file"], r["damage"]) not in seen:
            seen.append((r["file"], r["damage"]))
    rows = []
    for file, damage in seen:
        row = [file, damage]
        for b in backends:
            c = cells.get((file, damage, b), {})
            row.append("".join("".join(sorted(set(c[rt]), key="CHSFWN".index)) if rt in c else "." for rt in routes))
        rows.append(row)
    s += table(["file", "damage", *backends], rows)
    s.append("")
    if unread:
        s.append("Read by no undamaged run (run on the title route only): " + ", ".join(unread) + ".")
        s.append("")
    if skipped:
        s.append("Left out (the damage does not apply): " +
                 "; ".join(f"{f} {d} ({why})" for f, d, why in skipped) + ".")
        s.append("")

    s.append("## Runs that were not WENT-ON, by class, reason and boxes")
    s.append("")
    # Every back-end and route that each file and damage ran, to say "every
    # run" where a group holds them all.
    ran = {}
    for r in results:
        ran.setdefault((r["file"], r["damage"]), set()).add(f"{r['backend']}/{r['route']}")
    # The seconds a hang took differ from run to run: not a group of their own.
    for (cls, reason, boxes), rs in groups_of(results, ["CRASH", "HANG", "SUSPECT", "FAILED-CLOSE"],
                                              lambda r: (r["class"], re.sub(r"\d+ s\b", "N s", r["reason"]),
                                                         box_signature(r))):
        s += group_heading(cls, reason, rs)
        s.append(f"Boxes: {boxes}")
        s.append("")
        by_file = {}
        for r in rs:
            by_file.setdefault(r["file"], {}).setdefault(r["damage"], set()).add(f"{r['backend']}/{r['route']}")
        for file, damages in by_file.items():
            whole = [d for d, runs in damages.items() if runs == ran[(file, d)]]
            every = {d for (f, d) in ran if f == file}
            if set(whole) == every:
                s.append(f"- {file}: every damage, every run")
                continue
            s.append(f"- {file}: " + "; ".join(d if d in whole else f"{d} ({' '.join(sorted(runs))})"
                                               for d, runs in damages.items()))
        s += group_lines("New log lines (the first three of each run)",
                         sorted({without_file(r, line) for r in rs for line in r["new_log"][:3]}), 12)
        s.append("")
    write_summary(out, s, counts, LETTER)

    def about(r, d):
        d.append(f"- file {r['file']}, damage {r['damage']}, back-end {r['backend']} (the log says {r['drawn_by']}), "
                 f"route {r['route']}{', data/ made from default/' if r['fresh'] else ''}")
        frames = f"{r['frames']} frames shown" if r.get("frames_line", True) else \
            f"no count of frames shown in the trace (last playing frame {r['frames'] or 'none'})"
        d.append(f"- **{r['class']}**{' - ' + r['reason'] if r['reason'] else ''}; status {r['status']}, signal "
                 f"{r['signal']}, {r['seconds']} s, {frames}; the damaged file "
                 f"{'read' if r.get('read', True) else 'never read'}"
                 f"{'; SIGTERM at the time limit ' + r['sigterm'] if r.get('sigterm') else ''}")
        for b in r["boxes"]:
            d.append(f"- box: {b['caption']}: {b['text']} -> {b['answer']}")
        for dialog in r["dialogs"]:
            d.append(f"- dialog: {dialog}")
        if r["user_data_new"]:
            d.append(f"- new in user_data: {', '.join(r['user_data_new'])}")
        d.append(f"- rerun: `{r['rerun']}`; its outputs: runs/{r['case']}/" if r["class"] not in ("WENT-ON", "NOT-READ")
                 else f"- rerun: `{r['rerun']}`")
        d.append("")
        d.append("Log lines the undamaged run lacks:" + ("" if r["new_log"] else " none"))
        if r["new_log"]:
            d.append("```")
            d += r["new_log"]
            d.append("```")

    write_details(out, "Damage sweep: the runs that were not WENT-ON, and those that went on after a box",
                  [r for r in results if r["class"] not in ("WENT-ON", "NOT-READ") or r["boxes"]], about)


if __name__ == "__main__":
    # The close pass's module imports this one by its name: let it find this
    # copy rather than load the file a second time.
    sys.modules.setdefault("damage_sweep", sys.modules[__name__])
    main()
