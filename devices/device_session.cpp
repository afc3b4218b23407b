/*
 * Keeps the target's record, state, status text and SFR names together and passes them to the free
 * functions that do the work. The constructor loads a default description, so the accessors have
 * something to return before a chip is identified.
 */
#include "devices/device_session.h"

#include "devices/part_names.h"

namespace qm::devices {

DeviceSession::DeviceSession(DebugInterface debugInterface)
    : m_targetText(kGenericTargetText)
{
    // In the body: the load writes m_state, which is constructed after m_record.
    m_record = createTargetDevice(debugInterface, m_state);
}

std::uint32_t DeviceSession::loadDeviceInfo(const DeviceIdentity &identity,
                                            DebugInterface debugInterface, TargetReads *reads)
{
    // The qualifier is needed: inside the class the plain name finds the member functions and
    // hides the free one.
    return devices::loadDeviceInfo(identity, debugInterface, reads, m_record, m_state);
}

std::uint32_t DeviceSession::loadDeviceInfoFor(std::uint16_t family, std::uint8_t derivative,
                                               DebugInterface debugInterface, TargetReads *reads)
{
    DeviceIdentity identity;
    identity.familyCode = family;
    identity.derivativeId = derivative;
    return loadDeviceInfo(identity, debugInterface, reads);
}

void DeviceSession::setPartName(std::uint16_t family, std::uint8_t derivative)
{
    // Changes the state's name only; the copy in the record stays as the last load wrote it.
    m_state.partName = partNameFor(family, derivative);
}

void DeviceSession::showTargetName(std::uint16_t family, std::uint8_t derivative)
{
    // The current text is passed in too, so the new one can depend on what was shown before.
    m_targetText = statusBarTargetText(family, derivative, m_targetText);
}

void DeviceSession::resetTargetName()
{
    m_targetText = std::string(kGenericTargetText);
}

bool DeviceSession::selectSfrNameTable(std::uint16_t family, std::uint8_t derivative)
{
    return devices::selectSfrNameTable(family, derivative, m_sfrTable, m_pagedSfrNames);
}

} // namespace qm::devices
