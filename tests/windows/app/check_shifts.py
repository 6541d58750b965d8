#!/usr/bin/env python3
"""Checks what the test game recorded (tests/windows/game/Game.cpp) shift by shift, as a game
would notice it: every shift must be exactly one press of the chosen key, at every listener.

  check_shifts.py RECORD --keys VK/DIK[,VK/DIK…] (--expect VK[,VK…] | --shifts N)
                  [--from LINE] [--to LINE] [--ignore-first-ms MS] [--seen NAME]
  check_shifts.py RECORD --manifest FILE [--seen]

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
  NAME from=LINE to=LINE keys=VK/DIK,… expect=VK,…
A frame reader's look is the key state at its frame's due time, replayed from the key
messages' own time stamps (Game.cpp), so a reader thread that ran late excuses nothing; a
"behind" line (a key message stamped before a look already given) is a fault of that reader.
--seen also prints "seen NAME LISTENER PRESSES SHIFTS FAULTS" per case and listener, for
benchmarks.
Prints one line per listener; exits 1 when any differs.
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
        self.latest_late_ms = 0.0  # how late a frame reader's thread ran at most: a figure


def judge(events, keys):
    """Each listener's presses of the chosen keys and its faults."""
    dik_to_vk = {dik: vk for vk, dik in keys.items()}
    verdicts = {name: Verdict(name) for name in LISTENERS}
    state = {}  # (listener, vk) → True down, False up; absent: not known yet
    for t, listener, kind, f in events:
        v = verdicts[listener]
        if kind in ("overflow", "error", "behind"):
            v.faults.append(f"{t:.1f} ms: {listener} {kind} {' '.join(f'{k}={x}' for k, x in f.items())}".rstrip())
            continue
        if kind == "late":
            v.latest_late_ms = max(v.latest_late_ms, float(f["by"]))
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


def check(record, keys, expect, shifts, first, last, ignore_ms, label, seen):
    """Prints the case's verdict per listener; returns whether every listener is as wanted."""
    start, events = read(record, first, last)
    if ignore_ms and start is not None:
        after = settle_point(events, keys, start, ignore_ms)
        events = [e for e in events if after is not None and e[0] > after]
    verdicts = judge(events, keys)
    want = expect if expect is not None else verdicts["msg"].presses
    print(f"{label}: {len(want)} shifts" + (f" wanted: {' '.join(map(name, want))}" if expect is not None
                                           else " at the key messages"))
    failed = expect is None and len(want) < shifts
    if failed:
        print(f"  {len(want)} shifts, want at least {shifts}")
    for listener in LISTENERS:
        v = verdicts[listener]
        ok = v.presses == want and not v.faults
        failed |= not ok
        lateness = f" (its thread ran up to {v.latest_late_ms:.1f} ms late)" if v.latest_late_ms else ""
        print(f"  {listener:8} {'ok  ' if ok else 'DIFF'} {len(v.presses)} presses:"
              f" {' '.join(map(name, v.presses)) or '-'}{lateness}")
        for fault in v.faults[:12]:
            print(f"           {fault}")
        if len(v.faults) > 12:
            print(f"           … and {len(v.faults) - 12} more")
        if seen:
            print(f"seen {label} {listener} {len(v.presses)} {len(want)} {len(v.faults)}")
    return not failed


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
    args = parser.parse_args()

    if args.manifest:
        verdicts = {}
        with open(args.manifest, encoding="ascii") as f:
            for line in f:
                words = line.split()
                if not words:
                    continue
                fields = dict(w.split("=", 1) for w in words[1:])
                verdicts[words[0]] = check(args.record, parse_keys(fields["keys"]), parse_vks(fields["expect"]), 0,
                                           int(fields["from"]), int(fields["to"]), 0, words[0], args.seen)
        if not verdicts:
            print(f"{args.manifest}: no cases")
            return 1
        faults = [c for c, ok in verdicts.items() if not ok]
        print(f"{len(verdicts)} cases, " + (f"{len(faults)} differ: {' '.join(faults)}" if faults else "all as wanted"))
        return 1 if faults else 0
    if not args.keys or (args.expect is None and args.shifts is None):
        parser.error("--keys and --expect or --shifts, or --manifest")
    return 0 if check(args.record, args.keys, args.expect, args.shifts, args.first, args.to,
                      args.ignore_first_ms, "shifts", args.seen) else 1


if __name__ == "__main__":
    sys.exit(main())
