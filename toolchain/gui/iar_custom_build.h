#pragma once

#include "toolchain/iar_options.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;

namespace qm::toolchain {

class FlagEdit;

// "IAR Custom Build": the IAR compiler and linker flags as controls. Each control change
// replaces its own option in the flags; after OK `compilerFlags()` and `linkerFlags()` hold the
// result, trimmed.
class CIARCustomBuild : public QDialog
{
    Q_OBJECT
public:
    CIARCustomBuild(const std::string &compilerFlags, const std::string &linkerFlags,
                    QWidget *parent = nullptr);

    std::string compilerFlags() const;
    std::string linkerFlags() const;
    const IarControls &controls() const { return m_options.controls; }
    /// The controls return to their defaults; the flags stay as they are.
    void ResetDefaults();

    QComboBox *comboBox(IarControl control) const;
    QLineEdit *lineEdit(IarControl control) const;
    QGroupBox *bankGroup() const { return m_bankGroup; }
    FlagEdit *compilerEdit() const { return m_compiler; }
    FlagEdit *linkerEdit() const { return m_linker; }

private:
    struct Combo
    {
        QComboBox *combo;
        int IarControls::*member;
        IarControl control;
    };
    struct Edit
    {
        QLineEdit *edit;
        std::string IarControls::*member;
        IarControl control;
    };
    void changed(IarControl control);
    void showControls();

    IarOptions m_options;
    std::vector<Combo> m_combos;
    std::vector<Edit> m_edits;
    QGroupBox *m_bankGroup;
    FlagEdit *m_compiler;
    FlagEdit *m_linker;
    bool m_showing = false;
};

} // namespace qm::toolchain
