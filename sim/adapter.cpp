/*
 * Plays the adapter side of a debug link: host bytes go in, and the replies a real adapter would
 * give come out, backed by a simulated target chip. Input arrives as a stream (receive) or as one
 * frame per call (receiveFrame); frameLength delimits it, handleFrame picks the bootloader, C2 or
 * JTAG interpreter, and queueAnswer applies the injected faults before a reply is handed out. The
 * current mode decides how the same code byte is framed and interpreted, so a frame must be
 * handled in the mode it was measured in. Block writes take two steps: the command sets
 * m_dataExpected and m_dataCode, and the bytes that follow go to handleData. The target advances
 * only through tick, which a halt poll also calls.
 */
#include "sim/adapter.h"

#include "platform/log.h"
#include "platform/qm_assert.h"
#include "sim/checksums.h"
#include "adapter/wire/adapter_wire.h"

#include <cstdio>

namespace qm::sim {

namespace {

// The four values from kDone to kFlashFailure are status bytes, sent as the last byte of a
// firmware answer. The bootloader answers with bare bytes such as 0 or 1 instead.
constexpr uint8_t kDone = 0x0D;
constexpr uint8_t kNotHalted = 0x01;
constexpr uint8_t kFailed = 0x02;
constexpr uint8_t kFlashFailure = 0x03;
constexpr uint8_t kAutobaud = 0x55;
// Limits the data bytes of a block read or write in both command sets. JTAG command 0x12 has its
// own limit of 1024, because its data follows outside the command frame.
constexpr size_t kMaxBlock = 60;

// Log channel shared by the messages of this simulator.
const char *kLog = "sim";

// Indexed by the integer value of Personality, so the rows must stay in the order of the
// enumerators; a new personality needs its row at the matching place.
const PersonalityInfo kPersonalities[] = {
    {"serial adapter", 0, wire::boot::SerialBootloaderMode, wire::boot::SerialFirmwareSector,
     wire::boot::SerialFirmwareVersion, false},
    {"USB debug adapter", wire::PidUsbDebugAdapter, wire::boot::UsbBootloaderMode,
     wire::boot::UsbFirmwareSector, wire::boot::UsbFirmwareVersion, false},
    {"small adapter with UART bridge", wire::PidSmallAdapter, wire::boot::SmallBootloaderMode, 0,
     wire::boot::SmallFirmwareVersion, true},
    {"small adapter", wire::PidSmallAdapterOld, wire::boot::SmallBootloaderMode, 0,
     wire::boot::SmallOldFirmwareVersion, true},
};

// Formats bytes for the log, for example {0x55, 0x0D} as "55 0D". An empty vector gives an empty
// string.
std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string out;
    // Two digits, the space and the terminating NUL exactly fill the four bytes.
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    // The loop leaves a space after the last byte; the check is needed because pop_back on an
    // empty string is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

// Low byte first: 0x34 at i and 0x12 at i + 1 give 0x1234. There is no bounds check, so the caller
// must know that f[i + 1] exists.
uint16_t le16(const std::vector<uint8_t> &f, size_t i)
{
    return uint16_t(f[i] | f[i + 1] << 8);
}

} // namespace

// The enumerator is used directly as the table index, without a range check.
const PersonalityInfo &personalityInfo(Personality p)
{
    return kPersonalities[int(p)];
}

// Starts in the bootloader with valid-looking defaults taken from the personality row, and builds
// the target from the family table. If the family code is not in the table, the assertion's
// fallback takes the first family, yet identity.familyCode still holds the code asked for.
AdapterSim::AdapterSim(Personality personality, uint8_t familyCode)
    : bootloaderMode(personalityInfo(personality).bootloaderMode)
    , firmwareVersion(personalityInfo(personality).firmwareVersion)
    , sectorMask(wire::boot::SectorMask)
    , m_personality(personality)
    , m_bootFlash(kBootSectors)
{
    // Needs m_personality to be set already, since that decides whether the bootloader starts out
    // synchronised.
    resetToBootloader();
    const FamilyRow *row = findFamily(familyCode);
    QM_ASSERT(row != nullptr, row = &families()[0]);
    m_target = std::make_unique<TargetModel>(*row);
    identity.familyCode = familyCode;
    identity.derivative = m_target->family().derivative;
    // Blank flash reads as 0xFF, the same value the bootloader's erase command leaves. The two
    // power bytes must be set after this fill or it would overwrite them.
    for (auto &s : m_bootFlash)
        s.fill(0xFF);
    // The USB adapters keep their power setting in the last byte of a bootloader sector.
    m_bootFlash[wire::boot::PowerSectorMode1][511] = 0;
    m_bootFlash[wire::boot::PowerSectorOther][511] = 0;
}

// The sector that must be selected for the Go command to be accepted. It is worked out on each
// call because bootloaderMode can differ from the personality's default, and a USB debug adapter
// in mode 1 keeps its firmware elsewhere.
uint8_t AdapterSim::firmwareSector() const
{
    if (m_personality == Personality::UsbDebug && bootloaderMode == 1)
        return wire::boot::UsbMode1FirmwareSector;
    return personalityInfo(m_personality).firmwareSector;
}

// Abandons a half-received frame and any announced block data, and selects sector 0 again. Flash
// contents and the record of erased and written sectors are left alone, so an interrupted update
// is still interrupted after the reset.
void AdapterSim::resetToBootloader()
{
    m_mode = AdapterMode::Boot;
    // Only the serial adapter has to see the autobaud byte before it accepts commands.
    m_synced = m_personality != Personality::Serial;
    m_in.clear();
    m_dataExpected = 0;
    m_selectedSector = 0;
}

// First sector that an update image occupies. updateSectors counts on from here, and finishUpdate
// reads the installed version from this sector.
uint8_t AdapterSim::imageFirstSector() const
{
    switch (m_personality) {
    case Personality::Serial:
        return wire::boot::SerialImageFirstSector;
    case Personality::UsbDebug:
        return bootloaderMode == 1 ? wire::boot::UsbMode1ImageFirstSector
                                   : wire::boot::UsbImageFirstSector;
    default:
        return wire::boot::SmallImageFirstSector;
    }
}

// Bit mask of the sectors that must be intact for the firmware to run, with bit n standing for
// sector n. A first sector of 3 and 2 records would give bits 3 and 4, that is 0x18. The serial
// adapter adds the sectors of its own bootloader.
uint64_t AdapterSim::updateSectors() const
{
    // Starts with the value for the USB debug adapter; the other personalities replace it below.
    uint32_t records = wire::boot::UsbImageRecords;
    if (m_personality == Personality::Serial)
        records = wire::boot::SerialImageRecords;
    else if (m_personality == Personality::SmallBridge)
        records = wire::boot::SmallImageRecords;
    else if (m_personality == Personality::SmallNoBridge)
        records = wire::boot::SmallOldImageRecords;
    const uint8_t first = imageFirstSector();
    uint64_t sectors = 0;
    for (uint32_t i = 0; i < records; ++i)
        sectors |= uint64_t(1) << (first + i);
    if (m_personality == Personality::Serial) {
        for (uint8_t sector : wire::boot::SerialBootloaderSectors)
            sectors |= uint64_t(1) << sector;
    }
    return sectors;
}

// Judged when the firmware is about to start, not after each sector write, so the host may erase
// and rewrite sectors in whatever order it likes. While a needed sector is still blank it returns
// without a change, and firmwareValid stays false.
void AdapterSim::finishUpdate()
{
    // Complete once every erased sector that the firmware (or the serial bootloader) lives in
    // has been written again; a page erased outside them stays blank and holds nothing back.
    if (!m_updating || (m_sectorsErased & updateSectors()) != 0)
        return;
    m_updating = false;
    // Also forgets erased sectors outside the mask, so they cannot count against a later update.
    m_sectorsErased = 0;
    firmwareValid = true;
    uint8_t first = imageFirstSector();
    // The shift binds tighter than the mask, so this tests the bit of the first image sector. If
    // that sector was not rewritten, the adapter keeps the version it had. versionAfterUpdate,
    // when set, takes precedence over the byte stored in flash.
    if (m_sectorsWritten >> first & 1) {
        // Every sector of an image carries the version it installs.
        firmwareVersion = versionAfterUpdate.value_or(
            m_bootFlash[first][wire::boot::ImageVersionOffset]);
    }
    // Rewriting one or more of the serial bootloader sectors puts the bootloader mode back to the
    // personality's default, which undoes a different mode set earlier.
    if (m_personality == Personality::Serial) {
        for (uint8_t sector : wire::boot::SerialBootloaderSectors) {
            if (m_sectorsWritten >> sector & 1)
                bootloaderMode = personalityInfo(m_personality).bootloaderMode;
        }
    }
    // Cleared last, because both version checks above still read it.
    m_sectorsWritten = 0;
}

// Goes to the firmware without a Go command, so neither the selected sector nor the goSilent fault
// matters here. Returns false and stays in the present mode if an update is unfinished or the
// firmware is otherwise invalid.
bool AdapterSim::enterFirmware()
{
    // Must come before the check of firmwareValid: only this call sets the flag again after a
    // completed update.
    finishUpdate();
    if (!firmwareValid)
        return false;
    m_mode = AdapterMode::Firmware;
    m_in.clear();
    m_dataExpected = 0;
    return true;
}

// Gives up on an unfinished frame or block and counts it as malformed, without any reply. Clearing
// m_dataExpected matters as much as clearing the bytes: otherwise the next command would be
// swallowed as block data.
void AdapterSim::dropPartialInput()
{
    if (!hasPartialInput())
        return;
    log::warning(kLog, "incomplete frame dropped after a quiet line: " + hex(m_in));
    ++m_stats.malformed;
    m_in.clear();
    m_dataExpected = 0;
}

// Records a frame before it is handled. Payload bytes of a two-step block write do not pass
// through here, so they neither count as frames nor bring the planned link failure closer.
void AdapterSim::countFrame(const std::vector<uint8_t> &frame)
{
    ++m_stats.frames;
    if (!frame.empty())
        ++m_stats.byCode[frame[0]];
    // Keeps the newest Stats::RecentFrames frames and drops the oldest.
    m_stats.recent.push_back(frame);
    if (m_stats.recent.size() > Stats::RecentFrames)
        m_stats.recent.pop_front();
    // Moves the request into the running countdown once; resetting it to -1 keeps later frames
    // from restarting the count.
    if (faults.dieAfterFrames >= 0) {
        m_framesToDeath = faults.dieAfterFrames;
        faults.dieAfterFrames = -1;
    }
    // With dieAfterFrames 2 the countdown goes 2, 1, 0: two frames are answered and the third one
    // kills the link. With 0 the very next frame does. That last frame is still carried out, but
    // queueAnswer withholds its reply. Afterwards the counter is -1, which means no countdown.
    if (m_framesToDeath >= 0 && m_framesToDeath-- == 0) {
        log::info(kLog, "link dies on purpose");
        m_linkDead = true;
    }
}

// Takes bytes split in any way: a frame may be spread over several calls, or several frames may
// share one. Incomplete input stays in m_in for the next call. A dead link ignores everything.
std::vector<Reply> AdapterSim::receive(const uint8_t *bytes, size_t size)
{
    std::vector<Reply> out;
    if (m_linkDead)
        return out;
    m_in.insert(m_in.end(), bytes, bytes + size);
    while (!m_in.empty() && !m_linkDead) {
        // Checked first, so a 0x55 or a command code inside block data is treated as data.
        if (m_dataExpected > 0) {
            if (m_in.size() < m_dataExpected)
                break;
            std::vector<uint8_t> payload(m_in.begin(), m_in.begin() + long(m_dataExpected));
            m_in.erase(m_in.begin(), m_in.begin() + long(m_dataExpected));
            // Cleared before the payload is handled, so the next byte in m_in is read as a command
            // again.
            m_dataExpected = 0;
            queueAnswer(m_dataCode, handleData(payload), out);
            continue;
        }
        // Comes before the synchronisation check because this byte is what ends the unsynchronised
        // state. A 0x55 inside a frame does not get here, since m_in[0] is then the frame's
        // command code.
        if (m_in[0] == kAutobaud) {
            // A lone 0x55 between frames is the reset-and-autobaud of the serial adapter.
            m_in.erase(m_in.begin());
            countFrame({kAutobaud});
            // Also empties m_in, so bytes that came behind the 0x55 in the same buffer are
            // discarded. m_synced has to be set after this call, which clears it on the serial
            // adapter.
            resetToBootloader();
            m_synced = true;
            std::vector<uint8_t> answer{faults.autobaudAnswer};
            if (faults.autobaudTwice)
                answer.push_back(faults.autobaudAnswer);
            // The second field is false: the answer carries no status byte, so faults.status
            // leaves it unchanged.
            queueAnswer(kAutobaud, Answer{answer, false, true}, out);
            continue;
        }
        // Drops one byte at a time, so that a 0x55 later in the buffer is still found.
        if (!m_synced) {
            log::debug(kLog, "bootloader waits for autobaud; dropped " + hex({m_in[0]}));
            m_in.erase(m_in.begin());
            continue;
        }
        std::optional<size_t> need = frameLength(m_in);
        // An unknown code gives no length and so no way to find the next frame; the whole buffer
        // is taken as one malformed frame.
        if (!need) {
            std::vector<uint8_t> rest = m_in;
            m_in.clear();
            countFrame(rest);
            queueAnswer(rest[0], malformed(rest, "unknown command code"), out);
            continue;
        }
        // A length of 0 means that the byte holding the count has not arrived yet. In both cases
        // the bytes stay in m_in until more come or dropPartialInput discards them.
        if (*need == 0 || m_in.size() < *need)
            break;
        std::vector<uint8_t> frame(m_in.begin(), m_in.begin() + long(*need));
        m_in.erase(m_in.begin(), m_in.begin() + long(*need));
        countFrame(frame);
        queueAnswer(frame[0], handleFrame(frame), out);
    }
    return out;
}

// For transports that keep frame borders: each call holds exactly one frame or a piece of
// announced block data. There is no autobaud or synchronisation here, and a frame that is too
// short is rejected at once instead of being kept for more bytes.
std::vector<Reply> AdapterSim::receiveFrame(const uint8_t *bytes, size_t size)
{
    std::vector<Reply> out;
    if (m_linkDead || size == 0)
        return out;
    std::vector<uint8_t> frame(bytes, bytes + size);
    if (m_dataExpected > 0) {
        // Second write of a block: may come as one call or several.
        m_in.insert(m_in.end(), frame.begin(), frame.end());
        if (m_in.size() < m_dataExpected)
            return out;
        std::vector<uint8_t> payload(m_in.begin(), m_in.begin() + long(m_dataExpected));
        // Surplus bytes are logged and thrown away; unlike in receive, they are not read as the
        // start of another command.
        bool extra = m_in.size() > m_dataExpected;
        m_in.clear();
        m_dataExpected = 0;
        if (extra)
            log::warning(kLog, "block data longer than announced; the rest is dropped");
        queueAnswer(m_dataCode, handleData(payload), out);
        return out;
    }
    m_in = frame;
    std::optional<size_t> need = frameLength(m_in);
    m_in.clear();
    countFrame(frame);
    // A truncated header yields 0, which cannot equal the nonzero size, so it counts as a length
    // mismatch too.
    if (!need || *need != size) {
        const char *why = need ? "frame length does not match its code" : "unknown command code";
        queueAnswer(frame[0], malformed(frame, why), out);
        return out;
    }
    queueAnswer(frame[0], handleFrame(frame), out);
    return out;
}

// Common end for every rejected frame: counts it, logs it and picks the reply that fits the mode.
// The empty Answer for the bootloader makes queueAnswer send nothing.
AdapterSim::Answer AdapterSim::malformed(const std::vector<uint8_t> &frame, const char *why)
{
    ++m_stats.malformed;
    log::warning(kLog, std::string(why) + ": " + hex(frame));
    // The bootloader stays silent; the firmware says "command failed".
    if (m_mode == AdapterMode::Boot)
        return {};
    return status(kFailed);
}

// Builds a successful firmware answer by putting kDone behind the data. Marking it as having a
// status lets queueAnswer replace that last byte when a fault asks for it.
AdapterSim::Answer AdapterSim::data(std::vector<uint8_t> bytes) const
{
    bytes.push_back(kDone);
    return {std::move(bytes), true};
}

// Single exit for replies, where the injected faults take effect. The command has already been
// carried out by now, so a suppressed reply does not mean the target is unchanged.
void AdapterSim::queueAnswer(uint8_t code, Answer answer, std::vector<Reply> &out)
{
    if (answer.bytes.empty())
        return;
    // A negative statusCode matches every command. Only the last byte is replaced; data before it
    // is kept.
    if (answer.hasStatus && faults.status && (faults.statusCode < 0 || faults.statusCode == code))
        answer.bytes.back() = *faults.status;
    if (faults.silent || m_linkDead || faults.dropCode == code)
        return;
    // Only replies that would otherwise have gone out use up this count. Empty answers and those
    // held back by the checks above leave it as it is.
    if (faults.dropReplies > 0) {
        --faults.dropReplies;
        return;
    }
    // Repeats the last byte, so the answer is one byte longer than the host expects.
    if (faults.extraByte)
        answer.bytes.push_back(answer.bytes.back());
    log::debugIo(kLog, "answer " + hex(answer.bytes));
    out.push_back(Reply{std::move(answer.bytes), faults.lateMs});
}

// Lets the target run for the given budget. Nothing moves while the adapter is in its bootloader
// or the device is suspended.
void AdapterSim::tick(int budget)
{
    if (m_mode != AdapterMode::Firmware || m_dut == DutState::Suspend)
        return;
    // Copied on every tick because identity can be changed after construction.
    m_target->dsrVersion = identity.dsrVersion;
    // Delays the news of a halt. With haltAfterPolls 3 the countdown starts at 2, so two polls
    // still say "running" and the third reports the halt, provided advance does not return true
    // again in between.
    if (m_target->advance(budget))
        m_pollsUntilHalted = faults.haltAfterPolls - 1;
}

// Shared by C2 command 0x27 and JTAG command 0x13. Polling itself gives the target time to run, so
// a host that polls will eventually reach its breakpoint. Halts ordered by the host set the
// countdown to 0 and are therefore reported by the next poll.
bool AdapterSim::reportHalted()
{
    tick(pollBudget);
    if (!m_target->halted())
        return false;
    if (m_pollsUntilHalted > 0) {
        --m_pollsUntilHalted;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Framing

std::optional<size_t> AdapterSim::frameLength(const std::vector<uint8_t> &in) const
{
    // The input must not be empty. The result is the full frame length, 0 if more bytes are needed
    // to know it, or nullopt for a code unknown in the current mode.
    uint8_t code = in[0];
    size_t n = in.size();
    if (m_mode == AdapterMode::Boot) {
        // Bootloader commands have a fixed size of three bytes, including those that ignore their
        // two parameters.
        if (code <= 0x06)
            return 3;
        return std::nullopt;
    }
    switch (code) {
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x39: case 0x3B: case 0x3C: case 0x3D: case 0x42: case 0x43: case 0xFC:
    case 0x04:
        return 1;
    case 0x30: case 0x31: case 0x38: case 0x3A: case 0x40: case 0x41: case 0xFD: case 0xFE:
        return 2;
    case 0x28: case 0x2A: case 0x36: case 0x08:
        return 3;
    case 0x29: case 0x2B: case 0x07:
        // Layout is code, address, count, data: [0x29, 0x20, 0x02] announces 5 bytes in all. Block
        // reads share the header but carry no data, so they stay at a fixed length.
        return n < 3 ? 0 : 3 + size_t(in[2]);
    case 0x2C: case 0x2E: case 0x32: case 0x3E: case 0x37:
        return 4;
    case 0x2D: case 0x2F: case 0x33: case 0x3F:
        // Here the count is the fourth byte, behind two address bytes: a count of 2 makes 6 bytes.
        return n < 4 ? 0 : 4 + size_t(in[3]);
    case 0x02: case 0x03: case 0x06: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15:
    case 0x16: case 0x18: case 0x19: case 0x1A:
        // Counted JTAG frames give the number of bytes after the count, so [0x0D, 5, ...] is 7
        // bytes long.
        return n < 2 ? 0 : 2 + size_t(in[1]);
    default:
        return std::nullopt;
    }
}

// Splits firmware commands by code: from 0x20 upwards they belong to the C2 set, below that to the
// JTAG set. In the bootloader small codes mean something else, so the mode is tested first.
AdapterSim::Answer AdapterSim::handleFrame(const std::vector<uint8_t> &frame)
{
    log::debugIo(kLog, "frame " + hex(frame));
    if (m_mode == AdapterMode::Boot)
        return handleBoot(frame);
    uint8_t code = frame[0];
    if (code >= 0x20)
        return handleC2(frame);
    return handleJtag(frame);
}

// Second half of a two-step write, called once all announced bytes are there. m_dataCode tells
// which command announced them.
AdapterSim::Answer AdapterSim::handleData(const std::vector<uint8_t> &payload)
{
    if (m_dataCode == 0x03) { // bootloader Write Sector
        // The payload arrives XORed with sectorMask and is stored decoded, so checksums and
        // read-back work on the plain contents. A payload shorter than the sector leaves the
        // remaining bytes as they were.
        auto &s = m_bootFlash[size_t(m_selectedSector)];
        for (size_t i = 0; i < payload.size() && i < s.size(); ++i)
            s[i] = uint8_t(payload[i] ^ sectorMask);
        // Marks the sector as rewritten; finishUpdate later compares these masks with the sectors
        // the firmware needs.
        m_sectorsErased &= ~(uint64_t(1) << m_selectedSector);
        m_sectorsWritten |= uint64_t(1) << m_selectedSector;
        return {{0}};
    }
    // JTAG Write Flash Block.
    bool ok = !faults.flashWriteFails;
    // One failed byte makes the whole block report kFlashFailure, but the loop goes on and the
    // address still advances. With flashWriteFails set the bytes are programmed as well; only the
    // status says otherwise.
    for (uint8_t b : payload) {
        if (!programFlash(m_flashAddress, b))
            ok = false;
        ++m_flashAddress;
    }
    return status(ok ? kDone : kFlashFailure);
}

// ---------------------------------------------------------------------------------------------
// Bootloader

AdapterSim::Answer AdapterSim::handleBoot(const std::vector<uint8_t> &f)
{
    switch (f[0]) {
    case 0x00:
        return {{bootloaderMode}};
    case 0x01:
        // A nonzero setSectorAnswer is sent for every sector and leaves the selection unchanged.
        if (faults.setSectorAnswer != 0)
            return {{faults.setSectorAnswer}};
        // Refused with 1, and the previously selected sector stays selected.
        if (f[1] >= kBootSectors || f[1] == faults.setSectorFailsAt)
            return {{1}};
        m_selectedSector = f[1];
        return {{0}};
    case 0x02:
        m_bootFlash[size_t(m_selectedSector)].fill(0xFF);
        m_sectorsErased |= uint64_t(1) << m_selectedSector;
        // Any erase starts an update; the firmware is valid again once every erased sector
        // has been rewritten.
        m_updating = true;
        firmwareValid = false;
        return {{0}};
    case 0x03: {
        // High byte first, unlike the C2 addresses: 0x02, 0x00 announces 512 bytes. Zero or more
        // than one sector is refused, so handleData is not left waiting.
        size_t len = size_t(f[1] << 8 | f[2]);
        if (len == 0 || len > kSectorSize)
            return {{1}};
        m_dataExpected = len;
        m_dataCode = 0x03;
        return {{0}};
    }
    case 0x04: {
        const auto &s = m_bootFlash[size_t(m_selectedSector)];
        // Computed over the decoded contents and sent high byte first. The fault flips one bit,
        // which is enough to make the comparison fail.
        uint16_t crc = sectorChecksum(s.data(), s.size());
        if (faults.sectorCrcWrong)
            crc ^= 1;
        return {{uint8_t(crc >> 8), uint8_t(crc)}};
    }
    case 0x05: {
        // Sectors are addressed as one flat space: the quotient by kSectorSize picks the sector,
        // the remainder the byte. An address past the end reads 0xFF, with no error code to tell
        // it from blank flash.
        size_t address = size_t(f[1] << 8 | f[2]);
        if (address >= size_t(kBootSectors) * kSectorSize)
            return {{0xFF}};
        uint8_t v = m_bootFlash[address / kSectorSize][address % kSectorSize];
        return {{uint8_t(faults.readBackWrong ? v ^ 1 : v)}};
    }
    case 0x06:
        // Has to run before the test of firmwareValid, because the erase command cleared that flag
        // and only a finished update sets it again. A refusal is silent, so the host sees a
        // timeout.
        finishUpdate();
        if (faults.goSilent || !firmwareValid || m_selectedSector != firmwareSector()) {
            log::info(kLog, "Go refused: no valid firmware in the selected sector");
            return {};
        }
        // Frames that follow, even in the same buffer, are now parsed as firmware commands.
        m_mode = AdapterMode::Firmware;
        return {{firmwareVersion}, false, true};
    default:
        return malformed(f, "unknown bootloader command");
    }
}

// ---------------------------------------------------------------------------------------------
// C2 command set (addresses little-endian)

AdapterSim::Answer AdapterSim::handleC2(const std::vector<uint8_t> &f)
{
    TargetModel &t = *m_target;
    uint8_t code = f[0];
    // Block writes carry at most 60 data bytes, as block reads do.
    if ((code == 0x29 || code == 0x2B) && f[2] > kMaxBlock)
        return malformed(f, "block count out of range");
    // These commands keep their count in f[3]. A count of 0 passes here and writes nothing,
    // whereas the block reads below refuse it.
    if ((code == 0x2D || code == 0x2F || code == 0x33 || code == 0x3F) && f[3] > kMaxBlock)
        return malformed(f, "block count out of range");
    switch (code) {
    case 0x20: // Connect: reset and halt
        // A JTAG part has no C2 pin to answer on.
        if (t.family().iface == DebugInterface::Jtag)
            return status(kFailed);
        // Halts before the reset so that the core does not run on from its reset state. Clearing
        // the countdown lets the next poll report the halt at once.
        t.halt();
        t.resetCore();
        m_pollsUntilHalted = 0;
        m_dut = DutState::Halt;
        return status(kDone);
    case 0x21: // Disconnect: the target runs on
        t.resume();
        m_dut = DutState::Normal;
        return status(kDone);
    case 0x22:
        return data({identity.familyCode, identity.revision});
    case 0x23:
        return data({identity.dsrVersion, identity.derivative});
    case 0x24:
        t.resume();
        m_dut = DutState::Normal;
        return status(kDone);
    // With neverHalt the command is still acknowledged; the host can find out only by polling.
    case 0x25:
        if (!faults.neverHalt) {
            t.halt();
            m_pollsUntilHalted = 0;
        }
        return status(kDone);
    // Stepping needs a halted core; this is the only command here that answers kNotHalted.
    case 0x26:
        if (!t.halted())
            return status(kNotHalted);
        t.stepOne();
        return status(kDone);
    case 0x27:
        return data({uint8_t(reportHalted() ? 1 : 0)});
    case 0x28:
    case 0x2A: {
        size_t n = f[2];
        if (n == 0 || n > kMaxBlock)
            return malformed(f, "block count out of range");
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i) {
            // The address wraps within 8 bits: a start of 0xFE with 4 bytes reads FE, FF, 00 and
            // 01.
            uint8_t a = uint8_t(f[1] + i);
            out.push_back(code == 0x28 ? t.readDirectDebug(a) : t.readIndirectDebug(a));
        }
        return data(out);
    }
    case 0x29:
    case 0x2B:
        for (size_t i = 0; i < f[2]; ++i) {
            uint8_t a = uint8_t(f[1] + i);
            if (code == 0x29)
                t.writeDirectDebug(a, f[3 + i]);
            else
                t.writeIndirectDebug(a, f[3 + i]);
        }
        return status(kDone);
    case 0x2C: { // n reads of one SFR: the data port moves on by itself
        size_t n = f[3];
        if (n == 0 || n > kMaxBlock)
            return malformed(f, "block count out of range");
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(t.readDirectDebug(f[1]));
        return data(out);
    }
    // Counterpart of 0x2C: each byte is written to the same register, with no address increment.
    case 0x2D:
        for (size_t i = 0; i < f[3]; ++i)
            t.writeDirectDebug(f[1], f[4 + i]);
        return status(kDone);
    case 0x2E:
    case 0x32: {
        size_t n = f[3];
        if (n == 0 || n > kMaxBlock)
            return malformed(f, "block count out of range");
        uint32_t address = le16(f, 1);
        // A locked part still returns the full number of bytes, all zero, followed by
        // kFlashFailure. The host therefore has to look at the status to tell this from flash that
        // really holds zeros.
        bool locked = t.locked();
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(locked ? 0x00 : t.codeByte(address + uint32_t(i)));
        // The status is added by hand because data() would report success for a locked part too.
        out.push_back(locked ? kFlashFailure : kDone);
        return {out, true};
    }
    case 0x2F:
    case 0x33: {
        uint32_t address = le16(f, 1);
        bool ok = !faults.flashWriteFails;
        // A byte that cannot be programmed does not stop the block; the rest is still attempted
        // and the failure is reported once at the end.
        for (size_t i = 0; i < f[3]; ++i) {
            if (!t.programByte(address + uint32_t(i), f[4 + i]))
                ok = false;
        }
        return status(ok ? kDone : kFlashFailure);
    }
    // The parameter is a page number: page 3 with a page size of 512 starts at 1536. A page
    // outside the code space answers kFailed, while a locked page answers kFlashFailure.
    case 0x30: {
        uint32_t address = uint32_t(f[1]) * t.family().pageSize;
        if (address >= t.codeSize())
            return status(kFailed);
        if (t.locked() && !t.erasableWhileLocked(address))
            return status(kFlashFailure);
        t.erasePage(address);
        return status(kDone);
    }
    case 0x31: {
        // The checksum covers 256 bytes whatever the family's page size is: parameter 2 means
        // 0x200 to 0x2FF. It is sent high byte first.
        std::vector<uint8_t> block(256);
        for (uint32_t i = 0; i < 256; ++i)
            block[i] = t.codeByte(uint32_t(f[1]) * 256 + i);
        uint16_t crc = crc16Xmodem(block.data(), block.size());
        if (faults.pageCrcWrong)
            crc ^= 1;
        return data({uint8_t(crc >> 8), uint8_t(crc)});
    }
    case 0x36: {
        if (f[2] != 1)
            return malformed(f, "register count must be 1");
        uint8_t r = f[1];
        // Numbers from 0x80 reach the target's SFRs, lower ones the adapter's own store. The two
        // identification registers are answered from identity, so a value written to them is
        // accepted but does not show up in a read.
        uint8_t v = r >= 0x80 ? t.readDirectDebug(r) : m_c2Registers[r];
        if (r == wire::c2::RegDeviceId)
            v = identity.familyCode;
        if (r == wire::c2::RegRevisionId)
            v = identity.revision;
        return data({v});
    }
    case 0x37:
        if (f[2] != 1)
            return malformed(f, "register count must be 1");
        if (f[1] >= 0x80)
            t.writeDirectDebug(f[1], f[3]);
        else
            m_c2Registers[f[1]] = f[3];
        return status(kDone);
    // The address and data latches only hold what was written and give it back through 0x39 and
    // 0x3B; no access to the target follows.
    case 0x38:
        m_c2Address = f[1];
        return status(kDone);
    case 0x3A:
        m_c2Data = f[1];
        return status(kDone);
    case 0x39:
        return data({m_c2Address});
    case 0x3B:
        return data({m_c2Data});
    case 0x3C:
        // The fault is checked before the erase, so here the memory really stays unchanged, unlike
        // with the block writes.
        if (faults.flashWriteFails)
            return status(kFlashFailure);
        t.eraseUserSpace();
        return status(kDone);
    // Acknowledged without any effect on the model.
    case 0x3D:
    case 0x42:
    case 0x43:
    case 0xFC:
    case 0xFD:
        return status(kDone);
    case 0x3E: {
        size_t n = f[3];
        if (n == 0 || n > kMaxBlock)
            return malformed(f, "block count out of range");
        uint16_t address = le16(f, 1);
        std::vector<uint8_t> out;
        // The sum is cut to 16 bits, so a block that starts at 0xFFFF continues at 0.
        for (size_t i = 0; i < n; ++i)
            out.push_back(t.readXdata(uint16_t(address + i)));
        return data(out);
    }
    case 0x3F: {
        uint16_t address = le16(f, 1);
        for (size_t i = 0; i < f[3]; ++i)
            t.writeXdata(uint16_t(address + i), f[4 + i]);
        return status(kDone);
    }
    case 0x40:
        strobeTime = f[1];
        return status(kDone);
    case 0x41: {
        // Works in units of 1024 bytes: parameter 1 covers 0x400 to 0x7FF. The 32-bit result goes
        // out high byte first.
        std::vector<uint8_t> block(1024);
        for (uint32_t i = 0; i < 1024; ++i)
            block[i] = t.codeByte(uint32_t(f[1]) * 1024 + i);
        uint32_t crc = crc32Reflected(block.data(), block.size());
        if (faults.pageCrcWrong)
            crc ^= 1;
        return data({uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    }
    case 0xFE:
        usbPower = f[1];
        return status(kDone);
    default:
        return malformed(f, "unknown C2 command");
    }
}

// ---------------------------------------------------------------------------------------------
// JTAG command set

uint32_t AdapterSim::readJtagRegister(uint8_t ir) const
{
    const TargetModel &t = *m_target;
    // Breakpoint addresses occupy consecutive register numbers from 0x90, one per slot, and live
    // in the target so that it can compare against them while running.
    if (ir >= 0x90 && ir < 0x90 + TargetModel::kBreakpointSlots)
        return t.jtagBreakpointAddress[size_t(ir - 0x90)];
    switch (ir) {
    case 0x80:
        // The version sits in bits 2 to 9 with the derivative above it: derivative 1 and version 3
        // give 0x40C. A write to this register is kept separately and does not alter what is read.
        return uint32_t(identity.derivative) << 10 | uint32_t(identity.dsrVersion) << 2;
    case 0x82:
        return m_flashControl;
    case 0x84:
        return m_flashAddress;
    case 0x85:
        return m_flashScale;
    case 0x86:
        return t.jtagBreakpointEnable;
    case 0xB2:
        return m_stackControl;
    case 0xC2:
        return m_cacheAddress;
    case 0xC3:
        return m_cacheData;
    default:
        return 0; // stack records and counts: empty
    }
}

void AdapterSim::writeJtagRegister(uint8_t ir, uint32_t value)
{
    TargetModel &t = *m_target;
    // Cuts flash and breakpoint addresses to what the family can address: a width of 16 gives
    // 0xFFFF, a width of 17 gives 0x1FFFF.
    uint32_t addressMask = (uint32_t(1) << t.family().addressWidth) - 1;
    if (ir >= 0x90 && ir < 0x90 + TargetModel::kBreakpointSlots) {
        t.jtagBreakpointAddress[size_t(ir - 0x90)] = value & addressMask;
        return;
    }
    switch (ir) {
    case 0x80:
        m_dsrPortWritten = value;
        break;
    case 0x82:
        m_flashControl = uint8_t(value);
        break;
    case 0x84:
        m_flashAddress = value & addressMask;
        break;
    case 0x85:
        m_flashScale = uint8_t(value);
        break;
    case 0x86:
        t.jtagBreakpointEnable = uint16_t(value);
        break;
    case 0xB2:
        m_stackControl = value;
        break;
    case 0xC2:
        m_cacheAddress = value;
        break;
    case 0xC3:
        m_cacheData = value;
        break;
    default:
        // An unmodelled register is logged and the value discarded; the host still gets a success
        // status.
        log::debug(kLog, "write of unmodelled JTAG register " + hex({ir}));
        break;
    }
}

// Bit 7 of the flash control register redirects flash accesses to the scratch area, but only on a
// target that has one. The emptiness test also protects the modulo operations below from dividing
// by zero.
bool AdapterSim::scratchSelected() const
{
    return (m_flashControl & 0x80) && !m_target->scratch().empty();
}

// In the scratch area the address wraps: with 128 bytes, address 0x85 reads byte 5.
uint8_t AdapterSim::readFlash(uint32_t address) const
{
    if (scratchSelected())
        return m_target->scratch()[address % m_target->scratch().size()];
    return m_target->codeByte(address);
}

// Scratch programming can only clear bits, as in real flash: 0xF0 programmed with 0x3C becomes
// 0x30. It succeeds in any case, while for code memory the target decides.
bool AdapterSim::programFlash(uint32_t address, uint8_t value)
{
    if (scratchSelected()) {
        m_target->scratch()[address % m_target->scratch().size()] &= value;
        return true;
    }
    return m_target->programByte(address, value);
}

// Runs one JTAG command. Flash commands share m_flashAddress and m_flashControl, which the host
// sets beforehand through register writes (0x0D), so their result depends on earlier frames.
AdapterSim::Answer AdapterSim::handleJtag(const std::vector<uint8_t> &f)
{
    TargetModel &t = *m_target;
    uint8_t code = f[0];
    // Checks the count byte. As the frame length was derived from that same byte, a match also
    // proves that f[2] to f[n + 1] exist, so it has to be tested before those are read.
    auto counted = [&](size_t n) { return f.size() >= 2 && f[1] == n; };
    if (m_watchGoPending) {
        // [0x09, 0] under armed comparators: run control 1 right after it is Watching (bit 7
        // of 0x81 does not reach the wire); anything else makes it the step it looked like.
        m_watchGoPending = false;
        if (code == 0x0B && counted(2) && f[2] == 1) {
            t.resume();
            m_dut = DutState::Normal;
            return status(kDone);
        }
        // The step was acknowledged earlier and is made up for here, before the new command is
        // looked at, so that a register read sees the state after the step.
        t.stepOne();
    }
    switch (code) {
    case 0x04:
        return status(kDone);
    case 0x07: {
        size_t n = f[2];
        if (n > kMaxBlock)
            return malformed(f, "block count out of range");
        for (size_t i = 0; i < n; ++i)
            t.writeIndirectDebug(uint8_t(f[1] + i), f[3 + i]);
        return status(kDone);
    }
    case 0x08: {
        // The block number is in f[2]; f[1] is not used.
        std::vector<uint8_t> block(256);
        for (uint32_t i = 0; i < 256; ++i)
            block[i] = t.codeByte(uint32_t(f[2]) * 256 + i);
        uint16_t crc = crc16Xmodem(block.data(), block.size());
        if (faults.pageCrcWrong)
            crc ^= 1;
        return data({uint8_t(crc >> 8), uint8_t(crc)});
    }
    default:
        break;
    }
    // Every other JTAG frame is counted: [code, n, n bytes].
    switch (code) {
    case 0x02:
    case 0x06: {
        if (!counted(2) || f[3] == 0 || f[3] > kMaxBlock)
            return malformed(f, "bad read frame");
        std::vector<uint8_t> out;
        for (size_t i = 0; i < f[3]; ++i) {
            uint8_t a = uint8_t(f[2] + i);
            out.push_back(code == 0x02 ? t.readDirectDebug(a) : t.readIndirectDebug(a));
        }
        return data(out);
    }
    case 0x03:
        if (!counted(2))
            return malformed(f, "bad write frame");
        // Address 0 is the debug flag register here, not R0.
        if (f[2] == 0x00)
            t.debugFlags = f[3];
        else
            t.writeDirectDebug(f[2], f[3]);
        return status(kDone);
    case 0x09:
        // If the device is not halted the command is acknowledged and nothing happens. With armed
        // watchpoints the step is put off until the next frame shows which of the two was meant.
        if (m_dut == DutState::Halt && t.halted()) {
            if (t.watchpointsArmed())
                m_watchGoPending = true;
            else
                t.stepOne();
        }
        return status(kDone);
    case 0x0A:
        // A C2 part has no JTAG port: the scan reads the line's pull-up, all ones.
        if (t.family().iface == DebugInterface::C2)
            return data({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, firmwareVersion});
        // The fixed identification comes low byte first, followed by the family and revision of
        // the target and the adapter's firmware version.
        return data({uint8_t(faults.jtagId), uint8_t(faults.jtagId >> 8), identity.familyCode,
                     0x00, identity.revision, firmwareVersion});
    case 0x0B: {
        if (!counted(2))
            return malformed(f, "bad run control frame");
        switch (f[2]) {
        case 0:
            t.resume();
            m_dut = DutState::Normal;
            break;
        case 1:
            if (!faults.neverHalt) {
                t.halt();
                m_pollsUntilHalted = 0;
            }
            m_dut = DutState::Halt;
            break;
        // Both reset states leave m_dut as it was.
        case 2:
        case 3:
            t.resetCore();
            break;
        case 4:
            // Suspend also makes tick return early, so polls no longer move the target.
            t.halt();
            m_dut = DutState::Suspend;
            break;
        case 5:
            m_dut = DutState::JtagInterrupt;
            break;
        default:
            return malformed(f, "unknown run control state");
        }
        return status(kDone);
    }
    case 0x0C: {
        if (!counted(2) || f[3] == 0 || f[3] > 24)
            return malformed(f, "bad register read frame");
        // The register is f[3] bits wide and is returned left-aligned in 24 bits, low byte first:
        // the 16-bit value 0x1234 becomes 0x123400 and is sent as 00 34 12.
        uint32_t v = (readJtagRegister(f[2]) << (24 - f[3])) & 0xFFFFFF;
        return data({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
    }
    case 0x0D:
        if (!counted(5))
            return malformed(f, "bad register write frame");
        // The value is taken low byte first from f[4] to f[6]; f[3] is not looked at.
        writeJtagRegister(f[2], uint32_t(f[4] | f[5] << 8 | f[6] << 16));
        return status(kDone);
    case 0x0E:
        // Leaves the address where it is, unlike the block read 0x11.
        return data({readFlash(m_flashAddress)});
    case 0x0F: {
        if (!counted(1))
            return malformed(f, "bad flash byte frame");
        if (faults.flashWriteFails)
            return status(kFlashFailure);
        // The low seven bits choose what a written byte does; bit 7 only selects the scratch area.
        switch (m_flashControl & 0x7F) {
        case 0x20: {
            if (scratchSelected()) {
                t.scratch().assign(t.scratch().size(), 0xFF);
                return status(kDone);
            }
            // A scratch erase has already returned above, so the lock restricts code pages only.
            if (t.locked() && !t.erasableWhileLocked(m_flashAddress))
                return status(kFlashFailure);
            // Any erase key is taken. Addressed to the read-lock byte itself it is the host's
            // erase of all code space, on an unlocked part too; a page erase addresses the
            // page's start.
            if (m_flashAddress == t.family().lockRead)
                t.eraseUserSpace();
            else
                t.erasePage(m_flashAddress);
            return status(kDone);
        }
        // Blanks the entire code space byte by byte through setCodeByte, without consulting the
        // lock.
        case 0x30:
            for (uint32_t a = 0; a < t.codeSize(); ++a)
                t.setCodeByte(a, 0xFF);
            return status(kDone);
        case 0x10: {
            bool ok = programFlash(m_flashAddress, f[2]);
            // Advances even after a failure, so the bytes that follow still land at their intended
            // addresses.
            ++m_flashAddress;
            return status(ok ? kDone : kFlashFailure);
        }
        case 0x00: // an idle controller takes the byte and does nothing with it
            return status(kDone);
        default:
            return status(kFailed);
        }
    }
    case 0x10:
        return data({identity.dsrVersion});
    case 0x11: {
        if (!counted(2))
            return malformed(f, "bad flash read frame");
        size_t n = le16(f, 2);
        if (n == 0 || n > kMaxBlock)
            return malformed(f, "block count out of range");
        // The address is kept across commands, so consecutive reads continue where the last one
        // ended.
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(readFlash(m_flashAddress++));
        return data(out);
    }
    case 0x12: {
        if (!counted(2))
            return malformed(f, "bad flash write frame");
        size_t n = le16(f, 2);
        if (n == 0 || n > 1024)
            return malformed(f, "block length out of range");
        // From here on the next n bytes are payload. The empty answer means that the host hears
        // nothing until handleData has programmed the block.
        m_dataExpected = n;
        m_dataCode = 0x12;
        return {};
    }
    case 0x13:
        return data({uint8_t(reportHalted() ? 1 : 0)});
    // Only announces the kind of scan; the bits themselves come with 0x16.
    case 0x14:
        m_scan = Scan::Ir;
        return data({0});
    case 0x15:
        m_scan = Scan::Dr;
        // The length is given in bits and kept in whole bytes, so 24 bits give 3. Clearing m_drIn
        // starts a fresh scan.
        m_drBytes = size_t(f[2] / 8);
        m_drIn.clear();
        return data({faults.drScanLimit});
    case 0x16:
        if (f[1] > kMaxBlock)
            return malformed(f, "scan data count out of range");
        return data(shiftScan(std::span(f).subspan(2, f[1])));
    case 0x18:
        return data({0});
    case 0x19:
        return data({0, 0});
    case 0x1A:
        if (!counted(6))
            return malformed(f, "bad JTAG device frame");
        // The count check guarantees exactly six bytes to copy.
        std::copy(f.begin() + 2, f.end(), m_jtagDevice.begin());
        return status(kDone);
    default:
        return malformed(f, "unknown JTAG command");
    }
}

// The scan chain models one data register, the SFR port behind IR 0xC1: 19 bits in, value in
// bits 0-7, address in 8-15 and a strobe in 16-18 (4 reads, 6 writes), sent left-aligned in
// whole bytes. What it shifts out is the capture of the previous scan: busy in bit 0 (never set
// here) and the value read in bits 1-8. Other registers shift out zeros.
std::vector<uint8_t> AdapterSim::shiftScan(std::span<const uint8_t> in)
{
    // Only the first byte selects the register; the answer is as long as the input and all zero.
    if (m_scan == Scan::Ir) {
        m_ir = in.empty() ? 0 : in[0];
        m_scan = Scan::None;
        return std::vector<uint8_t>(in.size(), 0);
    }
    std::vector<uint8_t> out;
    for (uint8_t b : in) {
        // A long scan may be split over several frames, so the position counts from the start of
        // the scan, not of this frame.
        const size_t at = m_drIn.size();
        out.push_back(m_ir == kXsfrPort && at < 4 ? uint8_t(m_drCapture >> (8 * at)) : 0);
        m_drIn.push_back(b);
    }
    // Waits until the announced number of bytes is in. For registers other than the SFR port
    // nothing is carried out.
    if (m_scan != Scan::Dr || m_drIn.size() < m_drBytes || m_ir != kXsfrPort)
        return out;
    m_scan = Scan::None;
    constexpr unsigned kBits = 19;
    uint32_t packed = 0;
    for (size_t i = 0; i < m_drIn.size() && i < 4; ++i)
        packed |= uint32_t(m_drIn[i]) << (8 * i);
    // Removes the padding below the 19 bits. Writing 0x5A to address 0xA0 is 0x6A05A, sent in 3
    // bytes as 40 0B D4; joined they make 0xD40B40, and a shift by 24 - 19 = 5 restores the value.
    const uint32_t v = packed >> (8 * m_drBytes - kBits);
    const uint8_t value = uint8_t(v), address = uint8_t(v >> 8), strobe = uint8_t(v >> 16 & 7);
    // The value read is kept for the next scan, so the host has to scan twice to see it. The shift
    // leaves the busy bit clear: 0x80 is stored as 0x100 and comes out as 00 01.
    if (strobe == 4)
        m_drCapture = uint32_t(m_target->readDirectDebug(address)) << 1;
    else if (strobe == 6)
        m_target->writeDirectDebug(address, value);
    return out;
}

} // namespace qm::sim
