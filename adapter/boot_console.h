#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qm::adapter {

class ConnectRoad;
class TargetLink;

// The bootloader console: the adapter's bootloader commands typed by hand over the serial
// link, the answers shown as they come. Messages are plain boxes; nothing here interprets an
// answer. User-interface thread only.
class BootConsole
{
public:
    static constexpr std::size_t SectorSize = 512;
    static constexpr std::array<std::uint32_t, 4> Bauds = {19200, 38400, 57600, 115200};
    enum Command { GetVersion, SetSector, EraseSector, WriteSector, CrcSector, ReadFlashByte, Go };

    BootConsole(TargetLink &link, ConnectRoad &road);

    /// Opens the link at the chosen baud (-1: none chosen), pulses DTR and synchronises with
    /// the autobaud character. The USB adapter stays unconnected.
    void connect(int baudIndex);
    /// One command with the bytes typed in `transmitText`, which is emptied; Write Sector sends
    /// that many bytes of `sectorFile`, filled up with 0xFF.
    void sendCommand(int index, std::string &transmitText, const std::string &sectorFile);
    /// Resets the target; the program counts as connected when that worked, else the link
    /// closes. True when connected.
    bool exit();

    bool connected() const { return m_connected; }
    const std::string &receiveText() const { return m_receive; }
    const std::string &checksumText() const { return m_checksum; }

private:
    bool write(const std::uint8_t *data, std::size_t length);
    bool read(std::uint8_t *data, std::size_t length);
    void writeSector(std::size_t count, const std::uint8_t frame[3], const std::string &file);

    TargetLink &m_link;
    ConnectRoad &m_road;
    bool m_connected = false;
    std::string m_receive;
    std::string m_checksum;
};

inline constexpr const char *SectorTooLargeText = "Size of download exceeds 512 bytes!";

} // namespace qm::adapter
