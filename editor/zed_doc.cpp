/*
 * Keeps a source file's bytes in a hidden Scintilla editor and moves them between disk and the
 * views. Opening reads the whole file, derives encoding and line ends from the bytes and the
 * language from the name, then loads the text with undo switched off. The save commands meet in
 * DoSave, which settles the name and asks the user; OnSaveDocument then checks the target and
 * leaves the writing to writeFileReplacing. The modified state joins the engine's save point with
 * a forced flag, and the title's star follows both, so code that changes either one has to refresh
 * the title.
 */
#include "zed_doc.h"

#include "editor/editor_host.h"
#include "editor/model/lang_config.h"
#include "platform/atomic_file.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/user_file.h"

#include <Qsci/qscidocument.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::editor {

namespace {

// The editor holds a document in memory whole; a file this size is no source.
constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t(256) << 20;

std::string fileNameOf(const std::string &path)
{
    return std::filesystem::path(path).filename().string();
}

// Looks at the last dot of the file name, so a dot in a folder name does not count. The dot stays
// in the result: "lib.v2/main.c" gives ".c", and "lib.v2/makefile" gives an empty string.
std::string extensionOf(const std::string &path)
{
    const std::string name = fileNameOf(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The first line end decides what Enter inserts; a file without one gets LF.
int eolModeOf(const std::string &bytes)
{
    const auto at = bytes.find_first_of("\r\n");
    if (at == std::string::npos || bytes[at] == '\n')
        return QsciScintillaBase::SC_EOL_LF;
    // The bound check comes first because a CR may be the last byte; such a CR, or one followed by
    // other text, selects CR mode.
    return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? QsciScintillaBase::SC_EOL_CRLF
                                                          : QsciScintillaBase::SC_EOL_CR;
}

} // namespace

// Decodes each sequence to its code point, because the bit patterns alone would accept forms that
// UTF-8 forbids. C3 A9 starts with code 3 and one byte to follow, and becomes 3 << 6 | 0x29 =
// 0xE9, which is above the minimum of 0x80 and passes. C0 80 yields 0 and is refused. Empty and
// pure ASCII input give false as well, so false does not mean invalid.
bool isUtf8WithNonAscii(const std::string &bytes)
{
    bool nonAscii = false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        nonAscii = true;
        int follow = 0;
        unsigned int code = 0;
        if ((c & 0xE0) == 0xC0) {
            follow = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs follow + 1 bytes; one cut off by the end of the data is refused
        // before p[i] could read past it.
        if (end - p <= follow)
            return false;
        for (int i = 1; i <= follow; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr unsigned int minimum[] = {0, 0x80, 0x800, 0x10000};
        if (code < minimum[follow] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        p += follow + 1;
    }
    return nonAscii;
}

bool writeFileReplacing(const std::string &path, const std::string &bytes, std::string &error,
                        const std::function<bool()> &beforeReplace)
{
    platform::AtomicFile file(path);
    if (file.write(bytes) && file.finishWriting()) {
        // The callback runs once the new bytes are completely written, so a full disk is noticed
        // while the old file is still in its place.
        if (beforeReplace && !beforeReplace()) {
            error = "the backup file cannot be created";
            return false;
        }
        if (file.replace())
            return true;
    }
    error = file.error();
    return false;
}

CZedDoc::CZedDoc(EditorHost &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_holder(std::make_unique<QsciScintilla>())
{
    m_holder->setAttribute(Qt::WA_DontShowOnScreen);
    m_holder->SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, QsciScintillaBase::SC_EOL_LF);
    connect(m_holder.get(), &QsciScintilla::modificationChanged, this, [this](bool modified) {
        UpdateModifiedTitle();
        // The forced flag is joined in because undoing back to the save point makes the engine
        // report an unmodified text, while the document still counts as changed.
        emit modifiedChanged(modified || m_forcedModified);
    });
    m_title = "Untitled";
}

CZedDoc::~CZedDoc() = default;

QsciDocument CZedDoc::document() const
{
    return m_holder->document();
}

std::string CZedDoc::bytes() const
{
    const auto length = static_cast<size_t>(
        m_holder->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // The pointer leads into the engine's own buffer and lasts until the text changes, hence the
    // copy. Building the string by length keeps NUL bytes.
    const auto *text = static_cast<const char *>(
        m_holder->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return text ? std::string(text, length) : std::string();
}

int CZedDoc::lineCount() const
{
    return static_cast<int>(m_holder->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
}

std::int64_t CZedDoc::readFileTime(const std::string &path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. Two writes within
    // the same second can thus still differ.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void CZedDoc::setPathName(const std::string &path)
{
    m_path = path;
    m_title = fileNameOf(path);
    const std::string before = m_title;
    UpdateModifiedTitle();
    // UpdateModifiedTitle emits the signal itself when it alters the title, for instance by adding
    // the star. Emitting here in the other case gives listeners one signal per new path.
    if (m_title == before)
        emit titleChanged(QString::fromStdString(m_title));
}

void CZedDoc::setLanguage(const std::string &language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged(QString::fromStdString(language));
}

void CZedDoc::applyLanguageOf(const std::string &path, bool onlyWhenDifferent)
{
    const std::string language = editor_model::languageForExtension(extensionOf(path));
    if (!onlyWhenDifferent || language != m_language)
        setLanguage(language);
}

bool CZedDoc::OnNewDocument()
{
    m_holder->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // Clearing is itself an undoable edit, so the history is emptied after it; otherwise undo
    // would bring the previous text back.
    m_holder->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_holder->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    m_forcedModified = false;
    setLanguage(editor_model::LanguageRegistry::kDefault);
    m_fileTime = 0;
    return true;
}

bool CZedDoc::OnOpenDocument(const std::string &path)
{
    applyLanguageOf(path, false);
    std::string bytes;
    // A result that tests true means failure here. The text is still untouched at this point, so
    // the early return leaves the loaded contents and the path as they were.
    if (platform::readUserFile(path, kMaxDocumentBytes, bytes)) {
        platform::ShowMessage("Error Opening File: " + path, platform::Icon::None,
                              platform::Buttons::Ok);
        return false;
    }
    m_fileTime = readFileTime(path);
    m_utf8 = isUtf8WithNonAscii(bytes);
    QsciScintilla &sci = *m_holder;
    // The code page is set before the text arrives. Anything that is not valid UTF-8 with
    // non-ASCII characters is handled byte by byte under code page 0, so no byte needs converting.
    sci.SendScintilla(QsciScintillaBase::SCI_SETCODEPAGE,
                      m_utf8 ? QsciScintillaBase::SC_CP_UTF8 : 0);
    sci.SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, eolModeOf(bytes));
    // Undo recording is off while the text is replaced, so the first undo after opening cannot
    // empty the document. It has to be switched on again before the user edits.
    sci.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0ul);
    sci.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // By length, so a NUL byte inside the file survives the load and the save.
    sci.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, bytes.size(), bytes.data());
    sci.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    sci.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1ul);
    sci.SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    m_forcedModified = false;
    setPathName(path);
    return true;
}

bool CZedDoc::OnSaveDocument(const std::string &path)
{
    std::error_code ec;
    m_lastError.clear();
    const bool exists = std::filesystem::exists(path, ec);
    if (exists && platform::IsFileReadOnly(path)) {
        m_lastError = "the file is read only";
        return false;
    }
    // Only a file is replaced: a folder or a device of that name stays as it is.
    if (exists && !std::filesystem::is_regular_file(path, ec)) {
        m_lastError = "not a regular file";
        return false;
    }
    std::string error;
    bool backedUp = false;
    // The lambda runs between the finished temporary file and the rename. A new file has nothing
    // to back up and passes at once; for an existing one a failed backup stops the save. backedUp
    // records that the old file was moved, which the failure branch below needs to know.
    const bool ok = writeFileReplacing(path, bytes(), error, [&] {
        if (!exists)
            return true;
        backedUp = m_host.makeNumberedBackup(path);
        return backedUp;
    });
    if (!ok) {
        // The backup took the file's place; put it back so the path is as it was.
        if (backedUp && !std::filesystem::exists(path, ec))
            std::filesystem::rename(numberedBackupName(path, 1), path, ec);
        m_lastError = error;
        return false;
    }
    m_holder->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    m_forcedModified = false;
    // Read again after the rename, so the stored time belongs to the file just written and not to
    // the one it replaced.
    m_fileTime = readFileTime(path);
    applyLanguageOf(path, true);
    UpdateModifiedTitle();
    return true;
}

// With a path the save goes ahead without a question; with null the user is asked for a name. The
// replace flag picks the dialog's caption and decides whether the document takes over the new name
// afterwards.
bool CZedDoc::DoSave(const std::string *path, bool replace)
{
    std::string name = path ? *path : m_path;
    if (!path) {
        if (name.empty() && replace) {
            name = m_title;
            const auto cut = name.find_first_of(" #%;/\\*");
            if (cut != std::string::npos)
                name.resize(cut);
        }
        if (!DoPromptFileName(name, replace ? kSaveAsTitle : kSaveCopyAsTitle, false))
            return false;
        // Another file that is read only is refused here with a message. The document's own path
        // passes, since the prompt has already asked about it; if it is still read only,
        // OnSaveDocument refuses it.
        if (name != m_path && platform::IsFileReadOnly(name)) {
            platform::ShowMessage(platform::CSaveAsOverwriteDlg::messageFor(name),
                                  platform::Icon::Warning, platform::Buttons::Ok);
            return false;
        }
    }
    // The wait cursor is taken off before the result is looked at, so it does not stay over the
    // error message.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = OnSaveDocument(name);
    QApplication::restoreOverrideCursor();
    // A failed save leaves an existing file of the new name alone: it may be the user's.
    if (!saved) {
        platform::ShowMessage("The file could not be saved: " + name + ": " + m_lastError,
                              platform::Icon::Warning, platform::Buttons::Ok);
        return false;
    }
    // The name changes after a successful save, so a failed Save As leaves the document tied to
    // its old path.
    if (replace && name != m_path)
        setPathName(name);
    return true;
}

bool CZedDoc::DoPromptFileName(std::string &name, int titleId, bool openDialog)
{
    std::error_code ec;
    if (!name.empty() && std::filesystem::exists(name, ec) && platform::IsFileReadOnly(name)) {
        switch (platform::CSaveAsOverwriteDlg(name).DoModal()) {
        case platform::CSaveAsOverwriteDlg::kOverwrite:
            // Choosing to overwrite skips the file dialog: the read-only mark is removed and the
            // name stays as passed in. The Save As answer leaves the switch and goes on to the
            // dialog, and other answers cancel.
            if (platform::SetFileReadOnly(name, false))
                return true;
            platform::ShowMessage("Could not overwrite file.", platform::Icon::Warning);
            return false;
        case platform::CSaveAsOverwriteDlg::kSaveAs: break;
        default: return false;
        }
    }
    platform::FileDialogRequest request;
    request.kind = openDialog ? platform::FileDialogKind::Open : platform::FileDialogKind::Save;
    request.caption = titleId == kSaveCopyAsTitle ? kSaveCopyAsTitleText : kSaveAsTitleText;
    request.folder = m_host.dialogFolder();
    request.filter = platform::filterFromPipes(kFileFilter);
    request.confirmOverwrite = true;
    const platform::FileDialogResult result = platform::runFileDialog(request);
    if (!result.accepted || result.paths.empty())
        return false;
    name = result.paths.front();
    m_host.rememberDialogFolder(platform::GetDirectoryPart(name));
    return true;
}

bool CZedDoc::OnFileSave()
{
    // A document without a path or with a read-only file cannot be written directly, so both cases
    // go through the prompt.
    if (m_path.empty() || platform::IsFileReadOnly(m_path))
        return DoSave(nullptr, true);
    return DoSave(&m_path, true);
}

bool CZedDoc::OnFileSaveAs()
{
    return DoSave(nullptr, true);
}

bool CZedDoc::SaveModified()
{
    if (!IsModified())
        return true;
    std::string name = !m_path.empty() ? m_path : m_title;
    if (name.empty())
        name = "Untitled";
    switch (platform::ShowMessage("Save changes to " + name + "?", platform::Icon::Warning,
                                  platform::Buttons::YesNoCancel)) {
    // The save's own result is passed on, so a cancelled file dialog or a failed write stops the
    // caller just as Cancel does.
    case platform::Answer::Yes: return OnFileSave();
    case platform::Answer::No: return true;
    default: return false;
    }
}

bool CZedDoc::IsModified() const
{
    return m_forcedModified || m_holder->SendScintilla(QsciScintillaBase::SCI_GETMODIFY) != 0;
}

void CZedDoc::SetModifiedFlag(bool modified)
{
    if (modified) {
        m_forcedModified = true;
    } else {
        // The flag is cleared before the save point is set, because setting it can fire
        // modificationChanged, whose handler reads the flag.
        m_forcedModified = false;
        m_holder->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    }
    UpdateModifiedTitle();
    emit modifiedChanged(IsModified());
}

void CZedDoc::UpdateModifiedTitle()
{
    std::string title = m_title;
    if (IsModified()) {
        // The check keeps repeated calls from stacking stars: "main.c" becomes "main.c*" and stays
        // so until the text is unmodified again. An unchanged title returns below without a
        // signal.
        if (title.find('*') == std::string::npos)
            title += '*';
    } else {
        std::erase(title, '*');
    }
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(QString::fromStdString(m_title));
}

} // namespace qm::editor
