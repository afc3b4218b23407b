/*
 * Lets a user send single adapter commands by hand and download a hex file into flash byte by
 * byte. A command is a row of kRawEntries: sendCommand builds a frame from the row's head and the
 * typed bytes, writeFrame sends it, and readAnswer collects what the row expects. The last status
 * stays in m_return and the answer's text in m_receive; the chosen register and the scan length
 * last from one command to the next. The download uses none of that state: it saves the flash
 * settings, programs and verifies, then puts back what it changed.
 */
#include "raw_console.h"

#include "adapter/board_if.h"
#include "adapter/board_protocol.h"
#include "adapter/console_text.h"
#include "adapter/wire/adapter_wire.h"
#include "debug/flash_engine.h"
#include "debug/hex_file.h"
#include "debug/sfr_if.h"
#include "devices/device_session.h"
#include "platform/format.h"
#include "platform/message_box.h"

#include <algorithm>

namespace qm::debug {

using adapter::AdapterStatus;
using adapter::failed;
namespace jt = wire::jtag;

namespace {
constexpr const char *kByteRequired = "Transmit byte Required!";
constexpr const char *kBytesRequired = "Transmit bytes Required!";
constexpr const char *kRegisterRequired = "Valid JTAG Address Selection Required!";
constexpr const char *kNotice = "Notice!";

using A = RawArgs;
using R = RawRead;
} // namespace

// A row holds the label, the frame's first bytes, how many of them are sent, the kind of
// arguments, the kind of answer, the answer's length and the message for missing input. The length
// is given apart because trailing zeros count: Exit Debug Mode sends two bytes, the second 0. The
// order matters, since sendCommand and listsFor take the row's position as the command index.
const std::array<RawEntry, 26> kRawEntries = {{
    {"Set Address Pointer", {jt::SetAddressPointer, 1}, 2, A::Byte, R::None, 0,
     "Address byte Required!"},
    {"Read Internal SFR Block", {jt::ReadSfrBlock, 1, 12}, 3, A::None, R::Reply, 12, nullptr},
    {"Write Internal SFR Byte", {jt::WriteSfrByte, 1}, 2, A::Byte, R::None, 0, kByteRequired},
    // The adapter has no external SFR commands: the internal twins' codes go.
    {"Read External SFR Block", {jt::ReadSfrBlock, 1, 12}, 3, A::None, R::Reply, 12, nullptr},
    {"Write External SFR Byte", {jt::WriteSfrByte, 1}, 2, A::Byte, R::Status, 0, kByteRequired},
    {"Read RAM Block", {jt::ReadRamBlock, 1, 12}, 3, A::None, R::Reply, 12, nullptr},
    {"Write RAM Block", {jt::WriteRamBlock, 12}, 2, A::SecondWrite12, R::Status, 0,
     kByteRequired},
    {"Read Program Block", {}, 0, A::None, R::None, 0, nullptr},
    {"Exit Debug Mode", {jt::ExitDebugMode, 0}, 2, A::None, R::None, 0, nullptr},
    {"Get Version ID Bytes", {jt::GetIdCode, 0}, 2, A::None, R::Reply, 6, nullptr},
    {"Set DUT State", {jt::SetDutState, 2}, 2, A::DutState, R::None, 0,
     "Valid State Selection Required!"},
    {"Read JTAG Register", {}, 0, A::ReadRegister, R::None, 0, kRegisterRequired},
    {"Write JTAG Register", {}, 0, A::WriteRegister, R::None, 0, "Transmit bits Required!"},
    {"Read Flash Byte", {jt::ReadFlashByte, 0}, 2, A::None, R::Reply, 1, nullptr},
    {"Write Flash Byte", {jt::WriteFlashByte, 1}, 2, A::Byte, R::None, 0, kByteRequired},
    {"Read Flash Block", {jt::ReadFlashBlock, 2, 12, 0}, 4, A::None, R::Reply, 12, nullptr},
    {"Write Flash Block", {jt::WriteFlashBlock, 2, 12, 0}, 4, A::SecondWrite12, R::Status, 0,
     kBytesRequired},
    {"Get DSR OutReady Bit", {jt::GetDsrOutReady, 0}, 2, A::None, R::Reply, 1, nullptr},
    {"IRScan Setup", {jt::IrScanSetup, 2}, 2, A::ScanSetup, R::Reply, 1, kBytesRequired},
    {"DRScan Setup", {jt::DrScanSetup, 2}, 2, A::ScanSetup, R::Reply, 1, kBytesRequired},
    {"Scan Data Command", {jt::ScanData}, 1, A::ScanData, R::Reply, 0, kBytesRequired},
    {"Set JTAG State", {jt::SetJtagState, 1}, 2, A::Byte, R::Reply, 1, kByteRequired},
    {"Clock JTAG", {jt::ClockJtag, 1}, 2, A::Byte, R::Reply, 2, kByteRequired},
    {"CRC Block Command", {jt::CrcPage, 0}, 2, A::Byte, R::Reply, 2,
     "Transmit byte (PAGE) Required!"},
    {"Get DSR Version", {jt::GetDsrVersion}, 1, A::Query, R::Reply, 1, nullptr},
    {"", {}, 0, A::None, R::None, 0, nullptr},
}};

// A width of 0 stands for the device's own address width, filled in by selectRegister when the
// register is chosen.
const std::array<RawRegister, 18> kRawRegisters = {{
    {"DSR Port", jt::IrDsrPort, 18},
    {"DSR Flag", jt::IrDsrFlag, 6},
    {"Flash Control", jt::IrFlashControl, 8},
    {"Flash Data", jt::IrFlashData, 10},
    {"Flash Address", jt::IrFlashAddress, 0},
    {"Flash Scale", jt::IrFlashScale, 8},
    {"BP Enable", jt::IrBreakpointEnable, 16},
    {"BP Target 0", jt::IrBreakpointAddress0, 0},
    {"BP Target 1", jt::IrBreakpointAddress0 + 1, 0},
    {"BP Target 2", jt::IrBreakpointAddress0 + 2, 0},
    {"BP Target 3", jt::IrBreakpointAddress0 + 3, 0},
    {"Stack Record 1", 0xA0, 16},
    {"Stack Record 2", 0xA1, 16},
    {"Stack Valid", 0xB0, 9},
    {"Stack Count", 0xB1, 9},
    {"Stack Control", 0xB2, 11},
    {"State MUX", 0x07, 4},
    {"XSFR Port (C1)", jt::IrXsfrPort, 17},
}};

// The position in this list is the state byte that goes into the frame, so Halt sends 1 and Core
// Suspend sends 4.
const std::array<const char *, 5> kRawDutStates = {"Normal", "Halt", "System Reset",
                                                   "Core Reset", "Core Suspend"};

RawConsole::RawConsole(adapter::CBoardIF &board, adapter::CBoardProtocol &protocol, CSFRIF &sfr,
                       devices::DeviceSession &device, FlashEngine &flash)
    : m_board(board)
    , m_protocol(protocol)
    , m_sfr(sfr)
    , m_device(device)
    , m_flash(flash)
{ }

std::uint8_t RawConsole::addressWidth() const
{
    return m_device.record().addressWidth;
}

// Returns whether a register is known at all, not whether this index was valid: with index -1 it
// is true once an earlier call has chosen one. The width is fixed at this moment, so a later
// change of the device record shows only after choosing again.
bool RawConsole::selectRegister(int index)
{
    if (index >= 0 && std::size_t(index) < kRawRegisters.size()) {
        const RawRegister &r = kRawRegisters[std::size_t(index)];
        m_registerCode = r.ir;
        m_registerWidth = r.width ? r.width : addressWidth();
        m_registerSet = true;
    }
    // The empty entry keeps the register chosen before.
    return m_registerSet;
}

bool RawConsole::writeFrame(const std::uint8_t *frame, std::size_t length)
{
    // Bytes left over from an earlier answer are thrown away first, or they would be read as the
    // reply to this frame.
    m_board.PurgeReceive();
    m_return = m_board.Write(length, frame);
    return !failed(m_return);
}

// For a row that expects no answer m_return keeps the status of the write. A failed reply leaves
// m_receive as sendCommand cleared it, so no half-filled buffer is shown.
void RawConsole::readAnswer(const RawEntry &entry, std::size_t count)
{
    if (entry.read == R::Status) {
        m_return = m_board.ReadStatus();
        return;
    }
    if (entry.read != R::Reply)
        return;
    std::array<std::uint8_t, kRawBufferSize> reply{};
    m_return = m_board.ReadReply(reply.data(), count);
    if (!failed(m_return))
        m_receive = adapter::receiveText({reply.data(), count});
}

// Checks the input first, then builds the frame, then sends it. Each refusal comes before any
// traffic and leaves m_return at the status of the command before. The register reads and writes
// and the query go through the protocol object and return from inside the switch; the other kinds
// fall through to the shared write and answer below.
void RawConsole::sendCommand(int index, std::string &transmitText, int registerIndex,
                             int stateIndex)
{
    m_receive.clear();
    if (index < 0 || std::size_t(index) >= kRawEntries.size())
        return;
    const RawEntry &entry = kRawEntries[std::size_t(index)];
    // The message alone does not mean that text is needed: the state and register-read rows carry
    // one for a missing list choice instead.
    const bool needsText = entry.emptyMessage && entry.args != A::DutState
                           && entry.args != A::ReadRegister;
    adapter::TransmitBytes typed;
    if (needsText) {
        // The register comes before the value it needs.
        if (entry.args == A::WriteRegister && !selectRegister(registerIndex)) {
            platform::ShowMessage(kRegisterRequired);
            return;
        }
        if (transmitText.empty()) {
            platform::ShowMessage(entry.emptyMessage);
            return;
        }
        typed = adapter::parseTransmitText(transmitText);
        // The field is emptied as soon as its text is parsed, so it stays empty even if the
        // command fails later.
        transmitText.clear();
    }
    const auto &b = typed.bytes;

    std::array<std::uint8_t, kRawBufferSize> frame{};
    std::copy_n(entry.head.begin(), entry.headLength, frame.begin());
    std::size_t length = entry.headLength;
    std::size_t count = entry.count;
    switch (entry.args) {
    case A::None:
        if (entry.headLength == 0)
            return; // Read Program Block and the empty entry have no frame
        break;
    case A::Byte:
        frame[length++] = b[0];
        break;
    // Only the head goes into this frame; the typed bytes follow in a write of their own further
    // down.
    case A::SecondWrite12:
        break;
    case A::ScanSetup:
        // The length is typed high byte first but sent low byte first: typed 01 02 goes out as 02
        // 01 and means 258 bits.
        frame[length++] = b[1];
        frame[length++] = b[0];
        break;
    case A::ScanData: {
        // The frame and the reply must fit the 64-byte buffers; refused before anything goes.
        if (m_scanLength > kRawMaxScanBits) {
            platform::ShowMessage(kScanTooLongText);
            return;
        }
        // Bits are rounded up to whole bytes, so a scan of 10 bits takes 2. The length comes from
        // the last scan setup, not from how much was typed. At most 11 typed bytes are copied; the
        // rest of a longer scan goes out as the zeros the frame was filled with. The reply is as
        // long as the data sent.
        const std::size_t n = std::size_t(m_scanLength + 7) / 8;
        frame[length++] = std::uint8_t(n);
        std::copy_n(b.begin(), std::min<std::size_t>(n, 11), frame.begin() + length);
        length += n;
        count = n;
        break;
    }
    case A::DutState:
        if (stateIndex < 0 || std::size_t(stateIndex) >= kRawDutStates.size()) {
            platform::ShowMessage(entry.emptyMessage);
            return;
        }
        frame[length++] = std::uint8_t(stateIndex);
        frame[length++] = 0;
        break;
    case A::ReadRegister: {
        if (!selectRegister(registerIndex)) {
            platform::ShowMessage(kRegisterRequired);
            return;
        }
        // The C2 interface answers success without a value: three zero bytes then.
        std::uint32_t value = 0;
        m_return = m_protocol.JtagReadIndirect(m_registerCode, m_registerWidth, &value);
        if (failed(m_return))
            value = 0;
        const std::uint8_t shown[] = {std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                                      std::uint8_t(value)};
        m_receive = adapter::receiveText(shown);
        return;
    }
    case A::WriteRegister: {
        // The three typed bytes form a 24-bit value aligned to the left, and the shift brings its
        // top bits down to the register's width. For a 16-bit register, 12 34 00 becomes 0x123400
        // and, shifted by 8, 0x1234. The clamp keeps the shift between 0 and 24.
        const std::uint32_t typedValue = (std::uint32_t(b[0]) << 16) | (b[1] << 8) | b[2];
        const int width = std::clamp<int>(m_registerWidth, 0, 24);
        m_return = m_protocol.JtagWriteIndirect(m_registerCode, m_registerWidth,
                                                typedValue >> (24 - width));
        return;
    }
    case A::Query: {
        // The protocol forms this exchange itself and needs only the command code, so no frame is
        // written here.
        std::uint8_t value = 0;
        m_return = m_protocol.QueryByte(entry.head[0], &value);
        if (!failed(m_return))
            m_receive = adapter::receiveText({&value, 1});
        return;
    }
    }

    // Stored before the write, so the length counts for the next Scan Data Command even when this
    // setup fails to go out.
    if (entry.args == A::ScanSetup)
        m_scanLength = b[0] * 256 + b[1];
    if (!writeFrame(frame.data(), length)) {
        // The identification's six bytes show even then (all zero).
        if (entry.head[0] == jt::GetIdCode)
            m_receive = adapter::receiveText(std::array<std::uint8_t, 6>{});
        return;
    }
    // The head has announced the block, and the data follows as a second write of fixed size. The
    // status is read only after both, since it answers the whole command.
    if (entry.args == A::SecondWrite12) {
        m_return = m_board.Write(adapter::TransmitBytes::Capacity, b.data());
        if (failed(m_return))
            return;
    }
    readAnswer(entry, count);
}

// The first flag goes with the register list, the second with the state list: 10 is Set DUT State,
// 11 and 12 are the JTAG register rows. Rows from 23 on, and a negative index, leave the lists as
// they are. The numbers are positions in kRawEntries and must move with it.
RawConsole::Lists RawConsole::listsFor(int index, Lists now)
{
    if (index == 10)
        return {false, true};
    if (index == 11 || index == 12)
        return {true, false};
    if (index >= 0 && index <= 22)
        return {false, false};
    return now;
}

// The status goes straight to the caller; m_return still holds that of the last raw command.
adapter::AdapterStatus RawConsole::massErase()
{
    return m_flash.JtagMassErase();
}

adapter::AdapterStatus RawConsole::userErase()
{
    return m_flash.EraseUserSpaceByInterface(true);
}

namespace {

void notice(const std::string &text, platform::Icon icon = platform::Icon::Error)
{
    platform::messageBox({text, kNotice, platform::Buttons::Ok, icon, {}});
}

void warnWithStatus(const std::string &text, AdapterStatus s)
{
    platform::ShowWarning(text + adapter::GetErrorText(s));
}

} // namespace

// Returns the first failure met, or Ok. Bad input and an unreadable flash scale return at once, as
// nothing has been changed by then; from the clock step on, each exit goes through restore.
adapter::AdapterStatus RawConsole::download(const std::string &path, std::uint8_t runState,
                                            ConsoleProgress &view)
{
    constexpr AdapterStatus refused = adapter::status::InvalidArgument;
    if (path.empty()) {
        notice("Invalid filename!\r\nDownload aborted.");
        return refused;
    }
    if (!CHexFile::HasHexExtension(path)) {
        platform::ShowMessage(
            platform::format("Invalid hex file extension: '%s'!\r\nDownload aborted.", path));
        return refused;
    }
    // The whole file is checked before the target is touched: a damaged or cut file never
    // reaches flash.
    const std::uint16_t family = m_device.record().familyCode;
    const std::optional<CHexFile::CheckedFile> checked = CHexFile::ReadChecked(path, family, -1);
    if (!checked)
        return refused;
    const std::string &text = checked->text;
    const HexImage &hex = checked->image;
    const bool paged = family >= 5 && family <= 7;
    const bool banked = family == 7;

    std::uint8_t savedScale = 0;
    // The scale is read before any change, because restore has to write this very value back.
    AdapterStatus s = m_sfr.ReadSfr(paged ? 0xB7 : 0xB6, savedScale, paged ? 0 : 256);
    if (failed(s)) {
        warnWithStatus("Failed Saving Flash Scale.\r\n", s);
        return s;
    }

    // What was changed goes back on every exit, best effort, in reverse order.
    enum Stage { ClockSet, Suspended, ScaleSet, Walked };
    // Tells restore how far the set-up came. It is raised before each step is tried, so a step
    // that fails halfway is undone as well. If setting the scale fails, for instance, run state,
    // scale and clock are put back, but flash control is left alone.
    int stage = -1;
    AdapterStatus first = adapter::status::Ok;
    // Only the first failure is kept, so trouble during the restore cannot hide the error that
    // caused it.
    auto keep = [&first](AdapterStatus r) {
        if (failed(r) && !failed(first))
            first = r;
    };
    auto restore = [&]() {
        if (stage >= Walked) {
            const AdapterStatus r = m_protocol.JtagWriteFlashControl(0);
            if (failed(r))
                warnWithStatus("Failed Setting Flash Control State to write/read ignore.\r\n", r);
            keep(r);
        }
        if (stage >= Suspended) {
            const AdapterStatus r = m_protocol.JtagRunControl(runState, m_protocol.runArgument());
            if (failed(r))
                platform::ShowWarning("Failed Setting Original Target state.");
            keep(r);
        }
        if (stage >= ScaleSet) {
            AdapterStatus r;
            if (banked) {
                // The banked write takes no scale argument, so the saved value is lent to it
                // through the device record. The record's own value returns right after, whether
                // or not the write succeeded; otherwise later flash work would use the borrowed
                // one.
                auto &record = m_device.record();
                const std::uint8_t own = record.flashScale;
                record.flashScale = savedScale;
                r = m_flash.WriteFlsclBanked();
                record.flashScale = own;
            } else {
                r = m_protocol.JtagWriteFlashScale(savedScale);
            }
            if (failed(r))
                warnWithStatus("Failed Setting Flash Scale.\r\n", r);
            keep(r);
        }
        if (stage >= ClockSet)
            keep(m_flash.RestoreFlashClock());
        return first;
    };

    stage = ClockSet; // a failed save leaves what it saved for the restore
    if (failed(s = m_flash.SaveAndSetFlashClock())) {
        keep(s);
        return restore();
    }
    stage = Suspended;
    s = m_protocol.JtagRunControl(jt::DutCoreSuspend, m_protocol.runArgument());
    // The extra DSR port write for the banked family is made only once the core has been
    // suspended; both share one error message.
    if (!failed(s) && banked)
        s = m_protocol.JtagWriteDsrPort(0x2802);
    if (failed(s)) {
        warnWithStatus("Failed Setting Board State.\r\n", s);
        keep(s);
        return restore();
    }
    stage = ScaleSet;
    s = banked ? m_flash.WriteFlsclBanked() : m_protocol.JtagWriteFlashScale(6);
    if (failed(s)) {
        warnWithStatus("Failed Setting Flash Scale.\r\n", s);
        keep(s);
        return restore();
    }
    stage = Walked;

    // The range is the file's length in characters, so the bar follows the text and not the number
    // of bytes programmed.
    view.setProgressRange(text.size());
    view.setProgress(0);
    const std::uint8_t width = addressWidth();
    std::size_t progress = 0;
    bool cancelled = false;
    for (const HexImage::Record &record : hex.records) {
        for (std::size_t i = record.first; i < record.first + record.count; ++i) {
            const auto [address, value] = hex.bytes[i];
            // A failed step is told; the byte's other steps and the record still go.
            auto step = [&](AdapterStatus r, const std::string &message) {
                // On failure this marks the download as cancelled but does not leave the loop, so
                // one bad byte can bring up several warnings. The loop over records looks at the
                // mark only when the current record is done.
                if (!failed(r))
                    return;
                warnWithStatus(message, r);
                keep(r);
                cancelled = true;
            };
            const std::string addressText = "Failed Setting Flash Address.\r\n";
            step(m_protocol.JtagWriteFlashControl(0x10),
                 "Failed Setting Flash Control State to write auto increment.\r\n");
            step(m_protocol.JtagSetFlashAddress(address, width), addressText);
            step(m_protocol.JtagWriteFlashData(value),
                 platform::format("Failed writing the Flash\r\nFailed in Flash Sector %04XH\r\n"
                                  "Possible locked sector.\r\n",
                                  address));
            // The address is set again because the byte was written in auto-increment mode; the
            // read-back must come from the same place.
            step(m_protocol.JtagSetFlashAddress(address, width), addressText);
            step(m_protocol.JtagWriteFlashControl(0x01),
                 "Failed Setting Flash Control State to readt.\r\n");
            std::uint8_t back = 0;
            const AdapterStatus r = m_protocol.JtagReadFlashData(&back);
            if (failed(r)) {
                platform::ShowMessage("Failed Reading Flash\r\n");
                keep(r);
                cancelled = true;
            } else if (back != value) {
                // A byte that reads back differently counts as a flash failure even though each
                // adapter call succeeded.
                platform::ShowMessage(platform::format(
                    "Verification failure at %04X!\r\n Written = %x, Read = %x\n", address, value,
                    back));
                keep(adapter::status::FlashFailure);
                cancelled = true;
            }
        }
        // A hex record has 11 characters besides its data: the colon, two for the count, four for
        // the address, two for the type and two for the checksum. Each data byte adds two, so 16
        // bytes make 43. Line ends are not counted, which is why the bar is set to the full length
        // at the end.
        progress += 11 + 2 * std::size_t(record.dataBytes);
        view.setProgress(std::min(progress, text.size()));
        if (cancelled)
            break;
    }
    if (cancelled) {
        notice("Flash Download Cancelled!\r\nFlash state is now unknown!");
    } else {
        view.setProgress(text.size());
        notice("Flash Download Completed.", platform::Icon::Information);
    }
    // The bar is cleared before the settings go back, so warnings from the restore can still
    // appear after the completion notice, and the returned status may then be a failure.
    view.setProgress(0);
    return restore();
}

} // namespace qm::debug
