/*
 * Plays a target with one memory for cache tests, where the number of reads and the exact writes
 * matter more than the content. The space code is recorded but does not select a memory, so equal
 * addresses in different spaces read the same byte.
 */
#pragma once

#include "views/model/cache_mem.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A target of one flat memory that counts reads and writes. Reads that touch `failFrom` and
// above fail; writes at `refuseAt` are refused, as the engine refuses a reserved byte.
class FakeTargetMemory : public qm::views::TargetMemory
{
public:
    struct Write
    {
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
        std::uint8_t space;
    };

    // Each byte holds the low 8 bits of its address: 0x1234 holds 0x34.
    explicit FakeTargetMemory(std::size_t size = 0x20000) : bytes(size)
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = std::uint8_t(i);
    }

    std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                      std::uint8_t space) override
    {
        ++reads;
        lastReadSpace = space;
        // The sum is taken in 64 bits so that it cannot wrap. With failFrom at 0x100, 16 bytes at
        // 0xF0 still succeed and 16 at 0xF1 fail; the default limit is never reached.
        if (std::uint64_t(address) + length > failFrom)
            return std::int32_t(0x81020001u);
        for (std::uint32_t i = 0; i < length; ++i)
            buffer[i] = address + i < bytes.size() ? bytes[address + i] : 0xFF;
        return 0;
    }

    std::int32_t write(const std::uint8_t *data, std::uint32_t address, std::uint32_t length,
                       std::uint8_t space) override
    {
        // Writes are recorded, refused ones included, but not stored in bytes, so a later read
        // still returns the old content.
        writes.push_back({address, std::vector<std::uint8_t>(data, data + length), space});
        if (address == refuseAt)
            return 0;
        return std::int32_t(length);
    }

    bool connected() const override { return isConnected; }

    std::vector<std::uint8_t> bytes;
    std::vector<Write> writes;
    int reads = 0;
    std::uint8_t lastReadSpace = 0;
    std::uint64_t failFrom = ~0ull;
    std::uint32_t refuseAt = 0xFFFFFFFF;
    bool isConnected = true;
};
