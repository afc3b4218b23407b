/*
 * Programs a hex file into the flash of a connected target and tells the user the outcome in
 * message boxes. Download drives the work: checksPass validates the selections and parses the file
 * into a HexImage, and the flash family table then decides between the C2 road and the JTAG road.
 * Both roads read the factory calibration before they erase, hold it in members, and put it in
 * place of the file's bytes at the calibration addresses while writing. C2 moves the image in
 * chunks, JTAG byte by byte with an immediate read-back. The free functions answer device list and
 * calibration questions from the same table.
 */
#include "dsr_download.h"

#include "c2_full_erase.h"
#include "debug_flags.h"
#include "flash_engine.h"
#include "hex_file.h"
#include "run_state.h"

#include "adapter/board_protocol.h"
#include "devices/device_session.h"
#include "devices/family_capabilities.h"
#include "devices/part_names.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/user_file.h"

#include <QString>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qm::debug {

namespace {

using adapter::AdapterStatus;

// Upper bound of bytes in one C2 program or read-back command. It also sizes the stack buffers in
// writeC2, so a chunk must not exceed it.
constexpr std::size_t kC2Chunk = 60;

void notice(const std::string &text, platform::Icon icon)
{
    platform::MessageRequest request;
    request.text = text;
    request.caption = "Notice!";
    request.icon = icon;
    platform::messageBox(request);
}

// Shows one differing byte and returns true unless the answer is Cancel, so the caller goes on
// comparing after OK.
bool askContinue(std::uint32_t address, std::uint8_t read, std::uint8_t expected)
{
    return platform::ShowMessage(platform::format("Flash verify failed at address %04X, "
                                                  "read:%02X, expected:%02X\n\r Continue "
                                                  "verification?",
                                                  address, read, expected),
                                 platform::Icon::Question, platform::Buttons::OkCancel)
        != platform::Answer::Cancel;
}

// The DSR download's row of a family; codes below 0 are none.
FlashFamilyRow dsrRow(int family)
{
    // A plain cast would turn -1 into 65535, so negative codes are replaced by kFlashFamilyCount
    // before the lookup.
    return flashFamily(family < 0 ? kFlashFamilyCount : std::uint16_t(family));
}

} // namespace

std::vector<std::string> dsrDeviceItems(int family)
{
    // A negative family, or one whose row does not list its parts, gives an empty list rather than
    // an error.
    std::vector<std::string> items;
    if (family < 0 || !dsrRow(family).dsrListsParts)
        return items;
    for (const devices::PartNumberRow &row : devices::partNumberRowsOf(std::uint16_t(family)))
        items.push_back(platform::format("%s (0x%X)", row.text, unsigned(row.derivative)));
    return items;
}

// Rebuilds the item text of each part row and compares it with the given text, instead of parsing
// the number out of it. The format string must therefore stay the same as in dsrDeviceItems: a
// part "X" with derivative 26 is listed as "X (0x1A)" and is found again only in that form, case
// aside. The first matching row wins, and no match gives nullopt.
std::optional<int> dsrDerivativeFor(int family, const std::string &item)
{
    if (family < 0 || !dsrRow(family).dsrListsParts)
        return std::nullopt;
    const QString wanted = QString::fromStdString(item);
    for (const devices::PartNumberRow &row : devices::partNumberRowsOf(std::uint16_t(family))) {
        const QString text = QString::fromStdString(
            platform::format("%s (0x%X)", row.text, unsigned(row.derivative)));
        if (text.compare(wanted, Qt::CaseInsensitive) == 0)
            return row.derivative;
    }
    return std::nullopt;
}

bool IsC2DsrFamily(int family)
{
    return family >= 0 && dsrRow(family).dsrOverC2;
}

// Answers for families of the FlashPage kind alone. A part with another kind of calibration gets
// nullopt here even though IsDsrCalibrationSupported returns true for it.
std::optional<DsrCalibrationPage> dsrCalibrationPage(int family, int derivative)
{
    const FlashFamilyRow r = dsrRow(family);
    if (r.dsrCalibration != DsrCalibration::FlashPage
        || !r.dsrCalibrationParts.contains(unsigned(derivative)))
        return std::nullopt;
    return r.dsrCalibrationPage;
}

// Accepts any calibration kind but None, provided the derivative is among the row's calibration
// parts. checksPass relies on this to refuse a calibration request before the target is touched.
bool IsDsrCalibrationSupported(int family, int derivative)
{
    const FlashFamilyRow r = dsrRow(family);
    return r.dsrCalibration != DsrCalibration::None
           && r.dsrCalibrationParts.contains(unsigned(derivative));
}

DsrDownload::DsrDownload(adapter::CBoardProtocol &protocol, devices::DeviceSession &device,
                         FlashEngine &flash, RunStateCell &runState)
    : m_protocol(protocol)
    , m_device(device)
    , m_flash(flash)
    , m_runState(runState)
{ }

// The adapter's reason is appended without a separator, so callers end their text with a line
// break when the reason should stand on its own line.
void DsrDownload::fail(const std::string &text, AdapterStatus status)
{
    platform::ShowWarning(text + adapter::GetErrorText(status));
}

// Runs the checks in order and stops at the first that fails, after telling the user why. `image`
// is assigned on success alone, so after false the caller must not use it. Family and derivative
// are tested for negative values first because the later steps cast them to unsigned types.
bool DsrDownload::checksPass(const DsrSelections &s, HexImage &image)
{
    if (s.family < 0) {
        platform::ShowWarning("Device Family must be selected!");
        return false;
    }
    if (s.derivative < 0) {
        platform::ShowWarning("Device must be selected!");
        return false;
    }
    // The same test selects the write road in Download, so the device is looked up for the
    // interface that will be used.
    const devices::DebugInterface road = IsC2DsrFamily(s.family) ? devices::DebugInterface::C2
                                                                 : devices::DebugInterface::Jtag;
    if (m_device.loadDeviceInfoFor(std::uint16_t(s.family), std::uint8_t(s.derivative), road,
                                   nullptr)
        != 0) {
        platform::ShowWarning(platform::format("Un-Identified Family/Device Selection:%02X,%02X!",
                                               s.family, s.derivative));
        return false;
    }
    if (s.calibration && !IsDsrCalibrationSupported(s.family, s.derivative)) {
        platform::ShowWarning("Calibration not implemented for this device!");
        return false;
    }
    if (s.file.empty()) {
        platform::ShowWarning("Filename must be selected!");
        return false;
    }
    std::string text;
    // A nonzero result from the read means failure. The size limit is the hex parser's own.
    if (platform::readUserFile(s.file, CHexFile::kMaxFileBytes, text)) {
        platform::ShowWarning("File not found!");
        return false;
    }
    if (!CHexFile::IsHexFile(s.file)) {
        platform::ShowWarning("File is not correct hex format!");
        return false;
    }
    // The whole file is checked first, so a damaged or cut image never reaches the flash.
    Result<HexImage> parsed = CHexFile::Parse(s.file, text, std::uint16_t(s.family), -1);
    if (!parsed) {
        notice(parsed.error(), platform::Icon::Error);
        return false;
    }
    // Moves the parsed records out, which avoids a second copy of the image.
    image = std::move(*parsed);
    return true;
}

// Order matters here: the checks come first, then the calibration read, the erase and the write.
// On the JTAG road a failure at one step keeps the later ones from running.
void DsrDownload::Download(const DsrSelections &s, DsrSelections &remembered,
                           DsrProgress &progress)
{
    // writeC2, writeJtag and verifyPage use this pointer without a null test, so it has to be set
    // before they run. It points to the caller's object, which must live until the call ends.
    m_progress = &progress;
    m_writeOnce = false;
    HexImage image;
    if (!checksPass(s, image))
        return;
    if (IsC2DsrFamily(s.family)) {
        writeC2(s, image);
    } else {
        // The factory calibration is read before the erase destroys it; a failed read (told
        // by the read) leaves the flash untouched.
        const std::optional<DsrCalibrationPage> page
            = s.calibration ? dsrCalibrationPage(s.family, s.derivative) : std::nullopt;
        // The core is halted with its watchdog disabled before the flash is read or erased over
        // JTAG.
        AdapterStatus r = JtagDisableWatchdogAndHalt(m_protocol, m_runState);
        if (r != 0) {
            fail("DisableWDT Error!", r);
        } else if (!page || readJtagCalibration(*page)) {
            // Reached when no calibration page applies or when both of its bytes are already in
            // m_jtagSaved. A failed erase ends the download before a byte is written.
            if (r = m_flash.JtagMassErase(); r != 0)
                fail("MassErase Error!", r);
            else
                writeJtag(s, image);
        }
    }
    remembered = s;
}

// Fills m_calibration or m_infoPage, depending on the family's calibration kind, for
// calibrationByte to use later. Any kind other than CalibrationSfrs takes the information page
// branch, so the caller must have made sure that the part supports calibration. Returns false
// after a message when a step fails.
bool DsrDownload::readC2Calibration(const DsrSelections &s)
{
    if (dsrRow(s.family).dsrCalibration == DsrCalibration::CalibrationSfrs) {
        std::fill(std::begin(m_calibration), std::end(m_calibration), 0);
        std::uint8_t value = 0;
        // The order is fixed: one write to SFR 0xAD, two reads of it, then the block read. The
        // values of the two reads are not used, just their statuses, and a failure at any step
        // gives up the sequence.
        if (AdapterStatus r = m_protocol.C2WriteSfr(0xAD, 0x0D); r != 0) {
            fail("Failed Command Sequence 1 (Write SFR) of calibration sequence.", r);
            return false;
        }
        if (AdapterStatus r = m_protocol.C2ReadSfr(0xAD, &value); r != 0) {
            fail("Failed Command Sequence 1 (1st Read SFR) of calibration sequence.", r);
            return false;
        }
        if (AdapterStatus r = m_protocol.C2ReadSfr(0xAD, &value); r != 0) {
            fail("Failed Command Sequence 1 (2nd Read SFR) of calibration sequence.", r);
            return false;
        }
        // The count of 6 equals the size of m_calibration, and the order of the bytes is the order
        // of the rows in kPairs.
        if (AdapterStatus r = m_protocol.C2ReadDirectBlock(6, 0x08, m_calibration); r != 0) {
            fail("Failed Command Sequence 2 (CMD 0x28) of calibration sequence.", r);
            return false;
        }
        const std::uint8_t *c = m_calibration;
        platform::ShowWarning(platform::format("Successfully read calibration values:\n%02X\n"
                                               "%02X\n%02X\n%02X\n%02X\n%02X",
                                               c[0], c[1], c[2], c[3], c[4], c[5]));
        return true;
    }
    std::fill(std::begin(m_infoPage), std::end(m_infoPage), 0);
    // Reads 52 bytes, the size of m_infoPage, from 0xFC00 to 0xFC33. calibrationByte maps the same
    // range.
    if (m_flash.ReadFlashBlock(sizeof m_infoPage, 0xFC00, m_infoPage, true, false) != 0) {
        platform::ShowWarning("Failed reading Dorran information page values.");
        return false;
    }
    platform::ShowWarning("Successfully read Dorran information page values.");
    return true;
}

// Returns the saved device byte when the address is one of the calibration places, otherwise the
// file's byte unchanged. writeC2 passes each image byte through here before sending, so the
// read-back compares against the substituted value and not against the file.
std::uint8_t DsrDownload::calibrationByte(const DsrSelections &s, std::uint32_t address,
                                          std::uint8_t value) const
{
    if (!s.calibration || !IsDsrCalibrationSupported(s.family, s.derivative))
        return value;
    const DsrCalibration kind = dsrRow(s.family).dsrCalibration;
    // The end is exclusive at 0xFC00 + 52 = 0xFC34. Address 0xFC10, for example, takes
    // m_infoPage[16].
    if (kind == DsrCalibration::InfoPage && address >= 0xFC00
        && address < 0xFC00 + sizeof m_infoPage)
        return m_infoPage[address - 0xFC00];
    if (kind == DsrCalibration::CalibrationSfrs) {
        // Row i belongs to m_calibration[i], and both addresses of a row receive that same byte:
        // 0xFC05 and 0xFED6 both take m_calibration[2]. Reordering the rows would put the bytes in
        // the wrong places.
        static constexpr std::uint32_t kPairs[6][2] = {{0xFC3A, 0xFED0}, {0xFC02, 0xFED3},
                                                       {0xFC05, 0xFED6}, {0xFC08, 0xFED9},
                                                       {0xFC0B, 0xFEDC}, {0xFC11, 0xFEDF}};
        for (int i = 0; i < 6; ++i)
            if (address == kPairs[i][0] || address == kPairs[i][1])
                return m_calibration[i];
    }
    return value;
}

// Runs the C2 road: calibration read, optional SFR setup, erase, page selection, then programming
// with an optional read-back. A failure before programming starts ends it with a warning, while
// failures during it set `cancelled` and lead to the closing notice.
void DsrDownload::writeC2(const DsrSelections &s, const HexImage &image)
{
    const FlashFamilyRow row = dsrRow(s.family);
    // Comes ahead of C2FullSpaceErase so that the values are taken from the part as it was before
    // the erase.
    bool ok = !s.calibration || readC2Calibration(s);
    if (ok && row.dsrSetsCalibrationDisable) {
        // Sets bit 6 of SFR 0x03 and keeps the other bits, so 0x05 becomes 0x45. If the read
        // fails, the write is not sent, because the other bits are unknown.
        std::uint8_t value = 0;
        ok = m_protocol.C2ReadSfr(0x03, &value) == 0
             && m_protocol.C2WriteSfr(0x03, std::uint8_t(value | 0x40)) == 0;
    }
    if (!ok) {
        platform::ShowWarning("Error setting calibration disable bit!");
        return;
    }
    // Write-once families skip the erase. The flag later also selects the OTP setup and moves the
    // read-back into a pass of its own.
    m_writeOnce = devices::isWriteOnceFamily(std::uint16_t(s.family));
    // An erase that could not be confirmed is an erase that failed: nothing is programmed over.
    if (!m_writeOnce && C2FullSpaceErase(m_protocol) != 0) {
        platform::ShowWarning("C2 MassErase Error!");
        return;
    }
    AdapterStatus page = 0;
    // A zero dsrPageSfr means that the family needs no page selection, and `page` then stays 0,
    // which counts as success.
    if (row.dsrPageSfr)
        page = m_protocol.C2WriteSfr(row.dsrPageSfr, row.dsrPageValue);
    // The two further SFR writes depend on the page selection having worked, and the second on the
    // first. One status variable carries the first failure to the test below.
    if (page == 0 && row.dsrOpensInfoPage) {
        page = m_protocol.C2WriteSfr(0xEE, 0x20);
        if (page == 0)
            page = m_protocol.C2WriteSfr(0xEC, 0x20);
    }
    if (page != 0) {
        platform::ShowWarning("Error setting SFRPAGE!");
        return;
    }

    // Asked before programming because erasable parts are verified chunk by chunk while the write
    // is under way.
    const bool readBack = platform::AskQuestion("Do you want to verify the DSR download?")
                          == platform::Answer::Yes;
    // The bar counts hex records, not bytes, so it moves one step when a record is done.
    m_progress->setRange(int(image.records.size()));
    if (m_writeOnce && m_protocol.BeginOtpProgramming() != 0)
        platform::ShowWarning("Failure occured configuring OTP setup!\n");

    // Shared by reference with the lambdas below. Setting it in a callback stops the chunk loop
    // and decides which closing notice appears.
    bool cancelled = false;
    // Reads one chunk back and compares it with the bytes that were sent. `n` must not exceed
    // kC2Chunk, the size of the local buffer. The user is asked about each differing byte, and OK
    // moves on to the next one without marking the download cancelled.
    auto readBackChunk = [&](std::uint32_t address, const std::uint8_t *sent, std::size_t n) {
        std::uint8_t read[kC2Chunk] = {};
        std::uint8_t status = 0;
        if (m_protocol.C2ReadProgramBlock(std::uint32_t(n), address, read, &status) != 0) {
            platform::ShowWarning("Error receiving characters!\n");
            cancelled = true;
            return;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (read[i] != sent[i] && !askContinue(address + std::uint32_t(i), read[i], sent[i])) {
                cancelled = true;
                return;
            }
    };
    // Walks the image record by record and hands each chunk, calibration already filled in, to the
    // given callback. Programming and the later OTP read-back share it, so both see the same
    // addresses, lengths and bytes.
    auto forEachChunk = [&](auto &&chunk) {
        int done = 0;
        for (const HexImage::Record &record : image.records) {
            // A record of 130 bytes is cut into chunks of 60, 60 and 10. A chunk is sent under the
            // address of its first byte alone, so the bytes within a record must have consecutive
            // addresses.
            for (std::size_t at = 0; at < record.count && !cancelled; at += kC2Chunk) {
                const std::size_t n = std::min(kC2Chunk, record.count - at);
                std::uint8_t data[kC2Chunk];
                const HexImage::Byte *bytes = &image.bytes[record.first + at];
                for (std::size_t i = 0; i < n; ++i)
                    data[i] = calibrationByte(s, bytes[i].address, bytes[i].value);
                chunk(bytes[0].address, data, n);
            }
            m_progress->setValue(++done);
            if (cancelled)
                break;
        }
    };
    forEachChunk([&](std::uint32_t address, const std::uint8_t *data, std::size_t n) {
        if (AdapterStatus r = m_protocol.C2WriteProgramBlock(std::uint32_t(n), address, data);
            r != 0) {
            // A chunk that did not reach the flash leaves the download unfinished.
            platform::ShowWarning("Program Flash Command Failure!\n");
            cancelled = true;
            return;
        }
        // Erasable parts are read back right after each chunk. For write-once parts this waits
        // until the whole image is programmed.
        if (readBack && !m_writeOnce)
            readBackChunk(address, data, n);
    });
    if (!cancelled && readBack && m_writeOnce) {
        // SFR 0xDF gets 0x40 and then 0x00 before the write-once read-back. If either write fails,
        // the pass is skipped and the download counts as cancelled.
        if (m_protocol.C2WriteSfr(0xDF, 0x40) != 0) {
            platform::ShowWarning("Error occur writing SFR 0xDF = 0x40!");
            cancelled = true;
        } else if (m_protocol.C2WriteSfr(0xDF, 0x00) != 0) {
            platform::ShowWarning("Error occur writing SFR 0xDF = 0x00!");
            cancelled = true;
        } else {
            // The bar starts again from zero because the second pass walks the same records.
            m_progress->setValue(0);
            forEachChunk(readBackChunk);
        }
    }
    m_progress->setValue(0);
    if (cancelled)
        notice("Flash Download Cancelled!\r\nFlash state is now unknown!", platform::Icon::Error);
    else
        notice("Flash Download Completed.", platform::Icon::Information);
}

// Saves the two calibration bytes of the page in m_jtagSaved before the mass erase. Any failing
// step is reported and returns false, which keeps Download from erasing.
bool DsrDownload::readJtagCalibration(const DsrCalibrationPage &page)
{
    // Both bytes are read the way the page verification reads.
    const std::uint8_t width = m_device.record().addressWidth;
    // The order fixes the meaning of m_jtagSaved: index 0 holds the byte at page.second and index
    // 1 the byte at page.first. writeJtag puts them back by the same indexes.
    const std::uint32_t addresses[2] = {page.second, page.first};
    for (int i = 0; i < 2; ++i) {
        std::uint8_t value = 0;
        if (AdapterStatus r = m_protocol.JtagSetFlashAddress(addresses[i], width); r != 0) {
            fail("Failed Setting Flash Address.\r\n", r);
            return false;
        }
        if (AdapterStatus r = m_protocol.JtagWriteFlashControl(0x01); r != 0) {
            fail("Failed Setting Flash Control State to readt.\r\n", r);
            return false;
        }
        // The data register is read twice and the second value is the one kept. writeJtagByte and
        // verifyPage read the same way.
        AdapterStatus r = m_protocol.JtagReadFlashData(&value);
        if (r == 0)
            r = m_protocol.JtagReadFlashData(&value);
        if (r != 0) {
            fail("Failed Reading Flash\r\n", r);
            return false;
        }
        m_jtagSaved[i] = value;
    }
    return true;
}

// Programs one byte, reads it back and returns true when no step failed and the value matches. It
// sets flash control and address itself, so it does not depend on the state an earlier call left
// behind.
bool DsrDownload::writeJtagByte(std::uint32_t address, std::uint8_t value)
{
    const std::uint8_t width = m_device.record().addressWidth;
    const std::string readMode = "Failed Setting Flash Control State to readt.\r\n";
    const std::string locked = platform::format(
        "Failed writing the Flash\r\nFailed in Flash Sector %04XH\r\nPossible locked sector.\r\n",
        address);
    bool ok = true;
    // Reports a failed step and records it in `ok`. The steps up to the read-back ignore the
    // returned value, so they are still sent after a failure and one bad byte can raise several
    // messages.
    auto step = [&](AdapterStatus r, const std::string &text) {
        if (r != 0) {
            fail(text, r);
            ok = false;
        }
        return r == 0;
    };
    step(m_protocol.JtagWriteFlashControl(0x10),
         "Failed Setting Flash Control State to write auto increment.\r\n");
    step(m_protocol.JtagSetFlashAddress(address, width), "Failed Setting Flash Address.\r\n");
    step(m_protocol.JtagWriteFlashData(value), locked);
    step(m_protocol.JtagWriteFlashControl(0x00), readMode);
    step(m_protocol.JtagWriteFlashData(0x00), locked);
    // The address is set again because the byte was written in the auto increment state, and the
    // read-back has to look at the same location.
    step(m_protocol.JtagSetFlashAddress(address, width), "Failed Setting Flash Address.\r\n");
    step(m_protocol.JtagWriteFlashControl(0x01), readMode);
    std::uint8_t read = 0;
    // The comparison is made only when both reads succeeded, so a failed read is not also reported
    // as a wrong value.
    if (step(m_protocol.JtagReadFlashData(&read), "Failed Reading Flash\r\n")
        && step(m_protocol.JtagReadFlashData(&read), "Failed Reading Flash\r\n") && read != value) {
        platform::ShowWarning(platform::format(
            "Verification failure at %04X!\r\n Written = %x, Read = %x\n", address, value, read));
        ok = false;
    }
    return ok;
}

// Reads the page from flash and compares it with `image`, which is indexed by offset and must hold
// at least page.length bytes. The first failed read or differing byte ends the check with a
// message.
void DsrDownload::verifyPage(const DsrCalibrationPage &page,
                             const std::vector<std::uint8_t> &image)
{
    const std::uint8_t width = m_device.record().addressWidth;
    m_progress->setRange(int(page.length));
    // Leaves out the last two bytes of the page: a length of 512 checks offsets 0 to 509. Adding
    // to the offset instead of subtracting from the unsigned length avoids a wrap when the length
    // is below 2.
    for (std::uint32_t offset = 0; offset + 2 < page.length; ++offset) {
        std::uint8_t read = 0;
        AdapterStatus r = m_protocol.JtagSetFlashAddress(page.start + offset, width);
        // The text follows the step being tried, so the single report below names the one that
        // failed.
        std::string text = "Failed Setting Flash Address.\r\n";
        if (r == 0) {
            r = m_protocol.JtagWriteFlashControl(0x01);
            text = "Failed Setting Flash Control State to readt.\r\n";
        }
        if (r == 0) {
            r = m_protocol.JtagReadFlashData(&read);
            if (r == 0)
                r = m_protocol.JtagReadFlashData(&read);
            text = "Failed Reading Flash\r\n";
        }
        if (r != 0 || read != image[offset]) {
            if (r != 0)
                fail(text, r);
            else
                platform::ShowWarning(platform::format(
                    "DSR Verification failure at %04X!\r\n Written = %x, Read = %x\n",
                    page.start + offset, image[offset], read));
            notice("Flash Verification Cancelled!\r\nFlash state is now unknown!",
                   platform::Icon::Error);
            return;
        }
        m_progress->setValue(int(offset));
    }
    m_progress->setValue(int(page.length));
}

// Sets the run state and flash scale, writes the image byte by byte, then turns flash control off
// and puts the run state back. The closing steps also run after a cancelled write. It expects a
// halted, erased part and, where a calibration page applies, filled m_jtagSaved bytes.
void DsrDownload::writeJtag(const DsrSelections &s, const HexImage &image)
{
    const std::optional<DsrCalibrationPage> page
        = s.calibration ? dsrCalibrationPage(s.family, s.derivative) : std::nullopt;
    const FlashFamilyRow row = dsrRow(s.family);
    // Taken before the run control commands below, so the last step can return to it.
    const std::uint8_t runByte = toByte(m_runState.state());
    AdapterStatus r = 0;
    // Families flashed in core reset need commands 2 and 3 in this order, the others command 4
    // alone.
    if (row.jtagFlashInCoreReset) {
        r = m_protocol.JtagRunControl(2, m_protocol.runArgument());
        if (r == 0)
            r = m_protocol.JtagRunControl(3, m_protocol.runArgument());
    } else {
        r = m_protocol.JtagRunControl(4, m_protocol.runArgument());
    }
    if (r != 0) {
        fail("Failed Setting Board State.\r\n", r);
        return;
    }
    r = row.flashScaleByScan ? m_flash.WriteFlsclBanked()
                      : m_protocol.JtagWriteFlashScale(m_device.record().flashScale);
    if (r != 0) {
        fail("Failed Setting Flash Scale.\r\n", r);
        return;
    }
    m_progress->setRange(int(image.records.size()));
    // Starts at 0xFF, the value of erased flash, so bytes the file does not cover still match in
    // verifyPage. Without a page the vector is empty, and the `page` test in the loop keeps it
    // from being indexed.
    std::vector<std::uint8_t> pageImage(page ? page->length : 0, 0xFF);
    bool cancelled = false;
    int done = 0;
    for (const HexImage::Record &record : image.records) {
        for (std::size_t i = 0; i < record.count; ++i) {
            const HexImage::Byte &b = image.bytes[record.first + i];
            // The load base is joined with OR, not added: base 0x10000 and address 0x0200 give
            // 0x10200, and bits already present in the address do not carry. The page comparisons
            // below use the joined address.
            const std::uint32_t address = b.address | row.dsrLoadBase;
            std::uint8_t value = b.value;
            if (page && address >= page->start && address < page->start + page->length) {
                if (address == page->second)
                    value = m_jtagSaved[0];
                else if (address == page->first)
                    value = m_jtagSaved[1];
                // The page is verified when the load arrives at the check address, before that
                // byte is written. Page bytes loaded up to then are compared with their written
                // values, and places not yet loaded with 0xFF. writeJtagByte sets control and
                // address afresh, so writing can go on after the reads.
                if (address == page->check)
                    verifyPage(*page, pageImage);
                // Records the value after the calibration substitution, so verifyPage compares
                // with what was really sent.
                pageImage[address - page->start] = value;
            }
            if (!writeJtagByte(address, value))
                cancelled = true;
        }
        // A failed byte takes effect here: the rest of its record is still tried, and the loop
        // ends before the next record.
        m_progress->setValue(++done);
        if (cancelled)
            break;
    }
    m_progress->setValue(0);
    if (cancelled)
        notice("Flash Download Cancelled!\r\nFlash state is now unknown!", platform::Icon::Error);
    else
        notice("Flash Download Completed.", platform::Icon::Information);
    const AdapterStatus control = m_protocol.JtagWriteFlashControl(0);
    if (control != 0)
        fail("Failed Setting Flash Control State to write/read ignore.\r\n", control);
    bool restore = control == 0;
    if (row.jtagFlashInCoreReset)
        restore = m_protocol.JtagRunControl(2, m_protocol.runArgument()) == 0;
    // The saved run state is sent only when the step before it succeeded, and either failure leads
    // to the same warning.
    if (!restore || m_protocol.JtagRunControl(runByte, m_protocol.runArgument()) != 0)
        platform::ShowWarning("Failed Setting Original Target state.");
}

} // namespace qm::debug
