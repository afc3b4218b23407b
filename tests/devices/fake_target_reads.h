#pragma once

#include "devices/target_reads.h"

#include <cstdint>
#include <vector>

// Answers every read with one value or one status and records which reads were asked for.
class FakeTargetReads : public qm::devices::TargetReads
{
public:
    struct Read
    {
        char kind;  // 's' SFR, 'd' direct, 'c' C2 direct block
        std::uint8_t address;
    };

    std::uint8_t value = 0;
    std::uint32_t status = 0;
    std::vector<Read> reads;

    std::uint32_t readSfr(std::uint8_t address, std::uint8_t &out) override
    {
        return answer('s', address, out);
    }
    std::uint32_t readDirect(std::uint8_t address, std::uint8_t &out) override
    {
        return answer('d', address, out);
    }
    std::uint32_t c2ReadDirect(std::uint8_t address, std::uint8_t &out) override
    {
        return answer('c', address, out);
    }

private:
    std::uint32_t answer(char kind, std::uint8_t address, std::uint8_t &out)
    {
        reads.push_back({kind, address});
        if (status == 0)
            out = value;
        return status;
    }
};
