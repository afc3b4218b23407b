#include "adapter_test_support.h"

#include "adapter/adapter_firmware.h"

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
    std::vector<uint8_t> buf(300, 0xEE);
    for (int round = 0; round < 300; ++round) {
        state.debugInterface = uint8_t(round & 1);
        state.adapterKind = (round & 2) ? 3 : 2;
        state.familyCode = uint16_t(round % 60);
        state.writeOnce = round % 7 == 0;
        uint8_t v = 0;
        uint16_t fam = 0;
        uint8_t a = 0, b = 0, c = 0, d = 0;
        uint32_t reg = 0;
        const AdapterStatus results[] = {
            p.ReadDirect(uint32_t(rng() % 256), buf.data(), uint8_t(rng())),
            p.ReadRam(uint32_t(rng() % 256), buf.data(), uint8_t(rng())),
            p.WriteRam(uint32_t(rng() % 256), uint8_t(rng()), buf.data()),
            p.ReadCode(uint32_t(rng() % 300), buf.data(), rng() % 0x20000, &v),
            p.C2WriteProgramBlock(uint32_t(rng() % 300), rng() % 0x20000, buf.data()),
            p.GetDeviceId(&fam, &a, &b, &c, &d, round & 1),
            p.C2CheckPageCrc32(uint8_t(rng()), rng(), true),
            p.JtagReadIndirect(uint8_t(rng()), uint8_t(rng() % 25), &reg),
            p.JtagDrScan(uint8_t(1 + rng() % 32), buf.data(), buf.data() + 8),
            p.JtagReadSfrByScan(uint8_t(rng()), &v),
            p.BootWriteSector(firmwareImage(FirmwareImage::Serial)[0], uint8_t(rng() % 4)),
            p.BootGo(&v, 0),
        };
        for (AdapterStatus r : results)
            EXPECT_TRUE(r == status::Ok || r < 0) << std::hex << r;
    }
}
