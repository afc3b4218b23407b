#pragma once

#include "views/model/gen_reg_model.h"

#include <array>
#include <cstdint>
#include <list>
#include <span>
#include <string>

namespace qm::views {

/// One register of a peripheral window, as the device set-up lists it (constant tables).
struct RegisterDescriptor
{
    /// SFR addresses of value bits 0-7, 8-15, 16-23 and 24-31, as far as the width needs.
    std::array<std::uint8_t, 4> addresses{};
    int page = 256;  ///< SFR page; 256 = not paged
    const char *label = "";  ///< lower case, e.g. "pc     = "
    /// 0 = 8-bit, 1 = 16-bit, 2 = 32-bit, 3 = 24-bit; above 3 the label stands alone. The
    /// indirect-register windows read the same code as their write-back kind.
    std::uint8_t type = 0;
    /// How the frame reads and writes a register that is not a plain SFR (kind and register
    /// numbers); the window only carries it.
    std::array<int, 5> accessData{};
    const char *maskPart = "HH";  ///< "HH", "HHHH"... or the decimal masks "##", "####"
    const char *format = "%0.2X";
    bool enabled = true;
    bool notEditable = false;
    Colour colour = kBlack;
};

/// Value bits of a register type code: 8, 16, 32, 24, or 0 (no value cells).
int registerWidth(std::uint8_t type);

// A register of the window: the descriptor's data plus its value and edit state.
struct RegisterItem : RegisterField
{
    std::array<std::uint8_t, 4> addresses{};
    std::uint8_t kind = 0;  ///< the descriptor's type code, for the write-back
    std::array<int, 5> accessData{};
    bool edited = false;
    bool notEditable = false;

    /// The number of SFR addresses the width uses.
    int addressCount() const { return (width + 7) / 8; }
};

// The rules of a peripheral register window: one register per line, values from a full SFR
// image, one page's image or a packed stream, typed values marked for the write-back.
class PeriphModel : public GenRegModel
{
public:
    PeriphModel() = default;

    RegisterItem &AddItem(const RegisterDescriptor &descriptor);
    void CollectSfrPages();
    void UpdateFromSfrImage(std::span<const std::uint8_t, 256> image);
    /// `image` holds SFR addresses 0x80-0xFF of `page`.
    void UpdateFromPageImage(std::span<const std::uint8_t, 128> image, int page);
    /// Little-endian values of each item's width, in list order, as far as the bytes go.
    void UpdateFromValueStream(std::span<const std::uint8_t> bytes);
    void SetProgramCounter(std::uint32_t value);
    bool IsModified() const { return m_modified; }
    void ClearModified() { m_modified = false; }
    /// For the write-back: it writes the items whose `edited` is set and clears it.
    std::list<RegisterItem> &GetItemList() { return m_items; }

    void AppendFields() override;
    int FieldAt(int pos) override;
    void CommitField(int id) override;
    void RedrawValues() override;

protected:
    std::vector<RegisterField *> fieldList() override;

private:
    std::list<RegisterItem> m_items;
    bool m_modified = false;
    int m_nextId = 0;
};

} // namespace qm::views
