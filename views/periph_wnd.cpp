/*
 * Passes a register window's calls on to the PeriphModel behind its edit. An update changes the
 * model first and then calls syncView, so the edit follows the new values; adding items,
 * collecting pages and clearing the modified marks make no such call here.
 */
#include "periph_wnd.h"

#include "views/periph_edit.h"

namespace qm::views {

PeriphWnd::PeriphWnd(int barId, const QString &caption, int size, QWidget *parent)
    : RegWnd(barId, caption, size, new PeriphEdit, "62091", parent)
{ }

PeriphEdit *PeriphWnd::periphEdit() const
{
    // The cast holds because the constructor hands RegWnd a PeriphEdit as its edit.
    return static_cast<PeriphEdit *>(m_edit);
}

PeriphModel &PeriphWnd::items() const
{
    return periphEdit()->items();
}

RegisterItem &PeriphWnd::AddRegisterItem(const RegisterDescriptor &item)
{
    return items().AddItem(item);
}

void PeriphWnd::CollectSfrPages()
{
    items().CollectSfrPages();
}

int PeriphWnd::NextSfrPage(int page) const
{
    return items().NextSfrPage(page);
}

void PeriphWnd::UpdateFromSfrImage(std::span<const std::uint8_t, 256> image)
{
    items().UpdateFromSfrImage(image);
    m_edit->syncView();
}

void PeriphWnd::UpdateFromPageImage(std::span<const std::uint8_t, 128> image, int page)
{
    items().UpdateFromPageImage(image, page);
    m_edit->syncView();
}

void PeriphWnd::UpdateFromValueStream(std::span<const std::uint8_t> bytes)
{
    items().UpdateFromValueStream(bytes);
    m_edit->syncView();
}

void PeriphWnd::SetProgramCounter(std::uint32_t value)
{
    items().SetProgramCounter(value);
    m_edit->syncView();
}

bool PeriphWnd::IsModified() const
{
    return items().IsModified();
}

void PeriphWnd::ClearModified()
{
    periphEdit()->ClearModified();
}

std::list<RegisterItem> &PeriphWnd::GetItemList()
{
    // The model's own list, by reference: changes a caller makes reach the model without a
    // syncView.
    return items().GetItemList();
}

} // namespace qm::views
