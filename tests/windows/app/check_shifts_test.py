#!/usr/bin/env python3
"""check_shifts.py against small records of the test game, written by hand as Windows delivers
the key events of one shift without the PostMessage method (no releases after 100 ms, so the
keys stay down): it must tell shifts apart however close they come, and fail a wrong one."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_shifts.py")


def shift(t, vk, dik, keybd_scan, vk0_down_before, key_down_before, di_first=0.0):
    """One key through DirectX Input, PostKeyEx32 and Keybd: the game's lines at time t (ms)."""
    return [
        (t + di_first, f"dinput down dik=0x{dik:02x} seq=1"),
        (t + di_first + 0.1, f"dinput up dik=0x{dik:02x} seq=2"),
        (t, f"msg down vk=0x00 scan=0x{dik:02x} ext=0 repeat={int(vk0_down_before)} count=1"),
        (t + 0.2, f"msg down vk=0x{vk:02x} scan=0x{dik:02x} ext=0 repeat={int(key_down_before)} count=1"),
        (t + 0.3, f"msg up vk=0x{vk:02x} scan=0x{dik:02x} ext=0 repeat=1 count=1"),
        (t + 0.4, f"msg down vk=0x{vk:02x} scan=0x{keybd_scan:02x} ext=0 repeat=0 count=1"),
        (t + 0.5, f"async down vk=0x{vk:02x}"),
    ]


def up_shift(t, vk0_down_before, f4_down_before, di_first=0.0):
    return shift(t, 0x73, 0x3E, 0x00, vk0_down_before, f4_down_before, di_first)


def down_shift(t, vk0_down_before, f3_down_before, escape_down_before, di_first=0.0):
    """F3; Keybd's scan code 1 is Escape's, which DirectInput sees go down."""
    lines = shift(t, 0x72, 0x3D, 0x01, vk0_down_before, f3_down_before, di_first)
    if not escape_down_before:
        lines.insert(2, (t + di_first + 0.15, "dinput down dik=0x01 seq=3"))
    return lines


def record(*shifts):
    lines = [(0.0, "focus in"), (1.0, "dinput acquired")]
    for shift in shifts:
        lines += shift
    return "".join(f"{t:.3f} {text}\n" for t, text in sorted(lines, key=lambda line: line[0]))


def check(text, shifts):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(text)
    try:
        return subprocess.run([sys.executable, CHECK, f.name, "--methods", "no-postmessage",
                               "--shifts", str(shifts), "--unknown-start"],
                              capture_output=True, text=True)
    finally:
        os.unlink(f.name)


class CheckShifts(unittest.TestCase):
    def test_shifts_at_any_distance(self):
        # Up, down, up: 2 s apart as the function test makes them, then in bursts of a loaded
        # machine, and with DirectInput's records before the messages of their shift.
        for gap, di_first in ((2000, 0), (300, 0), (40, 0), (2, 0), (2000, -30), (40, -30)):
            with self.subTest(gap=gap, di_first=di_first):
                text = record(up_shift(1000, False, False, di_first),
                              down_shift(1000 + gap, True, False, False, di_first),
                              up_shift(1000 + 2 * gap, True, True, di_first))
                run = check(text, 3)
                self.assertEqual(run.returncode, 0, run.stdout)
                self.assertEqual(run.stdout.count("DIFF"), 0, run.stdout)

    def test_wrong_shifts_fail(self):
        good = [up_shift(1000, False, False), down_shift(1040, True, False, False)]
        cases = {
            "a key message lost": (good[0][:3] + good[0][4:], good[1]),
            "the repeat bit of a held key missing": (up_shift(1000, False, False),
                                                    down_shift(1040, False, False, False)),
            "a DirectInput record lost": (good[0], [l for l in good[1] if "dik=0x01" not in l[1]]),
            "the key pressed twice": (good[0] + [(1000.45, good[0][3][1])], good[1]),
        }
        for name, shifts in cases.items():
            with self.subTest(name):
                run = check(record(*shifts), 2)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn("DIFF", run.stdout)

    def test_too_few_shifts_fail(self):
        run = check(record(up_shift(1000, False, False)), 2)
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn("want at least 2", run.stdout)


if __name__ == "__main__":
    unittest.main()
