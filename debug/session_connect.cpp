// The debug session's Connect, the project's chip without one, and the debug mode of family 14.

#include "debug_session.h"

#include "adapter/adapter_connection.h"
#include "adapter/target_link.h"
#include "devices/device_session.h"
#include "objfiles/sym_file.h"
#include "platform/qm_assert.h"

namespace qm::debug {

// The family whose hidden debug mode needs SFR 0xCE set after every connect and whose mode
// bit sits in SFR 0xB9.
static constexpr std::uint16_t DebugModeFamily = 14;

ConnectResult DebugSession::Connect(bool debugMode, ConnectHost &host)
{
    ConnectResult out;
    QM_ASSERT(m_connection, return out);
    // The road's SFR 0xCE rule follows the stored debug-mode setting.
    if (adapter::ConnectRoad *road = m_connection->road())
        road->debugMode = debugMode;
    out.status = m_connection->connect();
    if (out.status < 0 || !m_connection->isConnected() || !m_device)
        return out;
    const devices::TargetDeviceRecord &record = m_device->record();
    UpdateConnectAndRunCommands();
    // The session keeps the SFR 0xCE it changes, which Go's switch of debug modes restores.
    if (record.familyCode == DebugModeFamily)
        ForceSfrCEBits();
    followPartSymbolCache();
    host.deviceIdentified(record);
    ShowTargetName();
    WritePendingCanSuspend();
    const adapter::AdapterStatus pc = ReadPcAndShowSource();
    adapter::TargetLink &link = m_connection->link();
    if (pc < 0) {
        out.status = pc;
        out.pcUnreadable = true;
    } else if (link.state.isUsb() && link.state.smallAdapter) {
        link.uart.setTargetConnected(true);
    }
    return out;
}

bool DebugSession::LoadDeviceFor(std::uint16_t familyCode, std::uint8_t derivativeId,
                                 const std::string &partName,
                                 devices::DebugInterface debugInterface)
{
    if (!m_device)
        return false;
    // Family 36 cannot count its breakpoints while disconnected: that load fails part-way.
    const devices::TargetDeviceRecord record = m_device->record();
    const devices::DeviceState state = m_device->state();
    if (m_device->loadDeviceInfoFor(familyCode, derivativeId, debugInterface, nullptr) != 0) {
        m_device->record() = record;
        m_device->state() = state;
        return false;
    }
    devices::setPartName(m_device->record(), partName);
    followPartSymbolCache();
    return true;
}

void DebugSession::followPartSymbolCache()
{
    if (!m_device || !m_symFile)
        return;
    const devices::TargetDeviceRecord &record = m_device->record();
    m_symFile->setCacheEnabled(
        devices::peripheralSetupFor(record.familyCode, record.derivativeId).symbolCache);
}

std::optional<devices::DebugModePlan> DebugSession::ApplyDeviceDebugMode(bool debugModeOn)
{
    if (!m_connection || !m_connection->isConnected() || !m_device
        || m_device->record().familyCode != DebugModeFamily)
        return std::nullopt;
    constexpr std::uint8_t ModeSfr = 0xB9;
    adapter::CBoardProtocol &protocol = m_connection->link().protocol;
    std::uint8_t value = 0;
    if (protocol.C2ReadSfr(ModeSfr, &value) < 0)
        return std::nullopt;
    const devices::DebugModePlan plan = devices::debugModePlan(debugModeOn, value);
    protocol.C2WriteSfr(ModeSfr, plan.value);
    return plan;
}

} // namespace qm::debug
