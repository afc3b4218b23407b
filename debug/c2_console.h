#pragma once

#include "debug/console_progress.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::adapter {
class CBoardIF;
class CBoardProtocol;
}

namespace qm::debug {

// What an entry of the C2 console takes and how it runs.
enum class C2Args : std::uint8_t {
    Bare,         ///< the code alone
    ReadBlock,    ///< address and count; n + 1 answer bytes
    WriteBlock,   ///< address, count and n transmit bytes
    ReadIndirect, ///< a data register or an SFR, count 1
    WriteIndirect,
    RegisterByte, ///< one transmit byte after the code
    Page,         ///< page 0-254 after the code
    MassErase,    ///< the debug engine's full erase, no frame of its own
    Obsolete,     ///< nothing sent
    Voltage,      ///< 0 or 1 from the transmit buffer
    Power,        ///< 0 or 8 from the transmit buffer
    Tracking,     ///< the fixed four-command sequence
};

struct C2Entry
{
    const char *name;
    std::uint8_t code;
    C2Args args;
    std::uint8_t answer;       ///< answer bytes read (block reads: the count plus one)
    std::uint8_t addressBytes; ///< block commands: 1 or 2
    std::uint8_t maxCount;     ///< block commands: the largest count the console takes
};

/// The 38 entries of the command list, in its order.
extern const std::array<C2Entry, 38> kC2Entries;

struct C2DataRegister
{
    const char *name;
    std::uint8_t code;
};
extern const std::array<C2DataRegister, 6> kC2DataRegisters;

/// The fields "Send Command" reads besides the entry.
struct C2Parameters
{
    std::string transmit;
    std::string address; ///< hex
    std::string count;   ///< decimal
    std::string page;    ///< decimal
    bool sfrChosen = false; ///< the indirect commands take the SFR address, not the register
    int dataRegister = -1;  ///< into kC2DataRegisters
    std::string sfrAddress; ///< hex
};

inline constexpr const char *kNotConnectedText = "Not connected to Kelt2!";
inline constexpr const char *kTooManyBytesText
    = "Number of bytes exceeds recommended maximum of 12!";

// The C2 console: single C2 adapter commands by hand, SFR access and a HEX download with
// read-back. Raw frames go straight to the link, outside the protocol's connected check, so the
// console keeps its own connected flag. User-interface thread only.
class C2Console
{
public:
    C2Console(adapter::CBoardIF &board, adapter::CBoardProtocol &protocol);

    /// One entry (-1: none chosen). Refusals are message boxes and send nothing.
    void sendCommand(int index, const C2Parameters &parameters);

    struct Fields
    {
        bool block = false;    ///< address and count
        bool page = false;
        bool indirect = false; ///< the register choice
    };
    /// The parameter fields the entry uses.
    static Fields fieldsFor(int index);

    /// The SFR Access group: the value read, or nothing when refused or failed.
    std::optional<std::uint8_t> readSfr(const std::string &address);
    bool writeSfr(const std::string &address, const std::string &value);

    /// Checks the whole file, then writes and reads back every data record in pieces of four
    /// bytes. True when the file was programmed and verified (or the user chose to go on past
    /// a difference).
    bool download(const std::string &path, ConsoleProgress &progress);

    bool connected() const { return m_connected; }
    const std::string &receiveText() const { return m_receive; }

private:
    bool exchange(const std::uint8_t *frame, std::size_t length, std::uint8_t *answer,
                  std::size_t count, const char *receiveError);
    bool sendBlock(const C2Entry &entry, const C2Parameters &p);
    bool sendIndirect(const C2Entry &entry, const C2Parameters &p);
    void sendTracking();
    void massErase();

    adapter::CBoardIF &m_board;
    adapter::CBoardProtocol &m_protocol;
    bool m_connected = false;
    std::string m_receive;
};

} // namespace qm::debug
