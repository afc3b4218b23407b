#pragma once

#include "sim/target_model.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace qm::peripherals {

// The Durnet Ethernet controller of family 15 on the external memory bus: 0x7C registers from
// xdata 0x2000. Its 8 KB flash is read through 0x2005 (the flash address at 0x2068/0x2069
// moves on by itself) and changed only after the two key bytes went to 0x2067: a 1 written to
// 0x206A erases the 512-byte page of the flash address, a byte written to 0x2006 is programmed
// there (bits go from 1 to 0 only). 0x207B reports bit 0 erase finished and bit 1 write
// finished. The receive (4 KB) and transmit (2 KB) buffers are reached through the ports 0x2002
// and 0x2004 at the buffer address 0x2008 (high) / 0x2009 (low). The indirect MAC registers
// sit behind base + 10 (number), + 11/12 (data, high byte first) and + 13 (strobe). Every other
// register is plain storage. Attach it to a model of family 15 and keep it alive as long as
// that model.
class DurnetController : private sim::XdataHook
{
public:
    static constexpr std::uint16_t Base = 0x2000;
    static constexpr std::uint16_t RegisterCount = 0x7C;
    static constexpr std::uint16_t RxPort = 0x2002, TxPort = 0x2004;
    static constexpr std::uint16_t FlashData = 0x2005, FlashWrite = 0x2006;
    static constexpr std::uint16_t BufferAddressHigh = 0x2008, BufferAddressLow = 0x2009;
    static constexpr std::uint16_t MacAddress = Base + 10, MacDataHigh = Base + 11,
                                   MacDataLow = Base + 12, MacStrobe = Base + 13;
    static constexpr std::uint16_t FlashKey = 0x2067;
    static constexpr std::uint16_t FlashAddressLow = 0x2068, FlashAddressHigh = 0x2069;
    static constexpr std::uint16_t EraseStart = 0x206A, Status = 0x207B;
    static constexpr std::uint8_t EraseDone = 0x01, WriteDone = 0x02;
    static constexpr std::uint32_t FlashSize = 8192, PageSize = 512;
    static constexpr std::uint32_t RxSize = 4096, TxSize = 2048;
    static constexpr int MacRegisters = 32;
    /// The bytes the flash key register takes, in order (the controller's unlock sequence).
    static constexpr std::uint8_t Key1 = 0xA5, Key2 = 0xF1;

    explicit DurnetController(sim::TargetModel &target);

    std::array<std::uint8_t, FlashSize> flash{};
    std::array<std::uint8_t, RxSize> rx{};
    std::array<std::uint8_t, TxSize> tx{};
    std::array<std::uint16_t, MacRegisters> mac{};
    /// A plain register (0x2000 + offset).
    std::uint8_t &reg(std::uint16_t address) { return m_regs[(address - Base) % RegisterCount]; }
    std::uint16_t flashAddress() const { return m_flashAddress; }

    /// Status reads before an operation reports finished (0: at once); -1: never (stuck).
    int busyReads = 0;

    // What reached the flash, for the tests.
    std::vector<int> erasedPages;
    int bytesProgrammed = 0;
    int refusedOperations = 0; ///< an erase or byte write without the key
    int statusReads = 0;
    /// Every byte written to the controller, in order (address, value).
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;

private:
    std::uint8_t readXdata(std::uint16_t address) override;
    void writeXdata(std::uint16_t address, std::uint8_t value) override;
    void start(std::uint8_t doneBit);
    std::uint16_t bufferAddress() const;

    std::array<std::uint8_t, RegisterCount> m_regs{};
    std::uint16_t m_flashAddress = 0;
    int m_keyStep = 0; ///< 0 locked, 1 first key seen, 2 armed for one operation
    std::uint8_t m_status = EraseDone | WriteDone;
    std::uint8_t m_pending = 0;
    int m_busyLeft = 0;
};

} // namespace qm::peripherals
