#include "adapter_test_support.h"

#include "adapter/adapter_firmware.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

using namespace qm::adapter;
using namespace qm::adapter::test;

// An adapter that answers every frame with random bytes of random length: every operation must
// end with a status code, never read or write past a buffer, never hang.
TEST(GarbledAdapter, EveryOperationEndsWithAStatus)
{
    std::mt19937 rng(12345);
    RecordingHost host;
    LinkState state;
    state.connected = 1;
    HidChannel channel;
    CBoardIF board(host, state, channel);
    CBoardProtocol p(board, state, host);
    board.OpenWithLink(std::make_unique<InProcessByteLink>([&](const Bytes &) {
        Bytes r(rng() % 8 == 0 ? rng() % 70 : rng() % 4);
        for (auto &b : r)
            b = uint8_t(rng() % 4 == 0 ? 0x0D : rng());
        return r;
    }));
    // Each output lands in a buffer of exactly the length asked for, followed by a canary: a
    // byte written past the length fails, and so does a call that waits as if for a reply.
    constexpr size_t kCanary = 64;
    constexpr uint8_t kFill = 0xEE;
    std::vector<uint8_t> buf;
    auto out = [&](size_t n) {
        buf.assign(n + kCanary, kFill);
        return buf.data();
    };
    using Clock = std::chrono::steady_clock;
    Clock::duration slowest{};
    Clock::time_point began;
    auto call = [&] { began = Clock::now(); };
    auto expectSound = [&](const char *what, AdapterStatus r, size_t written = SIZE_MAX) {
        slowest = std::max(slowest, Clock::now() - began);
        EXPECT_TRUE(r == status::Ok || r < 0) << what << ": " << std::hex << r;
        if (written != SIZE_MAX) {
            EXPECT_TRUE(std::all_of(buf.begin() + long(written), buf.end(),
                                    [](uint8_t b) { return b == kFill; }))
                << what << " wrote past its " << written << " bytes";
        }
    };
    const std::vector<uint8_t> source(300, 0x5A);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        state.debugInterface = (round & 1) ? qm::devices::DebugInterface::C2
                                           : qm::devices::DebugInterface::Jtag;
        state.adapterKind = (round & 2) ? 3 : 2;
        state.familyCode = uint16_t(round % 60);
        state.writeOnce = round % 7 == 0;
        uint8_t v = 0;
        uint16_t fam = 0;
        uint8_t a = 0, b = 0, c = 0, d = 0;
        uint32_t reg = 0;
        size_t n = rng() % 256;
        call();
        expectSound("ReadDirect", p.ReadDirect(uint32_t(n), out(n), uint8_t(rng())), n);
        n = rng() % 256;
        call();
        expectSound("ReadRam", p.ReadRam(uint32_t(n), out(n), uint8_t(rng())), n);
        n = rng() % 300;
        call();
        expectSound("ReadCode", p.ReadCode(uint32_t(n), out(n), rng() % 0x20000, &v), n);
        const uint8_t bits = uint8_t(1 + rng() % 32);
        n = (bits + 7) / 8;
        call();
        expectSound("JtagDrScan", p.JtagDrScan(bits, source.data(), out(n)), n);
        call();
        expectSound("WriteRam", p.WriteRam(uint32_t(rng() % 256), uint8_t(rng()), source.data()));
        call();
        expectSound("C2WriteProgramBlock",
                    p.C2WriteProgramBlock(uint32_t(rng() % 300), rng() % 0x20000, source.data()));
        call();
        expectSound("GetDeviceId", p.GetDeviceId(&fam, &a, &b, &c, &d, round & 1));
        call();
        expectSound("C2CheckPageCrc32", p.C2CheckPageCrc32(uint8_t(rng()), rng(), true));
        call();
        expectSound("JtagReadIndirect",
                    p.JtagReadIndirect(uint8_t(rng()), uint8_t(rng() % 25), &reg));
        call();
        expectSound("JtagReadSfrByScan", p.JtagReadSfrByScan(uint8_t(rng()), &v));
        call();
        expectSound("BootWriteSector", p.BootWriteSector(firmwareImage(FirmwareImage::Serial)[0],
                                                         uint8_t(rng() % 4)));
        call();
        expectSound("BootGo", p.BootGo(&v, 0));
    }
    // The responder answers at once: no call may wait out a reply time-out (5 s) on it.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count(), 1000);
}
