/*
 * Tests the terminal's logic without a window or a port: received text and hex display, hex input
 * parsing, the UART settings record, default file names and the threaded file sender. The receive
 * tests feed chunks and compare the pieces returned on the way with the display rebuilt from what
 * is kept, since both must agree when the format is switched. The sender tests replace the
 * transmit ring with a small one that gains room only when the test drains it, which puts
 * full-ring waits and stops under the test's control.
 */
#include "adapter/terminal_model.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

using namespace qm::adapter;

TEST(TerminalReceive, LineEndsOfEveryKindEndOneLineAlsoAcrossChunks)
{
    struct Case
    {
        std::vector<std::string> chunks;
        std::string display;
    };
    // A CR ends the line at once, and an LF right after it is swallowed even when it opens the
    // next chunk. In "ab\r" then "\r\n" there are two CRs, so two line ends are shown, and the LF
    // belongs to the second.
    const Case cases[] = {
        {{"ab\r\ncd"}, "ab\ncd"},
        {{"ab\rcd\ne"}, "ab\ncd\ne"},
        {{"ab\r", "\ncd"}, "ab\ncd"},
        {{"ab\r", "\r\n"}, "ab\n\n"},
        {{"\r\nstarts with CR"}, "\nstarts with CR"},
        {{"\n\n"}, "\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        TerminalReceive r;
        std::string shown;
        std::string raw;
        for (const std::string &chunk : c.chunks) {
            shown += r.receive(chunk, false).display;
            raw += chunk;
        }
        EXPECT_EQ(shown, c.display);
        // The display rebuilt from the kept bytes must equal what was shown piece by piece.
        EXPECT_EQ(r.display(false), c.display);
        // What is kept is what came, line ends included.
        EXPECT_EQ(r.text(), raw);
    }
}

TEST(TerminalReceive, FormFeedKeepsOnlyTheTextAfterTheLastOne)
{
    TerminalReceive r;
    r.receive("old", false);
    // The chunk has two form feeds. The display and the kept text restart after the second one,
    // while the capture receives the whole chunk.
    TerminalReceive::Update u = r.receive("x\fy\fnew", false);
    EXPECT_TRUE(u.clearDisplay);
    EXPECT_EQ(u.display, "new");
    EXPECT_EQ(u.capture, "x\fy\fnew");
    EXPECT_EQ(r.text(), "new");
    // The hex text is not cut by a form feed: it still starts with 6F 6C 64 for "old" and shows
    // both feeds as 0C.
    EXPECT_EQ(r.hex(), "6F 6C 64 78 0C 79 0C 6E 65 77 ");

    // In hex mode the display is not cleared and shows every byte.
    u = r.receive("\f!", true);
    EXPECT_FALSE(u.clearDisplay);
    EXPECT_EQ(u.display, "0C 21 ");
    EXPECT_EQ(u.capture, "0C 21 ");
    // The kept text is cut at a form feed in hex mode too, although the display is not cleared.
    EXPECT_EQ(r.text(), "!");
    r.clear();
    EXPECT_EQ(r.display(true), "");
}

// The hex display ends a line after every 16 bytes counted from the first byte kept, also
// across chunks and after a format switch; the hex text keeps one "%02X " per byte and no
// breaks.
TEST(TerminalReceive, HexDisplayBreaksEverySixteenBytes)
{
    const std::string row = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ";
    std::string bytes;
    // Values repeat every 16 bytes, so each full row is the same string whatever its position.
    for (int i = 0; i < 40; ++i)
        bytes += char(i % 16);
    const struct
    {
        const char *name;
        std::vector<std::size_t> cuts; // chunk lengths
    } cases[] = {
        {"one chunk", {40}},
        {"cut inside a row", {5, 30, 5}},
        {"cut at a row end", {16, 16, 8}},
        {"byte by byte", std::vector<std::size_t>(40, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalReceive r;
        std::string shown;
        std::size_t at = 0;
        for (std::size_t n : c.cuts) {
            shown += r.receive(std::string_view(bytes).substr(at, n), true).display;
            at += n;
        }
        // 40 bytes make two full rows and 8 bytes over. At three characters per byte those 8 take
        // 24 characters, and the unfinished row has no line end.
        EXPECT_EQ(shown, row + "\n" + row + "\n" + row.substr(0, 24));
        EXPECT_EQ(r.display(true), shown);
        EXPECT_EQ(r.hex(), row + row + row.substr(0, 24));
    }
    // A clear starts the count anew.
    TerminalReceive r;
    // Ten bytes leave a row unfinished. If clear() kept the count, the break below would fall
    // after 6 bytes instead of 16.
    r.receive(std::string(10, 'a'), true);
    r.clear();
    EXPECT_EQ(r.receive(bytes.substr(0, 16), true).display, row + "\n");
}

TEST(TerminalHexSend, PiecesOfOneOrTwoDigitsAreTakenAndAnythingElseRefused)
{
    struct Case
    {
        const char *text;
        bool ok;
        std::vector<uint8_t> bytes;
        const char *bad;
    };
    // Blanks, tabs, commas and semicolons separate pieces, and a lone digit such as "a" gives
    // 0x0A. One bad piece refuses the whole input: "12 123" returns no bytes, not even 0x12. The
    // refused piece is reported in upper case, so "1g" comes back as "1G".
    const Case cases[] = {
        {"0x61, 62;63", true, {0x61, 0x62, 0x63}, ""},
        {"a  b\t0c", true, {0x0A, 0x0B, 0x0C}, ""},
        {"ff FE", true, {0xFF, 0xFE}, ""},
        {"", true, {}, ""},
        {" , ; ", true, {}, ""},
        {"G1", false, {}, "G1"},
        {"12 123", false, {}, "123"},
        {"0E 1g", false, {}, "1G"},
        {"-1", false, {}, "-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const HexSend got = parseHexSend(c.text);
        EXPECT_EQ(got.ok, c.ok);
        EXPECT_EQ(got.bytes, c.bytes);
        EXPECT_EQ(got.badPiece, c.bad);
    }
}

TEST(TerminalSettings, RecordFieldsAndStopBitChoices)
{
    // The first four bytes are the baud rate, lowest byte first: 00 C2 01 00 is 0x0001C200, or
    // 115200. Parity, flow, data bits and stop bits follow with one byte each. In the other
    // direction 9600 is 0x2580 and is stored as 80 25 00 00.
    const std::array<uint8_t, 8> record{0x00, 0xC2, 0x01, 0x00, 2, 1, 7, 1};
    const UartSettings s = uartSettingsOf(record);
    EXPECT_EQ(s.baud, 115200u);
    EXPECT_EQ(s.parity, 2);
    EXPECT_EQ(s.flow, 1);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.stopBits, 1);
    EXPECT_EQ(uartRecordOf(s), record);
    EXPECT_EQ(uartRecordOf({9600, 0, 0, 8, 0}),
              (std::array<uint8_t, 8>{0x80, 0x25, 0, 0, 0, 0, 8, 0}));

    EXPECT_EQ(stopBitChoices(0), (std::vector<std::string>{"1", "1.5"}));
    for (int index = 1; index <= 3; ++index)
        EXPECT_EQ(stopBitChoices(index), (std::vector<std::string>{"1", "2"}));
}

TEST(TerminalFiles, DefaultNamesLiveInTheRememberedFolderElseHome)
{
    EXPECT_EQ(terminalFilePath("hex_data.txt", "/data/logs"), "/data/logs/hex_data.txt");
    // An empty folder falls back to HOME, so the test needs that variable set.
    const char *home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(terminalFilePath("receive_data.txt", ""),
              (std::filesystem::path(home) / "receive_data.txt").string());
}

namespace {

// A ring of a few bytes that a "transmit thread" (the test) drains on demand.
class SmallRing : public UartTransmitQueue
{
public:
    explicit SmallRing(size_t room)
        : m_room(room)
    { }
    // A request is taken whole or not at all: if it exceeds the room left, nothing is copied and 0
    // is returned. Accepted bytes stay in m_bytes for good, so the test can compare the full
    // stream later.
    int queueBuffered(const uint8_t *data, size_t length) override
    {
        std::lock_guard lock(m_mutex);
        if (length > m_room)
            return 0;
        m_room -= length;
        m_bytes.insert(m_bytes.end(), data, data + length);
        return 1;
    }
    bool waitForRoom(size_t length, int timeoutMs) override
    {
        std::unique_lock lock(m_mutex);
        // Counted before the wait begins, so a call that finds room at once counts too.
        ++m_waits;
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return length <= m_room; });
    }
    // Gives back room without removing bytes from the record. The lock is released before the
    // notify, so a woken sender can take it straight away.
    void drain(size_t count)
    {
        {
            std::lock_guard lock(m_mutex);
            m_room += count;
        }
        m_cv.notify_all();
    }
    std::vector<uint8_t> bytes()
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    int waits()
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_room;
    std::vector<uint8_t> m_bytes;
    int m_waits = 0;
};

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    // The step of 31 is odd, so the values run through 256 different bytes before repeating, and a
    // swapped or lost piece shows in the comparison.
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 31 + 7);
    return v;
}

} // namespace

// Sound: a full ring is waited on and every byte goes in order, each counted once.
TEST(FileSender, SendsEveryByteInOrderThroughAFullRing)
{
    SmallRing ring(16);
    FileSender sender(ring);
    const std::vector<uint8_t> file = pattern(300);
    ASSERT_TRUE(sender.start(file));
    // The ring takes 16 of the 300 bytes, so the other 284 can go only into room freed here, 7
    // bytes a turn.
    while (sender.sent() < file.size()) {
        ring.drain(7);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    EXPECT_FALSE(sender.running());
    EXPECT_EQ(ring.bytes(), file);
    EXPECT_EQ(sender.sent(), file.size());
    EXPECT_GT(ring.waits(), 0);
}

// Sound: stop ends a sender that waits on a ring nobody drains, and nothing follows it.
TEST(FileSender, StopJoinsAWaitingSenderAndNoByteFollows)
{
    SmallRing ring(10);
    FileSender sender(ring);
    ASSERT_TRUE(sender.start(pattern(100)));
    // Ten bytes fill the ring and nobody drains it, so the sender has 90 bytes left and no room
    // when stop() is called.
    while (sender.sent() < 10)
        std::this_thread::yield();
    sender.stop();
    EXPECT_FALSE(sender.running());
    EXPECT_EQ(sender.sent(), 10u);
    // Joined: no thread is left to queue into the room the drain frees.
    ring.drain(100);
    EXPECT_EQ(ring.bytes().size(), 10u);

    // An empty file ends at once; a sender can be started again.
    ASSERT_TRUE(sender.start({}));
    sender.join();
    // The new start has reset the count, which stood at 10 after the stopped send.
    EXPECT_EQ(sender.sent(), 0u);
}
