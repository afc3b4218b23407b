#pragma once

#include "adapter/board_if.h"
#include "adapter/board_protocol.h"
#include "adapter/byte_link.h"
#include "adapter/hid_channel.h"
#include "adapter/link_host.h"
#include "adapter/link_state.h"
#include "adapter/wire/adapter_wire.h"
#include "debug/sfr_if.h"
#include "devices/device_session.h"
#include "tests/support/fixed_lock.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::debug::test {

using Bytes = std::vector<std::uint8_t>;

class WarningHost : public adapter::LoggingLinkHost
{
public:
    void warn(const std::string &text) override { warnings.push_back(text); }
    bool ask(const std::string &) override { return true; }
    void waitTicks(std::uint32_t) override {}
    std::vector<std::string> warnings;
};

// A recording adapter with paged SFRs behind it, answering the C2 and JTAG direct-space and
// SFR commands. `fail` picks frames that get no answer (a silent adapter for that one command);
// `busy` picks writes answered with the busy status.
class FakeSfrAdapter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.connected = 1;
        board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
            [this](const Bytes &f) { return answer(f); }));
    }

    // Selects the family (and its interface) the fake and the SFR interface work with.
    void useFamily(std::uint16_t family, bool c2)
    {
        device.record().familyCode = family;
        state.familyCode = family;
        state.debugInterface = c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
    }

    std::uint8_t &cell(std::uint8_t page, std::uint8_t sfr) { return sfrs[{page, sfr}]; }
    std::uint8_t live(std::uint8_t sfr)
    {
        const auto reg = sfrPageRegister(device.record().familyCode);
        if (reg && sfr == *reg)
            return page;
        if (sfr < 0x80)
            return direct[sfr];
        if (modelRead) {
            if (const std::optional<std::uint8_t> v = modelRead(sfr))
                return *v;
        }
        return cell(reg ? page : 0, sfr);
    }
    void store(std::uint8_t sfr, std::uint8_t value)
    {
        const auto reg = sfrPageRegister(device.record().familyCode);
        if (reg && sfr == *reg)
            page = value;
        else if (sfr < 0x80)
            direct[sfr] = value;
        else if (!modelWrite || !modelWrite(sfr, value))
            cell(reg ? page : 0, sfr) = value;
        if (stored)
            stored(sfr, value);
    }

    Bytes answer(const Bytes &f)
    {
        frames.push_back(f);
        if (fail && fail(f))
            return {};
        namespace c2 = qm::wire::c2;
        namespace j = qm::wire::jtag;
        const bool write = f[0] == c2::WriteDirectBlock || f[0] == c2::WriteIndDataRegister
                           || (!state.isC2() && f[0] == j::WriteSfrByte);
        if (write && busy && busy(f))
            return {0x03};
        Bytes out;
        if (state.isC2()) {
            switch (f[0]) {
            case c2::ReadDirectBlock:
                for (std::uint8_t i = 0; i < f[2]; ++i)
                    out.push_back(live(std::uint8_t(f[1] + i)));
                break;
            case c2::WriteDirectBlock:
                for (std::uint8_t i = 0; i < f[2]; ++i)
                    store(std::uint8_t(f[1] + i), f[3 + i]);
                break;
            case c2::ReadIndDataRegister:
                out.push_back(c2Read ? c2Read(f[1]) : live(f[1]));
                break;
            case c2::WriteIndDataRegister:
                c2Written.push_back({f[1], f[3]});
                if (!c2Write || !c2Write(f[1], f[3]))
                    store(f[1], f[3]);
                break;
            case c2::WriteAddressRegister:
                c2Address = f[1];
                c2Registers.push_back({'A', f[1]});
                break;
            case c2::WriteDataRegister:
                c2Registers.push_back({'D', f[1]});
                break;
            case c2::ReadDataRegister:
                out.push_back(c2DataRead ? c2DataRead(c2Address) : 0);
                break;
            case c2::ReadAddressRegister:
                out.push_back(c2AddressRead ? c2AddressRead() : 0);
                break;
            case c2::EmifReadExtBlock:
                for (std::uint8_t i = 0; i < f[3]; ++i)
                    out.push_back(xdataRead ? xdataRead(xdataAddress(f, i)) : 0);
                break;
            case c2::EmifWriteExtBlock:
                for (std::uint8_t i = 0; i < f[3] && xdataWrite; ++i)
                    xdataWrite(xdataAddress(f, i), f[4 + i]);
                break;
            }
        } else {
            switch (f[0]) {
            case j::ReadSfrBlock:
                for (std::uint8_t i = 0; i < f[3]; ++i)
                    out.push_back(live(std::uint8_t(f[2] + i)));
                break;
            case j::WriteSfrByte:
                store(f[2], f[3]);
                break;
            }
        }
        out.push_back(0x0D);
        return out;
    }

    static std::uint16_t xdataAddress(const Bytes &f, std::uint8_t i)
    {
        return std::uint16_t((f[1] | f[2] << 8) + i);
    }

    WarningHost host;
    adapter::LinkState state;
    adapter::HidChannel channel;
    adapter::CBoardIF board{host, state, channel};
    adapter::CBoardProtocol proto{board, state, host};
    devices::DeviceSession device{devices::DebugInterface::C2};
    qm::test::FixedLock lock;
    CSFRIF sfrif{proto, state, device, host, lock};

    std::uint8_t page = 0;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint8_t> sfrs;
    std::array<std::uint8_t, 128> direct{};
    std::vector<Bytes> frames;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> c2Written;
    std::function<bool(const Bytes &)> fail;
    std::function<bool(const Bytes &)> busy;
    std::function<std::uint8_t(std::uint8_t)> c2Read;
    // A register file behind an SFR: true when it took the write (the SFR cell stays as it was).
    std::function<bool(std::uint8_t, std::uint8_t)> c2Write;
    // A peripheral model behind some SFRs, asked first by every read and write of the fake
    // (the page register aside): a value, or nothing for a plain cell; true when it took it.
    std::function<std::optional<std::uint8_t>(std::uint8_t)> modelRead;
    std::function<bool(std::uint8_t, std::uint8_t)> modelWrite;
    // A peripheral behind the SFRs: called after each SFR store.
    std::function<void(std::uint8_t sfr, std::uint8_t value)> stored;
    // The C2 address and data registers: ('A' or 'D', byte) per write, and the reads' answers.
    std::uint8_t c2Address = 0;
    std::vector<std::pair<char, std::uint8_t>> c2Registers;
    std::function<std::uint8_t(std::uint8_t address)> c2DataRead;
    std::function<std::uint8_t()> c2AddressRead;
    // External data behind the C2 EMIF block commands, byte by byte in address order.
    std::function<std::uint8_t(std::uint16_t address)> xdataRead;
    std::function<void(std::uint16_t address, std::uint8_t value)> xdataWrite;
};

} // namespace qm::debug::test
