#pragma once

#include "sim/target_model.h"

#include <array>
#include <cstdint>

namespace qm::peripherals {

// The CAN0 controller of family 5 as software reaches it on SFR page 1: CAN0ADR (0xDA) selects
// a 16-bit register of the register file, CAN0DATH (0xD9) and CAN0DATL (0xD8) are its bytes,
// and an access to CAN0DATL inside an interface set (words 10-18 and 34-42) moves the index
// on. Writing an object number 1-32 to the low byte of a command request (8 or 32) moves the
// object between the message RAM and that set: into the object when bit 7 of the set's command
// mask (9 or 33) is set, else out of it. Words 88/89 are the objects' valid bits (bit 15 of
// their second arbitration word). Usable without a simulator through its SfrHook side.
class Can0Controller : public sim::SfrHook
{
public:
    static constexpr std::uint8_t AdrSfr = 0xDA, DatHSfr = 0xD9, DatLSfr = 0xD8;
    static constexpr std::uint8_t Page = 1;
    static constexpr int Objects = 32, SetWords = 9;
    using Words = std::array<std::uint16_t, SetWords>;

    Can0Controller() = default;
    /// Attaches to page 1 of a family-5 model; this must outlive the model's use of it.
    explicit Can0Controller(sim::TargetModel &target);

    /// A register-file word (88 and 89 are computed from the objects).
    std::uint16_t &word(std::uint8_t index) { return m_file[index & 0x7F]; }
    /// Message object n (1-32): mask1, mask2, arbt1, arbt2, msgcn, dataa1/2, datab1/2.
    Words &object(int n) { return m_objects[std::size_t((n - 1) & 31)]; }
    void setValid(int n, bool valid);
    std::uint8_t address() const { return m_address; }
    void setAddress(std::uint8_t index) { m_address = index & 0x7F; }
    /// Objects moved between the message RAM and an interface set since construction.
    int transfers() const { return m_transfers; }

    std::uint8_t readSfr(std::uint8_t address, std::uint8_t page) override;
    void writeSfr(std::uint8_t address, std::uint8_t page, std::uint8_t value) override;

private:
    std::uint16_t readWord(std::uint8_t index) const;
    void advance();
    void request(int set, std::uint8_t object);

    std::array<std::uint16_t, 128> m_file{};
    std::array<Words, Objects> m_objects{};
    std::uint8_t m_address = 0;
    int m_transfers = 0;
};

// The trace memory of family 5, the same on every SFR page: configuration 0xC4, the end index
// 0xC5 (read-only; writing 0x7B unlocks the recorder), the read pointer 0xC6, and the data port
// 0xC7 whose accesses take the byte at the pointer and move it on.
class TraceMemoryModel : public sim::SfrHook
{
public:
    static constexpr std::uint8_t ConfigSfr = 0xC4, EndSfr = 0xC5, PointerSfr = 0xC6,
                                  DataSfr = 0xC7;
    static constexpr std::uint8_t Page = 0xFF;

    TraceMemoryModel() = default;
    explicit TraceMemoryModel(sim::TargetModel &target);

    std::array<std::uint8_t, 256> memory{};
    std::uint8_t configuration = 0;
    std::uint8_t end = 0;
    std::uint8_t pointer = 0;
    int configurationWrites = 0;
    int unlocks = 0;
    int dataWrites = 0; ///< the flush writes 0xFF through the data port

    std::uint8_t readSfr(std::uint8_t address, std::uint8_t page) override;
    void writeSfr(std::uint8_t address, std::uint8_t page, std::uint8_t value) override;
};

} // namespace qm::peripherals
