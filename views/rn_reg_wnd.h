#pragma once

#include "views/debug_bar.h"

#include <array>
#include <cstdint>

namespace qm::views {

class CGenRegEdit;
class RnRegModel;

// "Register Viewer": R0-R7 of the current register bank.
class RnRegWnd : public DebugBar
{
    Q_OBJECT
public:
    RnRegWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    /// After a halt: a changed register turns red.
    void SetRegisters(const std::uint8_t values[8]);
    void SetFont(const QFont &font);
    void RecalcLayout();
    /// Bit n for each register the user edited.
    std::uint32_t GetModifiedFlags() const;
    /// The edited values, r0 first; clears the modified flags.
    std::array<std::uint8_t, 8> TakeEditedValues();
    CGenRegEdit *edit() const { return m_edit; }
    RnRegModel &model() const;

protected:
    void readOnlyChanged(bool readOnly) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CGenRegEdit *m_edit;
};

} // namespace qm::views
