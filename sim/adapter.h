#pragma once

#include "sim/family_table.h"
#include "sim/target_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::sim {

enum class Personality { Serial, UsbDebug, SmallBridge, SmallNoBridge };
enum class AdapterMode { Boot, Firmware };

// Fixed facts of each adapter kind.
struct PersonalityInfo
{
    const char *name;
    uint16_t productId;     // 0 for the serial adapter
    uint8_t bootloaderMode; // what Get Version (or report 0x43) answers
    uint8_t firmwareSector; // Go starts the firmware only from this sector
    uint8_t firmwareVersion;
    bool isSmall;
};
const PersonalityInfo &personalityInfo(Personality p);

// Switches for tests; all off by default. Each one maps to a host behaviour worth a test.
struct Faults
{
    bool silent = false;               // never answers
    int dropReplies = 0;               // the next n replies are not sent
    int dropCode = -1;                 // replies to this command code are never sent
    bool extraByte = false;            // every reply carries one byte too many
    int lateMs = 0;                    // every reply goes out this late
    std::optional<uint8_t> status;     // replaces the status byte of firmware replies
    int statusCode = -1;               // ... only for this command code (-1: every code)
    int dieAfterFrames = -1;           // the link dies after this many more frames
    uint8_t autobaudAnswer = 0x5A;
    bool autobaudTwice = false;
    bool goSilent = false;             // bootloader Go never answers
    uint8_t setSectorAnswer = 0;
    int setSectorFailsAt = -1;         // Set Sector of this one sector answers 1
    bool sectorCrcWrong = false;       // bootloader CRC Sector answer off by one bit
    bool readBackWrong = false;        // bootloader Read Flash Byte answers off by one bit
    bool pageCrcWrong = false;         // C2 0x31/0x41 and JTAG 0x08 answers off by one bit
    uint16_t jtagId = 0x0121;          // id in the JTAG Get Version ID Bytes answer
    bool neverHalt = false;            // halt requests are ignored
    uint8_t drScanLimit = 8;           // bytes per scan-data frame (0 hangs the host)
    bool flashWriteFails = false;      // every flash write answers 0x03
    int haltAfterPolls = 1;            // a breakpoint halt is seen on the k-th poll
};

// One timed answer.
struct Reply
{
    std::vector<uint8_t> bytes;
    int delayMs = 0;
};

// The adapter's side of the wire: bootloader and firmware command sets over a target model.
// Transport-neutral: the pty server feeds it a byte stream, the fake HID library one frame per
// call. Not thread-safe; its owner serialises access.
class AdapterSim
{
public:
    static constexpr int kBootSectors = 32;
    static constexpr int kSectorSize = 512;

    AdapterSim(Personality personality, uint8_t familyCode);

    Personality personality() const { return m_personality; }
    AdapterMode mode() const { return m_mode; }
    TargetModel &target() { return *m_target; }
    ChipIdentity identity;
    Faults faults;

    // Settings a test may change before the host connects.
    uint8_t bootloaderMode;
    uint8_t firmwareVersion;     // answer of Go while the firmware is valid
    // Firmware version once an update completes; by default the version byte of the image.
    std::optional<uint8_t> versionAfterUpdate;
    bool firmwareValid = true;
    uint8_t sectorMask;          // the bootloader's XOR mask for written sector data
    int pollBudget = 200000;     // instructions a running core executes before a poll answers

    // Serial stream input; returns the answers to send, in order.
    std::vector<Reply> receive(const uint8_t *data, size_t size);
    // One USB output call; returns the answer bytes (without the USB length byte).
    std::vector<Reply> receiveFrame(const uint8_t *data, size_t size);
    // A frame begun but not finished, or block data still awaited.
    bool hasPartialInput() const { return !m_in.empty() || m_dataExpected > 0; }
    bool awaitingData() const { return m_dataExpected > 0; }
    // Total length of the frame that `in` begins: 0 while more bytes are needed to tell,
    // nullopt for a code this mode does not know.
    std::optional<size_t> frameLengthOf(const std::vector<uint8_t> &in) const
    {
        return frameLength(in);
    }
    // The line went quiet in the middle of a frame: forget it, so the next frame starts clean.
    void dropPartialInput();
    // Lets a running core execute; the server calls it between frames.
    void tick(int budget);

    // The adapter's own reset (DTR edge, USB reset report): back into the bootloader.
    void resetToBootloader();
    // Small adapter: firmware state 1, bootloader 0.
    bool enterFirmware();
    bool linkDead() const { return m_linkDead; }
    uint8_t firmwareSector() const;

    std::array<uint8_t, kSectorSize> &sector(int n) { return m_bootFlash[size_t(n)]; }
    uint8_t usbPower = 0;       // last C2 0xFE argument
    uint8_t strobeTime = 0;     // last C2 0x40 argument

    struct Stats
    {
        static constexpr size_t RecentFrames = 256;
        int frames = 0;
        int malformed = 0;
        std::array<int, 256> byCode{}; // frames per command code
        std::deque<std::vector<uint8_t>> recent; // the last frames, oldest first
    };
    const Stats &stats() const { return m_stats; }
    // The stack monitor's limit register (JTAG 0xB2) as the debugger last wrote it.
    uint32_t stackControl() const { return m_stackControl; }

private:
    struct Answer
    {
        std::vector<uint8_t> bytes;
        bool hasStatus = false; // the last byte is a firmware status byte
        bool queued = false;    // Go's answer: read without a wait
    };

    enum class DutState { Normal, Halt, SystemReset, CoreReset, Suspend, JtagInterrupt };

    // Total length of the frame at the start of `in`: 0 while more bytes are needed to tell,
    // nullopt for a code this mode does not know.
    std::optional<size_t> frameLength(const std::vector<uint8_t> &in) const;
    Answer handleFrame(const std::vector<uint8_t> &frame);
    Answer handleData(const std::vector<uint8_t> &data);
    Answer handleBoot(const std::vector<uint8_t> &frame);
    Answer handleC2(const std::vector<uint8_t> &frame);
    Answer handleJtag(const std::vector<uint8_t> &frame);
    void queueAnswer(uint8_t code, Answer answer, std::vector<Reply> &out);
    Answer malformed(const std::vector<uint8_t> &frame, const char *why);
    Answer status(uint8_t s) const { return {{s}, true}; }
    Answer data(std::vector<uint8_t> bytes) const;
    bool reportHalted();
    uint32_t readJtagRegister(uint8_t ir) const;
    uint8_t imageFirstSector() const;
    // The sectors whose erase keeps an update open: the firmware image's, and on the serial
    // adapter its bootloader's.
    uint64_t updateSectors() const;
    // JTAG flash access at the flash address: code flash, or the scratch pad under bit 0x80.
    bool scratchSelected() const;
    uint8_t readFlash(uint32_t address) const;
    bool programFlash(uint32_t address, uint8_t value);
    void finishUpdate();
    void writeJtagRegister(uint8_t ir, uint32_t value);
    std::vector<uint8_t> shiftScan(std::span<const uint8_t> in);
    void countFrame(const std::vector<uint8_t> &frame);

    Personality m_personality;
    std::unique_ptr<TargetModel> m_target;
    AdapterMode m_mode = AdapterMode::Boot;
    bool m_synced = false; // serial: the bootloader waits for 0x55 after a reset
    std::vector<uint8_t> m_in;
    size_t m_dataExpected = 0;
    uint8_t m_dataCode = 0;
    std::vector<std::array<uint8_t, kSectorSize>> m_bootFlash;
    int m_selectedSector = 0;
    uint64_t m_sectorsErased = 0; // erased since the last complete rewrite
    uint64_t m_sectorsWritten = 0; // written during the update
    bool m_updating = false;
    bool m_linkDead = false;
    int m_framesToDeath = -1;
    Stats m_stats;

    // Firmware state.
    DutState m_dut = DutState::Normal;
    int m_pollsUntilHalted = 0;
    bool m_watchGoPending = false; // [0x09, 0] came with the comparators armed
    uint8_t m_flashControl = 0;
    uint32_t m_flashAddress = 0;
    uint8_t m_flashScale = 0;
    uint32_t m_dsrPortWritten = 0;
    uint32_t m_stackControl = 0;
    uint32_t m_cacheAddress = 0, m_cacheData = 0;
    std::array<uint8_t, 8> m_jtagDevice{};
    std::array<uint8_t, 0x80> m_c2Registers{};
    uint8_t m_c2Address = 0, m_c2Data = 0;
    // JTAG scan chain: which scan the next data frame belongs to, the instruction register,
    // the data scan being shifted in and what the next one shifts out.
    enum class Scan { None, Ir, Dr };
    static constexpr uint8_t kXsfrPort = 0xC1;
    Scan m_scan = Scan::None;
    uint8_t m_ir = 0;
    size_t m_drBytes = 0;
    std::vector<uint8_t> m_drIn;
    uint32_t m_drCapture = 0;
};

} // namespace qm::sim
