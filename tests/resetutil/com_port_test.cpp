/*
 * Runs the serial port class against a pseudo-terminal that stands in for COM1. The fixture maps
 * port 1 to the pty's device path, and the tests write to its far side, read its line settings or
 * watch the modem-line requests. Together they cover receiving an exact count, the messages of a
 * failed open, and the line settings during and after use. The port mapping and the modem-line
 * observer are shared state, so each is put back after use.
 */
#include "resetutil_test_support.h"

#include "resetutil/com_port.h"

#include "platform/pty_pair.h"
#include "platform/serial_port.h"
#include "tests/support/line_settings.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace qm;
using resetutil::CComPort;

namespace {

using Bytes = std::vector<uint8_t>;

// A pty as COM1, whose far side the test writes.
class PtyAsCom1 : public ::testing::Test
{
protected:
    // Keeps the pty pair alive for the whole test and makes its device reachable as port 1; other
    // port numbers map to an empty path.
    void SetUp() override
    {
        auto pair = platform::PtyPair::create();
        ASSERT_TRUE(pair.ok());
        pty = std::move(*pair);
        // Copied into the mapping by value, so the mapping does not depend on the fixture's pty
        // object.
        const std::string path = pty->devicePath();
        oldMapping = platform::setComPortMapping(
            [path](int port) { return port == 1 ? path : std::string(); });
    }
    void TearDown() override { platform::setComPortMapping(oldMapping); }

    // Sends bytes from the far side and waits until the line has them all queued.
    void arrive(const Bytes &bytes)
    {
        // Nothing to send, so there is no queue to wait for; the "none waiting" cases come through
        // here.
        if (bytes.empty())
            return;
        ASSERT_EQ(::write(pty->masterFd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        // FIONREAD on a second descriptor tells the queue's length without taking bytes from it.
        // O_NOCTTY keeps the pty from becoming the test program's controlling terminal.
        const int fd = ::open(pty->devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int queued = 0;
        // Asks again about every 2 ms, as poll without descriptors is just a short sleep, and
        // gives up after 2 seconds; the assertion at the end then reports the shortfall.
        while (std::chrono::steady_clock::now() < end) {
            if (::ioctl(fd, FIONREAD, &queued) == 0 && queued >= int(bytes.size()))
                break;
            ::poll(nullptr, 0, 2);
        }
        ::close(fd);
        ASSERT_EQ(queued, int(bytes.size()));
    }

    std::unique_ptr<platform::PtyPair> pty;
    platform::ComPortMapping oldMapping;
};

TEST_F(PtyAsCom1, ReceiveTakesExactlyTheBytesAskedForOrNothing)
{
    enum class Call { Receive, ReceiveNow };
    struct Case
    {
        const char *name;
        Bytes waiting;
        Call call;
        int count;
        int result;
    };
    // Success needs the waiting bytes to match the count asked for. Two bytes waiting when one is
    // wanted are ReceiveShort, just like none, because the reply is not the expected one.
    const Case cases[] = {
        {"one waiting for one", {0x5A}, Call::Receive, 1, CComPort::TransferOk},
        {"two waiting for one", {0x00, 0x01}, Call::Receive, 1, CComPort::ReceiveShort},
        {"none waiting", {}, Call::Receive, 1, CComPort::ReceiveShort},
        {"now, exactly two", {0x12, 0x34}, Call::ReceiveNow, 2, CComPort::TransferOk},
        {"now, two for one", {0x12, 0x34}, Call::ReceiveNow, 1, CComPort::ReceiveShort},
        {"now, none", {}, Call::ReceiveNow, 1, CComPort::ReceiveShort},
    };
    // The default is checked on a fresh port, since the cases below shorten it to 200 ms to keep
    // the empty Receive quick.
    EXPECT_EQ(CComPort().receiveTimeoutMs(), 5000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CComPort port;
        port.SetPortNumber(1);
        port.setReceiveTimeoutMs(200);
        ASSERT_TRUE(port.Open());
        // An ASSERT inside arrive only leaves arrive itself; this wrapper ends the test as well.
        ASSERT_NO_FATAL_FAILURE(arrive(c.waiting));
        // 0xEE occurs in none of the waiting data, so any byte a failed call stored would show.
        Bytes got(size_t(c.count), 0xEE);
        const auto start = std::chrono::steady_clock::now();
        const int r = c.call == Call::Receive ? port.Receive(got.data(), c.count)
                                              : port.ReceiveNow(got.data(), c.count);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r, c.result);
        if (r == CComPort::TransferOk) {
            EXPECT_EQ(got, Bytes(c.waiting.begin(), c.waiting.begin() + c.count));
            continue;
        }
        // Sound: a failed receive stores nothing and leaves every byte queued; faulty: it
        // stored zeros or took part of a longer reply.
        EXPECT_EQ(got, Bytes(size_t(c.count), 0xEE));
        if (c.waiting.empty()) {
            // Only Receive waits for its time-out, so the elapsed time is checked for it alone,
            // and only from below.
            if (c.call == Call::Receive) {
                EXPECT_GE(took, std::chrono::milliseconds(200)) << "the time-out was waited";
            }
            continue;
        }
        // Asking for exactly the number sent proves that the failed call took nothing: after
        // {0x00, 0x01} both bytes still come back in order.
        Bytes all(c.waiting.size());
        EXPECT_EQ(port.ReceiveNow(all.data(), int(all.size())), CComPort::TransferOk);
        EXPECT_EQ(all, c.waiting);
    }
}

TEST_F(PtyAsCom1, AFailedOpenSaysWhyAndLeavesThePortClosed)
{
    struct Case
    {
        const char *name;
        int portNumber; // 0: no name given
        bool missing;
        bool held;
        const char *text;
    };
    const Case cases[] = {
        {"missing path", 1, true, false, "Error opening COM1.\r\nInvalid Port selected."},
        {"held by another", 1, false, true,
         "Error opening COM1.\r\nPort already in use or not available."},
        {"no name", 0, false, false, "COM port number has not been assigned yet!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ComPortMapping previous;
        // Takes the place of the fixture's mapping for this case only; the next case needs COM1 to
        // lead to the pty again, hence the restore at the end of the round.
        if (c.missing)
            previous = platform::setComPortMapping([](int) { return "/nonexistent/ttyQM9"; });
        // Declared outside the if so that it still holds the device while port.Open() runs.
        platform::SerialPort holder;
        if (c.held) {
            ASSERT_TRUE(holder.open(pty->devicePath()).ok());
        }
        test::ScriptedMessageBox boxes;
        // The message comes up inside Open, so its answer has to be scripted beforehand.
        boxes.expectOk(c.text);
        CComPort port;
        if (c.portNumber)
            port.SetPortNumber(c.portNumber);
        EXPECT_FALSE(port.Open());
        EXPECT_FALSE(port.IsOpen());
        ASSERT_EQ(boxes.texts(), std::vector<std::string>{c.text});
        if (c.missing)
            platform::setComPortMapping(previous);
    }
}

// Records the modem-line requests while it is installed.
class LineRecorder : public platform::ModemLineObserver
{
public:
    // Installing returns the observer that was there before, and the destructor puts it back, so
    // recorders have to be destroyed in the reverse order of their creation.
    LineRecorder() : m_previous(platform::installModemLineObserver(this)) {}
    ~LineRecorder() override { platform::installModemLineObserver(m_previous); }
    void lineRequested(const std::string &, platform::ModemLine line, bool high) override
    {
        seen.emplace_back(line, high);
    }
    std::vector<std::pair<platform::ModemLine, bool>> seen;

private:
    platform::ModemLineObserver *m_previous;
};

// Sound: the port runs at 115200 8N1 while open and hands the line back exactly as it found
// it, and without handshake it drops both DTR and RTS at open; faulty: only the read
// time-outs went back, or RTS stayed as the driver raised it.
TEST_F(PtyAsCom1, OpenSetsTheAdapterLineAndCloseGivesTheOldOneBack)
{
    const std::string path = pty->devicePath();
    // Gives the line settings unlike the port's own; otherwise a Close that restored nothing could
    // pass.
    test::setForeignLineSettings(path);
    const termios before = test::lineSettingsOf(path);
    for (bool handshake : {false, true}) {
        SCOPED_TRACE(handshake);
        // Declared before the port, so it is destroyed after it and requests made while the port
        // goes away still reach a live observer.
        LineRecorder lines;
        CComPort port;
        port.SetPortNumber(1);
        port.SetHardwareFlowControl(handshake);
        ASSERT_TRUE(port.Open());
        const termios open = test::lineSettingsOf(path);
        EXPECT_EQ(cfgetospeed(&open), speed_t(B115200));
        // 8N1 in termios terms: of these bits only CS8 may be set, as PARENB would add parity and
        // CSTOPB a second stop bit.
        EXPECT_EQ(open.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
        EXPECT_EQ(open.c_lflag & ICANON, 0u);
        // With VMIN at 0 a read may return without data instead of blocking until a byte arrives.
        EXPECT_EQ(open.c_cc[VMIN], 0);
        using L = platform::ModemLine;
        if (!handshake) {
            // The order counts too: DTR is dropped first, then RTS. With handshake on, only the
            // DTR request is expected.
            EXPECT_EQ(lines.seen, (std::vector<std::pair<L, bool>>{{L::Dtr, false},
                                                                     {L::Rts, false}}));
        } else {
            EXPECT_EQ(lines.seen, (std::vector<std::pair<L, bool>>{{L::Dtr, false}}));
        }
        EXPECT_EQ(port.Close(), 1);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(test::sameLineSettings(test::lineSettingsOf(path), before));
        // Also matters for the next round, which opens the same device again.
        EXPECT_TRUE(resetutil::test::portIsFree(path));
    }
}

} // namespace
