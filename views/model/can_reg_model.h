#pragma once

#include "views/model/gen_reg_model.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm::views {

// The CAN0 window's values, as the user last committed or the target last gave them.
struct CanRegisterSnapshot
{
    std::uint8_t can0adr = 0, can0cn = 0, can0sta = 0;
    std::uint16_t can0err = 0, can0bttm = 0, can0int = 0;
    std::uint8_t can0tst = 0;
    std::uint16_t can0brpext = 0, can0if1comrqst = 0, can0if2comrqst = 0, can0if1commask = 0,
                  can0if2commask = 0, can0txrqst1 = 0, can0txrqst2 = 0, can0newdata1 = 0,
                  can0newdata2 = 0, can0intpnd1 = 0, can0intpnd2 = 0, can0msgvalid1 = 0,
                  can0msgvalid2 = 0;
};

// Word indices of the CAN controller's register file that the CAN0 window shows.
inline constexpr std::array<std::uint8_t, 18> kCanRegisterFileIndices
    = {0, 1, 2, 3, 4, 6, 8, 9, 32, 33, 64, 65, 72, 73, 80, 81, 88, 89};
inline constexpr std::size_t kCanRegisterFileWords = 90;

// The CAN0 window: the controller's SFRs (id = SFR address) and register-file words (id = word
// index), one per line. A typed value goes into the snapshot and sets the field's bit in the
// pending-write word (the edited mask), which the write-back walks.
class CanRegModel : public GenRegModel
{
public:
    static constexpr int kFieldCount = 20;

    CanRegModel() { DefineFields(); }

    void ShowRegister(const std::string &label, bool show);
    /// Only the 8-bit fields have a page; other labels are ignored.
    void SetRegisterPage(const std::string &label, int page);
    void CollectSfrPages();
    /// `image` is one page's 128 SFRs, indexed by SFR address - 0x80.
    static void FillSnapshotFromSfrImage(std::span<const std::uint8_t, 128> image,
                                         CanRegisterSnapshot &snapshot);
    /// `words` is the register file by index; shorter spans leave the missing words alone.
    static void FillSnapshotFromRegisterFile(std::span<const std::uint16_t> words,
                                             CanRegisterSnapshot &snapshot);
    /// Every shown field on `page` (256: the page-independent ones) takes the snapshot's value,
    /// except those with a pending write.
    void SetValues(const CanRegisterSnapshot &snapshot, int page);
    /// The fields of a pending bit: 8-bit for 0x1, 0x2, 0x4, 0x40, 16-bit for the others.
    RegisterField *GetByteRegister(std::uint32_t pendingBit);
    RegisterField *GetWordRegister(std::uint32_t pendingBit);
    std::uint32_t pendingWord() const { return editedMask(); }
    /// Once the write-back has sent them.
    void clearPending() { clearEdited(); }

    CanRegisterSnapshot &snapshot() { return m_snapshot; }
    const RegisterField &field(int n) const { return m_fields[std::size_t(n)]; }
    bool hasAddressRegister() const { return m_fields[0].enabled; }

    void AppendFields() override;
    void DefineFields() override;
    int FieldAt(int pos) override;
    void CommitField(int id) override;
    RegisterField *FindByteFieldByLabel(const std::string &label) override;
    RegisterField *FindWordFieldByLabel(const std::string &label) override;
    void RedrawValues() override;

protected:
    std::vector<RegisterField *> fieldList() override;

private:
    RegisterField *findByLabel(const std::string &label, int width);

    std::array<RegisterField, kFieldCount> m_fields;
    CanRegisterSnapshot m_snapshot;
};

// The CAN0 message window: 32 message objects and the two interface sets, nine words each.
class CanMsgRegModel : public GenRegModel
{
public:
    static constexpr int kRows = 34, kColumns = 9;
    static constexpr int kIf1Row = 32, kIf2Row = 33;
    using Rows = std::array<std::array<std::uint16_t, kColumns>, kRows>;

    CanMsgRegModel() { DefineFields(); }

    /// Fields modified since the last write-back keep their typed values.
    void SetValues(const Rows &rows);
    /// The field's value; its modified flag is cleared. 0 for an id out of range.
    std::uint16_t TakeEditedValue(int id);
    bool IsRowModified(int row) const;
    const RegisterField &field(int id) const { return m_fields[std::size_t(id)]; }

    void AppendFields() override;
    void DefineFields() override;
    int FieldAt(int pos) override;
    void CommitField(int id) override;
    void RedrawValues() override;

protected:
    std::vector<RegisterField *> fieldList() override;

private:
    void appendRow(int row);

    std::array<RegisterField, kRows * kColumns> m_fields;
    std::array<bool, kRows * kColumns> m_modified{};
};

} // namespace qm::views
