/*
 * Keeps a copy of the halted target's program counter in step with the direct RAM address the halt
 * register map gives for it. A read fills m_pc, and the linear address, the reserved-area check
 * and the source line are worked out from that copy. Setting a new value takes the other way: it
 * is converted and, if need be, confirmed by the user before the target is written, and the copy
 * follows last.
 */
#include "debug/program_counter.h"

#include "devices/banked_address.h"

#include <cstdio>

namespace qm::debug {

std::string invalidPcMessage(std::uint16_t pc)
{
    char text[96];
    std::snprintf(text, sizeof text,
                  "Failed reading Program Counter.\r\nInvalid PC of %04XH returned by target.",
                  unsigned(pc));
    return text;
}

std::string noLineForPcQuestion(std::uint16_t pc)
{
    char text[128];
    std::snprintf(text, sizeof text,
                  "No line number association with Program Counter Value %04XH.\r\nContinue "
                  "with Program Counter update?.",
                  unsigned(pc));
    return text;
}

ProgramCounter::ProgramCounter(adapter::TargetRam &ram, const devices::DeviceSession &device,
                               devices::TargetReads *reads)
    : m_ram(ram), m_device(device), m_reads(reads)
{}

AdapterStatus ProgramCounter::ReadProgramCounter()
{
    std::uint8_t bytes[2] = {};
    const AdapterStatus r = m_ram.ReadDirectWord(m_device.state().haltMap.pc, bytes);
    if (r < 0)
        return r;
    // The low byte stands first: bytes 34 and 12 (hex) give 0x1234.
    m_pc = std::uint16_t(bytes[1] << 8 | bytes[0]);
    // The program's data bytes 0-2 go into the RAM image while the core stands here, for the
    // restore after a reset or a download. The PC is read whether or not they could be.
    m_ram.RereadLowRamBytes();
    return r;
}

AdapterStatus ProgramCounter::linearPc(std::uint32_t &linear)
{
    // Works on the stored m_pc and does not read the target, so ReadProgramCounter must have run
    // before.
    return AdapterStatus(devices::toLinearCodeAddress(m_device.record(), m_device.state().haltMap,
                                                      m_reads, m_pc, linear));
}

ProgramCounter::Checked
ProgramCounter::readChecked(const std::function<void(const std::string &)> &message)
{
    Checked c;
    c.status = ReadProgramCounter();
    if (c.status < 0)
        return c;
    c.status = linearPc(c.linear);
    if (c.status < 0)
        return c;
    if (pcInReservedRange(m_device.record(), c.linear)) {
        if (message)
            message(invalidPcMessage(m_pc));
        // The copy is zeroed too, so value() agrees with the linear address handed back. The
        // status stays a success; only `reserved` tells this case from a true PC of 0.
        m_pc = 0;
        c.linear = 0;
        c.reserved = true;
    }
    return c;
}

AdapterStatus ProgramCounter::ReadPcLine(const objfiles::CSymFile &symbols,
                                         const SourceLookup &lookup, int &line,
                                         std::string &file,
                                         const std::function<void(const std::string &)> &message)
{
    // The line stays -1 when the read fails or the PC is reserved, so a caller never keeps a line
    // from an earlier halt.
    line = -1;
    const Checked c = readChecked(message);
    if (c.status >= 0 && !c.reserved)
        line = LineForAddress(symbols, lookup, std::int32_t(c.linear), file);
    return c.status;
}

AdapterStatus ProgramCounter::SetProgramCounter(std::uint16_t value,
                                                const objfiles::CSymFile &symbols,
                                                const SourceLookup &lookup,
                                                const std::function<bool(const std::string &)> &ask,
                                                bool &changed)
{
    changed = false;
    std::uint32_t linear = value;
    // Converted before anything is written: a value with no linear address returns here and the
    // target keeps its PC.
    const AdapterStatus r = AdapterStatus(devices::toLinearCodeAddress(
        m_device.record(), m_device.state().haltMap, m_reads, value, linear));
    if (r < 0)
        return r;
    if (lookup.omfLoaded) {
        std::string file;
        // A line of 0 or less counts as none. With an empty `ask` nobody is questioned and the
        // write goes ahead.
        if (LineForAddress(symbols, lookup, std::int32_t(linear), file) <= 0 && ask
            && !ask(noLineForPcQuestion(value)))
            return adapter::status::Ok;
    }
    const std::uint8_t at = m_device.state().haltMap.pc;
    AdapterStatus w = m_ram.WriteDirectByte(at, std::uint8_t(value));
    if (w >= 0)
        w = m_ram.WriteDirectByte(std::uint8_t(at + 1), std::uint8_t(value >> 8));
    // m_pc and `changed` move only once both byte writes have succeeded.
    if (w < 0)
        return w;
    m_pc = value;
    changed = true;
    return w;
}

} // namespace qm::debug
