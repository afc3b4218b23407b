#pragma once

#include "toolchain/gui/control_bindings.h"
#include "toolchain/keil_options.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qm::toolchain {

class FlagEdit;

// "Keil Compiler Options": the compiler's flags as controls. Each control change edits its own
// directive in the flags; after OK `flags()` holds the result.
class CKeilCompPage : public QDialog
{
    Q_OBJECT
public:
    CKeilCompPage(const std::string &flags, const std::string &compilerExecutable,
                  QWidget *parent = nullptr);

    std::string flags() const;
    const KeilCompilerControls &controls() const { return m_controls; }
    void ResetDefaults();
    /// A page-length or page-width field left empty keeps the page open with a message.
    void accept() override;

    QCheckBox *checkBox(KeilCompilerControl control) const;
    QComboBox *comboBox(KeilCompilerControl control) const;
    QLineEdit *pageLengthEdit() const { return m_pageLength; }
    QLineEdit *pageWidthEdit() const { return m_pageWidth; }
    FlagEdit *flagsEdit() const { return m_flags; }

private:
    void changed(KeilCompilerControl control);
    void showControls();

    std::string m_executable;
    KeilCompilerControls m_controls;
    ControlBindings<KeilCompilerControls, KeilCompilerControl> m_bindings;
    QLineEdit *m_pageLength;
    QLineEdit *m_pageWidth;
    FlagEdit *m_flags;
};

} // namespace qm::toolchain
