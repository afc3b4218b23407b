/*
 * Models two register-driven peripherals as SFR hooks, side effects included. Can0Controller keeps
 * one current index: a write to the address SFR sets it, the two data SFRs work on the word it
 * selects, and a low-byte access may then start a transfer or move the index on. TraceMemoryModel
 * works in a similar way with a byte pointer. The page matters only when the hooks are attached;
 * the accesses themselves ignore it.
 */
#include "tests/support/peripherals/can0_controller.h"

namespace qm::peripherals {

namespace {
constexpr std::uint8_t kIf1Request = 8, kIf1Mask = 9, kIf1 = 10;
constexpr std::uint8_t kIf2Request = 32, kIf2Mask = 33, kIf2 = 34;
constexpr std::uint8_t kValidLow = 88, kValidHigh = 89;
constexpr std::uint16_t kValidBit = 0x8000; // in the second arbitration word
constexpr std::uint8_t kWriteBit = 0x80;    // in the command mask

bool inSet(std::uint8_t index)
{
    return (index >= kIf1 && index < kIf1 + 9) || (index >= kIf2 && index < kIf2 + 9);
}
} // namespace

Can0Controller::Can0Controller(sim::TargetModel &target)
{
    for (std::uint8_t sfr : {AdrSfr, DatHSfr, DatLSfr})
        target.attachSfrHook(sfr, Page, *this);
}

void Can0Controller::setValid(int n, bool valid)
{
    std::uint16_t &arbt2 = object(n)[3];
    arbt2 = valid ? std::uint16_t(arbt2 | kValidBit) : std::uint16_t(arbt2 & ~kValidBit);
}

std::uint16_t Can0Controller::readWord(std::uint8_t index) const
{
    // Word 88 gathers objects 1-16 and word 89 objects 17-32, the lowest object in bit 0. With
    // only object 18 valid, 89 reads 0x0002 and 88 reads 0.
    if (index == kValidLow || index == kValidHigh) {
        std::uint16_t bits = 0;
        const int first = index == kValidLow ? 0 : 16;
        for (int i = 0; i < 16; ++i) {
            if (m_objects[std::size_t(first + i)][3] & kValidBit)
                bits = std::uint16_t(bits | 1u << i);
        }
        return bits;
    }
    return m_file[index];
}

void Can0Controller::advance()
{
    // Inside a set the index moves on to its last word and stays there.
    if (inSet(m_address) && m_address != kIf1 + 8 && m_address != kIf2 + 8)
        ++m_address;
}

void Can0Controller::request(int set, std::uint8_t object)
{
    // An object number out of range moves nothing and is not counted as a transfer.
    if (object < 1 || object > Objects)
        return;
    const std::uint8_t first = set == 1 ? kIf1 : kIf2;
    // The direction comes from the mask word as it stands now, so software must write the mask
    // before the request.
    const bool write = m_file[set == 1 ? kIf1Mask : kIf2Mask] & kWriteBit;
    Words &o = m_objects[std::size_t(object - 1)];
    for (int i = 0; i < SetWords; ++i) {
        if (write)
            o[std::size_t(i)] = m_file[std::size_t(first + i)];
        else
            m_file[std::size_t(first + i)] = o[std::size_t(i)];
    }
    ++m_transfers;
}

std::uint8_t Can0Controller::readSfr(std::uint8_t address, std::uint8_t)
{
    switch (address) {
    case AdrSfr:
        return m_address;
    case DatHSfr:
        // Reading the high byte leaves the index alone. Inside a set it has to be read before the
        // low byte, or it would usually belong to the next word.
        return std::uint8_t(readWord(m_address) >> 8);
    case DatLSfr: {
        const std::uint8_t low = std::uint8_t(readWord(m_address));
        advance();
        return low;
    }
    default:
        return 0;
    }
}

void Can0Controller::writeSfr(std::uint8_t address, std::uint8_t, std::uint8_t value)
{
    std::uint16_t &cell = m_file[m_address];
    switch (address) {
    case AdrSfr:
        m_address = value & 0x7F;
        break;
    case DatHSfr:
        cell = std::uint16_t((cell & 0x00FF) | value << 8);
        break;
    case DatLSfr:
        // Inside a set the high byte has to be written first, because the index moves on after
        // this merge.
        cell = std::uint16_t((cell & 0xFF00) | value);
        if (m_address == kIf1Request)
            request(1, value);
        else if (m_address == kIf2Request)
            request(2, value);
        advance();
        break;
    default:
        break;
    }
}

TraceMemoryModel::TraceMemoryModel(sim::TargetModel &target)
{
    for (std::uint8_t sfr : {ConfigSfr, EndSfr, PointerSfr, DataSfr})
        target.attachSfrHook(sfr, sim::TargetModel::kEveryPage, *this);
}

std::uint8_t TraceMemoryModel::readSfr(std::uint8_t address, std::uint8_t)
{
    switch (address) {
    case ConfigSfr:
        return configuration;
    case EndSfr:
        return end;
    case PointerSfr:
        return pointer;
    case DataSfr:
        // The 8-bit pointer wraps from 255 to 0 and so stays inside the 256-byte array.
        return memory[pointer++];
    default:
        return 0;
    }
}

void TraceMemoryModel::writeSfr(std::uint8_t address, std::uint8_t, std::uint8_t value)
{
    switch (address) {
    case ConfigSfr:
        configuration = value;
        ++configurationWrites;
        break;
    case EndSfr:
        // Adds 1 for the unlock value and 0 otherwise; end keeps its value.
        unlocks += value == 0x7B;
        break;
    case PointerSfr:
        pointer = value;
        break;
    case DataSfr:
        memory[pointer++] = value;
        ++dataWrites;
        break;
    default:
        break;
    }
}

} // namespace qm::peripherals
