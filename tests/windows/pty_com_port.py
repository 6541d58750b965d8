#!/usr/bin/env python3
"""A pseudo-terminal that a Wine prefix sees as a COM port, and the Linux side of that line for
the Windows tests: they connect to a loopback TCP port and send one command per line.

  RESET        flush, and put the line to 38400 baud, two stop bits, RTS/CTS flow control, raw,
               so that a later open must change it (a Linux pty keeps 8 data bits and no parity
               whatever it is told, so those two cannot be observed here)
  ATTR         the slave's termios as seen by tcgetattr: ispeed=… ospeed=… csize=… parenb=…
  READ <ms>    the bytes that arrive at the master within <ms> (hex)
  WRITE <hex>  these bytes into the master, for the Windows side to read
Every answer is one line, "OK …" or "ERR …".
"""
import argparse
import os
import select
import signal
import socket
import sys
import termios
import tty

SPEEDS = {getattr(termios, f"B{n}"): n
          for n in (0, 50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600,
                    19200, 38400, 57600, 115200, 230400) if hasattr(termios, f"B{n}")}
CSIZE = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}


def reset(master, slave):
    termios.tcflush(slave, termios.TCIOFLUSH)
    tty.setraw(slave)
    iflag, oflag, cflag, lflag, _, _, cc = termios.tcgetattr(slave)
    cflag |= termios.CSTOPB | termios.CRTSCTS
    termios.tcsetattr(slave, termios.TCSANOW,
                      [iflag, oflag, cflag, lflag, termios.B38400, termios.B38400, cc])
    read_master(master, 0)


def attr(slave):
    iflag, _, cflag, lflag, ispeed, ospeed, _ = termios.tcgetattr(slave)
    fields = {
        "ispeed": SPEEDS.get(ispeed, -1), "ospeed": SPEEDS.get(ospeed, -1),
        "csize": CSIZE[cflag & termios.CSIZE],
        "parenb": int(bool(cflag & termios.PARENB)), "parodd": int(bool(cflag & termios.PARODD)),
        "cstopb": int(bool(cflag & termios.CSTOPB)), "crtscts": int(bool(cflag & termios.CRTSCTS)),
        "icanon": int(bool(lflag & termios.ICANON)), "echo": int(bool(lflag & termios.ECHO)),
        "ixon": int(bool(iflag & termios.IXON)), "ixoff": int(bool(iflag & termios.IXOFF)),
    }
    return " ".join(f"{k}={v}" for k, v in fields.items())


def read_master(master, wait_ms):
    """Waits up to wait_ms for the first byte, then takes what follows within 20 ms."""
    data = b""
    timeout = wait_ms / 1000
    while select.select([master], [], [], timeout)[0]:
        chunk = os.read(master, 4096)
        if not chunk:
            break
        data += chunk
        timeout = 0.02
    return data


def serve(conn, master, slave):
    for line in conn.makefile("r", encoding="ascii"):
        cmd, _, arg = line.strip().partition(" ")
        try:
            if cmd == "RESET":
                reset(master, slave)
                answer = "OK"
            elif cmd == "ATTR":
                answer = "OK " + attr(slave)
            elif cmd == "READ":
                answer = "OK " + read_master(master, int(arg)).hex()
            elif cmd == "WRITE":
                os.write(master, bytes.fromhex(arg))
                answer = "OK"
            else:
                answer = "ERR unknown command " + cmd
        except (OSError, ValueError, termios.error) as e:
            answer = f"ERR {e}"
        conn.sendall((answer.strip() + "\n").encode("ascii"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link", required=True, help="symlink to create, e.g. PREFIX/dosdevices/com5")
    parser.add_argument("--ready", required=True, help="file that receives the TCP port when ready")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    # The helper keeps the slave open too: the line and its settings outlive each open and close
    # by the Windows side, and a read of the master never ends in EIO.
    master, slave = os.openpty()
    reset(master, slave)
    if os.path.lexists(args.link):
        os.unlink(args.link)
    os.symlink(os.ttyname(slave), args.link)

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(args.ready + ".tmp", "w", encoding="ascii") as f:
        f.write(f"{server.getsockname()[1]}\n")
    os.rename(args.ready + ".tmp", args.ready)
    print(f"pty {os.ttyname(slave)} as {args.link}, commands on port {server.getsockname()[1]}",
          flush=True)
    while True:
        conn, _ = server.accept()
        with conn:
            serve(conn, master, slave)


if __name__ == "__main__":
    main()
