/*
 * Three register windows that pass table data between their callers and a model of their own. Each
 * constructor gives the edit control its model, and model() gets it back by a cast. New data goes
 * into the model first, then syncView() brings the edit control up to date. The windows also keep
 * SFR addresses and pages for their callers, but access no registers themselves.
 */
#include "table_reg_wnds.h"

#include "views/gen_reg_edit.h"

namespace qm::views {

ADC0CptWnd::ADC0CptWnd(int barId, const QString &caption, int size, QWidget *parent)
    : RegWnd(barId, caption, size, new CGenRegEdit(std::make_unique<Adc0CptModel>()), "62084",
             parent)
{ }

Adc0CptModel &ADC0CptWnd::model() const
{
    // Valid only while the constructor creates an Adc0CptModel; change the two together. The other
    // two windows follow the same rule.
    return static_cast<Adc0CptModel &>(m_edit->model());
}

void ADC0CptWnd::SetValues(std::span<const std::uint8_t> bytes, int bank)
{
    model().SetValues(bytes, bank);
    // Needed after each change of the model's values, or the edit control would go on showing the
    // old ones.
    m_edit->syncView();
}

std::uint8_t ADC0CptWnd::TakeEditedValue(int index, int bank)
{
    return model().TakeEditedValue(index, bank);
}

bool ADC0CptWnd::IsValueModified(int index, int bank) const
{
    return model().IsValueModified(index, bank);
}

void ADC0CptWnd::setSfrs(std::uint8_t index, std::uint8_t data, std::uint16_t page)
{
    // Only stored for the getters; neither the model nor the display changes.
    m_index = index;
    m_data = data;
    m_page = page;
}

DMA0InstrWnd::DMA0InstrWnd(int barId, const QString &caption, int size, QWidget *parent)
    : RegWnd(barId, caption, size, new CGenRegEdit(std::make_unique<Dma0InstrModel>()), "62078",
             parent)
{ }

Dma0InstrModel &DMA0InstrWnd::model() const
{
    return static_cast<Dma0InstrModel &>(m_edit->model());
}

void DMA0InstrWnd::SetValues(std::span<const std::uint8_t> bytes)
{
    model().SetValues(bytes);
    m_edit->syncView();
}

std::uint8_t DMA0InstrWnd::TakeEditedValue(int index)
{
    return model().TakeEditedValue(index);
}

bool DMA0InstrWnd::IsValueModified(int index) const
{
    return model().IsValueModified(index);
}

void DMA0InstrWnd::setSfrs(std::uint8_t address, std::uint8_t data, std::uint16_t page)
{
    m_address = address;
    m_data = data;
    m_page = page;
}

Cache0DataWnd::Cache0DataWnd(int barId, const QString &caption, int size, QWidget *parent)
    : RegWnd(barId, caption, size, new CGenRegEdit(std::make_unique<Cache0DataModel>()),
             "62087", parent)
{ }

Cache0DataModel &Cache0DataWnd::model() const
{
    return static_cast<Cache0DataModel &>(m_edit->model());
}

void Cache0DataWnd::SetCacheData(const CacheSnapshot &snapshot)
{
    model().SetCacheData(snapshot);
    m_edit->syncView();
}

void Cache0DataWnd::SetC2Interface(bool c2)
{
    // Changes the model without syncing the edit control, unlike SetCacheData().
    model().SetC2Interface(c2);
}

void Cache0DataWnd::setLimitSfr(std::uint8_t sfr, std::uint16_t page)
{
    // The SFR and its page are set together, so limitPage() belongs to the SFR that limitSfr()
    // returns.
    m_limitSfr = sfr;
    m_limitPage = page;
}

} // namespace qm::views
