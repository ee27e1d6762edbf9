"""The close pass of tools/damage_sweep.py (tools/damage_sweep_close.py): how
it sorts the end of a run that SIGTERM closed, the scripts it runs, the signal
it sends, the moment it sends it, the loads it sets up, the displays it runs
on, its reports, and how the sweep gathers its runs."""
import concurrent.futures
import contextlib
import copy
import csv
import dataclasses
import random
import re
import shlex
import shutil
import signal
import socket
import sys
import tempfile
import threading
import types
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import damage_sweep as ds  # noqa: E402
import damage_sweep_close as close  # noqa: E402

LOG = "App : ver 833\nOS : Linux\n"
# A trace of a run closed in order after its window was shown.
TRACE = ("DDInit成功\nGameLoop first frame\nWM_CLOSE 成功！\nthPause.Exit()\nExit A\nthGame.Exit()\nWM_DESTROY\n"
         "Frames shown : 60\nFrames not shown : 0\n")
FAILED = "異常終了 : ステージファイル data\\stg4\\w01-1.stg4 が読み込めません！\n"
# The message of a start-up step that failed, in its box and in the log.
START_BOXED = "data\\System.dat の読み込みに失敗…"


def closed(damaged=True, **changes):
    """A run closed in order 2 s after its start, changed by `changes`, with
    whether a file was damaged: (run, damaged)."""
    run = close.CloseRun(status=0, term_at=2.0, end_after=0.4, grace=10, seconds=2.4, window_dat=True,
                         log=LOG, trace=TRACE)
    return dataclasses.replace(run, **changes), damaged


class ClassifyClose(unittest.TestCase):
    def test_the_class_of_each_end(self):
        abrt = closed(status=None, signal=signal.SIGABRT, stderr="corrupted size vs. prev_size\n", damaged=False)
        rows = [
            ("closed in order", closed(), "CLOSED"),
            ("a failure closed it in order", closed(status=1, log=LOG + FAILED), "FAILED-CLOSE"),
            ("a start-up that failed on its file, before the window",
             closed(status=1, log=LOG + "InitApp 9 : data\\System.dat失敗\n", window_dat=False,
                    trace="WM_CLOSE 成功！\nWM_DESTROY\n"), "FAILED-CLOSE"),
            ("the close reported as a failure, no file damaged", closed(status=1, log=LOG + FAILED, damaged=False),
             "SUSPECT"),
            ("closed in order, no file damaged", closed(damaged=False), "CLOSED"),
            ("glibc's abort", abrt, "CRASH"),
            ("SIGSEGV after an orderly trace", closed(status=None, signal=signal.SIGSEGV), "CRASH"),
            ("SIGABRT as status 134", closed(status=134), "CRASH"),
            ("SIGTERM's default action after the log began", closed(status=None, signal=signal.SIGTERM),
             "CRASH"),
            ("SIGTERM's default action before the log", closed(status=None, signal=signal.SIGTERM, log="",
                                                                trace="", window_dat=False), "TOO-EARLY"),
            ("a crash before the close", closed(status=None, signal=signal.SIGSEGV, term_at=None,
                                                end_after=None), "CRASH"),
            ("a sanitizer report, status 1", closed(status=1, log=LOG + FAILED,
                                                    stderr="==1==ERROR: AddressSanitizer: heap-use-after-free"),
             "CRASH"),
            ("no end within the grace", closed(status=None, hung=True, end_after=None), "HANG"),
            ("ended before the signal", closed(status=1, term_at=None, end_after=None, log=LOG + FAILED),
             "ENDED-FIRST"),
            ("status 1 without a failure line", closed(status=1), "SUSPECT"),
            ("status 0 after a failure line", closed(log=LOG + FAILED), "SUSPECT"),
            ("two failure lines", closed(status=1, log=LOG + FAILED + FAILED), "SUSPECT"),
            ("another status", closed(status=2), "SUSPECT"),
            ("the log's last line cut", closed(log=LOG + "LoadImage Err"), "SUSPECT"),
            ("the window shown, Window.dat not written", closed(window_dat=False), "SUSPECT"),
            ("no window shown, no Window.dat", closed(window_dat=False, trace=TRACE.replace(close.WINDOW_SHOWN, "")),
             "CLOSED"),
            ("status 0 without the window's close", closed(trace=TRACE.replace("WM_DESTROY", "")), "SUSPECT"),
            ("closed before the window was made", closed(window_dat=False, trace=close.CLOSED_BEFORE_WINDOW + "\n"),
             "CLOSED"),
            ("closed before the window, a failure line", closed(window_dat=False, log=LOG + FAILED,
                                                                trace=close.CLOSED_BEFORE_WINDOW + "\n"), "SUSPECT"),
            ("the trace cut after the close", closed(trace=TRACE.split("Frames shown")[0]), "SUSPECT"),
            ("ended at once on a thread given up on",
             closed(trace=TRACE.split("Frames shown")[0] + "a thread still runs : " + close.GIVEN_UP + "\n"),
             "CLOSED"),
            ("a start-up failure's box closed by the signal, status 0",
             closed(log=LOG + START_BOXED + "\n", stderr=f"[file] read data/System.dat\n[message box] エラー: {START_BOXED}\n",
                    window_dat=False, trace="WM_CLOSE 成功！\nWM_DESTROY\n"), "SUSPECT"),
            ("a start-up failure's box closed by the signal, status 1 and no line",
             closed(status=1, log=LOG + START_BOXED + "\n", stderr=f"[message box] エラー: {START_BOXED}\n",
                    window_dat=False, trace="WM_CLOSE 成功！\nWM_DESTROY\n"), "SUSPECT"),
            ("a start-up failure's box closed by the signal, status 1 with its line",
             closed(status=1, log=LOG + START_BOXED + "\nInitApp 9 : data\\System.dat失敗\n",
                    stderr=f"[message box] エラー: {START_BOXED}\n", window_dat=False,
                    trace="WM_CLOSE 成功！\nWM_DESTROY\n"), "FAILED-CLOSE"),
            ("System.ini's notice closed by the signal (start-up goes on after it)",
             closed(log=LOG, stderr="[message box] エラー: System.ini の読み込みに失敗しました！\n", window_dat=False,
                    trace=TRACE.replace(close.WINDOW_SHOWN, "")), "CLOSED"),
            ("an error box of the running game that does not end it",
             closed(stderr="[message box] エラー: セーブデータが壊れています\n"), "CLOSED"),
            ("in order but slow", closed(end_after=5.2), "SLOW-CLOSE"),
            ("slow and out of order", closed(end_after=5.2, status=1), "SUSPECT"),
        ]
        for what, (run, damaged), expected in rows:
            with self.subTest(what):
                cls, reason = close.classify_close(run, 3, damaged)
                self.assertEqual(cls, expected, reason)

    def test_the_reason_names_what_went_wrong(self):
        def reason(case):
            run, damaged = case
            return close.classify_close(run, 3, damaged)[1]
        self.assertEqual(reason(closed(status=134)), "signal SIGABRT (status 134)")
        self.assertIn("a thread given up on", reason(closed(end_after=6, trace=TRACE + close.GIVEN_UP + "\n")))
        both = reason(closed(status=1, window_dat=False))
        self.assertIn("without a '異常終了' line", both)
        self.assertIn("Window.dat", both)
        self.assertIn("w01-1.stg4", reason(closed(status=1, log=LOG + FAILED)))
        lost = reason(closed(log=LOG + START_BOXED + "\n", stderr=f"[message box] エラー: {START_BOXED}\n",
                             window_dat=False, trace="WM_CLOSE 成功！\nWM_DESTROY\n"))
        self.assertIn(START_BOXED, lost)
        self.assertIn("status 0", lost)

    def test_the_boxes_are_read_whether_shown_on_a_display_or_answered(self):
        rows = [
            ("shown on a display, waiting", f"[file] read data/System.dat\n[message box] エラー: {START_BOXED}\n",
             [("エラー", START_BOXED, None)]),
            ("answered", "[message box] 二重起動: 既に起動しています。 -> 7\n", [("二重起動", "既に起動しています。", 7)]),
            ("a text over lines, then the next line of the player's",
             "[message box] エラー: 一行目\n二行目\n[file] read data/x\n", [("エラー", "一行目\n二行目", None)]),
            ("one that could not be shown tells its answer on a line of its own",
             "[message box] エラー: ウインドウが生成出来ません！\n[message box] not shown (no display) -> 1\n",
             [("エラー", "ウインドウが生成出来ません！", None)]),
            ("none", "[file] read data/System.dat\n", []),
        ]
        for what, stderr, boxes in rows:
            with self.subTest(what):
                self.assertEqual([(b["caption"], b["text"], b["answer"]) for b in close.close_boxes(stderr)], boxes)


class Scripts(unittest.TestCase):
    def test_a_close_run_keeps_the_routes_keys_but_not_its_closes(self):
        for name, route in ds.ROUTES.items():
            with self.subTest(name):
                script = close.without_close(route.script)
                self.assertNotIn("close", script)
                self.assertEqual(script.split(",") if script else [],
                                 [i for i in route.script.split(",") if ":key" in i])


class Gathering(unittest.TestCase):
    def test_a_run_that_fails_in_the_sweep_stops_it_at_once(self):
        release = threading.Event()

        def fails():
            raise OSError("Text file busy")

        def waits():
            release.wait(5)
            return {"class": "CLOSED"}

        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            first = pool.submit(fails)
            rest = [pool.submit(waits) for _ in range(20)]
            with self.assertRaises(OSError):
                list(ds.records_as_done([first] + rest))
            release.set()
        # The runs not started when the error came were dropped, not run.
        self.assertGreaterEqual(sum(f.cancelled() for f in rest), 19)


def sweep_args(*argv):
    """The close pass's arguments as the command parses them."""
    return ds.parser().parse_args(["--close", *argv])


def stand_in(folder, body):
    """A shell script in `folder` that stands in for the player where a test
    needs only a process that the tool starts, signals and reads."""
    path = folder / "player"
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(0o755)
    return path


def files_of(folder):
    """The paths of the files below `folder`, in it."""
    return sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file())


ARGS = sweep_args()


def with_seed(seed):
    """The pass's arguments with --seed `seed`."""
    args = copy.copy(ARGS)
    args.seed = seed
    return args


class CloseMoment(unittest.TestCase):
    def test_each_run_closes_within_its_window_at_the_moment_its_seed_draws(self):
        rows = [
            ("no load: anywhere in the route", "none", {"seconds": 8.0, "read": None}, (0.0, 8.0)),
            ("slow: from the file's first read on", "slow", {"seconds": 8.0, "read": 3.0}, (3.0, 8.0)),
            ("big: from the file's first read on", "big", {"seconds": 2.1, "read": 1.3}, (1.3, 2.1)),
            ("a load its measuring run never read: anywhere", "slow", {"seconds": 8.0, "read": None}, (0.0, 8.0)),
            ("a route that stops at a box: into the box's wait too", "none", {"seconds": 8.0, "read": None,
                                                                                 "end": "a box"},
             (0.0, 8.0 + close.BOX_WAIT)),
            ("slow, stopping at a box", "slow", {"seconds": 4.0, "read": 1.0, "end": "a box"},
             (1.0, 4.0 + close.BOX_WAIT)),
        ]
        for what, load, span, (begin, end) in rows:
            with self.subTest(what):
                moments = []
                for seed in range(30):
                    for repeat in range(4):
                        case = close.CloseCase("story", "dd", load, repeat)
                        drawn = close.close_moment(with_seed(seed), case, span)
                        self.assertEqual(close.close_moment(with_seed(seed), case, span), drawn)
                        moments.append(drawn[1])
                # Within the window and over the whole of it, another moment for
                # each seed and each run of a case.
                self.assertGreaterEqual(min(moments), begin)
                self.assertLessEqual(max(moments), end)
                self.assertLess(min(moments) - begin, 0.1 * (end - begin))
                self.assertLess(end - max(moments), 0.1 * (end - begin))
                self.assertEqual(len(set(moments)), len(moments))

    def test_a_runs_rerun_command_closes_it_at_its_moment_again(self):
        span = {"seconds": 8.0, "read": 3.0}
        rows = [
            ("no load", [], close.CloseCase("title", "d3d", "none", 2)),
            ("slow, at its pace", ["--slow-ms", "120"], close.CloseCase("story", "dd", "slow", 0)),
            ("big, at its size", ["--big-mb", "12.5"], close.CloseCase("map", "d3d", "big", 5)),
            ("under a window manager, on the displays given", ["--wm", "openbox", "--first-display", "40"],
             close.CloseCase("replay", "dd", "slow", 1)),
        ]
        for what, given, case in rows:
            with self.subTest(what):
                args = sweep_args("--seed", "4242", *given)
                _, moment = close.close_moment(args, case, span)
                argv = shlex.split(close.close_rerun_command(args, case, moment))
                self.assertEqual(argv[0], "tools/damage_sweep.py")
                again = ds.parser().parse_args(argv[1:])
                self.assertTrue(again.close)
                self.assertEqual((again.routes, again.backends, again.close_loads),
                                 ([case.route], [case.backend], [case.load]))
                for option in ("slow_ms", "big_mb", "wm", "first_display"):
                    self.assertEqual(getattr(again, option), getattr(args, option), option)
                fraction, at = close.close_moment(again, case, span)
                self.assertIsNone(fraction)
                self.assertAlmostEqual(at, moment, delta=0.005)


class CloseLoads(unittest.TestCase):
    """The game folder and the environment of a close run, and the first read
    of its load's file in the run that measures the route."""

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.tmp = Path(tmp.name)
        self.template = self.tmp / "template"
        for rel in ["data/System.dat", "data/database/Anime.dat", "data/stg4/w01-1.stg4_001",
                    "data/stg4/w01-2.stg4_001", "data/stg4/w02-1.stg4_001", "data/stg4/c01-1.stg4_001",
                    "user_data/Option.dat", "user_data/rpl4/w01-1__2026__12_16__00_08.rpl4_833"]:
            (self.template / rel).parent.mkdir(parents=True, exist_ok=True)
            (self.template / rel).write_bytes(rel.encode() * 3)
        (self.template / "System.ini").write_bytes(b"Direct3D=1\r\nWindowMode=0\r\nBpp=0\r\nExit\r\n")

    def slowed(self, env, folder):
        """The pace and the files of `folder` that the player reads slowly in
        `env`: QUORVEL4_SLOW_READ=<ms>[:<part>] slows each file whose path on
        disk holds <part>, every file without one."""
        value = env.get("QUORVEL4_SLOW_READ")
        if value is None:
            return 0, []
        ms, _, part = value.partition(":")
        return int(ms), [f for f in files_of(folder) if part in str(folder / f)]

    def test_a_load_changes_the_routes_file_and_no_other(self):
        args = sweep_args("--slow-ms", "70")
        args.big_files = {}
        for route in close.CLOSE_FILES:
            big = self.tmp / f"big-{route}"
            big.write_bytes(random.Random(route).randbytes(3000))
            args.big_files[close.close_file(self.template, route)] = big
        for route in close.CLOSE_FILES:
            rel = close.close_file(self.template, route)
            for load in close.CLOSE_LOADS:
                with self.subTest(route=route, load=load):
                    folder = self.tmp / "run"
                    env = close.prepare_close(args, self.template, folder, route, "dd", load)
                    ini = (folder / "System.ini").read_bytes()
                    self.assertIn(b"Direct3D=0\r\n", ini)
                    self.assertIn(b"WindowMode=1\r\n", ini)
                    self.assertEqual(files_of(folder), files_of(self.template))
                    changed = [f for f in files_of(folder)
                               if (folder / f).read_bytes() != (self.template / f).read_bytes()]
                    self.assertEqual(changed, ["System.ini"] + ([rel] if load == "big" else []))
                    if load == "big":
                        self.assertEqual((folder / rel).read_bytes(), args.big_files[rel].read_bytes())
                    self.assertEqual(self.slowed(env, folder), (70, [rel]) if load == "slow" else (0, []))

    def test_the_first_read_of_the_routes_file_is_heard(self):
        rel = "data/stg4/w01-1.stg4_001"
        rows = [
            ("its read", f"[file] read {rel}\n", True),
            ("its read by the whole path", f"[file] read {self.template.resolve()}/{rel}\n", True),
            ("after other lines", f"[message box] エラー: x -> 1\n[file] read data/System.dat\n[file] read {rel}\n",
             True),
            ("looked for only", f"[file] look {rel}\n", False),
            ("found missing", f"[file] absent {rel}\n", False),
            ("another stage", "[file] read data/stg4/w01-2.stg4_001\n", False),
            ("the same name in another folder", f"[file] read /elsewhere/{rel}\n", False),
            ("its line half written", f"[file] read {rel[:-2]}", False),
            ("nothing said yet", "", False),
        ]
        for what, stderr, heard in rows:
            with self.subTest(what):
                self.assertEqual(close.read_seen(stderr, self.template, rel), heard)

    def test_the_measuring_run_times_the_first_read_of_the_loads_file(self):
        # Another file read first, the load's file 0.5 s after the start, then a
        # box 0.8 s later, which ends the span.
        player = stand_in(self.tmp, "sleep 0.2\necho '[file] read data/System.dat' >&2\nsleep 0.3\n"
                                    "echo '[file] read data/stg4/w01-1.stg4_001' >&2\nsleep 0.8\n"
                                    "echo '[message box] エラー: x -> 1' >&2\nexec sleep 30\n")
        args = sweep_args("--player", str(player), "--out", str(self.tmp / "out"))
        displays = types.SimpleNamespace(one=lambda: contextlib.nullcontext(":99"))
        work = self.tmp / "work"
        work.mkdir()
        span = close.measure_span(args, self.template, work, displays, "story", "dd", "slow")
        self.assertEqual(span["end"], "a box")
        self.assertGreaterEqual(span["read"], 0.45)
        self.assertLess(span["read"], span["seconds"])


class CloseSignal(unittest.TestCase):
    def test_the_close_is_a_sigterm_the_player_can_answer_at_its_moment(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = Path(tmp) / "game"
            folder.mkdir()
            player = stand_in(Path(tmp), "trap 'echo SIGTERM heard >&2; exit 0' TERM\n"
                                         "while :; do sleep 0.02; done\n")
            run = close.run_close(player, folder, "", {}, 0.3, 10)
        self.assertEqual((run.status, run.signal, run.hung), (0, None, False), run.stderr)
        self.assertIn("SIGTERM heard", run.stderr)
        self.assertGreaterEqual(run.term_at, 0.3)
        self.assertIsNotNone(run.end_after)


def free_displays(count):
    """A first number of `count` display numbers in a row that no X server
    holds (no lock, no socket)."""
    start = random.randrange(300, 900)
    for first in range(start, start + 400):
        if not any(Path(p).exists() for n in range(first, first + count)
                   for p in (f"/tmp/.X{n}-lock", f"/tmp/.X11-unix/X{n}")):
            return first
    raise unittest.SkipTest("no free display numbers")


def listening(number):
    """Whether an X server answers on display `number`'s socket."""
    with socket.socket(socket.AF_UNIX) as s:
        try:
            s.connect(f"/tmp/.X11-unix/X{number}")
            return True
        except OSError:
            return False


@unittest.skipUnless(shutil.which("Xvfb"), "no Xvfb")
class FirstDisplay(unittest.TestCase):
    def test_the_pass_keeps_to_the_displays_given(self):
        first = free_displays(3)
        displays = close.Displays(2, first=first + 1)
        try:
            self.assertEqual(displays.names, [f":{first + 1}", f":{first + 2}"])
            with displays.one() as a, displays.one() as b:
                self.assertEqual(sorted([a, b]), displays.names)
            self.assertTrue(listening(first + 1) and listening(first + 2))
            # A second pass given :first and :first+1, the latter in use: it
            # stops, naming it, and stops the server it had started on :first.
            with self.assertRaises(SystemExit) as stop:
                close.Displays(2, first=first)
            self.assertIn(f"on :{first + 1}", str(stop.exception.code))
            self.assertFalse(listening(first))
            self.assertTrue(listening(first + 1))
        finally:
            displays.close()
        self.assertFalse(listening(first + 1) or listening(first + 2))


def close_record(case, cls, **changes):
    """A close run's record as the pass keeps it."""
    _, route, backend, load, repeat = case.split("--")
    record = {"case": case, "route": route, "backend": backend, "load": load,
              "file": "" if load == "none" else close.CLOSE_FILES[route], "repeat": int(repeat), "class": cls,
              "reason": "", "span": 3.6, "read": None if load == "none" else 1.2, "fraction": 0.5, "moment": 1.8,
              "term_at": 1.81, "end_after": 0.3, "status": 0, "signal": None, "seconds": 2.1, "window_shown": True,
              "window_dat": True, "failures": [], "boxes": [], "drawn_by": backend, "last_stderr": ["[trace] end"],
              "last_log": [], "last_trace": [], "backtrace": "", "rerun": "tools/damage_sweep.py --close"}
    record.update(changes)
    return record


class CloseReports(unittest.TestCase):
    def test_the_reports_count_each_class_where_its_runs_are(self):
        results = [
            close_record("close--title--d3d--none--0", "CLOSED"),
            close_record("close--title--dd--none--0", "CLOSED"),
            close_record("close--title--dd--slow--0", "CRASH", reason="signal SIGSEGV", status=None,
                         signal="SIGSEGV", backtrace="#0 0x1 in Stage::Load ()"),
            close_record("close--story--d3d--big--1", "SLOW-CLOSE", reason="ended 4.2 s after SIGTERM", end_after=4.2),
        ]
        spans = {f"{r}/{b}/{lo}": {"seconds": 3.6, "end": "status 0", "read": None if lo == "none" else 1.2}
                 for r in ("title", "story") for b in ("d3d", "dd") for lo in ("none", "slow", "big")}
        with tempfile.TemporaryDirectory() as tmp:
            args = sweep_args("--seed", "9", "--out", tmp)
            with contextlib.redirect_stdout(None):
                close.write_close_reports(args, results, spans, ["title", "story"], ["d3d", "dd"],
                                          ["none", "slow", "big"], 0)
            out = Path(tmp)
            with open(out / "results.tsv", newline="") as f:
                rows = list(csv.DictReader(f, delimiter="\t"))
            summary = (out / "summary.md").read_text()
            details = (out / "details.md").read_text()
        columns = ("route", "backend", "load", "class", "reason", "moment", "status", "end_after")
        self.assertEqual([[r[k] for k in columns] for r in rows], [[str(r[k]) for k in columns] for r in results])
        counts = dict((c, int(n)) for n, c in re.findall(r"(\d+) ([A-Z-]+)[,.]", summary.split("\n")[2]))
        self.assertEqual(counts, {c: {"CLOSED": 2, "CRASH": 1, "SLOW-CLOSE": 1}.get(c, 0) for c in close.CLOSE_LETTER})
        for row in ["| title | none | 1K | 1K |", "| title | slow | . | 1C |", "| story | big | 1L | . |",
                    "| story | none | . | . |"]:
            self.assertIn("\n" + row + "\n", summary)
        self.assertIn("### CRASH - signal SIGSEGV (1 runs)", summary)
        self.assertIn("### SLOW-CLOSE - ended N s after SIGTERM (1 runs)", summary)
        self.assertEqual(re.findall(r"^## (\S+)", details, re.M),
                         ["close--title--dd--slow--0", "close--story--d3d--big--1"])
        self.assertIn("#0 0x1 in Stage::Load ()", details)


if __name__ == "__main__":
    unittest.main()
