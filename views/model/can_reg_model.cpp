/*
 * Models two editable CAN0 windows: a table-driven list with one register per line, and a grid of
 * message rows. Values read from the target arrive through SetValues, which leaves fields with a
 * pending edit alone. CommitField parses the typed cells and marks the field, and the mark stays
 * until clearPending or TakeEditedValue removes it. In the list, the row number in kCanFields ties
 * together the field, its pending bit and its snapshot member, so the order of the table matters.
 */
#include "can_reg_model.h"

#include "objfiles/common_file_format.h"

#include <cstdio>

namespace qm::views {

namespace {

using S = CanRegisterSnapshot;

// One register of the list window. Exactly one of byte and word is set, and that choice also
// decides the field's width and which lookup returns it.
struct CanFieldRow
{
    const char *label;
    // Must be unique over both widths, because CommitField searches by id alone.
    int id;                  ///< SFR address (8-bit) or register-file index (16-bit)
    bool shown;
    std::uint8_t S::*byte;   ///< set for the 8-bit fields
    std::uint16_t S::*word;  ///< set for the 16-bit fields
};

// Definition and display order; field n's pending bit is 1 << n.
constexpr CanFieldRow kCanFields[CanRegModel::kFieldCount] = {
    {"can0adr        = ", 0xDA, true, &S::can0adr, nullptr},
    {"can0cn         = ", 0xF8, true, &S::can0cn, nullptr},
    {"can0sta        = ", 0xC0, true, &S::can0sta, nullptr},
    {"can0err        = ", 2, true, nullptr, &S::can0err},
    {"can0bttm       = ", 3, false, nullptr, &S::can0bttm},
    {"can0int        = ", 4, false, nullptr, &S::can0int},
    {"can0tst        = ", 0xDB, false, &S::can0tst, nullptr},
    {"can0brpext     = ", 6, false, nullptr, &S::can0brpext},
    {"can0if1comrqst = ", 8, false, nullptr, &S::can0if1comrqst},
    {"can0if2comrqst = ", 32, false, nullptr, &S::can0if2comrqst},
    {"can0if1commask = ", 9, false, nullptr, &S::can0if1commask},
    {"can0if2commask = ", 33, false, nullptr, &S::can0if2commask},
    {"can0txrqst1    = ", 64, false, nullptr, &S::can0txrqst1},
    {"can0txrqst2    = ", 65, false, nullptr, &S::can0txrqst2},
    {"can0newdata1   = ", 72, false, nullptr, &S::can0newdata1},
    {"can0newdata2   = ", 73, false, nullptr, &S::can0newdata2},
    {"can0intpnd1    = ", 80, false, nullptr, &S::can0intpnd1},
    {"can0intpnd2    = ", 81, true, nullptr, &S::can0intpnd2},
    {"can0msgvalid1  = ", 88, true, nullptr, &S::can0msgvalid1},
    {"can0msgvalid2  = ", 89, true, nullptr, &S::can0msgvalid2},
};

// Reads the word member whenever byte is null, so a row with neither pointer set must not exist.
std::uint32_t snapshotValue(const S &s, const CanFieldRow &row)
{
    return row.byte ? std::uint32_t(s.*row.byte) : std::uint32_t(s.*row.word);
}

// The cast keeps only the low 8 or 16 bits that the member can hold.
void setSnapshotValue(S &s, const CanFieldRow &row, std::uint32_t value)
{
    if (row.byte)
        s.*row.byte = std::uint8_t(value);
    else
        s.*row.word = std::uint16_t(value);
}

} // namespace

void CanRegModel::DefineFields()
{
    for (int n = 0; n < kFieldCount; ++n) {
        const CanFieldRow &row = kCanFields[n];
        RegisterField &field = m_fields[std::size_t(n)];
        // Page 256 marks a field as page-independent. The 16-bit fields keep it, while
        // SetRegisterPage can give an 8-bit field a real page later.
        if (row.byte)
            InitByteField(field, "HH", "%0.2X", kBlack, row.label, row.id, row.shown, 256);
        else
            InitWordField(field, "HHHH", "%0.4X", kBlack, row.label, row.id, row.shown, 256);
    }
}

std::vector<RegisterField *> CanRegModel::fieldList()
{
    return pointersTo(m_fields);
}

void CanRegModel::AppendFields()
{
    for (RegisterField &field : m_fields)
        AppendByteField(field, true);
}

RegisterField *CanRegModel::findByLabel(const std::string &label, int width)
{
    // The width test keeps the two public lookups apart: a 16-bit register asked for through
    // FindByteFieldByLabel gives null.
    for (RegisterField &field : m_fields) {
        if (field.width == width && objfiles::equalsIgnoreCase(field.label, label))
            return &field;
    }
    return nullptr;
}

RegisterField *CanRegModel::FindByteFieldByLabel(const std::string &label)
{
    return findByLabel(label, 8);
}

RegisterField *CanRegModel::FindWordFieldByLabel(const std::string &label)
{
    return findByLabel(label, 16);
}

void CanRegModel::ShowRegister(const std::string &label, bool show)
{
    SetFieldShown(label, show);
}

void CanRegModel::SetRegisterPage(const std::string &label, int page)
{
    if (RegisterField *field = FindByteFieldByLabel(label))
        field->page = page;
}

void CanRegModel::CollectSfrPages()
{
    // The list is rebuilt from the fields' present pages, so this has to run after the
    // SetRegisterPage calls it should reflect.
    clearSfrPages();
    for (const RegisterField &field : m_fields)
        addSfrPage(field.page);
}

void CanRegModel::FillSnapshotFromSfrImage(std::span<const std::uint8_t, 128> image,
                                           CanRegisterSnapshot &snapshot)
{
    // The image starts at SFR address 0x80, so 0xDA is read from index 0x5A. Only these four
    // members change.
    snapshot.can0adr = image[0xDA - 0x80];
    snapshot.can0cn = image[0xF8 - 0x80];
    snapshot.can0sta = image[0xC0 - 0x80];
    snapshot.can0tst = image[0xDB - 0x80];
}

void CanRegModel::FillSnapshotFromRegisterFile(std::span<const std::uint16_t> words,
                                               CanRegisterSnapshot &snapshot)
{
    for (const CanFieldRow &row : kCanFields) {
        // An 8-bit row's id is an SFR address, not a word index, so those rows are passed over.
        // The highest index used is 89, which a span of 90 words covers.
        if (row.word && std::size_t(row.id) < words.size())
            snapshot.*row.word = words[std::size_t(row.id)];
    }
}

void CanRegModel::SetValues(const CanRegisterSnapshot &snapshot, int page)
{
    // A typed value waiting for the write-back stays shown: a read must not take it back.
    for (int n = 0; n < kFieldCount; ++n) {
        RegisterField &field = m_fields[std::size_t(n)];
        // Field n is guarded by bit n: a pending can0err, row 3, is bit 0x8 and keeps its typed
        // value. The values come from the argument, and m_snapshot is not touched here.
        if (field.page == page && (pendingWord() & (1u << n)) == 0)
            SetByteFieldValue(field, snapshotValue(snapshot, kCanFields[n]));
    }
}

RegisterField *CanRegModel::GetByteRegister(std::uint32_t pendingBit)
{
    for (int n = 0; n < kFieldCount; ++n) {
        // The argument must be exactly one bit, so zero or a combined mask gives null. 0x40 is row
        // 6, can0tst, and is returned here; 0x8 is row 3, a 16-bit field, and gives null.
        if (pendingBit == (1u << n))
            return kCanFields[n].byte ? &m_fields[std::size_t(n)] : nullptr;
    }
    return nullptr;
}

RegisterField *CanRegModel::GetWordRegister(std::uint32_t pendingBit)
{
    for (int n = 0; n < kFieldCount; ++n) {
        // Complements GetByteRegister: for a bit that belongs to a row, exactly one of the two
        // returns the field.
        if (pendingBit == (1u << n))
            return kCanFields[n].word ? &m_fields[std::size_t(n)] : nullptr;
    }
    return nullptr;
}

int CanRegModel::FieldAt(int pos)
{
    const RegisterField *field = fieldAtPosition(pos);
    return field ? field->id : -1;
}

void CanRegModel::CommitField(int id)
{
    // The 8-bit ids start at 0xC0 and the 16-bit ids end at 89, so the first match is the only
    // one. An unknown id changes nothing.
    for (int n = 0; n < kFieldCount; ++n) {
        RegisterField &field = m_fields[std::size_t(n)];
        if (field.id != id)
            continue;
        field.value = parseCells(field);
        // The snapshot and the pending bit are set together, so the write-back finds the typed
        // value behind each bit it walks.
        setSnapshotValue(m_snapshot, kCanFields[n], field.value);
        setEdited(1u << n);
        return;
    }
}

void CanRegModel::RedrawValues()
{
    for (RegisterField &field : m_fields)
        RedrawByteField(field);
}

// --- message objects ---

void CanMsgRegModel::DefineFields()
{
    for (int id = 0; id < kRows * kColumns; ++id) {
        // Ids run row by row: id 290 is 32 * 9 + 2, the third word of the IF1 row.
        const int row = id / kColumns;
        const int column = id % kColumns;
        std::string label;
        if (column == 0) {
            if (row == kIf1Row) {
                label = "[IF1] ";
            } else if (row == kIf2Row) {
                label = "[IF2] ";
            } else {
                char text[16];
                // Message objects are numbered from 1 in hex, so row 31 shows as "[ 20] ". All row
                // labels are six characters wide, like the blanks that open the heading.
                std::snprintf(text, sizeof text, "[ %02x] ", unsigned(row + 1));
                label = text;
            }
        } else {
            // The gaps follow the heading's steps: four digits and two blanks match "mask1 ", four
            // digits and three blanks match "dataa1 ".
            label = column <= 4 ? "  " : "   ";
        }
        InitWordField(m_fields[std::size_t(id)], "HHHH", "%0.4X", kBlack, label, id, true, 256);
    }
}

std::vector<RegisterField *> CanMsgRegModel::fieldList()
{
    return pointersTo(m_fields);
}

void CanMsgRegModel::appendRow(int row)
{
    // Only the last column closes the line, so all nine words share one row.
    for (int column = 0; column < kColumns; ++column)
        AppendWordField(m_fields[std::size_t(row * kColumns + column)], column == kColumns - 1);
}

void CanMsgRegModel::AppendFields()
{
    // The heading is mask text only, so no field covers it.
    AppendMaskText("      mask1 mask2 arbt1 arbt2 msgcn dataa1 dataa2 datab1 datab2");
    EndLine();
    // The interface sets are rows 32 and 33 but are shown first, so a line on screen does not give
    // the row; use the field's id.
    appendRow(kIf1Row);
    appendRow(kIf2Row);
    for (int row = 0; row < kIf1Row; ++row)
        appendRow(row);
}

void CanMsgRegModel::SetValues(const Rows &rows)
{
    for (int id = 0; id < kRows * kColumns; ++id) {
        // A typed word that has not been taken yet survives a read from the target.
        if (!m_modified[std::size_t(id)])
            SetWordFieldValue(m_fields[std::size_t(id)],
                              rows[std::size_t(id / kColumns)][std::size_t(id % kColumns)]);
    }
}

std::uint16_t CanMsgRegModel::TakeEditedValue(int id)
{
    if (id < 0 || id >= kRows * kColumns)
        return 0;
    // Taking the value ends its protection, and the next SetValues overwrites it. A caller that
    // needs IsRowModified must ask before taking the row's words.
    m_modified[std::size_t(id)] = false;
    return std::uint16_t(m_fields[std::size_t(id)].value);
}

bool CanMsgRegModel::IsRowModified(int row) const
{
    if (row < 0 || row >= kRows)
        return false;
    for (int column = 0; column < kColumns; ++column) {
        if (m_modified[std::size_t(row * kColumns + column)])
            return true;
    }
    return false;
}

int CanMsgRegModel::FieldAt(int pos)
{
    const RegisterField *field = fieldAtPosition(pos);
    return field ? field->id : -1;
}

void CanMsgRegModel::CommitField(int id)
{
    // FieldAt gives -1 where there is no field, and that value must not index the arrays.
    if (id < 0 || id >= kRows * kColumns)
        return;
    RegisterField &field = m_fields[std::size_t(id)];
    field.value = parseCells(field);
    m_modified[std::size_t(id)] = true;
}

void CanMsgRegModel::RedrawValues()
{
    for (RegisterField &field : m_fields)
        RedrawWordField(field);
}

} // namespace qm::views
