/*
 * Translates between the 16-bit addresses that users and the program counter work with and the
 * linear code addresses the rest of the program keeps. Two tests decide whether a bank matters:
 * the address arithmetic asks hasBankedCode, by family alone, while the text functions ask
 * isBankedDevice, which also looks at the derivative. formatAddress splits a linear value into
 * bank and shown address; parseAddress reverses this through convert, bankCount and
 * makeBankedAddress. toLinearCodeAddress is the one function here that reads the target. Nothing
 * is kept between calls.
 */
#include "devices/banked_address.h"

#include "devices/id_sets.h"

#include <cctype>
#include <cstdio>

namespace qm::devices {

namespace {

// A trailing blank also makes `whole` false, because the conversion stops there before the end.
// `overflow` is separate from `whole`: a text of digits alone can be whole and still too large, so
// callers test both.
struct Conversion
{
    std::uint32_t value = 0;
    bool whole = false;     // every character was part of the number
    bool overflow = false;
};

// An unsigned conversion in the manner of strtoul: leading blanks, "0X" in radix 16, then
// digits up to the first character that is not one. The text is already upper case.
Conversion convert(std::string_view text, unsigned radix)
{
    Conversion result;
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    // The prefix is skipped only when a hex digit follows it. A bare "0X" therefore reads the 0,
    // stops at the X and is not whole. The size test also keeps text[pos + 2] in range.
    if (radix == 16 && pos + 2 < text.size() && text[pos] == '0' && text[pos + 1] == 'X'
        && std::isxdigit(static_cast<unsigned char>(text[pos + 2])))
        pos += 2;
    // 64 bits wide so that a step cannot wrap: the value is at most 0xFFFFFFFF before each digit,
    // and that times 16 plus 15 still fits.
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            break;
        // In radix 10 this stops at A to F: "12A" gives 12 and is not whole.
        if (digit >= radix)
            break;
        // Too many digits saturate, as strtoul does, and are reported.
        value = value * radix + digit;
        if (value > 0xFFFFFFFFu) {
            result.overflow = true;
            value = 0xFFFFFFFFu;
        }
        ++digits;
    }
    result.value = std::uint32_t(value);
    // A text with characters but no digits is not a number, unlike strtoul's silent 0.
    result.whole = digits > 0 && pos == text.size();
    return result;
}

std::string quoted(std::string_view text)
{
    return std::string("\"").append(text).append("\"");
}

} // namespace

// Family 42 is banked for every derivative; families 7 and 32 only for the listed ones. Their
// other derivatives show and type plain addresses, although hasBankedCode is true for the family.
bool isBankedDevice(std::uint16_t family, std::uint8_t derivative)
{
    if (family == 42)
        return true;
    constexpr DerivativeSet kBanked = ids("0x48-0x4F, 0x6B, 0x6C, 0xD0-0xDC");
    return (family == 7 || family == 32) && kBanked.contains(derivative);
}

unsigned bankCount(const TargetDeviceRecord &device)
{
    // Rounds up, so a partly filled bank counts: 0x8001 bytes make 2 banks and 0x18000 make 3. A
    // size of 0 gives 0 here and is raised to 1 below.
    const std::uint32_t banks = (device.codeSize + kBankSize - 1) / kBankSize;
    return banks < 1 ? 1 : (banks > kMaxBanks ? kMaxBanks : unsigned(banks));
}

unsigned codeBank(std::uint16_t family, std::uint32_t linearAddress)
{
    // 0x1A345 is in bank 3. The mask drops whatever lies above bit 16.
    return hasBankedCode(family) ? (linearAddress >> 15) & 3 : 0;
}

std::uint32_t makeBankedAddress(std::uint16_t family, std::uint32_t address, unsigned bank)
{
    if (!hasBankedCode(family))
        return address;
    // Bank 2 with address 0x9234 gives 0x10000 | 0x1234 = 0x11234. The bank is not masked, so
    // callers must pass 0 to 3; parseAddress checks it against bankCount first.
    return (std::uint32_t(bank) << 15) | (address & 0x7FFF);
}

std::uint32_t toLinearCodeAddress(const TargetDeviceRecord &device, const HaltRegisterMap &map,
                                  TargetReads *reads, std::uint16_t pc, std::uint32_t &linear)
{
    // Set before anything can return, so that the common area and each failure leave the plain PC.
    linear = pc;
    if (!hasBankedCode(device.familyCode) || pc < 0x8000)
        return kStatusOk;
    if (!reads)
        return kStatusNotConnected;
    std::uint8_t bank = 0;
    std::uint32_t status;
    // A zero from codeBankSfr means that the family has no live bank register; of the banked
    // families this is 7, which uses the saved copy.
    if (const std::uint8_t sfr = codeBankSfr(device.familyCode))
        status = reads->c2ReadDirect(sfr, bank);
    else
        status = reads->readDirect(map.codeBank, bank);
    if (status != kStatusOk)
        return status;
    // Only the low two bits of the register select the bank: a register of 0x13 with PC 0x8010
    // gives 0x18000 + 0x10 = 0x18010.
    linear = (std::uint32_t(bank & 3) << 15) + (pc & 0x7FFF);
    return kStatusOk;
}

std::string formatAddress(const TargetDeviceRecord &device, std::uint32_t value, bool isCode,
                          int radix, int width)
{
    char text[32];
    if (isCode && isBankedDevice(device.familyCode, device.derivativeId)) {
        const unsigned bank = codeBank(device.familyCode, value);
        // Banks above 0 appear in the upper window: 0x11234 becomes "b2:9234". `width` has no
        // effect on this form.
        const std::uint32_t shown = bank == 0 ? value : (value & 0x7FFF) + 0x8000;
        std::snprintf(text, sizeof text, radix == 10 ? "b%u:%u" : "b%.1x:%.4x", bank,
                      unsigned(shown));
        return text;
    }
    if (width == -1)
        std::snprintf(text, sizeof text, radix == 10 ? "%u" : "%x", unsigned(value));
    else
        std::snprintf(text, sizeof text, radix == 10 ? "%.*u" : "%.*x", width, unsigned(value));
    return text;
}

ParsedAddress parseAddress(const TargetDeviceRecord &device, std::string_view typed, int radix,
                           bool isCode)
{
    // convert and the 'B' test below expect upper case. The views taken later point into this
    // copy, so it must not change after the loop; `typed` keeps the user's spelling for the
    // messages.
    std::string text(typed);
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const unsigned base = radix == 10 ? 10 : 16;
    const std::size_t colon = text.find(':');
    const std::string_view addressPart = colon == std::string::npos
                                             ? std::string_view(text)
                                             : std::string_view(text).substr(colon + 1);

    ParsedAddress result;
    const Conversion address = convert(addressPart, base);
    result.value = address.value;
    // Nothing typed after the ':' (or at all) is address 0: the fill dialog's empty end
    // address and "B1:" rely on it.
    if (!addressPart.empty() && (!address.whole || address.overflow)) {
        result.ok = false;
        result.message = quoted(typed) + (base == 10 ? " is not a decimal address"
                                                     : " is not a hexadecimal address");
    }

    const bool banked = isCode && isBankedDevice(device.familyCode, device.derivativeId);
    const std::size_t start = text.find_first_not_of(" \t");
    // A blank text gives npos for `start`, which is never below `colon`, so text[start] is not
    // reached then. A prefix that does not begin with B is dropped without a message.
    if (banked && colon != std::string::npos && start < colon && text[start] == 'B') {
        const Conversion bank =
            convert(std::string_view(text).substr(start + 1, colon - start - 1), base);
        const unsigned banks = bankCount(device);
        if (!bank.whole || bank.overflow) {
            result.ok = false;
            // Replaces a message about the address part, so when both halves are bad the user
            // reads about the bank.
            result.message = quoted(typed) + " has no valid bank number before the ':'";
        } else if (bank.value >= banks) {
            // Beyond the chip's banks the bank bits would name code that is not there.
            result.ok = false;
            result.message = "Bank " + std::to_string(bank.value) + " is outside this device: "
                             + (banks == 1 ? std::string("it has bank 0 only")
                                           : "its banks are 0 to " + std::to_string(banks - 1));
        } else if (result.ok) {
            // "B2:9234" in radix 16 becomes 0x11234. Without a bank prefix the typed number is
            // taken as the linear address itself.
            result.value = makeBankedAddress(device.familyCode, address.value, bank.value);
        }
    }
    return result;
}

} // namespace qm::devices
