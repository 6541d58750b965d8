#pragma once
// The communications seam over POSIX termios: COM port n is a serial tty device (Linux: the
// Arduino's /dev/ttyACM(n-1), else /dev/ttyUSB(n-1)).
//
// How the Windows calls translate, where it is not one-to-one:
// - Handles are small integers mapped to file descriptors; the descriptor is opened read-write,
//   O_NOCTTY, O_CLOEXEC (O_NONBLOCK only for the open itself), made exclusive with TIOCEXCL and an
//   flock() lock (the lock also holds against root, whom TIOCEXCL lets through). A second open of
//   a port in use fails with EBUSY.
// - GetLastError is errno of the call that failed, kept per backend object. As on Windows, a
//   successful call leaves the last error as it was (one exception: see CloseHandle).
// - SetCommState: termios raw mode with the DCB's baud rate, data bits, parity and stop bits
//   (CRTSCTS for CTS output flow or RTS handshake, IXON/IXOFF for fOutX/fInX), then the RTS and DTR
//   lines: raised for the "enable" and "handshake" modes, lowered for "disable" and for RTS toggle
//   (inactive while idle; Linux has no toggle mode). The line control is best effort on a device
//   without modem lines (a pseudo-terminal: TIOCMBIS/TIOCMBIC fail with ENOTTY): the call succeeds
//   and the modes are only remembered. EscapeCommFunction and GetCommModemStatus on such a device
//   do fail, with ENOTTY. GetCommState reads baud rate, data bits, parity, stop bits and the
//   XON/XOFF characters back from termios; the flag word (handshakes, DTR/RTS control) and the
//   members termios has no place for come from the last SetCommState, and before any from a
//   fresh port's state: binary, no XON/XOFF, DTR and RTS enabled.
// - SetupComm accepts any queue size: the kernel's tty buffers are fixed and larger than 1024.
// - ReadFile/WriteFile: poll() bounds the wait by the COMMTIMEOUTS; a timeout is success with
//   fewer bytes, as on Windows. ClearCommError: FIONREAD and TIOCOUTQ; no error flags.
// - PurgeComm: tcflush. EscapeCommFunction: SETRTS/CLRRTS/SETDTR/CLRDTR with TIOCMBIS/TIOCMBIC,
//   SETXOFF/SETXON with tcflow, SETBREAK/CLRBREAK with TIOCSBRK/TIOCCBRK; RESETDEV fails with
//   ENOTSUP.
// - CloseHandle: ends the exclusive mode (TIOCNXCL) and closes; true once the descriptor is
//   closed. Should TIOCNXCL fail, the call still succeeds and its errno is left as the last error.
//   CloseHandle(INVALID_HANDLE_VALUE) succeeds and does nothing, as on Windows (the process's
//   pseudo-handle), so TCOM's Close after a failed open keeps that open's cause (ENOENT, EBUSY).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CommApi.h"

namespace korvanta::platform {

// The device files tried for COM port n, in order; the next one is tried only when a file does
// not exist. Nothing for n < 1.
using ComDevicePaths = std::function<std::vector<std::string>(int comNo)>;

// /dev/ttyACM(n-1), then /dev/ttyUSB(n-1).
std::vector<std::string> defaultComDevicePaths(int comNo);

std::unique_ptr<CommApi> createPosixComm();
// Tests point COM n elsewhere, such as at the slave of a pseudo-terminal.
std::unique_ptr<CommApi> createPosixComm(ComDevicePaths devicePaths);

}  // namespace korvanta::platform
