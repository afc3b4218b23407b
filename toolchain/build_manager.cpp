#include "build_manager.h"

namespace qm::toolchain {

std::optional<std::string> BuildManager::browseSource() const
{
    if (!m_record || m_record->toolChainType != KeilVendor)
        return std::nullopt;
    return m_record->outputFile;
}

void BuildManager::resetSession()
{
    m_building = m_buildAbort = m_buildDefined = false;
}

BuildSnapshot BuildManager::snapshot() const
{
    BuildSnapshot s;
    s.building = m_building;
    s.buildAbort = m_buildAbort;
    s.hasRecord = m_record != nullptr;
    s.vendor = projectVendor();
    s.buildDefined = m_buildDefined;
    return s;
}

} // namespace qm::toolchain
