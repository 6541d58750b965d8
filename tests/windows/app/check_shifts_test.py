#!/usr/bin/env python3
"""check_shifts.py against small records of the test game written by hand: shifts as a game must
see them pass; each way a shift can go wrong for a game fails, and says so at its listener."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_shifts.py")
F4, F3, K, UP = (0x73, 0x3E), (0x72, 0x3D), (0x4B, 0x25), (0x26, 0xC8)
KEYS = "0x73/0x3e,0x72/0x3d"


def msg(t, kind, key, scan=None, repeat=None, ext=None):
    vk, dik = key
    scan = dik & 0x7F if scan is None else scan
    ext = dik >> 7 if ext is None else ext
    repeat = int(kind == "up") if repeat is None else repeat
    return (t, f"msg {kind} vk=0x{vk:02x} scan=0x{scan:02x} ext={ext} repeat={repeat} count=1")


def press(t, key, hold=45.0, frames=("frame60", "frame30"), down=True, up=True):
    """One press of `key` at t (ms) held `hold` ms, at every listener; each frame reader sees it
    at its next frame."""
    dik = key[1]
    lines = []
    if down:
        lines += [msg(t, "down", key), (t - 0.3, f"dinput down dik=0x{dik:02x} seq=1")]
        lines += [(t + 5 + 10 * i, f"{f} down dik=0x{dik:02x} frame=1") for i, f in enumerate(frames)]
    if up:
        lines += [msg(t + hold, "up", key), (t + hold - 0.3, f"dinput up dik=0x{dik:02x} seq=2")]
        lines += [(t + hold + 5 + 10 * i, f"{f} up dik=0x{dik:02x} frame=2") for i, f in enumerate(frames)]
    return lines


def record(*parts):
    lines = [(0.0, "ready hwnd=0x1"), (1.0, "focus in"), (2.0, "dinput acquired"),
             (3.0, "frame60 start phase=1.000"), (4.0, "frame30 start phase=2.000")]
    for part in parts:
        lines += part
    return "".join(f"{t:.3f} {text}\n" for t, text in sorted(lines, key=lambda line: line[0]))


GOOD = [press(1000, F4), press(1300, F4), press(1600, F3)]
GOOD_EXPECT = "0x73,0x73,0x72"


def run(text, *args):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "record.txt")
        with open(path, "w") as f:
            f.write(text)
        return subprocess.run([sys.executable, CHECK, path, *args], capture_output=True, text=True)


class CheckShifts(unittest.TestCase):
    def assertPasses(self, text, *args):
        result = run(text, *args)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("DIFF", result.stdout)

    def assertFailsAt(self, text, listener, words, *args):
        result = run(text, *args)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        if listener:
            diff = [line for line in result.stdout.splitlines() if line.strip().startswith(listener)]
            self.assertTrue(diff and "DIFF" in diff[0], result.stdout)
        if words:
            self.assertIn(words, result.stdout)

    def test_one_press_per_shift_at_every_listener_passes(self):
        self.assertPasses(record(*GOOD), "--keys", KEYS, "--expect", GOOD_EXPECT)
        self.assertPasses(record(*GOOD), "--keys", KEYS, "--shifts", "3")
        # Chosen keys, an arrow among them: its messages carry the extended bit.
        self.assertPasses(record(press(1000, K), press(1300, UP)),
                          "--keys", "0x4b/0x25,0x26/0xc8", "--expect", "0x4b,0x26")

    def test_a_key_held_from_before_and_a_key_held_at_the_end(self):
        # Keybd alone: the shift before the range left F4 down; the last stays down.
        text = record(press(900, F4, down=False), press(1300, F4), press(1600, F3, up=False))
        self.assertPasses(text, "--keys", KEYS, "--expect", "0x73,0x72")

    def test_what_a_game_would_notice_fails(self):
        t = 1300
        scan0 = press(t, F4)
        scan0[0] = msg(t, "down", F4, scan=0)  # the Keybd press of an up shift today
        cases = {
            # The scan-only press and PostKeyEx32's release of the same scan code 1 ms apart.
            "a press too short for the 30 Hz reader": (
                "frame30", "", [press(1000, F4), press(t, F4, frames=("frame60",)), press(1600, F3)]),
            "a press too short for any frame": (
                "frame60", "", [press(1000, F4), press(t, F4, hold=1, frames=()), press(1600, F3)]),
            "Escape at DirectInput (scan code 1 of a press)": (
                "dinput", "Escape", GOOD + [[(1600.1, "dinput down dik=0x01 seq=3")]]),
            "Escape in a frame": ("frame30", "Escape", GOOD + [[(1615.0, "frame30 down dik=0x01 frame=9")]]),
            "a scan-only press seen as virtual key 0": (
                "msg", "another key", GOOD + [[(999.5, "msg down vk=0x00 scan=0x3e ext=0 repeat=0 count=1")]]),
            "a press with scan code 0": ("msg", "not its own", [press(1000, F4), scan0, press(1600, F3)]),
            "two presses in one shift": (
                "msg", "", GOOD + [[msg(1700, "down", F3), msg(1701, "up", F3)]]),
            "a key-down marked as a repeat": (
                "msg", "repeat", GOOD + [[msg(1620, "down", F3, repeat=1)]]),
            "a release of a key that is up": ("msg", "released again", GOOD + [[msg(1660, "up", F3)]]),
            "a reader that cannot read": ("frame60", "error", GOOD + [[(1400.0, "frame60 error 0x8007000c frame=5")]]),
        }
        for name, (listener, words, parts) in cases.items():
            with self.subTest(name):
                self.assertFailsAt(record(*parts), listener, words, "--keys", KEYS, "--expect", GOOD_EXPECT)

    def test_the_wrong_key_or_order_fails(self):
        self.assertFailsAt(record(*GOOD), "msg", "", "--keys", KEYS, "--expect", "0x73,0x72,0x72")
        self.assertFailsAt(record(*GOOD), "msg", "another key", "--keys", "0x73/0x3e", "--shifts", "2")
        self.assertFailsAt(record(*GOOD), None, "want at least 4", "--keys", KEYS, "--shifts", "4")

    def test_the_range_and_shifts_under_way_at_the_start(self):
        text = record(press(1000, F4), press(1300, F3), press(1600, F3))
        lines = text.count("\n")
        # From the line of the second shift's first event: only F3 F3.
        second = next(i for i, line in enumerate(text.splitlines(), 1) if line.startswith("1299.700"))
        self.assertPasses(text, "--keys", KEYS, "--expect", "0x72,0x72", "--from", str(second))
        self.assertPasses(text, "--keys", KEYS, "--expect", "0x73", "--to", str(second))
        # A shift that ends after --ignore-first-ms is left out whole, even where a slow reader
        # saw its press only after that time.
        late = record(press(10, F4, frames=("frame60",)), [(50.0, "frame30 down dik=0x3e frame=2"),
                                                           (90.0, "frame30 up dik=0x3e frame=3")],
                      press(300, F3), press(600, F4))
        self.assertPasses(late, "--keys", KEYS, "--expect", "0x72,0x73", "--ignore-first-ms", "40")
        self.assertLess(second, lines)

    def test_a_manifest_checks_every_case_and_counts_what_each_listener_saw(self):
        text = record(*GOOD, press(2000, F4, frames=("frame60",)))
        lines = text.splitlines()
        split = next(i for i, line in enumerate(lines, 1) if line.startswith("1999.700"))
        with tempfile.NamedTemporaryFile("w", suffix=".manifest", delete=False) as m:
            m.write(f"Good from=1 to={split} keys={KEYS} expect={GOOD_EXPECT}\n")
            m.write(f"Short from={split} to={len(lines) + 1} keys={KEYS} expect=0x73\n")
        try:
            result = run(text, "--manifest", m.name, "--seen")
        finally:
            os.unlink(m.name)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("seen Good frame30 3 3", result.stdout)
        self.assertIn("seen Short frame60 1 1", result.stdout)
        self.assertIn("seen Short frame30 0 1", result.stdout)

    def test_a_frame_reader_is_judged_by_its_replayed_looks_alone(self):
        # The 30 Hz reader's looks merged the first two F4 presses into one (a gap it missed).
        merged = [press(1000, F4, frames=("frame60",)), press(1300, F4, frames=("frame60",)), press(1600, F3),
                  [(1015.0, "frame30 down dik=0x3e frame=30"), (1355.0, "frame30 up dik=0x3e frame=40")]]
        # What its live GetDeviceState read saw: every press, but only as a figure.
        live = [(t + 7, f"frame30 live {kind} dik=0x{dik:02x} frame=1")
                for t, dik in ((1000, 0x3E), (1300, 0x3E), (1600, 0x3D)) for kind in ("down",)] + \
               [(t + 52, f"frame30 live up dik=0x{dik:02x} frame=2") for t, dik in ((1000, 0x3E), (1300, 0x3E), (1600, 0x3D))]
        rows = {
            # name: (parts, the frame30 reader's verdict, the exit status)
            "a gap missed": (merged, "DIFF", 1),
            # Its thread ran late right beside the miss: no excuse, the looks do not depend on it.
            "a gap missed beside a late thread": (merged + [[(1290.0, "frame30 late by=48.5 frame=38")]], "DIFF", 1),
            "a gap missed, the live read saw it": (merged + [live], "DIFF", 1),
            "every press, the thread late": (GOOD + [[(1290.0, "frame30 late by=48.5 frame=38")]], "ok", 0),
            "every press, the live read saw another key": (GOOD + [[(1615.0, "frame30 live down dik=0x01 frame=9")]],
                                                           "ok", 0),
            # A key message stamped before a look already given: that look may be wrong.
            "a key message behind a given look": (GOOD + [[(1400.0, "frame30 behind by=3.0 frame=12")]], "DIFF", 1),
        }
        for name, (parts, mark, status) in rows.items():
            with self.subTest(name):
                text = record(*parts)
                with tempfile.TemporaryDirectory() as folder:
                    manifest = os.path.join(folder, "cases.txt")
                    with open(manifest, "w") as m:
                        m.write(f"Case from=1 to={text.count(chr(10)) + 1} keys={KEYS} expect={GOOD_EXPECT}\n")
                    result = run(text, "--manifest", manifest)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                frame30 = next(line for line in result.stdout.splitlines() if line.strip().startswith("frame30"))
                self.assertIn(mark, frame30, result.stdout)
                self.assertIn("all as wanted" if status == 0 else "1 differ: Case", result.stdout)


if __name__ == "__main__":
    unittest.main()
