/*
 * Lets a user send bootloader commands by hand and see the raw replies. A successful connect is
 * required before sendCommand, which checks the typed bytes, builds a three-byte frame and passes
 * it to write and read. Those two report failures in a message box and return false, so callers
 * simply stop. The last reply is kept as text in m_receive, and exit resets the target to leave
 * the bootloader.
 */
#include "boot_console.h"

#include "adapter/connect_road.h"
#include "adapter/console_text.h"
#include "adapter/frames.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace qm::adapter {

namespace {

constexpr const char *kMustConnect = "Must connect before transmitting commands!\n";
constexpr const char *kTransmitError = "Error transmitting command!\n";
constexpr const char *kReceiveError = "Error receiving characters!\n";

void box(const std::string &text)
{
    platform::ShowMessage(text);
}

} // namespace

BootConsole::BootConsole(TargetLink &link, ConnectRoad &road)
    : m_link(link)
    , m_road(road)
{ }

bool BootConsole::write(const std::uint8_t *data, std::size_t length)
{
    // Bytes left over from an earlier exchange are dropped first; otherwise the next read would
    // take them for this command's reply.
    m_link.board.PurgeReceive();
    if (m_link.board.Write(length, data) == status::Ok)
        return true;
    box(kTransmitError);
    return false;
}

bool BootConsole::read(std::uint8_t *data, std::size_t length)
{
    if (m_link.board.ReadExact(data, length) == status::Ok) {
        m_receive = adapter::receiveText({data, length});
        return true;
    }
    box(kReceiveError);
    return false;
}

void BootConsole::connect(int baudIndex)
{
    // The index comes from a selection that may be empty, and it must be checked before it is used
    // on Bauds.
    if (baudIndex < 0 || baudIndex >= int(Bauds.size())) {
        box("Requires baud rate selection!");
        return;
    }
    CBoardIF &board = m_link.board;
    // Automatic baud detection is switched off and the chosen rate set before the link is opened;
    // DTR is then pulsed once.
    board.SetAutoBaud(0);
    board.SetBaudRate(Bauds[std::size_t(baudIndex)]);
    board.SetHandshake(0);
    m_link.OpenAdapterLink();
    m_link.SetAdapterDTR(true);
    m_link.SetAdapterDTR(false);
    // A USB link ends here: the autobaud probe below is for the serial line, and m_connected is
    // left as it was.
    if (m_link.state.isUsb())
        return;
    const std::uint8_t autobaud = wire::AutobaudProbe;
    m_link.board.PurgeReceive();
    if (board.Write(1, &autobaud) != status::Ok) {
        box(kTransmitError);
        return;
    }
    m_link.host.waitTicks(100);
    std::uint8_t answer = 0;
    if (!read(&answer, 1))
        return;
    // One received byte is enough to count as connected; its value is shown to the user but not
    // compared.
    m_connected = true;
}

void BootConsole::sendCommand(int index, std::string &transmitText,
                              const std::string &sectorFile)
{
    if (!m_connected) {
        box(kMustConnect);
        return;
    }
    m_receive.clear();
    // Whether anything was typed must be noted before the text is cleared, because the checks
    // below tell an empty field from typed zeros.
    const bool typed = !transmitText.empty();
    const TransmitBytes b = parseTransmitText(transmitText);
    transmitText.clear();
    // The index is itself the command code and goes out as the first byte; commands without
    // arguments leave the other two at zero.
    std::uint8_t frame[3] = {std::uint8_t(index), 0, 0};
    std::uint8_t reply[2] = {};
    switch (index) {
    case GetVersion:
    case EraseSector:
        if (write(frame, 3))
            read(reply, 1);
        return;
    case CrcSector:
        if (write(frame, 3))
            read(reply, 2);
        return;
    case SetSector:
        if (!typed) {
            box("Sector transmit byte Required!");
            return;
        }
        frame[1] = b.bytes[0];
        if (write(frame, 3))
            read(reply, 1);
        return;
    case ReadFlashByte:
        if (!typed) {
            box("16 bit Flash Address Required!");
            return;
        }
        frame[1] = b.bytes[0];
        frame[2] = b.bytes[1];
        if (write(frame, 3))
            read(reply, 1);
        return;
    case Go:
        // No reply is read after this command, so m_receive stays empty.
        write(frame, 3);
        return;
    case WriteSector: {
        if (sectorFile.empty()) {
            box("Binfile specification Required!");
            return;
        }
        if (!typed) {
            box("Size of download Required!");
            return;
        }
        // The two typed bytes form the size, high byte first: 0x02 and 0x00 mean 512.
        const std::size_t count = std::size_t(b.bytes[0]) << 8 | b.bytes[1];
        // The sector buffer holds one sector: a larger count is refused before anything goes.
        if (count > SectorSize) {
            box(SectorTooLargeText);
            return;
        }
        frame[1] = b.bytes[0];
        frame[2] = b.bytes[1];
        writeSector(count, frame, sectorFile);
        return;
    }
    default:
        return;
    }
}

void BootConsole::writeSector(std::size_t count, const std::uint8_t frame[3],
                              const std::string &file)
{
    std::uint8_t reply = 0;
    // The data follow only after a reply byte has arrived; its value is displayed, not tested.
    if (!write(frame, 3) || !read(&reply, 1))
        return;
    std::array<std::uint8_t, SectorSize> sector;
    sector.fill(0xFF);
    // Only the sector's first bytes are sent; a file far larger than a sector is not one.
    constexpr std::uint64_t kMaxSectorFileBytes = std::uint64_t(1) << 20;
    std::string bytes;
    // A true result means that the read failed.
    if (platform::readUserFile(file, kMaxSectorFileBytes, bytes)) {
        platform::MessageRequest request;
        request.text = platform::format(
            "Could not open file '%s'!\r\nWrite Sector Command aborted.", file);
        request.caption = "Notice!";
        request.icon = platform::Icon::Error;
        platform::messageBox(request);
        return;
    }
    // A shorter file leaves the rest of the sector at 0xFF.
    std::copy_n(bytes.begin(), std::min(count, bytes.size()), sector.begin());
    // The checksum covers the whole padded sector, even when count is smaller, and must be taken
    // before the masking below changes the data.
    m_checksum = platform::format("%04X", unsigned(sectorChecksum(sector.data(), SectorSize)));
    maskSectorData(sector.data(), SectorSize);
    // A count of 0 skips the data write and goes straight to the final reply.
    if (count > 0 && !write(sector.data(), count))
        return;
    read(&reply, 1);
}

bool BootConsole::exit()
{
    // The shared connected flag follows the outcome of the reset, so the rest of the program sees
    // whether the target came back.
    if (m_road.ResetTarget(false, true, 1) == status::Ok) {
        m_link.state.connected = 1;
        return true;
    }
    box(TargetResetFailedText);
    m_link.state.connected = 0;
    m_link.board.Open(false);
    return false;
}

} // namespace qm::adapter
