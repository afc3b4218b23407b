#pragma once

#include "toolchain/build_config_values.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qm::toolchain {

class DialogFolders;

// "Target Build Configuration": the absolute OMF file the build leaves for download, the build
// by batch file or by the defined process, the hex generator and the three build options. The
// caller fills `values` before the dialog runs and reads them back after OK.
class CBuildConfigDlg : public QDialog
{
    Q_OBJECT
public:
    /// `folders` (the remembered dialog folders) outlives the dialog; `noBuildLists` tells
    /// whether the project assembles, compiles and links nothing yet.
    CBuildConfigDlg(const BuildConfigValues &values, DialogFolders &folders,
                    std::function<bool()> noBuildLists, QWidget *parent = nullptr);

    BuildConfigValues values;
    /// "Customize": the build definition of the project's files; unset, the button stays off.
    std::function<void()> customize;
    /// "Help" opens this topic through the frame; unset: the button does nothing.
    std::function<void(const std::string &)> showHelpTopic;

    // The controls, for the tests.
    QLineEdit *outputEdit() const { return m_output; }
    QLineEdit *batchEdit() const { return m_batch; }
    QLineEdit *hexEdit() const { return m_hex; }
    QRadioButton *defineBuildButton() const { return m_define; }
    QRadioButton *batchBuildButton() const { return m_useBatch; }
    QPushButton *customizeButton() const { return m_customize; }
    QPushButton *batchBrowseButton() const { return m_batchBrowse; }
    QPushButton *hexBrowseButton() const { return m_hexBrowse; }
    QCheckBox *generateHexBox() const { return m_generateHex; }
    QCheckBox *autoSaveBox() const { return m_autoSave; }
    QCheckBox *downloadBox() const { return m_download; }
    QCheckBox *runToMainBox() const { return m_runToMain; }

    void browseOutputFile();
    void browseBatchFile();
    void browseHexGenerator();
    /// Asks about what is missing (never keeps the dialog open), then closes with OK.
    void accept() override;

private:
    /// A file dialog whose choice goes into the edit and whose folder is remembered.
    void browseInto(QLineEdit *edit, const char *caption, int folderKind, const char *filter,
                    bool save);
    void chooseBatchBuild(bool useBatch);
    void updateHexControls();
    void readControls();

    DialogFolders &m_folders;
    std::function<bool()> m_noBuildLists;
    QLineEdit *m_output;
    QLineEdit *m_batch;
    QLineEdit *m_hex;
    QRadioButton *m_define;
    QRadioButton *m_useBatch;
    QPushButton *m_customize;
    QPushButton *m_batchBrowse;
    QPushButton *m_hexBrowse;
    QCheckBox *m_generateHex;
    QCheckBox *m_autoSave;
    QCheckBox *m_download;
    QCheckBox *m_runToMain;
};

} // namespace qm::toolchain
