#include "bp_if.h"

namespace qm::debug {

bool CBPIF::AnyEnabled() const
{
    for (const BreakpointRecord *r = m_first.get(); r; r = r->next.get()) {
        if (r->enabled)
            return true;
    }
    return false;
}

void CBPIF::ClearAll()
{
    // Unlink iteratively: a long list must not recurse through the destructors.
    while (m_first)
        m_first = std::move(m_first->next);
    m_count = 0;
    m_inUseMask = 0;
    m_activeMask = 0;
    m_freeSlotMask = 0xFF;
}

} // namespace qm::debug
