#pragma once

#include "adapter/status_codes.h"
#include "debug/console_progress.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qm::adapter {
class CBoardIF;
class CBoardProtocol;
}

namespace qm::devices {
class DeviceSession;
}

namespace qm::debug {

class CSFRIF;
class FlashEngine;

// How one firmware-console entry gets its answer.
enum class RawRead : std::uint8_t {
    None,   ///< nothing read
    Reply,  ///< `count` data bytes and the adapter's status byte
    Status, ///< the status byte after the last write
};

// What an entry takes from the transmit text, and entries with their own road.
enum class RawArgs : std::uint8_t {
    None,
    Byte,          ///< b0 after the head
    SecondWrite12, ///< b0..b11 as a second write
    ScanSetup,     ///< b1 b0; sets the scan length to b0 x 256 + b1
    ScanData,      ///< n = (scan length + 7) / 8, then b0..b10 and zero bytes
    DutState,      ///< the chosen state and 0
    ReadRegister,  ///< the protocol's indirect read
    WriteRegister, ///< the protocol's indirect write of b0..b2
    Query,         ///< the protocol's one-byte query of the head's code
};

struct RawEntry
{
    const char *name;
    std::array<std::uint8_t, 4> head; ///< the frame's first bytes
    std::uint8_t headLength;          ///< 0: the entry sends nothing
    RawArgs args;
    RawRead read;
    std::uint8_t count; ///< reply data bytes
    const char *emptyMessage; ///< shown when the transmit text (or a choice) is missing
};

/// The 26 entries of the command list, in its order; the last is the empty entry.
extern const std::array<RawEntry, 26> kRawEntries;

struct RawRegister
{
    const char *name;
    std::uint8_t ir;
    std::uint8_t width; ///< 0: the device's code address width
};
/// The register list without its empty last entry.
extern const std::array<RawRegister, 18> kRawRegisters;
extern const std::array<const char *, 5> kRawDutStates;

inline constexpr std::size_t kRawBufferSize = 64;
/// The scan data frame (two header bytes) fits the 64-byte buffers up to this length.
inline constexpr int kRawMaxScanBits = (kRawBufferSize - 2) * 8;
inline constexpr const char *kScanTooLongText = "Scan length exceeds 496 bits!";

// The firmware command console: single adapter JTAG commands by hand, the target's JTAG
// indirect registers, the erases and a byte-wise HEX download with read-back. Raw frames go
// straight to the link. User-interface thread only.
class RawConsole
{
public:
    RawConsole(adapter::CBoardIF &board, adapter::CBoardProtocol &protocol, CSFRIF &sfr,
               devices::DeviceSession &device, FlashEngine &flash);

    /// One entry (-1: none chosen) with the bytes of `transmitText`, emptied when read.
    /// `registerIndex` and `stateIndex` are the lists' selections (-1: none).
    void sendCommand(int index, std::string &transmitText, int registerIndex, int stateIndex);

    struct Lists
    {
        bool registerOn = false; ///< indicator and register list
        bool stateOn = false;    ///< indicator and state list
    };
    /// The lists after the command list's selection changed; `now` stays for entries that
    /// change nothing.
    static Lists listsFor(int index, Lists now);

    /// Checks the whole file, then writes and reads back every byte through the JTAG flash
    /// registers. Whatever it changed on the target is put back on every exit. `runState` is
    /// the program's run state byte, the state the target returns to. Returns the first
    /// failure (0 when the file was programmed and verified).
    adapter::AdapterStatus download(const std::string &path, std::uint8_t runState,
                                    ConsoleProgress &view);
    adapter::AdapterStatus massErase();
    adapter::AdapterStatus userErase();

    const std::string &receiveText() const { return m_receive; }
    std::int32_t returnCode() const { return m_return; }
    int scanLength() const { return m_scanLength; }
    std::uint8_t registerCode() const { return m_registerCode; }
    std::uint8_t registerWidth() const { return m_registerWidth; }

private:
    bool selectRegister(int index);
    bool writeFrame(const std::uint8_t *frame, std::size_t length);
    void readAnswer(const RawEntry &entry, std::size_t count);
    std::uint8_t addressWidth() const;

    adapter::CBoardIF &m_board;
    adapter::CBoardProtocol &m_protocol;
    CSFRIF &m_sfr;
    devices::DeviceSession &m_device;
    FlashEngine &m_flash;
    std::string m_receive;
    std::int32_t m_return = 0;
    int m_scanLength = 0;
    bool m_registerSet = false;
    std::uint8_t m_registerCode = 0;
    std::uint8_t m_registerWidth = 0;
};

} // namespace qm::debug
