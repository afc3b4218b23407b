/*
 * Lays out and fills a text view of a cache: four write slots, the next slot, then the tag value
 * of each slot. DefineFields() sets up the fields and AppendFields() writes them into the text.
 * SetCacheData() then stores a snapshot in them and overwrites the slot cells in place, and
 * RedrawValues() repeats that from the stored values.
 */
#include "cache_data_model.h"

#include <cstdio>

namespace qm::views {

void Cache0DataModel::DefineFields()
{
    // Fields are numbered 0 to 3 for the write slots, 4 for the next slot and 5 + s for slot s.
    // fieldList() returns them in the same order.
    for (int n = 0; n < 4; ++n)
        InitByteField(m_writeSlots[std::size_t(n)], "HH", "%0.2X", kBlack,
                      n == 0 ? "write slot: " : " ", n, true, 256);
    InitByteField(m_nextSlot, "HH", "%0.2X", kBlack, "next slot  = ", 4, true, 256);
    for (int s = 0; s < CacheSnapshot::kSlots; ++s) {
        char label[16];
        // The slot number is in hex and padded to two places, so slot 10 reads "[ a] " and the
        // values line up.
        std::snprintf(label, sizeof label, "[%2x] ", unsigned(s));
        InitWordField(m_slots[std::size_t(s)], "HHHH", "%0.4X", kCacheGrey, label, 5 + s, true,
                      256);
    }
}

std::vector<RegisterField *> Cache0DataModel::fieldList()
{
    std::vector<RegisterField *> list;
    for (RegisterField &field : m_writeSlots)
        list.push_back(&field);
    list.push_back(&m_nextSlot);
    for (RegisterField &field : m_slots)
        list.push_back(&field);
    return list;
}

void Cache0DataModel::AppendFields()
{
    for (int n = 0; n < 4; ++n)
        AppendByteField(m_writeSlots[std::size_t(n)], n == 3);
    AppendByteField(m_nextSlot, true);
    AppendValue("UUU ULLLLL:", "tag values:", 0);
    EndLine();
    for (RegisterField &field : m_slots)
        AppendWordField(field, true);
}

void Cache0DataModel::SetCacheData(const CacheSnapshot &snapshot)
{
    for (int n = 0; n < 4; ++n)
        SetByteFieldValue(m_writeSlots[std::size_t(n)], snapshot.writeSlots[std::size_t(n)]);
    SetByteFieldValue(m_nextSlot, snapshot.nextSlot);
    // In 32-slot mode only slots 0 to 31 are updated.
    const int slots = m_thirtyTwoSlots ? 32 : CacheSnapshot::kSlots;
    for (int s = 0; s < slots; ++s) {
        RegisterField &field = m_slots[std::size_t(s)];
        const bool valid = snapshot.valid(s, m_thirtyTwoSlots);
        m_valid[std::size_t(s)] = valid;
        // The tag is shown times four, cut to 16 bits: 0x2A5 becomes 0x0A94.
        field.value = std::uint32_t(snapshot.tags[std::size_t(s)] * 4u) & 0xFFFF;
        field.normalColour = valid ? kBlack : kCacheGrey;
        // This colour is for the label, normalColour for the digits. Blue is tested first: with
        // limit 7 and next slot 9, slot 9 is blue, not green. Slot 0 is never blue.
        if (s > snapshot.slotLimit && s != 0)
            field.colour = kCacheBlue;
        else if (s == snapshot.nextSlot)
            field.colour = kCacheGreen;
        else
            field.colour = kBlack;
        drawSlot(s);
    }
}

void Cache0DataModel::drawSlot(int s)
{
    RegisterField &field = m_slots[std::size_t(s)];
    // Before the layout there is no valid text position to write to.
    if (!laidOut() || field.textEnd < 4 || field.textEnd > length())
        return;
    // textEnd is one past the last digit: 30 means the cells 26 to 29.
    const int from = field.textEnd - 4;
    char text[16];
    // Read-only hides the value whether the slot is valid or not; the colours are still set.
    if (readOnly())
        std::snprintf(text, sizeof text, "????");
    else if (m_valid[std::size_t(s)])
        std::snprintf(text, sizeof text, "%04X", unsigned(field.value));
    else
        std::snprintf(text, sizeof text, "----");
    for (int i = 0; i < 4; ++i)
        setDisplayChar(from + i, text[i]);
    // The label sits right before the digits, so its length gives its first cell.
    setColour(std::max(from - int(field.label.size()), 0), from, field.colour);
    setColour(from, field.textEnd, field.normalColour);
}

void Cache0DataModel::RedrawValues()
{
    for (RegisterField &field : m_writeSlots)
        RedrawByteField(field);
    RedrawByteField(m_nextSlot);
    // Uses the values and valid flags kept from the last SetCacheData(), so no new snapshot is
    // needed.
    for (int s = 0; s < CacheSnapshot::kSlots; ++s)
        drawSlot(s);
}

} // namespace qm::views
