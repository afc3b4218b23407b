/*
 * Stands in for a target's external memory and SFRs in tests of code that works through the
 * ExtRegBus interface. Successful accesses of both kinds go to one log in call order, so a test
 * can check sequence as well as values, while a refused access leaves no entry. Tests seed the
 * memory, the SFR map and the failure sets directly before running the code.
 */
#pragma once

#include "adapter/status_codes.h"
#include "views/model/ext_reg_view.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

// External data and SFRs of a target that record every access. Reads touching an address in
// `failReads` fail, as do writes at `failWrites`; `onRead` lets a test change memory between
// reads (a status bit that comes up).
class FakeExtRegBus : public qm::views::ExtRegBus
{
public:
    enum class Kind { ReadX, WriteX, ReadSfr, WriteSfr };
    struct Access
    {
        Kind kind;
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
        std::uint16_t page = 0;
        friend bool operator==(const Access &, const Access &) = default;
    };

    // Byte i holds i * 7 + 3 modulo 256: address 36 holds 255 and address 37 holds 6. As 7 is odd,
    // 256 bytes in a row all differ, so a read from a slightly wrong address shows up.
    FakeExtRegBus() : xdata(0x10000)
    {
        for (std::size_t i = 0; i < xdata.size(); ++i)
            xdata[i] = std::uint8_t(i * 7 + 3);
    }

    Status readXdata(std::uint32_t address, std::uint8_t *buffer, std::uint32_t count) override
    {
        // The whole range is checked before a byte is copied, so a failing read leaves the buffer,
        // the log and readCount untouched.
        for (std::uint32_t i = 0; i < count; ++i) {
            if (failReads.count(address + i))
                return qm::adapter::status::NoResponse;
        }
        for (std::uint32_t i = 0; i < count; ++i)
            buffer[i] = xdata.at(address + i);
        log.push_back({Kind::ReadX, address, {buffer, buffer + count}});
        // Counted under the start address of the read, not under each byte it covers.
        ++readCount[address];
        // Runs after the copy, so what the hook changes is seen by the next read, not this one.
        // The count is already raised, so a hook can act on the nth read.
        if (onRead)
            onRead(*this, address);
        return 0;
    }
    Status writeXdata(std::uint32_t address, const std::uint8_t *data,
                      std::uint32_t count) override
    {
        // Only the start address is compared, unlike in readXdata: a write of 4 bytes at 0x10
        // succeeds with 0x12 in the set.
        if (failWrites.count(address))
            return qm::adapter::status::NoResponse;
        log.push_back({Kind::WriteX, address, {data, data + count}});
        for (std::uint32_t i = 0; i < count; ++i)
            xdata.at(address + i) = data[i];
        return 0;
    }
    Status readSfr(std::uint8_t address, std::uint8_t &value, std::uint16_t page) override
    {
        // An SFR not set before reads as 0, and the lookup adds it to the map.
        value = sfrs[{address, page}];
        log.push_back({Kind::ReadSfr, address, {value}, page});
        return 0;
    }
    Status writeSfr(std::uint8_t address, std::uint8_t value, std::uint16_t page) override
    {
        sfrs[{address, page}] = value;
        log.push_back({Kind::WriteSfr, address, {value}, page});
        return 0;
    }

    std::vector<Access> xdataWrites() const
    {
        std::vector<Access> out;
        for (const Access &a : log) {
            if (a.kind == Kind::WriteX)
                out.push_back(a);
        }
        return out;
    }

    std::vector<std::uint8_t> xdata;
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint8_t> sfrs;
    std::vector<Access> log;
    std::map<std::uint32_t, int> readCount;
    std::set<std::uint32_t> failReads;
    std::set<std::uint32_t> failWrites;
    // A plain function pointer takes no capturing lambda, so a hook reaches its state through the
    // bus it is passed.
    void (*onRead)(FakeExtRegBus &, std::uint32_t) = nullptr;
};
