#pragma once

#include "toolchain/gui/control_bindings.h"
#include "toolchain/gui/linker_options_page.h"
#include "toolchain/keil_options.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qm::toolchain {

class FlagEdit;

// "Keil Linker Options": the linker's flags as controls, and the code-banked part. Each
// control change edits its own directive in the flags; after OK `flags()` and `bankedPart()`
// hold the result.
class CKeilLinkPage : public LinkerOptionsPage
{
    Q_OBJECT
public:
    CKeilLinkPage(const std::string &flags, std::uint16_t bankedPart, QWidget *parent = nullptr);

    std::string flags() const override;
    std::uint16_t bankedPart() const override { return m_controls.bankedPart; }
    const KeilLinkerControls &controls() const { return m_controls; }
    void ResetDefaults();
    /// Selects the first entry with `code`, "Not Banked" when none has it, without a message.
    void SelectProcessor(std::uint16_t code);
    /// A number field left empty keeps the page open with a message.
    void accept() override;

    QCheckBox *checkBox(KeilLinkerControl control) const;
    /// The address and number fields.
    QLineEdit *edit(KeilLinkerControl control) const;
    QComboBox *processorCombo() const { return m_processor; }
    FlagEdit *flagsEdit() const { return m_flags; }

private:
    void changed(KeilLinkerControl control);
    void processorChosen(int index);
    void showControls();

    KeilLinkerControls m_controls;
    ControlBindings<KeilLinkerControls, KeilLinkerControl> m_bindings;
    QComboBox *m_processor;
    FlagEdit *m_flags;
};

} // namespace qm::toolchain
