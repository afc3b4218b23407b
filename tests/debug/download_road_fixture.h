#pragma once

#include "download_fakes.h"

#include "tests/adapter/sim_link_support.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/support/run_state_checks.h"

#include "debug/debug_session.h"
#include "debug/download_road.h"
#include "debug/hex_file.h"
#include "debug/pellum_mem_file.h"
#include "devices/device_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::debug::test {

// A download road over the simulated serial adapter on the session's objects and buffers,
// with the session's side and the program around it recorded in the order the road calls
// them. The session's own road, with the same program around it, serves the session's calls.
// The device record is the presented family's, on the simulator's row of `simulated`.
class DownloadRoadOverPty : public adapter::test::SerialSim
{
protected:
    explicit DownloadRoadOverPty(std::uint16_t presented = 20, std::uint8_t simulated = 20)
        : SerialSim(simulated)
        , m_presented(presented)
    { }

    void SetUp() override
    {
        SerialSim::SetUp();
        toFirmware();
        link.state.debugInterface = devices::DebugInterface::C2;
        session.createDevice(devices::DebugInterface::C2);
        ASSERT_TRUE(session.allocateImages());
        devices::DeviceSession &device = DebugSessionTestAccess::device(session);
        ASSERT_EQ(device.loadDeviceInfoFor(m_presented, 0, devices::DebugInterface::C2, nullptr),
                  0u);
        link.state.familyCode = m_presented;
        ASSERT_EQ(proto.C2Connect(), adapter::status::Ok);
        session.attachTarget(link, program.services());
        // Connected and halted, as the connect road leaves a target.
        DebugSessionTestAccess::runStateCell(session).notifyRunState(RunState::Halted);
        road = std::make_unique<DownloadRoad>(link, device,
                                              DebugSessionTestAccess::symFile(session),
                                              hexFile, memFile,
                                              DebugSessionTestAccess::codeBytes(session),
                                              DebugSessionTestAccess::xdataBytes(session),
                                              target, program.services());
    }

    void TearDown() override
    {
        qm::test::expectListedRunStateChanges(session.runStateCell());
        SerialSim::TearDown();
    }

    const std::uint16_t m_presented;
    DebugSession session{objfiles::ObjectContext{}};
    // The readers of the fixture's own road; the session's road has its own.
    CHexFile hexFile;
    CPellumMemFile memFile;
    std::vector<std::string> calls;
    RecordingDownloadServices program{calls};
    RecordingDownloadSession target{calls, link.state};
    std::unique_ptr<DownloadRoad> road;
    std::string &lines = program.lines;
};

} // namespace qm::debug::test
