#pragma once
// The serial line of a tty device (USB serial adapter, or a pseudo-terminal
// in tests), over POSIX termios.
//
// The device is opened for reading and writing, non-blocking, and held
// exclusively (an advisory lock plus TIOCEXCL), so a second open of a port in
// use fails as "access denied". Line events other than received bytes come
// from the driver's interrupt counters where it keeps them; a pseudo-terminal
// has none, so there only received bytes and hang-ups are seen.
//
// Thread contract: see SerialLine.
#include <string>

#include "serial/serial_line.h"

namespace norvane::serial {

OpenedLine OpenTermiosLine(const std::string& devicePath);

}  // namespace norvane::serial
