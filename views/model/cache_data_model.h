#pragma once

#include "debug/cache_snapshot.h"
#include "views/model/gen_reg_model.h"

#include <array>
#include <vector>

namespace qm::views {

using debug::CacheSnapshot;

inline constexpr Colour kCacheGrey = 0x969696;  ///< a slot without a valid tag
inline constexpr Colour kCacheBlue = 0xFA0000;  ///< a slot past the slot limit
inline constexpr Colour kCacheGreen = 0x32C832; ///< the next slot to be filled

// The cache data window: write slots, next slot and each slot's tag. Display-only.
class Cache0DataModel : public GenRegModel
{
public:
    Cache0DataModel() { DefineFields(); }

    void SetCacheData(const CacheSnapshot &snapshot);
    /// C2 parts have 32 slots; slots 32-62 then keep what they showed.
    void SetC2Interface(bool c2) { m_thirtyTwoSlots = c2; }
    bool thirtyTwoSlots() const { return m_thirtyTwoSlots; }

    const RegisterField &slot(int s) const { return m_slots[std::size_t(s)]; }
    bool slotValid(int s) const { return m_valid[std::size_t(s)]; }
    const RegisterField &writeSlot(int n) const { return m_writeSlots[std::size_t(n)]; }
    const RegisterField &nextSlot() const { return m_nextSlot; }

    void AppendFields() override;
    void DefineFields() override;
    int FieldAt(int) override { return -1; }
    void RedrawValues() override;

protected:
    std::vector<RegisterField *> fieldList() override;

private:
    void drawSlot(int s);

    std::array<RegisterField, 4> m_writeSlots;
    RegisterField m_nextSlot;
    std::array<RegisterField, CacheSnapshot::kSlots> m_slots;
    std::array<bool, CacheSnapshot::kSlots> m_valid{};
    bool m_thirtyTwoSlots = false;
};

} // namespace qm::views
