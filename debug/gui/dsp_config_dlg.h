#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

namespace qm::adapter {
class ToolHost;
}

namespace qm::debug {
class DebugSession;
}

namespace qm::debug::gui {

/// "DSP Control Dialog" (dialog 214): runs the outside DSP assembler on a source, loads its
/// three word files into the code image and programs them, and writes the DSP's X or Y data
/// memory into text files. The paths are the ones the Browse buttons chose. Controls carry
/// their dialog ids as object names.
class CDSPConfigDlg : public QDialog
{
    Q_OBJECT
public:
    /// Without a target, Download and the memory files say so.
    CDSPConfigDlg(adapter::ToolHost &tools, DebugSession &session, QWidget *parent = nullptr);

    /// Runs the dialog modally (through the modal-dialog seam) over the session.
    static void run(adapter::ToolHost &tools, DebugSession &session, QWidget *parent);

    void OnBrowseAssembler();
    void OnBrowseSource();
    void OnBrowseXmem();
    void OnBrowseYmem();
    void OnAssemble();
    void OnDownload();
    void OnMemoryXfer();
    void OnGenerateXmem();
    void OnGenerateYmem();

    std::string assemblerPath() const { return m_assembler; }
    std::string sourcePath() const { return m_source; }

private:
    void generate(const std::string &path, bool ymem);
    bool browse(std::string &into, QLineEdit *field, const char *caption, const char *filter);

    adapter::ToolHost &m_tools;
    DebugSession &m_session;
    std::string m_assembler, m_source, m_xmem, m_ymem;
    QLineEdit *m_assemblerField;
    QLineEdit *m_sourceField;
    QLineEdit *m_xmemField;
    QLineEdit *m_ymemField;
};

} // namespace qm::debug::gui
