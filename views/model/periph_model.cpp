/*
 * Holds an ordered list of registers, fills their values from raw byte images and turns typed
 * cells back into values. AddItem has to build the list first, because the update methods walk it
 * and address the incoming bytes through each item's addresses or, for the packed stream, its
 * position. Values pass through SetTypedFieldValue, and AppendFields lays the items out as text.
 * An edit goes the other way: FieldAt turns a text position into an item id, and CommitField
 * parses that item's cells and marks both item and model as modified.
 */
#include "periph_model.h"

#include "objfiles/common_file_format.h"

namespace qm::views {

int registerWidth(std::uint8_t type)
{
    switch (type) {
    case 0:
        return 8;
    case 1:
        return 16;
    case 2:
        return 32;
    case 3:
        return 24;
    default:
        return 0;
    }
}

// Widths 24 and 32 share the eight-character mask. CommitField compares an item's mask with this
// text to decide between decimal and hexadecimal parsing.
static const char *decimalMaskOf(int width)
{
    return width == 8 ? "##" : width == 16 ? "####" : "########";
}

// The returned reference stays valid while more items are added, because the items live in a
// std::list.
RegisterItem &PeriphModel::AddItem(const RegisterDescriptor &d)
{
    RegisterItem &item = m_items.emplace_back();
    item.addresses = d.addresses;
    item.page = d.page;
    // A std::string must not be built from a null pointer, so null texts become empty.
    item.label = d.label ? d.label : "";
    item.kind = d.type;
    item.width = registerWidth(d.type);
    item.accessData = d.accessData;
    item.maskPart = d.maskPart ? d.maskPart : "";
    item.format = d.format ? d.format : "";
    item.enabled = d.enabled;
    item.notEditable = d.notEditable;
    item.colour = item.normalColour = d.colour;
    item.id = m_nextId++;
    return item;
}

void PeriphModel::CollectSfrPages()
{
    clearSfrPages();
    for (const RegisterItem &item : m_items) {
        if (item.page != 256)
            addSfrPage(item.page);
    }
}

void PeriphModel::UpdateFromSfrImage(std::span<const std::uint8_t, 256> image)
{
    for (RegisterItem &item : m_items) {
        std::uint32_t value = 0;
        // The highest address holds the top byte, so the loop runs downwards: 0x34 at addresses[0]
        // and 0x12 at addresses[1] give 0x1234.
        for (int i = item.addressCount() - 1; i >= 0; --i)
            value = (value << 8) | image[item.addresses[std::size_t(i)]];
        SetTypedFieldValue(item, value);
    }
}

void PeriphModel::UpdateFromPageImage(std::span<const std::uint8_t, 128> image, int page)
{
    for (RegisterItem &item : m_items) {
        if (item.page != page || item.width == 0)
            continue;
        // A register with any address below the SFR area is read by its own reader (the
        // program counter, indirect registers): the page image does not hold it.
        std::uint32_t value = 0;
        bool inImage = true;
        for (int i = item.addressCount() - 1; i >= 0 && inImage; --i) {
            const std::uint8_t a = item.addresses[std::size_t(i)];
            inImage = a >= 0x80;
            // The image starts at SFR 0x80, so 0xFF reads entry 127, the last one.
            if (inImage)
                value = (value << 8) | image[a - 0x80u];
        }
        if (inImage)
            SetTypedFieldValue(item, value);
    }
}

void PeriphModel::UpdateFromValueStream(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 0;
    for (RegisterItem &item : m_items) {
        const std::size_t n = std::size_t(item.addressCount());
        // An item that does not fit completely ends the update; it and the items after it keep
        // their old values. Items without value cells use no bytes.
        if (at + n > bytes.size())
            return;
        std::uint32_t value = 0;
        for (std::size_t i = n; i-- > 0;)
            value = (value << 8) | bytes[at + i];
        at += n;
        SetTypedFieldValue(item, value);
    }
}

void PeriphModel::SetProgramCounter(std::uint32_t value)
{
    for (RegisterItem &item : m_items) {
        // The register is found by its whole label, blanks included; without such a label nothing
        // changes.
        if (objfiles::equalsIgnoreCase(item.label, "pc     = ")) {
            SetTypedFieldValue(item, value);
            return;
        }
    }
}

void PeriphModel::AppendFields()
{
    for (RegisterItem &item : m_items)
        AppendTypedField(item, true);
}

std::vector<RegisterField *> PeriphModel::fieldList()
{
    std::vector<RegisterField *> list;
    for (RegisterItem &item : m_items) {
        if (item.width > 0)
            list.push_back(&item);
    }
    return list;
}

int PeriphModel::FieldAt(int pos)
{
    const int end = FindFieldEnd(pos);
    for (const RegisterItem &item : m_items) {
        // The position must fall within the mask's own cells: a four-cell mask ending at 20
        // accepts positions from 16 on.
        if (item.enabled && !item.notEditable && item.width > 0 && item.textEnd == end
            && pos >= item.textEnd - int(item.maskPart.size()))
            return item.id;
    }
    return -1;
}

void PeriphModel::CommitField(int id)
{
    for (RegisterItem &item : m_items) {
        if (!item.enabled || item.id != id)
            continue;
        item.value = item.maskPart == decimalMaskOf(item.width)
                         ? ParseDecimalValue(item.textEnd, item.width)
                         : ParseFieldValue(item.textEnd, item.width);
        item.edited = true;
        m_modified = true;
        return;
    }
}

void PeriphModel::RedrawValues()
{
    for (RegisterItem &item : m_items)
        RedrawTypedField(item);
}

} // namespace qm::views
