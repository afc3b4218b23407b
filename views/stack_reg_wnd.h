#pragma once

#include "views/model/stack_reg_model.h"
#include "views/reg_wnd.h"

#include <cstdint>
#include <span>

namespace qm::views {

// "Stack Viewer": stack pointer, limit, count, the check flags and the stack listing.
class StackRegWnd : public RegWnd
{
    Q_OBJECT
public:
    StackRegWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    /// `ram` is the internal RAM image from address 0 and `sp` the stack pointer (negative:
    /// not read); the next RecalcLayout lists the stack from there.
    void SetStackTop(std::span<const std::uint8_t> ram, int sp);
    void ShowStack(const StackState &state);
    /// A change of the flag lays the window out again, so the listing comes or goes at once.
    void SetShowContents(bool show);
    bool showContents() const { return m_showContents; }
    /// The edited fields' bits (StackRegModel::kSpBit...).
    std::uint32_t GetModifiedFlags() const;
    /// The edited values; clears the modified flags.
    StackState TakeEditedValues();
    StackRegModel &model() const;

private:
    bool m_showContents = false;
};

} // namespace qm::views
