#pragma once

#include "sim/target_model.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qm::peripherals {

// The DSP core of family 15 as the 8051 reaches it: six mailbox SFRs on page 2 in front of the
// X and Y data memories (1024 words each) and the register file. A memory access is DSPMADDR
// (0xA2, word address bits 0-7) and then DSPRADDR (0xAA: bits 8-13, bit 6 Y, bit 7 write); a
// read runs at DSPMSTAT (0xA1) := 1 and leaves the word in DSPRDATA (0xAB, bits 8-15) and
// DSPMDATA (0xA3, bits 0-7); a write takes DSPRDATA, then runs at the write of DSPMDATA. A
// DSPRADDR write not preceded by DSPMADDR selects register r: DSPRSTAT (0xA9) := 0 reads it
// into DSPRDATA, a DSPRDATA write writes it. Both status registers read non-zero for
// `busyReads` reads after an access has started.
class DspMailbox : public sim::SfrHook
{
public:
    static constexpr std::uint8_t MStatSfr = 0xA1, MAddrSfr = 0xA2, MDataSfr = 0xA3;
    static constexpr std::uint8_t RStatSfr = 0xA9, RAddrSfr = 0xAA, RDataSfr = 0xAB;
    static constexpr std::uint8_t Page = 2;
    static constexpr int Words = 1024;

    DspMailbox() = default;
    /// Attaches to page 2 of a family-15 model; this must outlive the model's use of it.
    explicit DspMailbox(sim::TargetModel &target);

    std::array<std::uint16_t, Words> xmem{};
    std::array<std::uint16_t, Words> ymem{};
    std::array<std::uint8_t, 128> registers{};

    int busyReads = 1;
    /// DSPMSTAT never clears: the DSP does not serve its memory accesses.
    bool memoryStuck = false;

    // What reached the DSP, in order.
    struct MemoryWrite
    {
        bool y;
        std::uint16_t word;
        std::uint16_t value;
        bool operator==(const MemoryWrite &) const = default;
    };
    struct RegisterWrite
    {
        std::uint8_t reg;
        std::uint8_t value;
        bool operator==(const RegisterWrite &) const = default;
    };
    std::vector<MemoryWrite> memoryWrites;
    std::vector<RegisterWrite> registerWrites;
    int memoryReads = 0;
    int registerReads = 0;

    std::uint8_t readSfr(std::uint8_t address, std::uint8_t page) override;
    void writeSfr(std::uint8_t address, std::uint8_t page, std::uint8_t value) override;

private:
    std::uint16_t &word();

    std::uint8_t m_maddr = 0;
    std::uint8_t m_raddr = 0;
    std::uint8_t m_rdata = 0;
    std::uint8_t m_mdata = 0;
    bool m_memorySelected = false; // DSPMADDR written, DSPRADDR not yet
    bool m_memoryAccess = false;   // the last DSPRADDR write addressed memory
    int m_mstatBusy = 0;
    int m_rstatBusy = 0;
};

} // namespace qm::peripherals
