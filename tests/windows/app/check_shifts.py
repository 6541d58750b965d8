#!/usr/bin/env python3
"""Holds what the test game recorded (tests/windows/game/Game.cpp) against the key events that
Korvanta's key routines make on Windows, shift by shift.

  check_shifts.py RECORD --from LINE --methods all|no-postmessage --shifts N [--ignore-first-ms MS]
                  [--unknown-start]

From line LINE on (1-based), the record's key events are cut into shifts by what they are, not
by when they came, since a loaded machine may deliver two shifts in one burst. Every shift opens
with the DirectX Input press: a key-down message of virtual key 0 and a DirectInput press of the
F-key's scan code. Messages and DirectInput records are cut at their own openers and paired in
order, from the first DirectInput opener, which goes with the message opener nearest in time
(the listeners run on their own threads); a GetAsyncKeyState event belongs to the shift that
opened last before it.
Events before the first opener, and a shift that begins within --ignore-first-ms of the first
line's time, began before the game had the focus and are left out. At least N shifts must
remain; the last may be cut off by the end of the record and is left out when it is incomplete
only in its tail.

Each shift is compared with what its key (F4 up, F3 down) makes through the chosen methods:
  - DirectX Input: keybd_event(0, DIK, press)
  - PostKeyEx32:   keybd_event(VK, MapVirtualKey(VK) = DIK, press), the same with KEYUP
  - Keybd:         keybd_event(VK, 0 for up / 1 for down, press)
  - PostMessage:   (two key messages to Korvanta's own window, not the game's), 100 ms later
                   keybd_event(VK, 1, KEYUP) twice and keybd_event(0, DIK, KEYUP)
and what each listener of a game makes of them on Windows:
  - window messages: one WM_KEYDOWN/WM_KEYUP per event, with its virtual key and scan code;
    the repeat bit of a key-down tells whether that virtual key was down before (kept across
    shifts; with --unknown-start a key's first key-down in the record tells its state before,
    since shifts the game did not see may have left it down), that of a key-up is always set;
  - GetAsyncKeyState of VK: the key's state after the shift, and at least one press seen;
  - buffered DirectInput: a record per change of the state of a scan code (scan code 0 and the
    release of a scan code that is up make none).
Prints one line per shift and listener; exits 1 when any differs.
"""
import argparse
import re
import sys

KEYS = {"up": (0x73, 0x3E, 0x00), "down": (0x72, 0x3D, 0x01)}  # VK, DIK, Keybd scan code
VK_OF_DIRECTION = {0x73: "up", 0x72: "down"}
DIK_OF_DIRECTION = {0x3E: "up", 0x3D: "down"}
LINE = re.compile(r"^(\d+\.\d+) (msg|async|dinput) (\S+)(.*)$")


def key_events(direction, methods):
    """The keybd_event calls of one shift, in order: (vk, scan, down)."""
    vk, dik, keybd_scan = KEYS[direction]
    events = [(0, dik, True), (vk, dik, True), (vk, dik, False), (vk, keybd_scan, True)]
    if methods == "all":
        events += [(vk, 1, False), (vk, 1, False), (0, dik, False)]
    return events


class Listener:
    """What a game on Windows sees of a run of key events; state carries across shifts."""

    def __init__(self):
        self.vk_down = {}
        self.scan_down = {}

    def messages(self, events):
        out = []
        for vk, scan, down in events:
            # Bit 30 of a WM_KEYUP is always set; of a WM_KEYDOWN, set when the key was down.
            out.append(("down" if down else "up", vk, scan, 1 if not down or self.vk_down.get(vk) else 0))
            self.vk_down[vk] = down
        return out

    def dinput(self, events):
        out = []
        for _, scan, down in events:
            if scan == 0 or self.scan_down.get(scan, False) == down:
                continue
            self.scan_down[scan] = down
            out.append(("down" if down else "up", scan))
        return out

    def async_after(self, vk):
        return self.vk_down.get(vk, False)


def parse(path, first_line):
    events = []
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()[first_line - 1:]
    start = None
    for line in lines:
        m = LINE.match(line)
        if not m:
            if start is None and line.split(" ")[0].replace(".", "").isdigit():
                start = float(line.split(" ")[0])
            continue
        t, source, kind, rest = float(m[1]), m[2], m[3], m[4]
        if start is None:
            start = t
        if source == "dinput" and kind == "overflow":
            raise SystemExit(f"{path}: DirectInput's buffer overflowed at {t} ms")
        if source != "msg" and kind not in ("down", "up", "tap"):
            continue  # "dinput acquired" and the like
        fields = dict(f.split("=") for f in rest.split())
        events.append((t, source, kind, {k: int(v, 16) if k in ("vk", "scan", "dik") else int(v)
                                         for k, v in fields.items()}))
    return start, events


def opens_shift(event):
    """The first event of a shift at its listener: the DirectX Input press."""
    _, source, kind, f = event
    return kind == "down" and (source == "msg" and f["vk"] == 0 or
                               source == "dinput" and f["dik"] in DIK_OF_DIRECTION)


def cut(events):
    """The shifts, each a list of events, by their openers; see the module's text."""
    msg_opened = [e[0] for e in events if e[1] == "msg" and opens_shift(e)]
    dinput_opened = [e[0] for e in events if e[1] == "dinput" and opens_shift(e)]
    if not msg_opened:
        return []
    # Both listeners see every shift once the game has the focus, in order: the first DirectInput
    # opener belongs to the shift whose messages opened nearest in time, each later one to the next.
    first = min(range(len(msg_opened)), key=lambda i: abs(msg_opened[i] - dinput_opened[0])) \
        if dinput_opened else 0
    opened = list(msg_opened)
    for j, t in enumerate(dinput_opened):
        if first + j < len(opened):
            opened[first + j] = min(opened[first + j], t)
    shifts = [[] for _ in opened]
    msg_shift, dinput_shift = -1, first - 1
    for e in events:
        t, source = e[0], e[1]
        if source == "msg":
            msg_shift += opens_shift(e)
            index = msg_shift
        elif source == "dinput":
            dinput_shift += opens_shift(e)
            index = dinput_shift if dinput_shift < len(shifts) else -1
        else:
            index = sum(1 for o in opened if o <= t) - 1
        if index >= 0:
            shifts[index].append(e)  # else it began before the focus
    return [s for s in shifts if s]


def direction_of(shift):
    for _, source, _, f in shift:
        if source == "msg" and f.get("vk") in VK_OF_DIRECTION:
            return VK_OF_DIRECTION[f["vk"]]
        if source == "async" and f.get("vk") in VK_OF_DIRECTION:
            return VK_OF_DIRECTION[f["vk"]]
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--from", dest="first", type=int, default=1)
    parser.add_argument("--methods", choices=("all", "no-postmessage"), required=True)
    parser.add_argument("--shifts", type=int, required=True)
    parser.add_argument("--ignore-first-ms", type=float, default=150)
    parser.add_argument("--unknown-start", action="store_true",
                        help="keys may be down from shifts before the record")
    args = parser.parse_args()

    start, events = parse(args.record, args.first)
    shifts = cut(events)
    if shifts and start is not None and shifts[0][0][0] - start < args.ignore_first_ms:
        print(f"shift at {shifts[0][0][0]:.0f} ms began before the focus: left out")
        shifts = shifts[1:]

    listener = Listener()
    failed = False
    checked = 0
    for number, shift in enumerate(shifts, 1):
        direction = direction_of(shift)
        if direction is None:
            print(f"shift {number}: no F3/F4 in {shift}")
            failed = True
            continue
        vk = KEYS[direction][0]
        made = key_events(direction, args.methods)
        if args.unknown_start:
            # Shifts before the record may have left keys down: the first key-down message of a
            # key tells its state before it.
            for _, s, kind, f in shift:
                if s == "msg" and kind == "down" and f["vk"] not in listener.vk_down:
                    listener.vk_down[f["vk"]] = bool(f["repeat"])
        want_msgs = listener.messages(made)
        want_di = listener.dinput(made)
        want_async = listener.async_after(vk)
        got_msgs = [(kind, f["vk"], f["scan"], f["repeat"]) for _, s, kind, f in shift if s == "msg"]
        got_di = [(kind, f["dik"]) for _, s, kind, f in shift if s == "dinput"]
        async_seen = [kind for _, s, kind, f in shift if s == "async" and f["vk"] == vk]
        async_pressed = any(k in ("down", "tap") for k in async_seen)
        async_down_after = next((k == "down" for k in reversed(async_seen) if k in ("down", "up")),
                                None)

        is_last = number == len(shifts)
        if is_last and got_msgs != want_msgs and got_msgs == want_msgs[:len(got_msgs)]:
            print(f"shift {number} ({direction}): cut off by the end of the record, left out")
            break
        checked += 1
        fmt = lambda ms: " ".join(f"{k}:{v:02x}/{s:02x}{'r' if r else ''}" for k, v, s, r in ms)
        ok_msgs = got_msgs == want_msgs
        ok_di = got_di == want_di
        # Without PostMessage an earlier shift's key is still down: the async state need not change.
        ok_async = (async_pressed or async_down_after is None and want_async) and \
            (async_down_after is None or async_down_after == want_async)
        print(f"shift {number} ({direction}, {shift[0][0]:.0f} ms):")
        print(f"  messages  {'ok  ' if ok_msgs else 'DIFF'} {fmt(got_msgs)}")
        if not ok_msgs:
            print(f"            want {fmt(want_msgs)}")
        print(f"  async     {'ok  ' if ok_async else 'DIFF'} {' '.join(async_seen) or '-'}"
              f" (want {'down' if want_async else 'up'} after the shift)")
        print(f"  dinput    {'ok  ' if ok_di else 'DIFF'} "
              f"{' '.join(f'{k}:{d:02x}' for k, d in got_di) or '-'}")
        if not ok_di:
            print(f"            want {' '.join(f'{k}:{d:02x}' for k, d in want_di) or '-'}")
        failed |= not (ok_msgs and ok_di and ok_async)
    if checked < args.shifts:
        print(f"{checked} complete shifts, want at least {args.shifts}")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
