/*
 * Sets up what watchpoint tests need: a connected target with plain arrays for its registers and
 * RAM, and a device loaded for a chosen family. The watchpoint list in WatchpointTarget works on
 * both. Tests put values into the arrays and let the code under test read them back.
 */
#pragma once

#include "debug/watchpoints.h"
#include "devices/device_session.h"
#include "views/model/watchpoint_form.h"

#include <array>
#include <cstdint>

namespace qm::views::test {

// A halted target whose SFRs and data RAM the match test reads.
class FakeWatchpointContext : public qm::debug::WatchpointContext
{
public:
    // Hands out a reference, so changes made through it land in shadowBytes; writeShadow itself
    // stores nothing.
    std::uint8_t &shadow(std::uint8_t address) override { return shadowBytes[address]; }
    qm::adapter::AdapterStatus writeShadow(std::uint8_t, std::uint32_t) override { return 0; }
    bool connected() const override { return true; }
    qm::adapter::AdapterStatus readSfr(std::uint8_t sfr, std::uint16_t, std::uint8_t &v) override
    {
        v = sfrs[sfr];
        return 0;
    }
    // Reports success but leaves sfrs alone, so values a test has set stay in place.
    qm::adapter::AdapterStatus writeSfr(std::uint8_t, std::uint16_t, std::uint8_t) override
    {
        return 0;
    }
    qm::adapter::AdapterStatus snapshotSfr(std::uint8_t sfr, std::uint16_t page,
                                           std::uint8_t &v) override
    {
        // A snapshot and a live read return the same byte, and neither looks at the page.
        return readSfr(sfr, page, v);
    }
    qm::adapter::AdapterStatus readData(std::uint8_t address, std::uint32_t count,
                                        std::uint8_t *out) override
    {
        // Addresses wrap within 256 bytes: 4 bytes from 0xFE come from 0xFE, 0xFF, 0x00 and 0x01.
        for (std::uint32_t i = 0; i < count; ++i)
            out[i] = data[std::size_t(address + i) & 0xFF];
        return 0;
    }
    std::array<std::uint8_t, 256> shadowBytes{}, sfrs{}, data{};
};

// A family's device with its SFR names, and its watchpoint list.
struct WatchpointTarget
{
    explicit WatchpointTarget(std::uint16_t family, std::uint8_t derivative = 0)
        : device(qm::devices::DebugInterface::Jtag)
    {
        device.loadDeviceInfoFor(family, derivative, qm::devices::DebugInterface::Jtag, nullptr);
        device.selectSfrNameTable(family, derivative);
    }
    WatchpointNames names() const
    {
        // Having no flat name table is what marks the device as paged; the paged names are passed
        // along in either case.
        const bool paged = device.sfrNameTable() == nullptr;
        return {paged, device.sfrNameTable(), &device.pagedSfrNames()};
    }
    FakeWatchpointContext context;
    qm::devices::DeviceSession device;
    // Members are initialised in the order declared, so context and device must stay above the
    // list built from them.
    debug::WatchpointList list{context, device.record(), device.state()};
};

} // namespace qm::views::test
