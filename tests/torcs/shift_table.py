#!/usr/bin/env python3
"""Holds the gear TORCS drew against Korvanta's function test, shift by shift, and prints the
table of key methods.

    shift_table.py WATCH_LOG RUNS FRAME_LOG

WATCH_LOG is torcs_gear_watch's output ("MS gear LABEL DIST", "MS key down|up KEYCODE").
RUNS has one line per run of the function test: "NAME<TAB>MUST<TAB>T0<TAB>SHIFTS", where T0 is
the wall clock (ms) at which the function test was started, SHIFTS how many of its shifts count
and MUST "yes" when the run has to follow every shift (the stage then fails otherwise).
FRAME_LOG has the wall clock of every frame TORCS showed (tests/torcs/FrameClock.cpp).

The function test shifts every 2 s from N: up to 6, then 5, 6, 5 ... Its first shift comes 2 s
after T0; when the X server saw a key press of E or Q between 1 and 3.5 s after T0, that press
sets the beat instead (the start of the function test from its menu is not exact to the
millisecond). The game's gear after shift k is what it drew 1.5 s after that shift, just
before the next one; a shift is followed when the game drew Korvanta's gear both before and
after it, so a game that moves two steps, none, or stays one shift behind does not count.

Exit status: 0 when every run that must follow did, 1 when one missed a shift although TORCS
drew a frame while its key was down, 3 when the first shift it missed was pressed and released
within one of TORCS's frames (the game stalled for longer than the press: a run to repeat).
"""
import sys

ORDER = ["R", "N", "1", "2", "3", "4", "5", "6"]
KEYS = {"26": "E", "24": "Q"}  # X keycodes on Xvfb's keyboard (Linux code + 8)


def korvanta_gears(shifts):
    """N, then the gear after each of the function test's shifts."""
    gears = ["N"]
    for _ in range(shifts):
        now = gears[-1]
        step = 1 if now != "6" else -1
        gears.append(ORDER[ORDER.index(now) + step])
    return gears


def held(window):
    """How long the keys were down, by the X server's clock: "min-max ms", or "-"."""
    down, times = {}, []
    for kind, key, server in window:
        if kind == "down":
            down[key] = server
        elif key in down:
            times.append(server - down.pop(key))
    return f"{min(times)}-{max(times)} ms" if times else "-"


def frames_in(frames, start, end):
    """The run's frame rate and longest frame: "N fps, longest M ms"."""
    inside = [f for f in frames if start <= f <= end]
    if len(inside) < 2:
        return "no frames"
    gaps = [b - a for a, b in zip(inside, inside[1:])]
    return f"{(len(inside) - 1) * 1000 / (inside[-1] - inside[0]):.0f} fps, longest {max(gaps)} ms"


def presses(window, offset):
    """(down, up) of every complete press, on the wall clock."""
    down, out = {}, []
    for kind, key, server in window:
        if kind == "down":
            down[key] = server
        elif key in down:
            out.append((down.pop(key) + offset, server + offset))
    return out


def within_one_frame(press, frames):
    """True when the game showed no frame while the key was down: it cannot have seen it."""
    start, end = press
    return not any(start < f <= end for f in frames)


def gear_at(gear_events, t):
    shown = "?"
    for when, label in gear_events:
        if when > t:
            break
        shown = label
    return shown


def main():
    gear_events, key_events = [], []
    for line in open(sys.argv[1]):
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "gear":
            gear_events.append((int(parts[0]), parts[2]))
        elif len(parts) == 5 and parts[1] == "key":
            key_events.append((int(parts[0]), parts[2], parts[3], int(parts[4])))

    frames = [int(line) for line in open(sys.argv[3]) if line.strip()]
    # The server's clock against the wall clock: the smallest difference seen, as a line is
    # read at most 20 ms after its event.
    offset = min((t - server for t, _, _, server in key_events), default=0)
    rows, failed, stalled = [], [], []
    for line in open(sys.argv[2]):
        if not line.strip():
            continue
        name, must, t0, shifts = line.rstrip("\n").split("\t")
        t0, shifts = int(t0), int(shifts)
        first = next((t for t, kind, code, _ in key_events
                      if kind == "down" and code in KEYS and t0 + 1000 <= t <= t0 + 3500), None)
        beat = first if first is not None else t0 + 2000
        expected = korvanta_gears(shifts)
        drawn = [gear_at(gear_events, beat - 300)]
        drawn += [gear_at(gear_events, beat + 2000 * k + 1500) for k in range(shifts)]
        followed = sum(1 for k in range(1, shifts + 1)
                       if drawn[k - 1] == expected[k - 1] and drawn[k] == expected[k])
        end = beat + 2000 * (shifts - 1) + 1500
        window = [(kind, KEYS[code], server) for t, kind, code, server in key_events if t0 <= t <= end and code in KEYS]
        counts = " ".join(f"{key}{'+' if kind == 'down' else '-'}{sum(1 for w in window if w[:2] == (kind, key))}"
                          for key in ("E", "Q") for kind in ("down", "up"))
        note = f"; {frames_in(frames, t0, end)}"
        pressed = presses(window, offset)
        between = sum(within_one_frame(p, frames) for p in pressed)
        if between:
            note += f"; {between} press(es) released within one frame"
        if first is None:
            note += "; no key at the server: beat from the menu"
        rows.append((name, followed, shifts, "".join(expected), "".join(drawn), counts, held(window), note))
        if must == "yes" and followed != shifts:
            # The first shift the game did not follow: lost to a frame longer than the press
            # (the game stalled), or lost although the game drew a frame while the key was down.
            k = next(k for k in range(1, shifts + 1) if drawn[k - 1] == expected[k - 1] and drawn[k] != expected[k]) \
                if drawn[0] == expected[0] else None
            slot = [p for p in pressed if k and beat + 2000 * (k - 1) - 300 <= p[0] <= beat + 2000 * (k - 1) + 1700]
            if slot and all(within_one_frame(p, frames) for p in slot):
                stalled.append(name)
            else:
                failed.append(name)

    width = max(len(r[0]) for r in rows)
    print(f"{'methods':<{width}}  followed  Korvanta   TORCS drew  keys at the X server (E/Q presses+, releases-), held; TORCS's frames")
    for name, followed, shifts, expected, drawn, counts, hold, note in rows:
        print(f"{name:<{width}}  {followed:>2} of {shifts:<2}  {expected:<9}  {drawn:<10}  {counts}  {hold}{note}")
    if failed:
        print("missed shifts where every shift must arrive: " + ", ".join(failed))
        return 1
    if stalled:
        print("TORCS drew no frame while the key of a missed shift was down: " + ", ".join(stalled))
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
