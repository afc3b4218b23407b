/*
 * Erases a C2 target's whole flash by writing its registers one by one through the address and
 * data registers. The family code is read first, because the tables choose from it the page
 * register, whether the page is switched around the erase, and whether the final status byte must
 * confirm it. Enable, key, optional page 1, erase code and optional page 0 go out in that order,
 * and a negative status ends the sequence at once.
 */
#include "debug/c2_full_erase.h"

#include <algorithm>
#include <array>

namespace qm::debug {

using adapter::AdapterStatus;

namespace {

template<std::size_t N>
bool contains(const std::array<std::uint8_t, N> &table, std::uint8_t id)
{
    return std::find(table.begin(), table.end(), id) != table.end();
}

constexpr std::array<std::uint8_t, 14> kOtpIds
    = {16, 19, 23, 24, 25, 26, 27, 38, 39, 44, 49, 51, 53, 56};
constexpr std::array<std::uint8_t, 7> kPageRegBF = {15, 24, 25, 26, 40, 44, 51};
constexpr std::array<std::uint8_t, 26> kSwitchIds = {15, 18, 22, 24, 25, 26, 28, 30, 31,
                                                     32, 33, 34, 37, 40, 41, 42, 43, 44,
                                                     46, 47, 48, 49, 50, 51, 52, 54};

constexpr std::uint8_t kProgrammingControl = 0x02;
constexpr std::uint8_t kFlashKeyRegister = 0xB7;
constexpr std::uint8_t kEraseCommandRegister = 0xDF;
constexpr std::uint8_t kBusyBit = 0x80;
constexpr std::uint8_t kDoneBit = 0x40;

} // namespace

bool IsOtpDeviceId(std::uint8_t id)
{
    return contains(kOtpIds, id);
}

std::uint8_t GetC2PageRegister(std::uint8_t id)
{
    if (id == 11)
        return 0x97;
    return contains(kPageRegBF, id) ? 0xBF : 0xA7;
}

bool UsesErasePageSwitch(std::uint8_t id)
{
    return contains(kSwitchIds, id);
}

AdapterStatus C2FullSpaceErase(adapter::CBoardProtocol &protocol, std::uint8_t *received,
                               std::chrono::milliseconds busyBound)
{
    // Selects the register once, then sends the bytes one after another to it. The flash key, for
    // example, is one address write of 0xB7 followed by two data writes.
    auto writeRegister = [&](std::uint8_t address, std::initializer_list<std::uint8_t> data) {
        AdapterStatus s = protocol.C2WriteAddressRegister(address);
        for (auto it = data.begin(); s >= 0 && it != data.end(); ++it)
            s = protocol.C2WriteDataRegister(*it);
        return s;
    };

    AdapterStatus s = protocol.C2WriteAddressRegister(0);
    std::uint8_t id = 0;
    if (s >= 0)
        s = protocol.C2ReadDataRegister(&id);
    if (s < 0)
        return s;
    const bool pageSwitch = UsesErasePageSwitch(id);
    const std::uint8_t pageRegister = GetC2PageRegister(id);
    const bool writeOnce = IsOtpDeviceId(id);

    s = writeRegister(kProgrammingControl, {kC2ProgrammingEnable[0], kC2ProgrammingEnable[1]});
    if (s >= 0)
        s = writeRegister(kFlashKeyRegister, {kC2FlashKey[0], kC2FlashKey[1]});
    // Id 15 writes 1 to 0xBF, id 18 writes 1 to 0xA7, and id 16 skips both page writes.
    if (s >= 0 && pageSwitch)
        s = writeRegister(pageRegister, {1});
    if (s >= 0)
        s = writeRegister(kEraseCommandRegister, {kC2EraseStartCode});
    if (s >= 0 && pageSwitch)
        s = writeRegister(pageRegister, {0});
    if (s < 0)
        return s;

    // A failed read ends the wait (the next read tells); a bit stuck past the bound does not.
    std::uint8_t value = 0;
    // The bound is tested only after a read that shows busy, so even a bound of zero polls once.
    const auto end = std::chrono::steady_clock::now() + busyBound;
    while (protocol.C2ReadAddressRegister(&value) >= 0 && (value & kBusyBit)) {
        if (std::chrono::steady_clock::now() >= end)
            return adapter::status::NoResponse;
    }
    s = protocol.C2ReadAddressRegister(&value);
    if (received)
        *received = value;
    if (s < 0)
        return s;
    // With bit 6 clear, id 16 still succeeds, while id 17 gives kEraseNotConfirmed. That value is
    // 3, so a caller testing only for a negative status takes it for success.
    if ((value & kDoneBit) || writeOnce || id == 30 || id == 35)
        return s;
    return kEraseNotConfirmed;
}

} // namespace qm::debug
