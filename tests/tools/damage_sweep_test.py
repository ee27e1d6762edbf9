"""The close pass of tools/damage_sweep.py (tools/damage_sweep_close.py): how
it sorts the end of a run that SIGTERM closed, the scripts it runs, and how the
sweep gathers its runs."""
import concurrent.futures
import dataclasses
import signal
import sys
import threading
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
            ("the trace cut after the close", closed(trace=TRACE.split("Frames shown")[0]), "SUSPECT"),
            ("ended at once on a thread given up on",
             closed(trace=TRACE.split("Frames shown")[0] + "a thread still runs : " + close.GIVEN_UP + "\n"),
             "CLOSED"),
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


if __name__ == "__main__":
    unittest.main()
