#pragma once

#include "views/model/cache_data_model.h"
#include "views/model/table_reg_models.h"
#include "views/reg_wnd.h"

#include <cstdint>
#include <span>

namespace qm::views {

// "ADC Calibration": the master (bank 0) and slave (bank 1) converters' 35 bytes.
class ADC0CptWnd : public RegWnd
{
    Q_OBJECT
public:
    ADC0CptWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    void SetValues(std::span<const std::uint8_t> bytes, int bank);
    std::uint8_t TakeEditedValue(int index, int bank);
    bool IsValueModified(int index, int bank) const;
    /// Where the calibration bytes are read: an index and a data SFR on one page.
    void setSfrs(std::uint8_t index, std::uint8_t data, std::uint16_t page);
    std::uint8_t indexSfr() const { return m_index; }
    std::uint8_t dataSfr() const { return m_data; }
    std::uint16_t sfrPage() const { return m_page; }
    Adc0CptModel &model() const;

private:
    std::uint8_t m_index = 0, m_data = 0;
    std::uint16_t m_page = 256;
};

// "DMA0 Instruction RAM": 64 bytes of the DMA engine's program.
class DMA0InstrWnd : public RegWnd
{
    Q_OBJECT
public:
    DMA0InstrWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    void SetValues(std::span<const std::uint8_t> bytes);
    std::uint8_t TakeEditedValue(int index);
    bool IsValueModified(int index) const;
    void setSfrs(std::uint8_t address, std::uint8_t data, std::uint16_t page);
    std::uint8_t addressSfr() const { return m_address; }
    std::uint8_t dataSfr() const { return m_data; }
    std::uint16_t sfrPage() const { return m_page; }
    Dma0InstrModel &model() const;

private:
    std::uint8_t m_address = 0, m_data = 0;
    std::uint16_t m_page = 256;
};

// "Cache Data": the instruction cache's slots. Display-only.
class Cache0DataWnd : public RegWnd
{
    Q_OBJECT
public:
    Cache0DataWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    void SetCacheData(const CacheSnapshot &snapshot);
    void SetC2Interface(bool c2);
    /// The chip's slot-limit SFR (0: none), read after a JTAG cache read.
    void setLimitSfr(std::uint8_t sfr, std::uint16_t page);
    std::uint8_t limitSfr() const { return m_limitSfr; }
    std::uint16_t limitPage() const { return m_limitPage; }
    Cache0DataModel &model() const;

private:
    std::uint8_t m_limitSfr = 0;
    std::uint16_t m_limitPage = 256;
};

} // namespace qm::views
