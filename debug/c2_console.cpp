/*
 * Sends single C2 commands to the debug adapter, shows the bytes that come back, and downloads a
 * hex file to flash. A command is picked by its position in kC2Entries; sendCommand checks the
 * input its argument kind asks for and builds the frame, or hands over to sendBlock, sendIndirect,
 * sendTracking or massErase. Frames built here go through exchange, which writes them and reads
 * the answer. m_connected gates the other commands, the SFR access and the download, so a connect
 * or attach has to succeed first. m_receive holds the text of the answer to show.
 */
#include "c2_console.h"

#include "adapter/board_if.h"
#include "adapter/board_protocol.h"
#include "adapter/console_text.h"
#include "adapter/jtag_console.h"
#include "adapter/wire/adapter_wire.h"
#include "debug/c2_full_erase.h"
#include "debug/hex_file.h"
#include "platform/format.h"
#include "platform/message_box.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace qm::debug {

namespace c2 = wire::c2;
using A = C2Args;

namespace {
constexpr const char *kTransmitError = "Error transmitting command!\n";
constexpr const char *kReceiveError = "Error receiving characters!\n";
// Used for block reads sent by sendBlock; other exchanges that get no answer show kReceiveError.
constexpr const char *kBlockReceiveError
    = "Error receiving characters!\nVerify if deviceID command is required.";
constexpr const char *kFlashAddressRequired = "Flash Address Required!";
constexpr const char *kDataByteRequired = "Data Byte Required in Transmit Buffer!";
constexpr const char *kNotice = "Notice!";
constexpr std::uint8_t kDone = wire::StatusDone;
// Pieces of the download: what the adapter's flash write takes in one frame here.
constexpr std::size_t kDownloadPiece = 4;
constexpr std::uint8_t kMaxPage = 254;
constexpr std::uint8_t kTrackingSfr = 0xB4;
} // namespace

// The three numbers of a row are the answer length, the address bytes in the frame and the largest
// byte count. Block reads have answer length 0 because sendBlock works it out from the count
// typed. The index that sendCommand and fieldsFor take is the position here, so a row added in the
// middle renumbers those after it. The tracking row has code 0 since sendTracking builds its own
// frames.
const std::array<C2Entry, 38> kC2Entries = {{
    {"C2 Connect", c2::Connect, A::Bare, 1, 0, 0},
    {"C2 Disconnect", c2::Disconnect, A::Bare, 1, 0, 0},
    {"C2 Get DeviceID", c2::GetDeviceId, A::Bare, 3, 0, 0},
    {"C2 Read Flash Block", c2::ReadFlashBlock, A::ReadBlock, 0, 2, 11},
    {"C2 Write Flash Block", c2::WriteFlashBlock, A::WriteBlock, 1, 2, 11},
    {"C2 Mass Erase", c2::MassErase, A::MassErase, 0, 0, 0},
    {"C2 Page Erase", c2::PageEraseObsolete, A::Obsolete, 0, 0, 0},
    {"C2 Read Ind Data Register", c2::ReadIndDataRegister, A::ReadIndirect, 2, 0, 0},
    {"C2 Write Ind Data Register", c2::WriteIndDataRegister, A::WriteIndirect, 1, 0, 0},
    {"C2 Write Address Register", c2::WriteAddressRegister, A::RegisterByte, 1, 0, 0},
    {"C2 Read Address Register", c2::ReadAddressRegister, A::Bare, 2, 0, 0},
    {"C2 Write Data Register", c2::WriteDataRegister, A::RegisterByte, 1, 0, 0},
    {"C2 Read Data Register", c2::ReadDataRegister, A::Bare, 2, 0, 0},
    {"C2 Get DSR Version", c2::GetDsrVersion, A::Bare, 3, 0, 0},
    {"C2 Run", c2::Run, A::Bare, 1, 0, 0},
    {"C2 Halt", c2::Halt, A::Bare, 1, 0, 0},
    {"C2 Step", c2::Step, A::Bare, 1, 0, 0},
    {"C2 Poll for Halt", c2::PollHalt, A::Bare, 2, 0, 0},
    {"C2 Read Direct Block", c2::ReadDirectBlock, A::ReadBlock, 0, 1, 11},
    {"C2 Write Direct Block", c2::WriteDirectBlock, A::WriteBlock, 1, 1, 11},
    {"C2 Read Indirect Block", c2::ReadIndirectBlock, A::ReadBlock, 0, 1, 11},
    {"C2 Write Indirect Block", c2::WriteIndirectBlock, A::WriteBlock, 1, 1, 11},
    {"C2 Read External Block", c2::ReadExternalBlock, A::ReadBlock, 0, 2, 11},
    {"C2 Write External Block", c2::WriteExternalBlock, A::WriteBlock, 1, 2, 11},
    {"C2 Read Program Block", c2::ReadProgramBlock, A::ReadBlock, 0, 2, 11},
    {"C2 Write Program Block", c2::WriteProgramBlock, A::WriteBlock, 1, 2, 11},
    {"C2 Program Page Erase", c2::ErasePage, A::Page, 1, 0, 0},
    {"C2 CRC Program Block", c2::CrcPage, A::Page, 3, 0, 0},
    {"C2 User Space Erase", c2::EraseUserSpace, A::Bare, 1, 0, 0},
    {"C2 Make OTP", c2::MakeOtp, A::Bare, 1, 0, 0},
    {"C2 EMIF Read Ext Block", c2::EmifReadExtBlock, A::ReadBlock, 0, 2, 12},
    {"C2 EMIF Write Ext Block", c2::EmifWriteExtBlock, A::WriteBlock, 1, 2, 11},
    {"Set OTP Voltage", c2::SetOtpVoltage, A::Voltage, 1, 0, 0},
    {"Return Tracking Info", 0, A::Tracking, 0, 0, 0},
    {"C2 Attach", c2::Attach, A::Bare, 1, 0, 0},
    {"C2 Detach", c2::Detach, A::Bare, 1, 0, 0},
    {"C2 SET USB Power Command", c2::SetUsbPower, A::Power, 1, 0, 0},
    {"Daisytab LED Blink Command", c2::LedBlink, A::Bare, 1, 0, 0},
}};

// The dataRegister of C2Parameters is a position in this list, so the order matters to whoever
// fills it in.
const std::array<C2DataRegister, 6> kC2DataRegisters = {{
    {"Device ID", c2::RegDeviceId},
    {"Revision ID", c2::RegRevisionId},
    {"Debug Reg", c2::RegDebug},
    {"Test Reg", c2::RegTest},
    {"Flash Addr Low", c2::RegFlashAddrLow},
    {"Flash Addr High", c2::RegFlashAddrHigh},
}};

namespace {

std::optional<std::uint32_t> hexNumber(const std::string &text, std::uint32_t maximum)
{
    return adapter::parseConsoleNumber(text, adapter::JtagConsole::Radix::Hex, maximum);
}

std::optional<std::uint32_t> decimalNumber(const std::string &text, std::uint32_t maximum)
{
    return adapter::parseConsoleNumber(text, adapter::JtagConsole::Radix::Decimal, maximum);
}

void notice(const std::string &text, platform::Icon icon = platform::Icon::Error)
{
    platform::messageBox({text, kNotice, platform::Buttons::Ok, icon, {}});
}

// The rows sendCommand lets through before m_connected is set. The test of args keeps the tracking
// row, whose code is a filler 0, from matching by its code.
bool opensWithoutConnection(std::uint8_t code, C2Args args)
{
    return args == A::Bare && (code == c2::Connect || code == c2::Attach || code == c2::Detach);
}

} // namespace

C2Console::C2Console(adapter::CBoardIF &board, adapter::CBoardProtocol &protocol)
    : m_board(board)
    , m_protocol(protocol)
{ }

// One command and its answer. True means that count bytes arrived, not that the target did what
// was asked; callers that depend on that compare a status byte with kDone. The buffer behind
// answer must have room for count bytes.
bool C2Console::exchange(const std::uint8_t *frame, std::size_t length, std::uint8_t *answer,
                         std::size_t count, const char *receiveError)
{
    // Bytes left over from an earlier, broken-off exchange would otherwise be read as the start of
    // this answer.
    m_board.PurgeReceive();
    if (adapter::failed(m_board.Write(length, frame))) {
        platform::ShowMessage(kTransmitError);
        return false;
    }
    if (adapter::failed(m_board.ReadExact(answer, count))) {
        platform::ShowMessage(receiveError);
        return false;
    }
    return true;
}

// The groups follow the argument kind, not the single command, so a new row of a known kind needs
// no change here. An index outside the table gives a default Fields.
C2Console::Fields C2Console::fieldsFor(int index)
{
    if (index < 0 || std::size_t(index) >= kC2Entries.size())
        return {};
    const C2Args args = kC2Entries[std::size_t(index)].args;
    Fields f;
    f.block = args == A::ReadBlock || args == A::WriteBlock;
    f.page = args == A::Page;
    f.indirect = args == A::ReadIndirect || args == A::WriteIndirect;
    return f;
}

void C2Console::sendCommand(int index, const C2Parameters &p)
{
    if (index < 0 || std::size_t(index) >= kC2Entries.size()) {
        platform::ShowMessage("Command selection not implemented!\n");
        return;
    }
    const C2Entry &entry = kC2Entries[std::size_t(index)];
    if (!m_connected && !opensWithoutConnection(entry.code, entry.args)) {
        platform::ShowMessage(kNotConnectedText);
        return;
    }
    // Cleared only after the index and connection checks: a command refused there leaves the
    // previous text, one that fails later leaves it empty.
    m_receive.clear();
    const adapter::TransmitBytes typed = adapter::parseTransmitText(p.transmit);
    std::vector<std::uint8_t> frame{entry.code};
    // Kinds that break out of the switch share the exchange below; the others return from here,
    // having done their own or sent nothing.
    switch (entry.args) {
    case A::Bare:
        break;
    case A::ReadBlock:
    case A::WriteBlock:
        sendBlock(entry, p);
        return;
    case A::ReadIndirect:
    case A::WriteIndirect:
        sendIndirect(entry, p);
        return;
    case A::RegisterByte:
        if (typed.count == 0) {
            platform::ShowMessage(kDataByteRequired);
            return;
        }
        // Only the first typed byte goes out; further ones are ignored.
        frame.push_back(typed.bytes[0]);
        break;
    case A::Page: {
        if (p.page.find_first_not_of(" \t") == std::string::npos) {
            platform::ShowMessage("Page Required!");
            return;
        }
        const auto page = decimalNumber(p.page, kMaxPage);
        if (!page) {
            platform::ShowMessage("Maximum Page Number Exceeded!");
            return;
        }
        frame.push_back(std::uint8_t(*page));
        break;
    }
    case A::MassErase:
        massErase();
        return;
    case A::Obsolete:
        platform::ShowMessage("Command obsoleted in firmware!");
        return;
    case A::Voltage:
    case A::Power: {
        // Voltage takes the byte 0 or 1, power 0 or 8; anything else is refused before a frame is
        // sent.
        const std::uint8_t high = entry.args == A::Voltage ? 1 : 8;
        if (typed.count == 0 || (typed.bytes[0] != 0 && typed.bytes[0] != high)) {
            platform::ShowMessage(entry.args == A::Voltage ? "Invalid voltage value!"
                                                           : "Invalid power value!");
            return;
        }
        frame.push_back(typed.bytes[0]);
        break;
    }
    case A::Tracking:
        sendTracking();
        return;
    }

    // Four bytes are enough: the longest fixed answer in the table is 3. Block reads, with up to
    // 13, have returned above.
    std::array<std::uint8_t, 4> answer{};
    if (!exchange(frame.data(), frame.size(), answer.data(), entry.answer, kReceiveError))
        return;
    m_receive = adapter::receiveText({answer.data(), entry.answer});
    if (entry.code == c2::Connect || entry.code == c2::Attach || entry.code == c2::Detach) {
        if (answer[0] == kDone)
            m_connected = true;
    } else if (entry.code == c2::Disconnect && answer[0] == kDone) {
        m_connected = false;
    }
}

// A block frame is the code, the address with its low byte first, the count, and the data if it is
// a write. Reading 4 bytes at 0x1234 sends 34 12 04 after the code and expects 5 bytes back.
bool C2Console::sendBlock(const C2Entry &entry, const C2Parameters &p)
{
    const bool read = entry.args == A::ReadBlock;
    // Direct and indirect blocks carry one address byte, so their limit is 0xFF; the other block
    // commands carry two.
    const std::uint32_t top = entry.addressBytes == 1 ? 0xFF : 0xFFFF;
    // An address wider than the frame takes would reach another byte than the one typed.
    const auto address = hexNumber(p.address, top);
    if (!address) {
        platform::ShowMessage(entry.code == c2::ReadFlashBlock ? kFlashAddressRequired
                                                               : "Address Required!");
        return false;
    }
    const auto count = decimalNumber(p.count, 255);
    if (!count || *count == 0) {
        platform::ShowMessage("Number of bytes Required!");
        return false;
    }
    if (*count > entry.maxCount) {
        platform::ShowMessage(kTooManyBytesText);
        return false;
    }
    const adapter::TransmitBytes typed = adapter::parseTransmitText(p.transmit);
    // Bytes the text does not give would go out as zeros nobody typed.
    if (!read && typed.count < *count) {
        platform::ShowMessage("Data Required in Transmit Buffer!");
        return false;
    }
    std::vector<std::uint8_t> frame{entry.code, std::uint8_t(*address)};
    if (entry.addressBytes == 2)
        frame.push_back(std::uint8_t(*address >> 8));
    frame.push_back(std::uint8_t(*count));
    // The check above makes sure that the text gave at least *count bytes to copy.
    if (!read)
        frame.insert(frame.end(), typed.bytes.begin(), typed.bytes.begin() + *count);
    // A read answers with the data and one byte more; at the largest count in the table, 12, that
    // is 13 of the 16 bytes in the buffer.
    const std::size_t answered = read ? *count + 1 : entry.answer;
    std::array<std::uint8_t, 16> answer{};
    if (!exchange(frame.data(), frame.size(), answer.data(), answered,
                  read ? kBlockReceiveError : kReceiveError))
        return false;
    m_receive = adapter::receiveText({answer.data(), answered});
    return true;
}

// sfrChosen decides between the typed SFR address and a row of kC2DataRegisters; both end up as
// the one register byte of the frame, followed by a count of 1.
bool C2Console::sendIndirect(const C2Entry &entry, const C2Parameters &p)
{
    std::uint8_t reg = 0;
    if (p.sfrChosen) {
        const auto sfr = hexNumber(p.sfrAddress, 0xFF);
        if (!sfr) {
            platform::ShowMessage(kFlashAddressRequired);
            return false;
        }
        reg = std::uint8_t(*sfr);
    } else {
        if (p.dataRegister < 0 || std::size_t(p.dataRegister) >= kC2DataRegisters.size()) {
            platform::ShowMessage("Requires a Data Register Selection!");
            return false;
        }
        reg = kC2DataRegisters[std::size_t(p.dataRegister)].code;
    }
    std::vector<std::uint8_t> frame{entry.code, reg, 1};
    if (entry.args == A::WriteIndirect) {
        const adapter::TransmitBytes typed = adapter::parseTransmitText(p.transmit);
        if (typed.count == 0) {
            platform::ShowMessage(kDataByteRequired);
            return false;
        }
        frame.push_back(typed.bytes[0]);
    }
    std::array<std::uint8_t, 2> answer{};
    if (!exchange(frame.data(), frame.size(), answer.data(), entry.answer, kReceiveError))
        return false;
    m_receive = adapter::receiveText({answer.data(), entry.answer});
    return true;
}

// Writes the tracking SFR, reads it back, then reads direct addresses 0x10 to 0x1F; the text shows
// 1 + 8 + 8 = 17 bytes. The 16 direct bytes take two reads because the command table allows at
// most 11 in a block.
void C2Console::sendTracking()
{
    struct Step
    {
        std::vector<std::uint8_t> frame;
        std::size_t answer;
        std::size_t shown; ///< data bytes of the answer that the text shows
    };
    const Step steps[] = {
        {{c2::WriteIndDataRegister, kTrackingSfr, 1, 0x0D}, 1, 0},
        {{c2::ReadIndDataRegister, kTrackingSfr, 1}, 2, 1},
        {{c2::ReadDirectBlock, 0x10, 8}, 9, 8},
        {{c2::ReadDirectBlock, 0x18, 8}, 9, 8},
    };
    std::vector<std::uint8_t> shown;
    for (const Step &step : steps) {
        std::array<std::uint8_t, 9> answer{};
        if (!exchange(step.frame.data(), step.frame.size(), answer.data(), step.answer,
                      kReceiveError))
            return;
        // The last byte of each read answer is left out, and so is the whole answer to the write.
        shown.insert(shown.end(), answer.begin(), answer.begin() + step.shown);
    }
    // Reached only when all four exchanges succeeded, so a failure shows no partial result.
    m_receive = adapter::receiveText(shown);
}

void C2Console::massErase()
{
    std::uint8_t received = 0;
    const adapter::AdapterStatus s = C2FullSpaceErase(m_protocol, &received);
    // An erase the final status byte does not confirm is no erase either.
    if (s < 0 || s == kEraseNotConfirmed)
        platform::ShowMessage("Error returned from C2FullSpaceErase function!\n");
    // The byte is shown for a status that is not negative; below 0 the text stays empty, as
    // sendCommand left it.
    if (s >= 0)
        m_receive = adapter::receiveText({&received, 1});
}

// The register value is the first of the two answer bytes; the text shows both. On failure the
// earlier text stays, since nothing is cleared here as it is in sendCommand.
std::optional<std::uint8_t> C2Console::readSfr(const std::string &address)
{
    const auto sfr = hexNumber(address, 0xFF);
    if (!sfr) {
        platform::ShowMessage("SFR Address Required!");
        return std::nullopt;
    }
    if (!m_connected) {
        platform::ShowMessage(kNotConnectedText);
        return std::nullopt;
    }
    const std::uint8_t frame[] = {c2::ReadIndDataRegister, std::uint8_t(*sfr), 1};
    std::array<std::uint8_t, 2> answer{};
    if (!exchange(frame, sizeof frame, answer.data(), answer.size(), kReceiveError))
        return std::nullopt;
    m_receive = adapter::receiveText(answer);
    return answer[0];
}

// Typing 87 and 20 sends 87 01 20 after the code. An answer other than kDone is still shown as
// text, but the result is then false.
bool C2Console::writeSfr(const std::string &address, const std::string &value)
{
    const auto sfr = hexNumber(address, 0xFF);
    if (!sfr) {
        platform::ShowMessage("SFR Address Required!");
        return false;
    }
    const auto byte = hexNumber(value, 0xFF);
    if (!byte) {
        platform::ShowMessage("SFR Value Required!");
        return false;
    }
    if (!m_connected) {
        platform::ShowMessage(kNotConnectedText);
        return false;
    }
    const std::uint8_t frame[] = {c2::WriteIndDataRegister, std::uint8_t(*sfr), 1,
                                  std::uint8_t(*byte)};
    std::uint8_t answer = 0;
    if (!exchange(frame, sizeof frame, &answer, 1, kReceiveError))
        return false;
    m_receive = adapter::receiveText({&answer, 1});
    return answer == kDone;
}

// After the checks, each piece is written and read back at once, so a bad byte is found before the
// next piece goes out. False means that the download was refused or stopped.
bool C2Console::download(const std::string &path, ConsoleProgress &progress)
{
    if (!m_connected) {
        platform::ShowMessage(kNotConnectedText);
        return false;
    }
    if (path.empty()) {
        platform::ShowMessage("Download file selection must be made!\n");
        return false;
    }
    std::error_code ec;
    // With the error_code argument a path that cannot be examined counts as not found instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        platform::ShowMessage("File not found!");
        return false;
    }
    if (!CHexFile::IsHexFile(path)) {
        platform::ShowMessage("File is not correct hex format!");
        return false;
    }
    if (!CHexFile::HasHexExtension(path)) {
        const std::string name = std::filesystem::path(path).filename().string();
        if (name.find('.') == std::string::npos)
            notice("Invalid filename!\r\nDownload aborted.");
        else
            platform::ShowMessage(platform::format(
                "Invalid hex file extension: '%s'!\r\nDownload aborted.", path));
        return false;
    }
    // The whole file is checked before the target is touched: a damaged or cut file never
    // reaches flash.
    const std::optional<CHexFile::CheckedFile> checked = CHexFile::ReadChecked(path, 0, -1);
    if (!checked)
        return false;
    const std::string &text = checked->text;
    const HexImage &hex = checked->image;
    // The frame has two address bytes, so 0x10000 would be written to 0x0000. All addresses are
    // looked at before the first write.
    for (const HexImage::Byte &b : hex.bytes) {
        if (b.address > 0xFFFF) {
            notice(platform::format("Address %05XH is beyond the 64 KB the C2 flash commands "
                                    "reach!\r\nDownload aborted.",
                                    b.address));
            return false;
        }
    }

    progress.setProgressRange(text.size());
    progress.setProgress(0);
    std::size_t position = 0;
    bool stopped = false;
    for (const HexImage::Record &record : hex.records) {
        const std::size_t end = record.first + record.count;
        // Ten consecutive bytes at 0x0100 go out as 4 at 0100, 4 at 0104 and 2 at 0108. A piece
        // does not cross the end of its record.
        for (std::size_t at = record.first; at < end && !stopped;) {
            // A piece is a run of consecutive addresses: a repeat dropped by the reader ends it.
            std::size_t n = 1;
            while (n < kDownloadPiece && at + n < end
                   && hex.bytes[at + n].address == hex.bytes[at].address + n)
                ++n;
            const std::uint32_t address = hex.bytes[at].address;
            std::vector<std::uint8_t> frame{c2::WriteFlashBlock, std::uint8_t(address),
                                            std::uint8_t(address >> 8), std::uint8_t(n)};
            for (std::size_t i = 0; i < n; ++i)
                frame.push_back(hex.bytes[at + i].value);
            std::uint8_t answer = 0;
            if (!exchange(frame.data(), frame.size(), &answer, 1, kReceiveError)) {
                stopped = true;
                break;
            }
            if (answer != kDone) {
                platform::ShowMessage("Program Flash Command Failure!\n");
                stopped = true;
                break;
            }
            const std::uint8_t readFrame[] = {c2::ReadFlashBlock, std::uint8_t(address),
                                              std::uint8_t(address >> 8), std::uint8_t(n)};
            // Room for the data and the extra byte of a read answer; only the n data bytes are
            // compared.
            std::array<std::uint8_t, kDownloadPiece + 1> back{};
            if (!exchange(readFrame, sizeof readFrame, back.data(), n + 1, kReceiveError)) {
                stopped = true;
                break;
            }
            // Each differing byte asks once. Ok goes on with the next byte and then with the rest
            // of the download; any other answer stops it.
            for (std::size_t i = 0; i < n && !stopped; ++i) {
                const std::uint8_t expected = hex.bytes[at + i].value;
                if (back[i] == expected)
                    continue;
                const std::string question = platform::format(
                    "Flash verify failed at address %04X, read:%02X, expected:%02X\n\r"
                    " Continue verification?",
                    address + i, back[i], expected);
                stopped = platform::AskQuestion(question, platform::Buttons::OkCancel)
                          != platform::Answer::Ok;
            }
            at += n;
        }
        // A hex record has 11 characters beside its data: the colon, 2 for the length, 4 for the
        // address, 2 for the type and 2 for the checksum. With 16 data bytes that makes 43. Line
        // ends are not counted, so the sum can fall short of the text size, and the full value is
        // set after the loop.
        position += 11 + 2 * std::size_t(record.dataBytes);
        progress.setProgress(std::min(position, text.size()));
        if (stopped)
            break;
    }
    // Set by a failed exchange, a write not answered with kDone, or the user's answer. Pieces
    // written before that are not taken back, hence the wording of the notice.
    if (stopped) {
        notice("Flash Download Cancelled!\r\nFlash state is now unknown!");
        progress.setProgress(0);
        return false;
    }
    // The bar is full while the notice is shown and goes back to 0 afterwards.
    progress.setProgress(text.size());
    notice("Flash Download Completed.", platform::Icon::Information);
    progress.setProgress(0);
    return true;
}

} // namespace qm::debug
