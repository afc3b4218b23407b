#pragma once

#include <termios.h>

#include <string>

namespace qm::test {

// The line settings a program finds on the tty at path.
termios lineSettingsOf(const std::string &path);
// Speed, framing, flow control, modes and read time-outs all equal.
bool sameLineSettings(const termios &a, const termios &b);
// Leaves the tty as another program might have: 9600 baud, 7 data bits with parity, RTS/CTS,
// XON/XOFF, line-by-line input and read time-outs of its own.
void setForeignLineSettings(const std::string &path);

} // namespace qm::test
