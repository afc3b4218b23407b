#pragma once

#include "adapter/status_codes.h"
#include "adapter/target_ram.h"
#include "debug/source_position.h"
#include "devices/device_session.h"
#include "devices/target_reads.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qm::debug {

using adapter::AdapterStatus;

std::string invalidPcMessage(std::uint16_t pc);
std::string noLineForPcQuestion(std::uint16_t pc);

// The program counter of the halted target: the debug logic keeps it at the halt register map's
// `pc` address (low byte, then high byte) while the core is halted. User-interface thread only.
class ProgramCounter
{
public:
    ProgramCounter(adapter::TargetRam &ram, const devices::DeviceSession &device,
                   devices::TargetReads *reads);

    // The last PC read from or written to the target (status-bar pane 3).
    std::uint16_t value() const { return m_pc; }

    AdapterStatus ReadProgramCounter();
    // The linear code address of the PC (banked families add the bank).
    AdapterStatus linearPc(std::uint32_t &linear);

    // Reads the PC, forms its linear address and checks it against the reserved code area: a PC
    // inside it is shown once through `message` and taken as 0, and `reserved` says so.
    struct Checked
    {
        AdapterStatus status = 0;
        std::uint32_t linear = 0;
        bool reserved = false;
    };
    Checked readChecked(const std::function<void(const std::string &)> &message);

    // line := -1; then the PC's source line (from 1) and file, unless the PC is reserved.
    AdapterStatus ReadPcLine(const objfiles::CSymFile &symbols, const SourceLookup &lookup,
                             int &line, std::string &file,
                             const std::function<void(const std::string &)> &message);

    // Writes a new PC; with an object file loaded and no line at the value, `ask` decides
    // first (false changes nothing and returns 0). `changed` tells whether it was written.
    AdapterStatus SetProgramCounter(std::uint16_t value, const objfiles::CSymFile &symbols,
                                    const SourceLookup &lookup,
                                    const std::function<bool(const std::string &)> &ask,
                                    bool &changed);

private:
    adapter::TargetRam &m_ram;
    const devices::DeviceSession &m_device;
    devices::TargetReads *m_reads;
    std::uint16_t m_pc = 0;
};

} // namespace qm::debug
