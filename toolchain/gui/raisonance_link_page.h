#pragma once

#include "toolchain/gui/control_bindings.h"
#include "toolchain/gui/linker_options_page.h"
#include "toolchain/raisonance_options.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qm::toolchain {

class FlagEdit;

// "Raisonance Linker Options": the linker's flags and the banked part as controls. After OK
// `flags()` and `bankedPart()` hold the result.
class CRaisonanceLinkPage : public LinkerOptionsPage
{
    Q_OBJECT
public:
    CRaisonanceLinkPage(const std::string &flags, const std::string &linkerExecutable,
                        std::uint16_t bankedPart, QWidget *parent = nullptr);

    std::string flags() const override;
    std::uint16_t bankedPart() const override { return m_controls.bankedPart; }
    const RaisonanceLinkerControls &controls() const { return m_controls; }
    void ResetDefaults();
    /// A number field left empty keeps the page open with a message.
    void accept() override;

    QCheckBox *checkBox(RaisonanceLinkerControl control) const;
    QLineEdit *lineEdit(RaisonanceLinkerControl control) const;
    QComboBox *architectureCombo() const { return m_architecture; }
    QComboBox *processorCombo() const { return m_processor; }
    FlagEdit *flagsEdit() const { return m_flags; }

private:
    void changed(RaisonanceLinkerControl control);
    void showControls();

    std::string m_executable;
    RaisonanceLinkerControls m_controls;
    ControlBindings<RaisonanceLinkerControls, RaisonanceLinkerControl> m_bindings;
    QComboBox *m_architecture;
    QComboBox *m_processor;
    FlagEdit *m_flags;
};

} // namespace qm::toolchain
