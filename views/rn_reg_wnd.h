#pragma once

#include "debug/register_bank_view.h"
#include "views/reg_wnd.h"

#include <array>
#include <cstdint>

namespace qm::views {

class RnRegModel;

// "Register Viewer": R0-R7 of the current register bank.
class RnRegWnd : public RegWnd, public debug::RegisterBankView
{
    Q_OBJECT
public:
    RnRegWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    /// After a halt: a changed register turns red.
    void SetRegisters(const std::uint8_t values[8]);
    /// Bit n for each register the user edited.
    std::uint32_t GetModifiedFlags() const;
    /// The edited values, r0 first; clears the modified flags.
    std::array<std::uint8_t, 8> TakeEditedValues();
    RnRegModel &model() const;

    bool bankShown() const override { return isVisible(); }
    void setBankWritable(bool writable) override { SetReadOnly(!writable); }
    void showBank(const std::uint8_t values[8]) override { SetRegisters(values); }
};

} // namespace qm::views
