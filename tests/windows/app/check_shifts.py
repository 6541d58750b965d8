#!/usr/bin/env python3
"""Checks what the test game recorded (tests/windows/game/Game.cpp) shift by shift, as a game
would notice it: every shift must be exactly one press of the chosen key, at every listener.

  check_shifts.py RECORD --keys VK/DIK[,VK/DIK…] (--expect VK[,VK…] | --shifts N)
                  [--from LINE] [--to LINE] [--ignore-first-ms MS] [--seen NAME]
  check_shifts.py RECORD --manifest FILE [--seen] [--late-cases FILE]

The keys are the chosen ones (up and down) with the DirectInput code a Windows game reads for
each (F4 0x73/0x3e, 'K' 0x4b/0x25, the up arrow 0x26/0xc8). The listeners are the window's key
messages, buffered DirectInput and the two per-frame DirectInput state readers (60 and 30 Hz).
Each listener, from line LINE on (1-based) and before line --to, must show:
  - presses of the chosen keys only: a key message, DirectInput record or frame change of any
    other key (Escape, virtual key 0 …) is a fault;
  - each press a new one: a key-down message marked as a repeat, or a second press without a
    release between, is a fault; so is a release of a key already released;
  - key messages of a chosen key carrying the key's own scan code and extended bit;
  - the presses in the order given by --expect (virtual keys, one per shift), or at least N of
    them, the same at every listener, as with --shifts N.
A key's first release in the range may end a press from before it; the last press may still
be held at the end (a method that only presses leaves it down until the next shift).
--ignore-first-ms drops what came before the first release of a chosen key that follows the
range's first line by that much: shifts that were under way while the game got the focus.

--manifest reads one case per line, as the shift drivers write them:
  NAME from=LINE to=LINE keys=VK/DIK,… expect=VK,… [room60=MS room30=MS]
room60 and room30 say how late a look of the 60 or 30 Hz reader may come (the game writes
"frame30 late by=MS frame=N" for a look more than 5 ms after its frame was due) before a press
or gap of the shortest length the keyboard sends can fall between two looks. A case whose only
difference is presses missing at a frame reader, each beside a look of that reader later than
its room, is told apart: the reader's own delay, not a fault of the keys sent. A look is beside
a missed press when the time that look left unwatched (its frame period and its delay before
it) meets the press or the gap before it, as the key messages place them; the stall that
delayed the look delays the game's handling of those messages as much, so their times may
come up to that delay after it. A late look elsewhere in the case excuses nothing. Such cases
are named in --late-cases FILE, one per line, and, when nothing else differs, the exit status
is 3. The key messages and buffered DirectInput are never excused, nor a frame reader that saw
another key, a press too many or the keys out of order.
--seen also prints "seen NAME LISTENER PRESSES SHIFTS FAULTS" per case and listener, for
benchmarks.
Prints one line per listener; exits 1 when any differs (3 as above).
"""
import argparse
import re
import sys

LISTENERS = ("msg", "dinput", "frame60", "frame30")
LINE = re.compile(r"^(\d+\.\d+) (msg|dinput|frame60|frame30) (\S+)(.*)$")
NAMES = {0x73: "F4", 0x72: "F3", 0x4B: "K", 0x4C: "L", 0x26: "Up", 0x28: "Down"}
DIK_NAMES = {0x01: "Escape", 0x3E: "F4", 0x3D: "F3", 0x25: "K", 0x26: "L", 0xC8: "Up", 0xD0: "Down"}


def parse_keys(text):
    """"0x73/0x3e,0x72/0x3d" → {vk: dik}."""
    keys = {}
    for pair in text.split(","):
        vk, dik = pair.split("/")
        keys[int(vk, 16)] = int(dik, 16)
    return keys


def parse_vks(text):
    return [int(v, 16) for v in text.split(",") if v]


def read(path, first, last):
    """The record's lines from `first` to before `last` (1-based): (ms, listener, kind, fields)."""
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()
    lines = lines[first - 1:last - 1 if last else None]
    events, start = [], None
    for line in lines:
        words = line.split(" ")
        if start is None and re.fullmatch(r"\d+\.\d+", words[0]):
            start = float(words[0])
        m = LINE.match(line)
        if not m:
            continue
        fields = dict(f.split("=", 1) for f in m[4].split() if "=" in f)
        events.append((float(m[1]), m[2], m[3], fields))
    return start, events


class Verdict:
    def __init__(self, listener):
        self.listener = listener
        self.presses = []  # virtual keys, in order
        self.spans = []  # [down ms, up ms or None] of each press
        self.faults = []
        self.late_looks = []  # (ms, by): a frame reader's looks after their frame was due

    @property
    def latest_look_ms(self):
        return max((by for _, by in self.late_looks), default=0.0)


def judge(events, keys):
    """Each listener's presses of the chosen keys and its faults."""
    dik_to_vk = {dik: vk for vk, dik in keys.items()}
    verdicts = {name: Verdict(name) for name in LISTENERS}
    state = {}  # (listener, vk) → True down, False up; absent: not known yet
    for t, listener, kind, f in events:
        v = verdicts[listener]
        if kind in ("overflow", "error"):
            v.faults.append(f"{t:.1f} ms: {listener} {kind} {' '.join(f'{k}={x}' for k, x in f.items())}".rstrip())
            continue
        if kind == "late":
            v.late_looks.append((t, float(f["by"])))
            continue
        if kind not in ("down", "up", "sysdown", "sysup"):
            continue  # "dinput acquired", "frame60 start" …
        down = kind in ("down", "sysdown")
        if listener == "msg":
            vk = int(f["vk"], 16)
            if vk not in keys:
                what = "a scan code without a virtual key" if vk == 0 else \
                    DIK_NAMES.get(int(f["scan"], 16), NAMES.get(vk, "?"))
                v.faults.append(f"{t:.1f} ms: another key: {kind} vk=0x{vk:02x} scan={f['scan']} ({what})")
                continue
            scan, ext = int(f["scan"], 16), int(f["ext"])
            if scan != keys[vk] & 0x7F or ext != keys[vk] >> 7:
                v.faults.append(f"{t:.1f} ms: {kind} of vk=0x{vk:02x} with scan 0x{scan:02x} ext={ext}"
                                f" ({DIK_NAMES.get(scan | ext << 7, 'another key')}'s), not its own")
            if down and f.get("repeat") == "1":
                if state.get((listener, vk)) is None:
                    state[(listener, vk)] = True  # held from before the range: no new press
                else:
                    v.faults.append(f"{t:.1f} ms: key-down of vk=0x{vk:02x} marked as a repeat")
                continue
        else:
            dik = int(f["dik"], 16)
            if dik not in dik_to_vk:
                v.faults.append(f"{t:.1f} ms: another key: {listener} {kind} dik=0x{dik:02x}"
                                f" ({DIK_NAMES.get(dik, '?')})")
                continue
            vk = dik_to_vk[dik]
        was = state.get((listener, vk))
        if down and was:
            v.faults.append(f"{t:.1f} ms: vk=0x{vk:02x} pressed again without a release")
        elif not down and was is False:
            v.faults.append(f"{t:.1f} ms: vk=0x{vk:02x} released again")
        if down and not was:
            v.presses.append(vk)
            v.spans.append([t, None])
        elif not down and was:
            held = [i for i, pressed in enumerate(v.presses) if pressed == vk]
            if held:  # else held from before the range
                v.spans[held[-1]][1] = t
        state[(listener, vk)] = down
    return verdicts


def settle_point(events, keys, start, ignore_ms):
    """Where the range's shifts are known whole: after the first release of a chosen key message
    that comes ignore_ms after the start."""
    for t, listener, kind, f in events:
        if t >= start + ignore_ms and listener == "msg" and kind in ("up", "sysup") \
                and int(f["vk"], 16) in keys:
            return t
    return None


def name(vk):
    return NAMES.get(vk, f"0x{vk:02x}")


PERIOD_MS = {"frame60": 1000 / 60, "frame30": 1000 / 30}


def missed_beside_late_looks(messages, reader, want, room, period):
    """Whether the reader's presses are `want` with some left out, each missed press lying beside
    a look of the reader later than `room`. The key messages, which must show `want`, place each
    press: its window runs from the release before it (the gap) to its own release."""
    if messages.presses != want or len(reader.presses) >= len(want):
        return False
    j, missed = 0, []
    for i, vk in enumerate(want):
        # The reader sees a press at its next look, before the next press goes down.
        before = messages.spans[i + 1][0] if i + 1 < len(want) else float("inf")
        if j < len(reader.presses) and reader.presses[j] == vk and reader.spans[j][0] < before:
            j += 1
        else:
            missed.append(i)
    if j < len(reader.presses) or not missed:
        return False
    # What a late look left unwatched, and how long after it the stalled game may have stamped
    # the key messages of that time.
    looks = [(t - by - period, t + by) for t, by in reader.late_looks if by > room]
    for i in missed:
        start = messages.spans[i - 1][1] if i > 0 and messages.spans[i - 1][1] is not None \
            else messages.spans[i][0]
        end = messages.spans[i][1] if messages.spans[i][1] is not None else float("inf")
        if not any(unwatched_from <= end and unwatched_to >= start for unwatched_from, unwatched_to in looks):
            return False
    return True


def check(record, keys, expect, shifts, first, last, ignore_ms, label, seen, room=None):
    """Prints the case's verdict per listener; returns "ok", "late" (the only differences are
    presses missed by a frame reader that looked later than its room) or "fault"."""
    room = room or {}
    start, events = read(record, first, last)
    if ignore_ms and start is not None:
        after = settle_point(events, keys, start, ignore_ms)
        events = [e for e in events if after is not None and e[0] > after]
    verdicts = judge(events, keys)
    want = expect if expect is not None else verdicts["msg"].presses
    print(f"{label}: {len(want)} shifts" + (f" wanted: {' '.join(map(name, want))}" if expect is not None
                                           else " at the key messages"))
    failed = expect is None and len(want) < shifts
    late = False
    if failed:
        print(f"  {len(want)} shifts, want at least {shifts}")
    for listener in LISTENERS:
        v = verdicts[listener]
        ok = v.presses == want and not v.faults
        excused = not ok and listener in room and not v.faults and \
            missed_beside_late_looks(verdicts["msg"], v, want, room[listener], PERIOD_MS[listener])
        failed |= not ok and not excused
        late |= excused
        mark = "ok  " if ok else "LATE" if excused else "DIFF"
        lateness = ""
        if listener in room or v.latest_look_ms:
            lateness = f" (latest look {v.latest_look_ms:.1f} ms late" + \
                (f", room {room[listener]:.1f} ms)" if listener in room else ")")
        print(f"  {listener:8} {mark} {len(v.presses)} presses: {' '.join(map(name, v.presses)) or '-'}{lateness}")
        for fault in v.faults[:12]:
            print(f"           {fault}")
        if len(v.faults) > 12:
            print(f"           … and {len(v.faults) - 12} more")
        if seen:
            print(f"seen {label} {listener} {len(v.presses)} {len(want)} {len(v.faults)}")
    return "fault" if failed else "late" if late else "ok"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--manifest")
    parser.add_argument("--keys", type=parse_keys)
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--expect", type=parse_vks)
    group.add_argument("--shifts", type=int)
    parser.add_argument("--from", dest="first", type=int, default=1)
    parser.add_argument("--to", type=int, default=0)
    parser.add_argument("--ignore-first-ms", type=float, default=0)
    parser.add_argument("--seen", action="store_true")
    parser.add_argument("--late-cases")
    args = parser.parse_args()

    if args.manifest:
        verdicts = {}
        with open(args.manifest, encoding="ascii") as f:
            for line in f:
                words = line.split()
                if not words:
                    continue
                fields = dict(w.split("=", 1) for w in words[1:])
                room = {f"frame{hz}": float(fields[f"room{hz}"]) for hz in (60, 30) if f"room{hz}" in fields}
                verdicts[words[0]] = check(args.record, parse_keys(fields["keys"]), parse_vks(fields["expect"]), 0,
                                           int(fields["from"]), int(fields["to"]), 0, words[0], args.seen, room)
        if not verdicts:
            print(f"{args.manifest}: no cases")
            return 1
        faults = [c for c, v in verdicts.items() if v == "fault"]
        late = [c for c, v in verdicts.items() if v == "late"]
        if args.late_cases:
            with open(args.late_cases, "w", encoding="ascii") as f:
                f.writelines(f"{c}\n" for c in late)
        summary = f"{len(verdicts)} cases, "
        if faults:
            summary += f"{len(faults)} differ: {' '.join(faults)}"
        else:
            summary += "all as wanted" if not late else "all as wanted but"
        if late:
            summary += f"; {len(late)} differ only where a frame reader looked late: {' '.join(late)}"
        print(summary)
        return 1 if faults else 3 if late else 0
    if not args.keys or (args.expect is None and args.shifts is None):
        parser.error("--keys and --expect or --shifts, or --manifest")
    return 0 if check(args.record, args.keys, args.expect, args.shifts, args.first, args.to,
                      args.ignore_first_ms, "shifts", args.seen) == "ok" else 1


if __name__ == "__main__":
    sys.exit(main())
