/*
 * Saves a range of one target memory as a text file with one value per line. checkUpload turns the
 * dialog's settings into an UploadPlan, and writeUpload works from that plan without checking it
 * again, so the check has to come first. Both ends of a plan are inclusive. The helpers give the
 * address limits, the line format and the radix change, and nothing is remembered between calls.
 */
#include "memory_upload.h"

#include "debug/download_progress.h"
#include "debug/memory_spaces.h"
#include "devices/banked_address.h"
#include "devices/target_device_record.h"
#include "platform/atomic_file.h"
#include "platform/format.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qm::debug {

namespace {

// Sizes the stack buffer in writeUpload as well as each read, so it must not exceed the length
// readMemory accepts.
constexpr std::uint32_t kPiece = 255;

} // namespace

std::uint8_t uploadSpace(int memory)
{
    switch (memory) {
    case UploadRam: return space::InternalRam;
    case UploadCode: return space::Code;
    case UploadExternal: return space::Xdata;
    }
    return 0;
}

std::uint32_t uploadDefaultEnd(int memory, const devices::TargetDeviceRecord &device)
{
    switch (memory) {
    // Raising the size to at least 1 before subtracting makes a zero or negative size give address
    // 0 instead of wrapping to a huge one.
    case UploadRam: return std::uint32_t(std::max(device.internalRamSize, 1) - 1);
    case UploadCode: return device.readLockAddress >= 3 ? device.readLockAddress - 3 : 0;
    // Memory Fill ends there too; the size itself is one past the last byte.
    case UploadExternal: return device.externalRamSize ? device.externalRamSize - 1 : 0;
    }
    return 0;
}

// This is the limit checkUpload enforces, while uploadDefaultEnd only fills in for an empty end.
// For code the two come from different device fields, so a typed end may differ from the proposed
// one and still pass.
std::uint32_t uploadTop(int memory, const devices::TargetDeviceRecord &device)
{
    switch (memory) {
    case UploadRam: return std::uint32_t(std::max(device.internalRamSize, 1) - 1);
    case UploadCode: return device.codeSize ? device.codeSize - 1 : 0;
    case UploadExternal: return kXdataImageSize - 1;
    }
    return 0;
}

std::string uploadLine(std::uint8_t value, bool decimal)
{
    // The precision pads to two digits but does not cut: 5 gives "05" in either radix, while 255
    // gives "ff" or "255".
    return platform::format(decimal ? "%.2d\r\n" : "%.2x\r\n", unsigned(value));
}

std::string convertAddressText(const devices::TargetDeviceRecord &device,
                               const std::string &text, bool isCode, int fromRadix, int toRadix)
{
    if (text.empty())
        return text;
    const devices::ParsedAddress parsed = devices::parseAddress(device, text, fromRadix, isCode);
    // Text that does not parse stays as typed, so a radix change does not lose the user's entry
    // and checkUpload can still report it.
    if (!parsed.ok)
        return text;
    std::string converted = devices::formatAddress(device, parsed.value, isCode, toRadix);
    for (char &c : converted)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return converted;
}

UploadCheck checkUpload(const UploadSettings &settings, const devices::TargetDeviceRecord &device)
{
    UploadCheck check;
    const std::uint8_t space = uploadSpace(settings.memory);
    if (space == 0) {
        check.message = "Memory not specified!";
        return check;
    }
    const bool isCode = space == space::Code;
    const int radix = settings.addressesDecimal ? 10 : 16;
    // Text of only spaces and tabs counts as empty and takes the given default. On a parse failure
    // the parser's message goes into check, and the false result makes the caller return with no
    // plan.
    auto address = [&](const std::string &text, std::uint32_t empty, std::uint32_t &value) {
        if (text.find_first_not_of(" \t") == std::string::npos) {
            value = empty;
            return true;
        }
        const devices::ParsedAddress parsed = devices::parseAddress(device, text, radix, isCode);
        value = parsed.value;
        if (!parsed.ok)
            check.message = parsed.message;
        return parsed.ok;
    };
    UploadPlan plan;
    plan.space = space;
    // The start is evaluated first and || stops at the first failure, so when both addresses are
    // bad the message is the start's.
    if (!address(settings.start, 0, plan.start)
        || !address(settings.end, uploadDefaultEnd(settings.memory, device), plan.end))
        return check;
    // Beyond the memory's last byte the reads would name addresses the part does not have.
    if (plan.start > plan.end || plan.end > uploadTop(settings.memory, device)) {
        check.message = "Invalid Address Range!";
        return check;
    }
    if (settings.file.empty()) {
        check.message = "Output File not specified!";
        return check;
    }
    // The plan is set only here; each earlier return leaves it empty with a message, which is how
    // a caller tells the two outcomes apart.
    check.plan = plan;
    return check;
}

std::optional<std::string> writeUpload(const UploadPlan &plan, const std::string &path,
                                       bool outputDecimal, UploadSource &source,
                                       DownloadProgress *progress,
                                       platform::FileWriteCall *writeCall)
{
    // Relies on start <= end, since the subtraction is unsigned. 0x00 to 0xFF gives 256 bytes,
    // read as one piece of 255 and one of 1.
    const std::uint32_t count = plan.end + 1 - plan.start;
    if (progress) {
        progress->setStatusText("Reading Memory...");
        progress->setRange32(0, std::int32_t(count));
        progress->setStep(1);
        progress->setPos(0);
    }
    // A partial file would read as a whole one, and the old file is the user's data: the
    // upload replaces it only once every byte is written.
    platform::AtomicFile out(path, {false, writeCall});
    if (!out.open())
        return platform::format("Could not create file '%s'!", path);
    const std::string writeError = platform::format("Error writing file '%s'!", path);
    std::uint8_t buffer[kPiece];
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t n = std::min(kPiece, count - done);
        const std::uint32_t address = plan.start + done;
        const adapter::AdapterStatus s = source.readMemory(buffer, address, n, plan.space);
        // Returning here skips commit(), so the lines already written do not replace the old file.
        if (adapter::failed(s))
            return platform::format("Memory read failed at address %04XH.\r\n%s",
                                    unsigned(address), adapter::GetErrorText(s));
        std::string text;
        for (std::uint32_t i = 0; i < n; ++i)
            text += uploadLine(buffer[i], outputDecimal);
        if (!out.write(text))
            return writeError;
        done += n;
        if (progress)
            progress->setPos(std::int32_t(done));
    }
    // The commit can fail after every write succeeded, so its result decides whether the upload
    // counts as done.
    if (!out.commit())
        return writeError;
    return std::nullopt;
}

} // namespace qm::debug
