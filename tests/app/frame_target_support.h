#pragma once

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "sim/pty_server.h"

#include "adapter/adapter_connection.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "tests/support/debug_session_test_access.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <cstdint>
#include <string>
#include <vector>

namespace qm::app::test {

// Brings the frame's own link to the simulated adapter's firmware over COM1 and the chip's
// record into the debug session, as the connect road does (run it inside ASSERT_NO_FATAL_FAILURE).
inline void connectByHand(CMainFrame &frame, std::uint16_t family, std::uint8_t derivative,
                          bool c2)
{
    namespace wire = qm::wire;
    adapter::TargetLink &link = frame.adapterConnection().link();
    link.state.adapterKind = wire::AdapterKindSerial;
    link.state.debugInterface = c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
    ASSERT_EQ(link.SetComPort(1), 1);
    ASSERT_EQ(link.OpenAdapterLink(), 1);
    link.state.connected = 0;
    link.board.PurgeReceive();
    const std::uint8_t probe = wire::AutobaudProbe;
    ASSERT_GE(link.board.Write(1, &probe), 0);
    std::uint8_t answer = 0;
    ASSERT_EQ(link.board.ReadExact(&answer, 1), adapter::status::Ok);
    ASSERT_EQ(answer, wire::AutobaudAnswer);
    std::uint8_t mode = 0, sector = 1, version = 0;
    ASSERT_EQ(link.protocol.BootGetVersion(&mode), adapter::status::Ok);
    ASSERT_EQ(link.protocol.BootSetSector(3, &sector), adapter::status::Ok);
    ASSERT_EQ(link.protocol.BootGo(&version, 100), adapter::status::Ok);
    link.state.connected = 1;

    devices::DeviceSession &device = debug::DebugSessionTestAccess::device(frame.debugSession());
    const auto iface = c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
    ASSERT_EQ(device.loadDeviceInfoFor(family, derivative, iface, nullptr), 0u);
    link.state.familyCode = family;
    link.state.addressWidth = device.record().addressWidth;
    if (c2) {
        ASSERT_EQ(link.protocol.C2Connect(), adapter::status::Ok);
    }
    debug::DebugSessionTestAccess::runStateCell(frame.debugSession())
        .notifyRunState(debug::RunState::Halted);
}

inline std::string buildPaneText(const CMainFrame &frame)
{
    return frame.outputBar()->pane(OutputControlBar::BuildTab)->toPlainText().toStdString();
}

// The target's code bytes as the debugger reads them back (code space 16).
inline std::vector<std::uint8_t> readCode(CMainFrame &frame, std::uint32_t count)
{
    std::vector<std::uint8_t> out(count);
    EXPECT_GE(frame.debugSession().ReadTargetMemory(out.data(), 0, count, 16), 0);
    return out;
}

} // namespace qm::app::test
