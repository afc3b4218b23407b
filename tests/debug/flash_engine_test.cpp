/*
 * Runs the flash engine against a simulated adapter and target and checks what a download, verify,
 * erase or lock-byte read leaves behind. A file is loaded into the code image, which marks its
 * pages dirty; the engine programs those pages, and the tests then compare the simulator's own
 * bytes with the image or with a separately parsed copy of the file. Engine and recording host
 * share one link state, so a failure noted by the host also drops the connection the engine sees.
 * Message boxes are scripted before the engine call that raises them, and faults are set after the
 * image is loaded. The parameterised tests repeat the same checks for JTAG and C2 families, while
 * the last two tests need no simulator.
 */
#include "debug_test_support.h"

#include "tests/adapter/sim_link_support.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include "debug/code_image.h"
#include "debug/dsp_code.h"
#include "debug/flash_engine.h"
#include "debug/hex_file.h"
#include "debug/memory_spaces.h"
#include "objfiles/sym_file.h"
#include "platform/format.h"
#include "tests/support/omf_builder.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm::debug {
namespace {

using adapter::AdapterStatus;
using platform::Answer;

// Records what the engine asked of its session; the connection goes down on a target failure
// and on a disconnect, and comes back on a connect.
class RecordingFlashHost : public FlashHost
{
public:
    // The state is held by reference and must be the one given to the engine, otherwise the
    // connection changes made below would not reach it.
    explicit RecordingFlashHost(adapter::LinkState &state)
        : m_state(state)
    { }

    std::unique_ptr<DownloadProgress> createProgress(const std::string &title) override
    {
        titles.push_back(title);
        auto p = std::make_unique<test::RecordingProgress>();
        // The poll number is copied when the dialog is created, so a test has to set cancelAtPoll
        // before it starts the download.
        p->cancelAtPoll = cancelAtPoll;
        return p;
    }
    void buildLine(const std::string &text) override { lines.push_back(text); }
    // Clearing connected here matters as much as recording the id: a test can tell a verify
    // mismatch, which keeps the link, from a target given up.
    void onTargetFailure(int id) override
    {
        failures.push_back(id);
        m_state.connected = 0;
    }
    std::uint8_t runState() const override { return state; }
    void setRunState(std::uint8_t s) override { state = s; }
    AdapterStatus connectTarget() override
    {
        ++connects;
        m_state.connected = 1;
        return adapter::status::Ok;
    }
    void disconnect() override
    {
        ++disconnects;
        m_state.connected = 0;
    }
    // Despite the name this does not flip the flag: it counts the call and leaves the link
    // connected whatever the state was before.
    void toggleConnect() override
    {
        ++toggles;
        m_state.connected = 1;
    }
    // The question is answered with 0 without showing a box, so it never uses up an entry of a
    // test's box script.
    int askHardwareReset() override
    {
        ++resetQuestions;
        return 0;
    }
    void clearPcMark() override { }
    void refreshCodeWindows() override { }
    void waitTicks(std::uint32_t) override { }

    int resetQuestions = 0;
    std::vector<std::string> titles, lines;
    std::vector<int> failures;
    // Starts at 1 so that a test can see the run state put back: after a good download it must be
    // 1 again.
    std::uint8_t state = 1;
    int connects = 0, disconnects = 0, toggles = 0;
    int cancelAtPoll = -1;

private:
    adapter::LinkState &m_state;
};

// One test parameter: the family code also selects the simulated part, and c2 decides between the
// C2 and JTAG set-up paths.
struct SimFamily
{
    std::uint8_t code;
    std::uint8_t derivative;
    bool c2;
};

class FlashOverPty : public adapter::test::SerialSim,
                     public ::testing::WithParamInterface<SimFamily>
{
protected:
    FlashOverPty()
        : SerialSim(GetParam().code)
    { }

    // Builds a connected session in dependency order: the simulator and its firmware mode first,
    // then interface and device record, then the link state derived from that record. C2Connect
    // comes last because it runs over the link with those values already in place.
    void SetUp() override
    {
        SerialSim::SetUp();
        toFirmware();
        const SimFamily f = GetParam();
        link.state.debugInterface = f.c2 ? devices::DebugInterface::C2
                                         : devices::DebugInterface::Jtag;
        const auto iface = f.c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
        // A fatal assertion leaves SetUp at once, so a family and derivative pair that is missing
        // from the device data stops here and not in a confusing flash failure later.
        ASSERT_EQ(device.loadDeviceInfoFor(f.code, f.derivative, iface, nullptr), 0u);
        link.state.familyCode = f.code;
        // The width comes from the loaded record, so this line must stay below loadDeviceInfoFor.
        link.state.addressWidth = device.record().addressWidth;
        if (f.c2) {
            ASSERT_EQ(proto.C2Connect(), adapter::status::Ok);
        }
        // Without this hook Flash Persist could not fetch a page from the target, since the image
        // reaches the engine through its host.
        image.setHost(&imageHost);
    }

    // Fills the image only; the target's flash stays as it was until a download. The local script
    // expects no boxes. A failed assertion in here returns from this helper and not from the
    // calling test.
    void loadBlink()
    {
        qm::test::ScriptedMessageBox boxes;
        CHexFile hex;
        ASSERT_EQ(hex.Download("", std::string(QM_FIXTURES_DIR) + "/objfiles/blink.ihx", true,
                               nullptr, -1, image),
                  CopyOutcome::Done);
    }
    std::vector<std::uint8_t> targetCode()
    {
        // Reads the simulator's memory directly and not through the engine, so a fault shared by
        // the engine's write and read paths cannot hide. The bytes are copied inside the callback,
        // which keeps the result a stable snapshot to compare with later.
        return server.with([](sim::AdapterSim &a) {
            std::vector<std::uint8_t> out(a.target().codeSize());
            for (std::uint32_t i = 0; i < out.size(); ++i)
                out[i] = a.target().codeByte(i);
            return out;
        });
    }
    // The flash as the debugger reads it back, through the engine's own block read.
    std::vector<std::uint8_t> readBack(std::uint32_t count)
    {
        std::vector<std::uint8_t> out(count);
        // A non-fatal check is needed because the function returns a value, and GoogleTest's
        // ASSERT macros only work in functions returning void.
        EXPECT_EQ(engine.ReadFlashBlock(count, 0, out.data(), false, false), adapter::status::Ok);
        return out;
    }
    // Compares the whole code space, not just the programmed pages, so a stray write elsewhere
    // shows too. Addresses the image calls reserved are left out.
    void expectTargetHoldsImage()
    {
        const auto code = targetCode();
        const auto &r = device.record();
        for (std::uint32_t a = 0; a < code.size(); ++a) {
            if (image.isReserved(a))
                continue;
            ASSERT_EQ(code[a], image.at(a)) << "address " << a;
        }
        (void)r;
    }

    // Declaration order is construction order: the image needs the device, and the engine needs
    // both of them and the host. The C2 given here is only a start value, as SetUp loads the
    // record for the parameter's own interface.
    devices::DeviceSession device{devices::DebugInterface::C2};
    CodeImage image{device};
    RecordingFlashHost flashHost{link.state};
    FlashEngine engine{proto, link.state, device, image, flashHost};
    // The image's lines go to the flash host's; Flash Persist loads through the engine.
    struct ImageHost : CodeImageHost
    {
        explicit ImageHost(FlashOverPty &f)
            : f(f)
        { }
        void output(const std::string &line) override { f.flashHost.lines.push_back(line); }
        // Closes the loop between image and engine: an edit under Flash Persist asks this host for
        // the page, and the engine reads it from the target into the image.
        AdapterStatus loadPage(std::uint32_t page) override
        {
            return f.engine.LoadPageFromTarget(page);
        }
        void editCancelled() override { }
        FlashOverPty &f;
    } imageHost{*this};
};

TEST_P(FlashOverPty, SdccImageIsProgrammedVerifiedAndReadBack)
{
    loadBlink();
    // This parse is independent of CHexFile, so the checksum and the bytes read back are judged
    // against the file itself and not against the loader's result.
    const auto ihx = test::readIhx(std::string(QM_FIXTURES_DIR) + "/objfiles/blink.ihx");
    EXPECT_EQ(image.checksum(), ihx.sum);
    qm::test::ScriptedMessageBox boxes;
    // Download and verify gives 1 for success and 0 for failure or cancel, unlike the calls that
    // return an adapter status, where 0 means success.
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 1);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    EXPECT_FALSE(image.HasDirtyPages());
    EXPECT_FALSE(engine.flashAccessOpen());
    EXPECT_NE(flashHost.state, runstate::CoreSuspend);
    expectTargetHoldsImage();
    const auto back = readBack(0x400);
    for (std::uint32_t a = 0; a < back.size(); ++a)
        ASSERT_EQ(back[a], ihx.bytes[a]) << a;
    EXPECT_TRUE(flashHost.failures.empty());
    EXPECT_TRUE(host.warnings.empty());
}

// The second load marks the pages dirty again although the flash already holds the same bytes, so
// success here can only come from the comparison with the target.
TEST_P(FlashOverPty, SmartDownloadOfAnEqualImageSendsNoEraseOrWrite)
{
    loadBlink();
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    loadBlink();
    ASSERT_TRUE(image.HasDirtyPages());
    image.setSmartDownload(true);
    // Any erase or write frame now fails, so a run that sent one could not succeed.
    faults([](sim::Faults &f) { f.flashWriteFails = true; });
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 1);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_TRUE(flashHost.failures.empty());
}

// Answers every box with what closing it means and records the texts, for runs whose boxes
// depend on where a dying link happens to cut a frame.
class ClosingResponder : public platform::MessageBoxResponder
{
public:
    // Installs itself and keeps the responder it replaces, which the destructor puts back.
    // Instances therefore have to end in the reverse order of their creation, as local objects do.
    ClosingResponder()
        : m_previous(platform::installMessageBoxResponder(this))
    { }
    ~ClosingResponder() override { platform::installMessageBoxResponder(m_previous); }
    Answer respond(const platform::MessageRequest &r) override
    {
        texts.push_back(r.text);
        // The answer depends on the buttons offered, so a box is closed correctly whichever one
        // the broken link happens to raise.
        return platform::escapeAnswer(r.buttons);
    }
    std::vector<std::string> texts;

private:
    platform::MessageBoxResponder *m_previous;
};

// Gives the number of pages the engine will try to erase, which a test needs to script one box per
// page. It must be called before the download, which leaves no flag set.
int dirtyPages(const CodeImage &image)
{
    int n = 0;
    for (std::uint32_t i = 0; i < kDirtyFlagCount; ++i)
        n += image.isDirty(i);
    return n;
}

// Inline verify used to clear a page's flag before it was written, so failures ended as
// success; each failure below must now give 0, keep no page dirty and close the bracket.
TEST_P(FlashOverPty, WrongPageCrcEndsAsFailureWithTheConnectionKept)
{
    loadBlink();
    faults([](sim::Faults &f) { f.pageCrcWrong = true; });
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Cancel, "Flash block verify failed!\n\r Continue verification?");
    boxes.expectOk("Flash Verify Cancelled!");
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 0);
    EXPECT_FALSE(image.HasDirtyPages());
    EXPECT_FALSE(engine.flashAccessOpen());
    // A wrong CRC is a result of the check and not a broken target, so no failure is reported to
    // the host and the link stays up.
    EXPECT_TRUE(flashHost.failures.empty());
    EXPECT_EQ(link.state.connected, 1);
}

TEST_P(FlashOverPty, FailingFlashWritesEndWithoutSuccess)
{
    loadBlink();
    // Taken after the load, which touches only the image, so it shows the flash as it stood before
    // the engine ran.
    const auto before = targetCode();
    faults([](sim::Faults &f) { f.flashWriteFails = true; });
    qm::test::ScriptedMessageBox boxes;
    if (GetParam().c2) {
        // C2 erases still work; the first write fails and the target is given up.
        boxes.expectOk("Failed writing flash sector at address 0000H\r\nPossible locked");
    } else {
        // JTAG erases fail already: each page is asked about and left unwritten, and the
        // verification pass then reports it.
        for (int i = dirtyPages(image); i > 0; --i)
            boxes.expect(Answer::Ok, "A flash failure has occured erasing page at address");
        boxes.expect(Answer::Cancel, "Flash block verify failed!");
        boxes.expectOk("Flash Verify Cancelled!");
    }
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 0);
    EXPECT_FALSE(image.HasDirtyPages());
    // C2 gives the target up after its one failed write and reports it once. JTAG carries on past
    // each failed erase and reports nothing to the host.
    EXPECT_EQ(flashHost.failures.size(), GetParam().c2 ? 1u : 0u);
    if (!GetParam().c2) {
        EXPECT_FALSE(engine.flashAccessOpen());
        EXPECT_EQ(targetCode(), before);
    }
}

TEST_P(FlashOverPty, LinkDyingMidTransferEndsWithoutSuccess)
{
    loadBlink();
    // Forty frames let the run begin before the link goes silent. The cut may fall in different
    // steps for different families, so the checks below cover only the outcome and not the box
    // texts.
    faults([](sim::Faults &f) { f.dieAfterFrames = 40; });
    link.SetAdapterTimeout(150); // every command after the death waits this long
    ClosingResponder boxes;
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 0);
    EXPECT_FALSE(image.HasDirtyPages());
    EXPECT_FALSE(boxes.texts.empty());
}

TEST_P(FlashOverPty, CancelDuringProgrammingEndsCancelledAndRestoresTheBracket)
{
    std::uint8_t oscillatorBefore = 0;
    const auto row = flashFamily(GetParam().code);
    if (!GetParam().c2) {
        // Only the JTAG families have their oscillator register compared, so the value is read
        // here before the bracket changes it.
        ASSERT_EQ(engine.readSfr(row.oscillatorSfr, row.oscillatorPage, oscillatorBefore), 0);
    }
    // Two pages dirty, so the Cancel comes with work left.
    image.data()[0x10] = 0x12;
    // 0x610 lies in another page than 0x10 with 512-byte pages (3 and 0) as well as with 1024-byte
    // pages (1 and 0), so one page is still waiting when the cancel arrives.
    image.data()[0x610] = 0x34;
    // The bytes above were stored straight into the buffer, which sets no flag. Without these
    // calls the engine would find nothing to program and the cancel would never be polled.
    image.MarkPagesDirty(1, 0x10, 1, false);
    image.MarkPagesDirty(1, 0x610, 1, false);
    flashHost.cancelAtPoll = 1; // seen right after the first page is written
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Flash Download Cancelled!\r\nFlash state is now unknown!");
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 0);
    // The whole list is compared, so any further output line after the cancel would fail the test.
    EXPECT_EQ(flashHost.lines, (std::vector<std::string>{"Download cancelled.\n"}));
    EXPECT_FALSE(image.HasDirtyPages());
    EXPECT_FALSE(engine.flashAccessOpen());
    EXPECT_TRUE(flashHost.failures.empty());
    EXPECT_NE(flashHost.state, runstate::CoreSuspend);
    if (!GetParam().c2) {
        std::uint8_t after = 0;
        // The cancel must leave through the same closing steps as a normal end, or the part would
        // keep running on the clock set for flash writing.
        ASSERT_EQ(engine.readSfr(row.oscillatorSfr, row.oscillatorPage, after), 0);
        EXPECT_EQ(after, oscillatorBefore);
    }
}

TEST_P(FlashOverPty, FlashPersistEditRewritesOnlyItsPageAndKeepsTheTargetBytes)
{
    loadBlink();
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    const auto before = targetCode();

    // A fresh image knows nothing of the target: Flash Persist reads the page first.
    image.fill(kCodeImageSize);
    // Has to be on before the edit, because the edit itself is what triggers the page read through
    // the image's host.
    image.setFlashPersist(true);
    // Flipping the low four bits guarantees a value different from the one in flash: 0x02 would
    // become 0x0D, for example.
    const std::uint8_t edit = std::uint8_t(before[0x21] ^ 0x0F);
    ASSERT_EQ(image.WriteCodeEdit(1, 0x21, &edit, true), 1);
    EXPECT_TRUE(image.isDirty(0));
    // The neighbouring byte was not edited and the image had just been refilled, so a match proves
    // that the page was read from the target first.
    EXPECT_EQ(image.at(0x20), before[0x20]);
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 1);
    const auto after = targetCode();
    EXPECT_EQ(after[0x21], edit);
    // Flash is erased by whole pages, so the bytes around the edit survive only if they are
    // written back from the image.
    for (std::uint32_t a = 0; a < after.size(); ++a) {
        if (a != 0x21) {
            ASSERT_EQ(after[a], before[a]) << a;
        }
    }
}

TEST_P(FlashOverPty, LockedPartAsksBeforeAnyEraseAndCancelLeavesFlashUnchanged)
{
    loadBlink();
    server.with([&](sim::AdapterSim &a) {
        // The lock is set on the target after the load and before the snapshot, so the image knows
        // nothing of it and the later comparison includes the changed lock byte.
        a.target().setCodeByte(device.record().writeLockAddress, 0xFE);
    });
    const auto before = targetCode();
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Cancel, "Attempt has been made to access a protected region of flash!");
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 0);
    EXPECT_EQ(targetCode(), before);
    // Refusing the question ends the session once and leaves the run state unknown, but is not
    // counted as a target failure.
    EXPECT_EQ(flashHost.disconnects, 1);
    EXPECT_EQ(flashHost.state, runstate::Unknown);
    EXPECT_FALSE(image.HasDirtyPages());
    EXPECT_FALSE(engine.flashAccessOpen());
}

TEST_P(FlashOverPty, BracketPutsBackWhatItTouched)
{
    const auto row = flashFamily(GetParam().code);
    struct Reg
    {
        std::uint8_t sfr;
        std::uint16_t page;
        std::uint8_t value;
    };
    std::vector<Reg> regs;
    // C2 starts from zeros, so bits left set by the bracket would show. JTAG starts from 0x5A and
    // 0x13, so a bracket that merely cleared the registers or wrote fixed defaults would be
    // caught.
    if (GetParam().c2)
        regs = {{0xFF, kNoPageSwitch, 0x00}, {0xEF, kNoPageSwitch, 0x00}};
    else
        regs = {{row.flsclSfr, row.flsclPage, 0x5A}, {row.oscillatorSfr, row.oscillatorPage, 0x13}};
    // The values go in before the download because the bracket saves what it finds when it opens.
    for (const Reg &r : regs)
        ASSERT_EQ(engine.writeSfr(r.sfr, r.value, r.page), 0);
    loadBlink();
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    for (const Reg &r : regs) {
        SCOPED_TRACE(r.sfr);
        std::uint8_t now = 0;
        ASSERT_EQ(engine.readSfr(r.sfr, r.page, now), 0);
        EXPECT_EQ(now, r.value);
    }
    EXPECT_EQ(flashHost.state, 1);
}

TEST_P(FlashOverPty, EraseAllBlanksALockedPart)
{
    loadBlink();
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    // Locked only after the download, which would otherwise stop at its own protection question.
    server.with(
        [&](sim::AdapterSim &a) { a.target().setCodeByte(device.record().readLockAddress, 0x00); });
    boxes.expect(Answer::Yes, "Preparing to erase all Code Memory.");
    if (GetParam().c2)
        boxes.expect(Answer::Ok, "Part or all of program memory is protected.");
    boxes.expectOk("Code Memory has been erased.");
    if (GetParam().code == 0)
        boxes.expectOk("Code Memory has been erased."); // family 0 erases a second time
    // Here 0 is the success value. A cancelled erase has its own non-zero status, so the two
    // cannot be confused.
    EXPECT_EQ(engine.EraseAllCodeMemory(), 0);
    EXPECT_EQ(flashHost.state, runstate::FlashErased);
    EXPECT_EQ(flashHost.toggles, 1);
    EXPECT_TRUE(flashHost.failures.empty());
    const auto code = targetCode();
    // The loop takes in the lock byte set to 0x00 above, so a full 0xFF result also shows that the
    // part is unlocked again.
    for (std::uint32_t a = 0; a < code.size(); ++a)
        ASSERT_EQ(code[a], 0xFF) << a;
}

// Only the C2 user-space erase asks before erasing a protected part.
class C2FlashOverPty : public FlashOverPty
{ };

// GoogleTest registers only the tests written against this fixture name, so deriving from
// FlashOverPty does not run the base suite a second time.
TEST_P(C2FlashOverPty, EraseCancelledAtTheProtectionQuestionIsNotAnErase)
{
    loadBlink();
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    server.with(
        [&](sim::AdapterSim &a) { a.target().setCodeByte(device.record().readLockAddress, 0x00); });
    const auto before = targetCode();
    boxes.expect(Answer::Yes, "Preparing to erase all Code Memory.");
    boxes.expect(Answer::Cancel, "Part or all of program memory is protected.");
    // Cancel used to return 0, so "Code Memory has been erased." and "Flash Erased" followed.
    EXPECT_EQ(engine.EraseAllCodeMemory(), flashstatus::EraseCancelled);
    EXPECT_NE(flashHost.state, runstate::FlashErased);
    EXPECT_TRUE(flashHost.failures.empty());
    // The reconnect takes place after a cancel just as after a finished erase, so the session is
    // usable in both cases.
    EXPECT_EQ(flashHost.toggles, 1);
    EXPECT_EQ(targetCode(), before);
}

TEST_P(FlashOverPty, ResultsLogTakesMismatchesAndAFailedOpenIsTold)
{
    qm::test::TempDir dir;
    {
        // The inner block ends this box script before the next one is created, which keeps the two
        // sets of expectations apart.
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Could not open the results log");
        // The folder "missing" is never created, so the open has to fail. The log must then stay
        // inactive, or later results would go nowhere.
        EXPECT_FALSE(engine.OpenResultsLog((dir.path() / "missing" / "r.log").string()));
        EXPECT_FALSE(engine.resultsLogActive());
    }
    const std::string path = (dir.path() / "r.log").string();
    ASSERT_TRUE(engine.OpenResultsLog(path));
    loadBlink();
    faults([](sim::Faults &f) { f.pageCrcWrong = true; });
    qm::test::ScriptedMessageBox boxes; // a logged run asks nothing
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 0);
    // The log is closed before the file is read, so its text is complete on disk.
    engine.CloseResultsLog();
    EXPECT_NE(test::readFile(path).find("Flash Verification Results\n"), std::string::npos);
}

TEST_P(FlashOverPty, LockByteOfALockedPart)
{
    const auto &r = device.record();
    server.with([&](sim::AdapterSim &a) { a.target().setCodeByte(r.readLockAddress, 0x7F); });
    std::uint8_t value = 0;
    ASSERT_EQ(engine.ReadLockByte(r.readLockAddress, value, true), 0);
    EXPECT_EQ(value, 0x7F);
    // The byte read is also stored in the image at the lock address, so reading a lock byte is not
    // free of side effects.
    EXPECT_EQ(image.at(r.readLockAddress), 0x7F);
    bool locked = false;
    ASSERT_EQ(engine.IsDeviceLocked(locked), 0);
    EXPECT_TRUE(locked);
}

TEST_P(FlashOverPty, DownloadedImageReadsBackThroughTheCodeSpace)
{
    loadBlink();
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    MemorySpaces spaces{proto, link.state, device, image, engine, flashHost};
    const auto ihx = test::readIhx(std::string(QM_FIXTURES_DIR) + "/objfiles/blink.ihx");
    std::vector<std::uint8_t> back(0x300, 0);
    ASSERT_EQ(spaces.ReadTargetMemory(back.data(), 0, std::uint32_t(back.size()), space::Code), 0);
    for (std::uint32_t a = 0; a < back.size(); ++a)
        ASSERT_EQ(back[a], ihx.bytes[a]) << a;
    std::uint32_t sum = 0;
    // Only bytes the file defines are added; gaps count as nothing, whatever the image holds
    // there. The total is then cut to 16 bits, so a sum of 0x12345 would be compared as 0x2345.
    for (std::uint32_t a = 0; a < 0x20000; ++a)
        sum += ihx.set[a] ? ihx.bytes[a] : 0;
    EXPECT_EQ(image.checksum(), sum % 65536);
}

TEST_P(FlashOverPty, VerifyDeviceContentMatchesAndMismatches)
{
    const std::string omf = std::string(QM_FIXTURES_DIR) + "/objfiles/blink.omf";
    loadBlink();
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    // Kept to prove that the OMF file, loaded by VerifyFlash into the same image, gives the same
    // contents as the hex file that was programmed.
    const std::uint16_t downloaded = image.checksum();
    flashHost.lines.clear();

    objfiles::CSymFile symbols;
    struct CountingHooks : VerifyHooks
    {
        // The comma expression counts the call and then returns status 0, so the hooks report
        // success and the verify continues.
        AdapterStatus resetTarget() override { return ++resets, AdapterStatus(0); }
        AdapterStatus readPcAndShowSource() override { return ++pcReads, AdapterStatus(0); }
        void rebuildSymbolViews() override { }
        int resets = 0, pcReads = 0;
    } hooks;
    const int &resets = hooks.resets, &pcReads = hooks.pcReads;
    EXPECT_EQ(engine.VerifyFlash(omf, symbols, &hooks), 1);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(image.checksum(), downloaded);
    EXPECT_EQ(flashHost.lines.back(), "\n");
    // Looks for a whole line and not a part of one, newline included, which is why the expected
    // checksum text ends in a line feed.
    const auto has = [&](const std::string &line) {
        return std::find(flashHost.lines.begin(), flashHost.lines.end(), line)
            != flashHost.lines.end();
    };
    EXPECT_TRUE(has(platform::format("Checksum:0x%x\n", downloaded)));
    EXPECT_TRUE(has("The object file and OTP contents match."));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(pcReads, 1);
    EXPECT_FALSE(image.HasDirtyPages());

    // Two bytes changed on the target: one box per byte, the warning line, no page left dirty.
    server.with([](sim::AdapterSim &a) {
        // The complement differs from the original in all eight bits, so each of the two bytes is
        // certain to mismatch whatever the fixture holds there.
        a.target().setCodeByte(0x10, std::uint8_t(~a.target().codeByte(0x10)));
        a.target().setCodeByte(0x11, std::uint8_t(~a.target().codeByte(0x11)));
    });
    // Cleared so that the match line of the first run cannot be taken for output of this one.
    flashHost.lines.clear();
    boxes.expect(Answer::Ok, "Value at address 0010H does not verify.");
    boxes.expect(Answer::Ok, "Value at address 0011H does not verify.");
    EXPECT_EQ(engine.VerifyFlash(omf, symbols, &hooks), 0);
    EXPECT_TRUE(has("Warning! The object file and the OTP contents\ndo not match."));
    EXPECT_FALSE(image.HasDirtyPages());
    // Still 1 from the first run: after a mismatch the target is not reset.
    EXPECT_EQ(resets, 1);

    // Nothing to verify: no output at all.
    flashHost.lines.clear();
    EXPECT_EQ(engine.VerifyFlash("", symbols), 0);
    EXPECT_TRUE(flashHost.lines.empty());
}

// Verification used to ask the lock-byte questions although it programs nothing.
TEST_P(FlashOverPty, VerifyTakesLockBytesWithoutAsking)
{
    qm::test::TempDir dir;
    const std::uint32_t lock = device.record().readLockAddress;
    // The record holds a single 0xFF at the read lock address and no debug information. The box
    // about debug records is therefore expected, and any second box would be a lock-byte question.
    const std::string bytes = qm::test::OmfBuilder()
                                  .header("m")
                                  .content(0, lock, std::string(1, '\xFF'))
                                  .end("m")
                                  .bytes();
    const std::string path = dir.write("lock.omf", bytes).string();
    objfiles::CSymFile symbols;
    qm::test::ScriptedMessageBox boxes; // a lock-byte question would fail the test
    boxes.expectOk("OMF File did not contain debug records!");
    EXPECT_EQ(engine.VerifyFlash(path, symbols), 1);
    EXPECT_EQ(boxes.texts().size(), 1u);
}

// Two JTAG and two C2 parts, so both branches of each interface check run. The family code alone
// forms the test name and must stay unique in this list.
INSTANTIATE_TEST_SUITE_P(Families, FlashOverPty,
                         ::testing::Values(SimFamily{0, 0, false}, SimFamily{5, 0x30, false},
                                           SimFamily{15, 0x5A, true}, SimFamily{20, 0, true}),
                         [](const auto &info) {
                             return "family" + std::to_string(info.param.code);
                         });
// Family 5 (64 KB, JTAG) alone, for what needs its whole code space or its clock registers.
class Family5Flash : public FlashOverPty
{
};

// The DSP front end's code reaches the flash through the code image, all three word files or
// none; a damaged file changes neither image nor flash.
TEST_P(Family5Flash, DspCodeAllThreeFilesOrNothingEnterTheImage)
{
    qm::test::TempDir dir;
    const DspFiles files = dspFilesOf(dir.file("prog.asm").string());
    dir.write("prog.x.hex", test::dspWords("ABCD", "0000"));
    dir.write("prog.y.hex", test::dspWords("1111", "2222"));
    dir.write("prog.p.hex", test::dspWords("1234567", "0000000").substr(9)); // a line short
    const CodeImage::Snapshot before = image.snapshot();
    // Sound: the faulty loader left the X and Y files in the image as dirty pages.
    EXPECT_EQ(loadDspCode(files, image), "Error occured processing: " + files.p);
    // The X and Y files are good and only P is damaged, so an unchanged image shows that nothing
    // was stored before all three had been read.
    EXPECT_EQ(image.snapshot().image, before.image);
    EXPECT_FALSE(image.HasDirtyPages());

    dir.write("prog.p.hex", test::dspWords("1234567", "0000000"));
    EXPECT_EQ(loadDspCode(files, image), std::nullopt);
    // Words are stored low byte first. The P word 1234567 becomes 67 45 23 01 from 0xD000, and the
    // X word ABCD becomes CD AB from 0xE000. The second Y word, 2222, starts at 0xE802.
    EXPECT_EQ(image.at(0xD000), 0x67);
    EXPECT_EQ(image.at(0xD003), 0x01);
    EXPECT_EQ(image.at(0xE000), 0xCD);
    EXPECT_EQ(image.at(0xE001), 0xAB);
    EXPECT_EQ(image.at(0xE802), 0x22);
    EXPECT_EQ(engine.DownloadAndVerifyFlash(), 1);
    const std::vector<std::uint8_t> code = targetCode();
    EXPECT_EQ(code[0xD000], 0x67);
    EXPECT_EQ(code[0xD002], 0x23);
    EXPECT_EQ(code[0xE000], 0xCD);
    EXPECT_EQ(code[0xE801], 0x11);
}

// The console's clock operations are the bracket's own: the oscillator is set for flash
// writing and put back as found.
TEST_P(Family5Flash, FlashClockIsSetAndPutBackAsFound)
{
    // Stands in for the oscillator register and keeps each write in order, since the final value
    // alone would not show that the clock was ever changed.
    struct Oscillator : sim::SfrHook
    {
        std::uint8_t readSfr(std::uint8_t, std::uint8_t) override { return value; }
        void writeSfr(std::uint8_t, std::uint8_t, std::uint8_t v) override
        {
            value = v;
            writes.push_back(v);
        }
        std::uint8_t value = 0x12;
        std::vector<std::uint8_t> writes;
    } oscillator;
    // The hook answers for SFR 0x8A on page 15 only, so clock accesses sent to another page would
    // leave the list empty.
    server.with([&](sim::AdapterSim &a) { a.target().attachSfrHook(0x8A, 15, oscillator); });
    EXPECT_EQ(engine.SaveAndSetFlashClock(), adapter::status::Ok);
    EXPECT_EQ(engine.RestoreFlashClock(), adapter::status::Ok);
    EXPECT_EQ(engine.RestoreFlashClock(), adapter::status::Ok); // nothing saved: nothing sent
    server.with([&](sim::AdapterSim &) {
        // 0x80 is the setting for flash writing and 0x12 the value found at the start. Exactly two
        // entries also prove that the second restore sent nothing.
        EXPECT_EQ(oscillator.writes, (std::vector<std::uint8_t>{0x80, 0x12}));
    });
    EXPECT_EQ(engine.WriteFlsclBanked(), adapter::status::Ok);
}

INSTANTIATE_TEST_SUITE_P(Family5, Family5Flash, ::testing::Values(SimFamily{5, 0x30, false}),
                         [](const auto &) { return std::string("family5"); });
INSTANTIATE_TEST_SUITE_P(Families, C2FlashOverPty,
                         ::testing::Values(SimFamily{15, 0x5A, true}, SimFamily{20, 0, true}),
                         [](const auto &info) {
                             return "family" + std::to_string(info.param.code);
                         });

} // namespace
} // namespace qm::debug

namespace qm::debug {
namespace {

TEST(FlashRemainder, RoundedToTheFamilysWriteUnit)
{
    // The second argument selects the write unit and is not its size: with 7 a remainder of 5
    // grows to 8, with 15 it grows to 6, and with 0 it stays 5.
    EXPECT_EQ(FlashEngine::RoundRemainder(5, 7), 8u);
    EXPECT_EQ(FlashEngine::RoundRemainder(5, 15), 6u);
    EXPECT_EQ(FlashEngine::RoundRemainder(5, 0), 5u);
    // A remainder already on a unit boundary must not grow: 0x80 is a multiple of 8 and stays as
    // it is.
    EXPECT_EQ(FlashEngine::RoundRemainder(0x80, 7), 0x80u);
}

// Family 36 has no lock bytes to read: the value is 0xFF and nothing goes over the link.
TEST(FlashLockBytes, Family36NeedsNoTraffic)
{
    adapter::test::RecordingHost linkHost;
    adapter::LinkState state;
    state.connected = 1;
    adapter::HidChannel channel;
    adapter::CBoardIF board{linkHost, state, channel};
    adapter::CBoardProtocol proto{board, state, linkHost};
    // Declared before the link because the callback holds a reference to it and counts each frame
    // sent.
    int frames = 0;
    board.OpenWithLink(
        std::make_unique<adapter::InProcessByteLink>([&](const std::vector<std::uint8_t> &) {
            ++frames;
            return std::vector<std::uint8_t>{};
        }));
    devices::DeviceSession device{devices::DebugInterface::C2};
    // The record is filled by hand, without loading device data, because the family code is what
    // decides the answer here.
    device.record().familyCode = 36;
    device.record().readLockAddress = 0x7FFF;
    CodeImage image{device};
    RecordingFlashHost host{state};
    FlashEngine engine{proto, state, device, image, host};
    std::uint8_t value = 0;
    EXPECT_EQ(engine.ReadLockByte(device.record().readLockAddress, value, true), 0);
    EXPECT_EQ(value, 0xFF);
    // The link is open and marked connected, so a count of zero means the engine chose not to ask,
    // not that it was unable to.
    EXPECT_EQ(frames, 0);
}

} // namespace
} // namespace qm::debug
