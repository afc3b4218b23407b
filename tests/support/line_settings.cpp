/*
 * Reads, compares and changes the termios settings of a tty named by path, reporting a failed open
 * or attribute call as a test failure.
 */
#include "line_settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace qm::test {

termios lineSettingsOf(const std::string &path)
{
    termios tio{};
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) {
        EXPECT_EQ(::tcgetattr(fd, &tio), 0);
        ::close(fd);
    }
    return tio;
}

bool sameLineSettings(const termios &a, const termios &b)
{
    // Of the control characters only VMIN and VTIME count; settings that differ in another one
    // still compare equal.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
           && a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b)
           && cfgetispeed(&a) == cfgetispeed(&b) && a.c_cc[VMIN] == b.c_cc[VMIN]
           && a.c_cc[VTIME] == b.c_cc[VTIME];
}

void setForeignLineSettings(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << path;
    termios tio{};
    EXPECT_EQ(::tcgetattr(fd, &tio), 0);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    // CSIZE is cleared first because the size is a multi-bit field: on Linux CS8 (0x30) combined
    // with CS7 (0x20) would stay CS8.
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7 | PARENB | CRTSCTS;
    tio.c_iflag |= IXON;
    tio.c_lflag |= ICANON;
    tio.c_cc[VMIN] = 3;
    tio.c_cc[VTIME] = 7;
    EXPECT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    ::close(fd);
}

} // namespace qm::test
