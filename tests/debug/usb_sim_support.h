#pragma once

#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "sim/fake_hid.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qm::debug::test {

// Attaches the simulated USB debug adapter of `family` to the HID call table and brings the
// link to its firmware, connected (run inside ASSERT_NO_FATAL_FAILURE).
inline void openUsbSim(sim::FakeHidLibrary &hid, adapter::TargetLink &link, std::uint8_t family)
{
    hid.addAdapter(sim::Personality::UsbDebug, family, "SIM0001");
    link.state.adapterKind = wire::AdapterKindUsb;
    link.state.rememberedSerial = "SIM0001";
    ASSERT_TRUE(link.SelectSavedUsbAdapter());
    ASSERT_EQ(link.OpenAdapterLink(), 1);
    std::uint8_t mode = 0, answer = 1, version = 0;
    ASSERT_EQ(link.protocol.BootGetVersion(&mode), adapter::status::Ok);
    ASSERT_EQ(link.protocol.BootSetSector(12, &answer), adapter::status::Ok);
    ASSERT_EQ(link.protocol.BootGo(&version, 100), adapter::status::Ok);
    link.state.connected = 1;
    link.state.familyCode = family;
}

} // namespace qm::debug::test
