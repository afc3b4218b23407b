#pragma once

#include "toolchain/directive_flags.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qm::toolchain {

class FlagEdit;

// A vendor's options page for one tool, built from its control table: the tool's flags as
// check boxes, combos and fields above the flag text. Each control change edits its own
// directive in the flags; after OK `flags()` and `bankedPart()` hold the result. The table
// outlives the page.
class OptionsPage : public QDialog
{
    Q_OBJECT
public:
    OptionsPage(const DirectivePage &table, const std::string &flags,
                const std::string &executable, std::uint16_t bankedPart = kNotBanked,
                QWidget *parent = nullptr);

    std::string flags() const;
    /// The banked-part code; 0x7FFF when the project is not banked or the page has no list.
    std::uint16_t bankedPart() const { return m_values.bankedPart; }
    /// The number (on/off, number, combo index) of the control with `key`.
    int value(std::string_view key) const;
    void ResetDefaults();
    /// Selects the first entry with `code`, "Not Banked" when none has it, without a message.
    void SelectProcessor(std::uint16_t code);
    /// A number field that reads as no number keeps the page open with a message.
    void accept() override;

    // The controls by key, for the tests; nullptr when the page has none of that kind.
    QCheckBox *checkBox(std::string_view key) const;
    QComboBox *comboBox(std::string_view key) const;
    QLineEdit *edit(std::string_view key) const;
    QComboBox *processorCombo() const { return m_processor; }
    FlagEdit *flagsEdit() const { return m_flags; }

private:
    QWidget *control(std::string_view key) const;
    QWidget *makeControl(std::size_t index, QWidget *parent);
    void changed(std::size_t index);
    void processorChosen(int index);
    void showValues();

    const DirectivePage &m_table;
    std::string m_executable;
    DirectiveValues m_values;
    std::vector<QWidget *> m_controls; ///< one per row of the table
    QComboBox *m_processor = nullptr;
    FlagEdit *m_flags;
    bool m_showing = false;
};

} // namespace qm::toolchain
