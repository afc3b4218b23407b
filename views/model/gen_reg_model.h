#pragma once

#include "views/model/mask_buffer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::views {

// One labelled value of a register edit: "r0 = " and two hexadecimal cells.
struct RegisterField
{
    std::uint32_t value = 0;
    int textEnd = 0;  ///< display position just after the cells
    int page = 256;
    Colour colour = kBlack;
    Colour normalColour = kBlack;
    bool enabled = true;
    int reserved = 0;
    int id = 0;
    std::string label;     ///< lower case, so that no letter reads as a placeholder
    std::string maskPart;  ///< "HH", "HHHH", "B", "##"...
    std::string format;    ///< printf format of the value
    int width = 8;         ///< value bits: 8, 16, 24 or 32; 0 = a label without cells
};

// The rules of a register edit: fields laid out as mask text, values drawn into their cells
// (red when changed by the last update, '?' while read-only), typed digits committed into the
// field at once, Tab between fields and Up/Down by lines.
class GenRegModel : public MaskBuffer
{
public:
    GenRegModel();

    static void InitByteField(RegisterField &field, const std::string &maskPart,
                              const std::string &format, Colour colour, const std::string &label,
                              int id, bool enabled, int page);
    static void InitWordField(RegisterField &field, const std::string &maskPart,
                              const std::string &format, Colour colour, const std::string &label,
                              int id, bool enabled, int page);

    /// Clears the edited mask and the show-contents flag, then DefineFields.
    void OnInitialUpdate();
    /// Lays the fields out again: mask, values, colours.
    void Relayout();
    bool laidOut() const { return m_laidOut; }

    void AppendByteField(RegisterField &field, bool rowEnd);
    void AppendWordField(RegisterField &field, bool rowEnd) { AppendByteField(field, rowEnd); }
    void AppendMaskText(const std::string &text);
    int AppendValue(const std::string &maskPart, const std::string &format, std::uint32_t value);
    void EndLine();
    int CountEscapes(int n) const;

    /// Any width; a field without cells shows its label only.
    void AppendTypedField(RegisterField &field, bool rowEnd);
    void SetTypedFieldValue(RegisterField &field, std::uint32_t value);
    void RedrawTypedField(RegisterField &field);

    void SetByteFieldValue(RegisterField &field, std::uint32_t value);
    void SetWordFieldValue(RegisterField &field, std::uint32_t value)
    {
        SetByteFieldValue(field, value);
    }
    void RedrawByteField(RegisterField &field);
    void RedrawWordField(RegisterField &field) { RedrawByteField(field); }
    void RedrawAll();
    RegisterField *SetFieldShown(const std::string &label, bool enabled);

    void SetReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }

    int FindFieldEnd(int pos) const;
    /// The hexadecimal digits ending before `textEnd`, as an unsigned value of `width` bits.
    std::uint32_t ParseFieldValue(int textEnd, int width = 32) const;
    std::uint32_t ParseDecimalValue(int textEnd, int width = 32) const;
    static bool IsHexDigit(char c);
    static bool IsDecimalDigit(char c);
    bool IsPlaceholderAt(int pos) const { return isPlaceholderPos(pos); }

    // SFR pages of a peripheral window's items, in item order; 256 means "no page".
    bool IsMarkedIndex(int page) const;
    int NextSfrPage(int page) const;
    void addSfrPage(int page);
    void clearSfrPages() { m_sfrPages.clear(); }
    const std::vector<int> &sfrPages() const { return m_sfrPages; }

    void SetShowContentsFlag(bool show) { m_showContents = show; }
    bool showContents() const { return m_showContents; }

    /// Caret to the first cell of the next field (+1) or the last cell of the previous one (-1).
    int TabMove(int pos, int direction);

    int PlaceholderAbove(int pos) const override;
    int PlaceholderBelow(int pos) const override;
    bool OnKeyDown(MaskKey key, bool shift, int visibleLines = 1) override;
    void OnChar(char c) override;

    std::uint32_t editedMask() const { return m_editedMask; }
    const std::string &maskSource() const { return m_maskSource; }
    const std::string &valueText() const { return m_valueText; }

    // The subclass's fields.
    virtual void AppendFields() {}
    virtual void DefineFields() {}
    /// The id of the editable field whose cells hold `pos`, else -1 (display-only).
    virtual int FieldAt(int pos) { return -1; }
    virtual void CommitField(int id) {}
    virtual RegisterField *FindByteFieldByLabel(const std::string &label) { return nullptr; }
    virtual RegisterField *FindWordFieldByLabel(const std::string &label) { return nullptr; }
    virtual void RedrawValues() {}

protected:
    /// Every descriptor, for the shared walks (commit after an edit, FieldAt).
    virtual std::vector<RegisterField *> fieldList() { return {}; }
    template<typename Fields>
    static std::vector<RegisterField *> pointersTo(Fields &fields)
    {
        std::vector<RegisterField *> list;
        for (RegisterField &field : fields)
            list.push_back(&field);
        return list;
    }
    /// FieldAt over fieldList(): the enabled field whose text end matches FindFieldEnd(pos).
    RegisterField *fieldAtPosition(int pos);
    /// The value the field's cells show now, in its width.
    std::uint32_t parseCells(const RegisterField &field) const;
    void setEdited(std::uint32_t bit) { m_editedMask |= bit; }
    void clearEdited() { m_editedMask = 0; }

private:
    // Commits each field whose cells differ from `before`: an edit that changed nothing must not
    // be written back, and a cell cleared with Delete counts as much as one cleared with
    // Backspace. A field that takes no input (FieldAt gives -1) gets its value back.
    void commitChangedFields(const std::string &before);

    std::string m_maskSource;
    int m_maskEscapes = 0; // backslashes in m_maskSource, counted as it grows
    std::string m_valueText;
    std::vector<int> m_sfrPages;
    std::uint32_t m_editedMask = 0;
    bool m_readOnly = false;
    bool m_laidOut = false;
    bool m_showContents = false;
};

// R0-R7 of the current register bank, one per line.
class RnRegModel : public GenRegModel
{
public:
    RnRegModel() { DefineFields(); }

    void SetRegisters(const std::uint8_t values[8]);
    /// The edited values, r0 first; read editedMask() (bit n for rn) before, as this clears it.
    std::array<std::uint8_t, 8> TakeEditedValues();
    const RegisterField &field(int n) const { return m_fields[std::size_t(n)]; }

    void AppendFields() override;
    void DefineFields() override;
    int FieldAt(int pos) override;
    void CommitField(int id) override;
    RegisterField *FindByteFieldByLabel(const std::string &label) override;
    void RedrawValues() override;

protected:
    std::vector<RegisterField *> fieldList() override;

private:
    std::array<RegisterField, 8> m_fields;
    std::array<std::uint8_t, 8> m_edited{};
};

} // namespace qm::views
