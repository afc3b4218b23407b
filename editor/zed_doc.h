#pragma once

#include <Qsci/qscidocument.h>

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QsciScintilla;

namespace qm::editor {

class EditorHost;

// A source document: the text, its undo history, its save point and its line marks live in a
// hidden editor's document, which every view shares. The bytes are kept as read, so a save of
// an unchanged text writes the same file.
class CZedDoc : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSaveAsTitle = 61441;
    static constexpr int kSaveCopyAsTitle = 61444;
    static constexpr const char *kSaveAsTitleText = "Save As";
    static constexpr const char *kSaveCopyAsTitleText = "Save a Copy As";
    /// The save dialog's filter, in the dialog's order.
    static constexpr const char *kFileFilter
        = "Project Files (*.obj; *.c; *.asm; *.a51; *.src; *.h; *.inc)|"
          "*.obj;*.c;*.asm;*.a51;*.src;*.h;*.inc|"
          "Object Files (*.obj)|*.obj|"
          "Source Files (*.c; *.asm; *.a51; *.src)|*.c;*.asm;*.a51;*.src|"
          "Include Files (*.h; *.inc)|*.h;*.inc|"
          "All Files (*.*)|*.*||";

    /// `host` outlives the document.
    explicit CZedDoc(EditorHost &host, QObject *parent = nullptr);
    ~CZedDoc() override;

    /// An empty text with language "Default" and no path.
    bool OnNewDocument();
    /// False after "Error Opening File: <path>" when the path is no regular readable file.
    bool OnOpenDocument(const std::string &path);
    /// Writes through a temporary file; false, with the file and the path untouched, on any
    /// failure. A read-only target is refused without a message.
    bool OnSaveDocument(const std::string &path);
    /// Save (replace, no path), Save As (replace, asks) and Save a Copy As (no replace).
    bool DoSave(const std::string *path, bool replace);
    /// The read-only question, then the save dialog; `name` becomes the chosen path.
    bool DoPromptFileName(std::string &name, int titleId, bool openDialog);
    /// Asks "Save changes to <name>?" when modified; false on Cancel or a failed save.
    bool SaveModified();
    bool OnFileSave();
    bool OnFileSaveAs();

    bool IsModified() const;
    void SetModifiedFlag(bool modified = true);
    /// The title with "*" while the text is changed; emits titleChanged when it changes.
    void UpdateModifiedTitle();

    const std::string &pathName() const { return m_path; }
    const std::string &title() const { return m_title; }
    const std::string &language() const { return m_language; }
    void setLanguage(const std::string &language);
    /// Nanoseconds of the file's modification time at the last open or save; 0: unknown.
    std::int64_t fileTime() const { return m_fileTime; }
    void setFileTime(std::int64_t time) { m_fileTime = time; }
    bool isUtf8() const { return m_utf8; }
    /// Why the last OnSaveDocument failed.
    const std::string &lastError() const { return m_lastError; }

    /// The shared text, for the views.
    QsciDocument document() const;
    QsciScintilla &holder() const { return *m_holder; }
    /// The bytes as they would be saved.
    std::string bytes() const;
    int lineCount() const;

    /// Modification time of a file in nanoseconds; 0 when its status cannot be read.
    static std::int64_t readFileTime(const std::string &path);

signals:
    void titleChanged(const QString &title);
    void languageChanged(const QString &language);
    void modifiedChanged(bool modified);

private:
    void setPathName(const std::string &path);
    void applyLanguageOf(const std::string &path, bool onlyWhenDifferent);

    EditorHost &m_host;
    std::unique_ptr<QsciScintilla> m_holder;
    std::string m_path;
    std::string m_title;
    std::string m_language = "Default";
    std::int64_t m_fileTime = 0;
    bool m_forcedModified = false;
    bool m_utf8 = false;
    std::string m_lastError;
};

/// True when `bytes` are valid UTF-8 and hold some non-ASCII byte.
bool isUtf8WithNonAscii(const std::string &bytes);

/// Writes `bytes` to a temporary file beside `path`, syncs it and then calls `beforeReplace`
/// (the backup), then renames it over `path`. On failure nothing is left behind, and the
/// reason is in `error`.
bool writeFileReplacing(const std::string &path, const std::string &bytes, std::string &error,
                        const std::function<bool()> &beforeReplace = {});

} // namespace qm::editor
