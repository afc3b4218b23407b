/*
 * Adapts the board protocol to the read interface of the device database, one byte per call. Each
 * override returns the protocol's status recast as unsigned, so a negative status arrives as a
 * large positive number.
 */
#pragma once

#include "adapter/board_protocol.h"
#include "devices/target_reads.h"

namespace qm::adapter {

// The device database's few target reads, served by the protocol.
class ProtocolReads : public devices::TargetReads
{
public:
    // The protocol is borrowed and must outlive this object.
    explicit ProtocolReads(CBoardProtocol &protocol) : m_protocol(protocol) {}
    std::uint32_t readSfr(std::uint8_t address, std::uint8_t &value) override
    {
        return std::uint32_t(m_protocol.ReadSfr(address, &value));
    }
    std::uint32_t readDirect(std::uint8_t address, std::uint8_t &value) override
    {
        return std::uint32_t(m_protocol.ReadDirect(1, &value, address));
    }
    std::uint32_t c2ReadDirect(std::uint8_t address, std::uint8_t &value) override
    {
        // Here the address comes before the buffer, the reverse of ReadDirect.
        return std::uint32_t(m_protocol.C2ReadDirectBlock(1, address, &value));
    }

private:
    CBoardProtocol &m_protocol;
};

} // namespace qm::adapter
