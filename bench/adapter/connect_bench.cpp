// The connect road against the simulated adapters: a serial adapter on a pty and the USB debug
// adapter behind the HID call table. The floor is what the road cannot avoid, measured in the
// same run: its fixed waits plus its command round trips times one measured round trip. The
// ratio should stay within 1.25. Run by hand: cmake -DQM_BUILD_BENCH=ON, then
// build-*/bench/adapter/adapter_bench --benchmark_filter=Connect.

#include "platform/hid_library.h"
#include "platform/serial_port.h"
#include "sim/fake_hid.h"
#include "sim/pty_server.h"
#include "adapter/connect_road.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "tests/support/plain_road_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace qm;
using namespace qm::adapter;

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps as the real host waits, and adds up what the road asked to wait.
class TimingHost : public LoggingLinkHost
{
public:
    void warn(const std::string &) override {}
    bool ask(const std::string &) override { return true; }
    void waitTicks(uint32_t ms) override
    {
        waited += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    uint64_t waited = 0;
};

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One round trip of the cheapest status command, averaged.
double roundTrip(CBoardProtocol &p)
{
    constexpr int n = 50;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        p.C2Halt();
    return secondsSince(t0) / n;
}

template<typename Frames>
void connectLoop(benchmark::State &state, TargetLink &link, TimingHost &host, Frames frames)
{
    devices::DeviceSession device(link.state.isC2() ? devices::DebugInterface::C2
                                                    : devices::DebugInterface::Jtag);
    qm::test::PlainRoadSession session(&link);
    ConnectRoad road(link, device, session);
    double measured = 0, floor = 0;
    for (auto _ : state) {
        host.waited = 0;
        const int before = frames();
        const auto t0 = Clock::now();
        if (road.ConnectAndIdentify() != status::Ok) {
            state.SkipWithError("connect failed");
            return;
        }
        measured = secondsSince(t0);
        const int trips = frames() - before;
        const double trip = roundTrip(link.protocol);
        floor = double(host.waited) / 1000.0 + trips * trip;
        state.counters["round_trips"] = trips;
        road.SetConnected(false);
    }
    state.counters["ratio_to_floor"] = floor > 0 ? measured / floor : 0;
}

void BM_ConnectSerialFamily20(benchmark::State &state)
{
    sim::PtyServer server(20);
    if (!server.start().ok()) {
        state.SkipWithError("no pty");
        return;
    }
    const std::string path = server.slavePath();
    const auto old = platform::setComPortMapping([path](int) { return path; });
    TimingHost host;
    TargetLink link(host);
    link.state.adapterKind = wire::AdapterKindSerial;
    link.SetComPort(1);
    connectLoop(state, link, host, [&] {
        return server.with([](sim::AdapterSim &a) { return a.stats().frames; });
    });
    platform::setComPortMapping(old);
}

void BM_ConnectUsbFamily15(benchmark::State &state)
{
    auto hid = std::make_shared<sim::FakeHidLibrary>();
    const auto old = platform::installHidLibrary(hid);
    hid->addAdapter(sim::Personality::UsbDebug, 15, "SIM0001");
    {
        TimingHost host;
        TargetLink link(host);
        link.state.adapterKind = wire::AdapterKindUsb;
        link.state.rememberedSerial = "SIM0001";
        link.SelectSavedUsbAdapter();
        connectLoop(state, link, host, [&] {
            return hid->with(0, [](sim::AdapterSim &a) { return a.stats().frames; });
        });
    }
    platform::installHidLibrary(old);
}

} // namespace

BENCHMARK(BM_ConnectSerialFamily20)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConnectUsbFamily15)->Unit(benchmark::kMillisecond)->Iterations(5);
