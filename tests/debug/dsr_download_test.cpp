#include "debug/dsr_download.h"
#include "debug_test_support.h"
#include "fake_sfr_adapter.h"

#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/run_state.h"
#include "devices/part_names.h"
#include "platform/format.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace qm::debug::test {
namespace {

// One data record with its checksum.
std::string hexRecord(std::uint16_t address, const Bytes &data)
{
    std::string line = platform::format(":%02X%04X00", unsigned(data.size()), address);
    unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF);
    for (std::uint8_t b : data) {
        line += platform::format("%02X", b);
        sum += b;
    }
    return line + platform::format("%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

std::string hexImage(std::uint16_t address, const Bytes &data)
{
    return hexRecord(address, data) + ":00000001FF\r\n";
}

class NoProgress : public DsrProgress
{
public:
    void setRange(int) override { }
    void setValue(int) override { }
};

TEST(DsrDeviceList, ItemsRoundTripAndFamily36StaysEmpty)
{
    EXPECT_TRUE(dsrDeviceItems(36).empty());
    EXPECT_TRUE(dsrDeviceItems(55).empty());
    EXPECT_TRUE(dsrDeviceItems(-1).empty());
    EXPECT_FALSE(devices::partNumberRowsOf(36).empty());
    EXPECT_EQ(devices::familyTexts().size(), 57u);
    std::size_t total = 0;
    for (int family = 0; family < 57; ++family) {
        SCOPED_TRACE(family);
        const std::vector<std::string> items = dsrDeviceItems(family);
        total += items.size();
        const auto rows = devices::partNumberRowsOf(std::uint16_t(family));
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i], platform::format("%s (0x%X)", rows[i].text,
                                                 unsigned(rows[i].derivative)));
            QString lower = QString::fromStdString(items[i]).toLower();
            EXPECT_EQ(dsrDerivativeFor(family, lower.toStdString()), rows[i].derivative);
            // Every listed part is one the device database loads.
            devices::DeviceSession device{devices::DebugInterface::C2};
            EXPECT_EQ(device.loadDeviceInfoFor(std::uint16_t(family), rows[i].derivative,
                                               IsC2DsrFamily(family)
                                                   ? devices::DebugInterface::C2
                                                   : devices::DebugInterface::Jtag,
                                               nullptr),
                      0u);
        }
    }
    EXPECT_EQ(total, 643u);
    EXPECT_EQ(dsrDerivativeFor(5, "no such part (0x1)"), std::nullopt);
}

TEST(DsrDeviceList, FamilySetsAndCalibrationPages)
{
    struct Row
    {
        int family;
        int derivative;
        bool c2;
        bool calibration;
    } rows[] = {
        {0, 0, false, false},   {4, 0, true, false},     {5, 0, false, true},
        {7, 0x48, false, true}, {7, 0x6C, false, true},  {7, 0x6D, false, false},
        {7, 0x6E, false, false}, {7, 0x50, false, false}, {8, 0, true, false},
        {15, 0xC1, true, true}, {15, 0xC0, true, false}, {21, 0, true, true},
        {36, 0, false, false},  {37, 0, true, false},    {55, 0, false, false},
        {56, 0, true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.family);
        EXPECT_EQ(IsC2DsrFamily(r.family), r.c2);
        EXPECT_EQ(IsDsrCalibrationSupported(r.family, r.derivative), r.calibration);
    }
    EXPECT_EQ(dsrCalibrationPage(5, 0)->second, 0xFE0Bu);
    EXPECT_EQ(dsrCalibrationPage(7, 0x4F)->start, 0x1FC00u);
}

// A C2 part behind the SFR fake with a program flash that takes block writes and reads.
class DsrC2Test : public FakeSfrAdapter
{
protected:
    void SetUp() override
    {
        FakeSfrAdapter::SetUp();
        useFamily(15, true);
        c2DataRead = [this](std::uint8_t address) { return address == 0 ? 15 : 0; };
        c2AddressRead = [this] { return eraseStatus; };
        board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
            [this](const Bytes &f) { return flashAnswer(f); }));
        selections.family = 15;
        selections.derivative = devices::partNumberRowsOf(15)[0].derivative;
        selections.file = dir.write("dsr.hex", hexImage(0x1000, image130())).string();
    }

    static Bytes image130()
    {
        Bytes data(130);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::uint8_t(i * 7 + 1);
        return data;
    }

    Bytes flashAnswer(const Bytes &f)
    {
        namespace c2 = qm::wire::c2;
        if (f[0] == c2::WriteProgramBlock) {
            frames.push_back(f);
            if (writeFails)
                return {};
            const std::uint16_t a = std::uint16_t(f[1] | f[2] << 8);
            for (std::uint8_t i = 0; i < f[3]; ++i)
                flash[a + i] = std::uint8_t(f[4 + i] ^ corrupt);
            return {0x0D};
        }
        if (f[0] == c2::ReadProgramBlock) {
            frames.push_back(f);
            const std::uint16_t a = std::uint16_t(f[1] | f[2] << 8);
            Bytes out;
            for (std::uint8_t i = 0; i < f[3]; ++i)
                out.push_back(flash.count(a + i) ? flash[a + i] : 0xFF);
            out.push_back(0x0D);
            return out;
        }
        return answer(f);
    }

    // No write reached past the tool's first chunk.
    bool onlyFirstChunkWritten() const
    {
        for (const Bytes &f : frames)
            if (f[0] == qm::wire::c2::WriteProgramBlock && (f[1] | f[2] << 8) >= 0x1000 + 60)
                return false;
        return !writeSizes().empty();
    }

    std::vector<std::size_t> writeSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const Bytes &f : frames)
            if (f[0] == qm::wire::c2::WriteProgramBlock)
                sizes.push_back(f[3]);
        return sizes;
    }

    void run()
    {
        CodeImage image{device};
        QuietFlashHost flashHost;
        FlashEngine engine{proto, state, device, image, flashHost};
        RunStateCell runState;
        DsrDownload download{proto, device, engine, runState};
        NoProgress progress;
        download.Download(selections, remembered, progress);
    }

    qm::test::TempDir dir;
    DsrSelections selections;
    DsrSelections remembered;
    std::map<std::uint32_t, std::uint8_t> flash;
    std::uint8_t eraseStatus = 0x40;
    std::uint8_t corrupt = 0;
    bool writeFails = false;
};

TEST_F(DsrC2Test, RecordGoesInChunksOf60AndReadsBack)
{
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Yes, "verify the DSR download");
    boxes.expectOk("Flash Download Completed.");
    run();
    EXPECT_EQ(boxes.pending(), 0u);
    // The tool's chunks of 60, 60 and 10, each in the serial adapter's frame size.
    std::vector<std::size_t> expected;
    for (std::size_t chunk : {60u, 60u, 10u})
        for (std::size_t at = 0; at < chunk; at += wire::C2WriteChunkSerial)
            expected.push_back(std::min<std::size_t>(wire::C2WriteChunkSerial, chunk - at));
    EXPECT_EQ(writeSizes(), expected);
    const Bytes data = image130();
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(flash[0x1000 + i], data[i]) << i;
    EXPECT_EQ(remembered.file, selections.file);
    EXPECT_EQ(remembered.derivative, selections.derivative);
}

TEST_F(DsrC2Test, EraseNotConfirmedOrFailedWritesNothing)
{
    {
        eraseStatus = 0x00; // the erase's status does not confirm it
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("C2 MassErase Error!");
        run();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(writeSizes().empty());
    }
    {
        eraseStatus = 0x40;
        fail = [](const Bytes &f) { return f[0] == qm::wire::c2::WriteDataRegister; };
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("C2 MassErase Error!");
        run();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(writeSizes().empty());
    }
}

TEST_F(DsrC2Test, FailedChunkOrCancelledVerifyEndsCancelled)
{
    {
        writeFails = true;
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(platform::Answer::No, "verify the DSR download");
        boxes.expectOk("Program Flash Command Failure!");
        boxes.expectOk("Flash Download Cancelled!\r\nFlash state is now unknown!");
        run();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(onlyFirstChunkWritten());
    }
    frames.clear();
    writeFails = false;
    corrupt = 0x01;
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Yes, "verify the DSR download");
    boxes.expect(platform::Answer::Cancel, "Flash verify failed at address 1000");
    boxes.expectOk("Flash Download Cancelled!\r\nFlash state is now unknown!");
    run();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(onlyFirstChunkWritten());
}

TEST_F(DsrC2Test, RefusalsSendNothing)
{
    const std::string good = selections.file;
    const std::string bad
        = dir.write("bad.hex", ":0400000001020304F3\r\n:00000001FF\r\n").string();
    const std::string cut = dir.write("cut.hex", hexRecord(0, {1, 2, 3})).string();
    struct Row
    {
        int family;
        int derivative;
        bool calibration;
        std::string file;
        std::string message;
    } rows[] = {
        {-1, 0x10, false, good, "Device Family must be selected!"},
        {15, -1, false, good, "Device must be selected!"},
        {57, 0xEE, false, good, "Un-Identified Family/Device Selection:39,EE!"},
        {15, selections.derivative, true, good, "Calibration not implemented for this device!"},
        {15, selections.derivative, false, "", "Filename must be selected!"},
        {15, selections.derivative, false, dir.file("none.hex").string(), "File not found!"},
        {15, selections.derivative, false, dir.write("x.txt", "").string(),
         "File is not correct hex format!"},
        {15, selections.derivative, false, bad, "invalid record"},
        {15, selections.derivative, false, cut, "Download aborted."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.message);
        frames.clear();
        selections.family = r.family;
        selections.derivative = r.derivative;
        selections.calibration = r.calibration;
        selections.file = r.file;
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(r.message);
        run();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(frames.empty());
    }
}

} // namespace
} // namespace qm::debug::test
