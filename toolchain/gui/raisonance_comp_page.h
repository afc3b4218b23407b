#pragma once

#include "toolchain/gui/control_bindings.h"
#include "toolchain/raisonance_options.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qm::toolchain {

class FlagEdit;

// "Raisonance Compiler Options": the compiler's flags as controls. Each control change edits
// its own directive in the flags; after OK `flags()` holds the result.
class CRaisonanceCompPage : public QDialog
{
    Q_OBJECT
public:
    CRaisonanceCompPage(const std::string &flags, const std::string &compilerExecutable,
                        QWidget *parent = nullptr);

    std::string flags() const;
    const RaisonanceCompilerControls &controls() const { return m_controls; }
    void ResetDefaults();
    /// A page-length or page-width field left empty keeps the page open with a message.
    void accept() override;

    QCheckBox *checkBox(RaisonanceCompilerControl control) const;
    QComboBox *comboBox(RaisonanceCompilerControl control) const;
    QLineEdit *pageLengthEdit() const { return m_pageLength; }
    QLineEdit *pageWidthEdit() const { return m_pageWidth; }
    QLineEdit *definitionsEdit() const { return m_definitions; }
    QLineEdit *includeFoldersEdit() const { return m_includeFolders; }
    FlagEdit *flagsEdit() const { return m_flags; }

private:
    void changed(RaisonanceCompilerControl control);
    void showControls();

    std::string m_executable;
    RaisonanceCompilerControls m_controls;
    ControlBindings<RaisonanceCompilerControls, RaisonanceCompilerControl> m_bindings;
    QLineEdit *m_pageLength;
    QLineEdit *m_pageWidth;
    QLineEdit *m_definitions;
    QLineEdit *m_includeFolders;
    FlagEdit *m_flags;
};

} // namespace qm::toolchain
