#pragma once

#include "toolchain/tool_presets.h"
#include "toolchain/toolchain_integration.h"

#include <QDialog>
#include <QPlainTextEdit>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qm::toolchain {

class DialogFolders;

// A tool's flags: one line that wraps, at most 8191 characters. Enter does nothing and a
// pasted line break becomes a blank.
class FlagEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit FlagEdit(QWidget *parent = nullptr);
    std::string flags() const;
    void setFlags(const std::string &flags);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
};

// "Tool Chain Integration": the project's tool chain and its user presets. The caller sets
// `values` before the dialog runs and reads them back after OK. The presets are written when
// the dialog ends, also after Cancel.
class CComIntegrate : public QDialog
{
    Q_OBJECT
public:
    /// `folders` outlives the dialog; `presetsPath` is the presets file.
    CComIntegrate(const IntegrationValues &values, DialogFolders &folders,
                  const std::string &presetsPath, QWidget *parent = nullptr);
    ~CComIntegrate() override;

    /// What the dialog asks of the frame; each is set before the dialog runs.
    struct Frame
    {
        std::function<bool()> connected;
        std::function<std::string()> partName;
        std::function<void(const std::string &)> showHelpTopic;
    };
    IntegrationValues values;

    /// Runs the opening steps (presets locked and read, the matching preset chosen); the caller
    /// calls it once the frame's functions are set.
    void open(Frame frame);

    ToolDefinition GetDefinitionFromControls();
    void SetControlsFromDefinition(const ToolDefinition &definition);
    bool LoadPreset(int index, ToolDefinition &out) const;
    void ApplyPreset(int index);
    void FillPresetCombo();
    void SelectMatchingPreset();
    void UpdatePresetButtons();
    void UpdateVendorButtons();
    void ReplacePartPlaceholder();
    void RebuildToolPathOption(int tool, const std::string &oldPath, const std::string &newPath);
    bool SavePresetAt(int index, const ToolDefinition &definition);
    bool SavePresetAs(const ToolDefinition &definition, std::string &name);

    // The handlers, for the tests as for the controls.
    void OnPresetSelChange(int index);
    void OnSave();
    void OnSaveAs();
    void OnDelete();
    void OnRename();
    void OnOcg(bool ticked);
    void OnAddIncludePathFlag();
    void OnBrowse(int tool);
    void OnCustomize(int tool);
    void accept() override;

    // The controls, for the tests.
    QComboBox *presetCombo() const { return m_presets; }
    QGroupBox *presetGroup() const { return m_presetGroup; }
    QGroupBox *definitionGroup() const { return m_definitionGroup; }
    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *executableEdit(int tool) const { return m_executables[tool]; }
    FlagEdit *flagsEdit(int tool) const { return m_flags[tool]; }
    QCheckBox *keepFlagsBox() const { return m_keepFlags; }
    QCheckBox *ocgBox() const { return m_ocg; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *saveAsButton() const { return m_saveAs; }
    QPushButton *renameButton() const { return m_rename; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *customizeButton(int tool) const { return m_customize[tool]; }
    bool presetsReadOnly() const { return m_session.readOnly(); }
    int currentPresetIndex() const { return m_currentPreset; }

private:
    void storeControls();
    void refreshControls();
    void setDefinitionCaption(int vendor);
    void selectQuietly(int index);
    std::string &executableOf(int tool);
    std::string &flagsOf(int tool);

    DialogFolders &m_folders;
    Frame m_frame;
    PresetSession m_session;
    int m_currentPreset = 0;
    bool m_refreshing = false;
    QGroupBox *m_presetGroup;
    QGroupBox *m_definitionGroup;
    QComboBox *m_presets;
    QPushButton *m_save;
    QPushButton *m_saveAs;
    QPushButton *m_rename;
    QPushButton *m_delete;
    QCheckBox *m_keepFlags;
    QTabWidget *m_tabs;
    std::array<QLineEdit *, 3> m_executables{};
    std::array<FlagEdit *, 3> m_flags{};
    std::array<QPushButton *, 3> m_customize{};
    QCheckBox *m_ocg;
};

} // namespace qm::toolchain
