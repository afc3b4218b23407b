/*
 * Loads a register definition file into a model and shows its rows in a tree inside a dock. A load
 * finds the file, parses it, gives the model the current bus and then draws the rows; a refresh
 * repeats the last steps. A typed value goes from the tree through the tab to the model, which
 * writes it over the bus, and a posted refresh brings the result back. Tree items and model rows
 * are matched by index alone, so showRegisterRows has to follow whatever adds or removes rows.
 */
#include "external_reg_view_wnd.h"

#include "platform/file_dialog_service.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/user_file.h"
#include "views/dock_room.h"

#include <QHeaderView>

#include <filesystem>
#include <optional>

namespace qm::views {

// A definition file is a few hundred lines; anything far larger is some other file.
static constexpr std::uintmax_t kLargestDefinition = 1 << 20;
// The problems a load names at most; the rest are counted.
static constexpr std::size_t kProblemsShown = 8;

// Bytes from 0x80 up are shown as Latin-1.
static QString shown(const std::string &text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

CExternalWatchTreeWnd::CExternalWatchTreeWnd(CExternalRegViewWnd &view, QWidget *parent)
    : WatchTreeWnd(CExternalRegViewWnd::TreeId, parent)
    , m_view(view)
{
    setObjectName("ExternalRegisters");
    setColumnCount(3);
    setHeaderLabels({tr("Label"), tr("Value"), tr("Offset")});
    setColumnWidth(0, 110);
    setColumnWidth(1, 55);
    setColumnWidth(2, 50);
    setRootIsDecorated(false);
}

// Compares the row count first and then the labels. If both match, the items stay, and with them
// the selection and scroll position; otherwise the tree is rebuilt with empty values, which the
// last loop fills in.
void CExternalWatchTreeWnd::showRegisterRows()
{
    const std::vector<ExtRegRow> &rows = m_view.model().rows();
    bool same = topLevelItemCount() == int(rows.size());
    for (int i = 0; same && i < topLevelItemCount(); ++i)
        same = topLevelItem(i)->text(0) == shown(rows[std::size_t(i)].label());
    if (!same) {
        clear();
        for (const ExtRegRow &row : rows) {
            auto *item = new QTreeWidgetItem({shown(row.label()), {}, shown(row.offset)});
            // Qt's tree items are not editable by default. The flag lets an editor open at all,
            // while canEdit decides for the moment.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            addTopLevelItem(item);
        }
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QString value = shown(rows[std::size_t(i)].value);
        if (topLevelItem(i)->text(1) != value)
            topLevelItem(i)->setText(1, value);
    }
}

// Only top-level items stand for registers, and without a host nothing can be edited.
bool CExternalWatchTreeWnd::canEdit(const QTreeWidgetItem *item) const
{
    ExternalRegViewHost *host = m_view.viewHost();
    return item && !item->parent() && host && host->connectedIdle();
}

bool CExternalWatchTreeWnd::commitEdit(const QTreeWidgetItem *item, const QString &text)
{
    // Asked again here because the target may have started running while the editor was open.
    if (!canEdit(item))
        return false;
    // The cast is needed because Qt's lookup takes a non-const pointer; the item is not changed.
    return m_view.tabs()->OnEndValueEdit(indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)),
                                         text);
}

bool CExternalWatchTreeWnd::RemoveSelected()
{
    // With no current item the row is -1, and the tree is redrawn only if the model reports a
    // removal.
    const int row = indexOfTopLevelItem(currentItem());
    if (!m_view.model().removeRow(row))
        return false;
    showRegisterRows();
    return true;
}

CExternalTabWnd::CExternalTabWnd(CExternalRegViewWnd &view, QWidget *parent)
    : QTabWidget(parent)
    , m_view(view)
{ }

bool CExternalTabWnd::OnEndValueEdit(int row, const QString &text)
{
    ExternalRegViewHost *host = m_view.viewHost();
    // An emptied cell counts as no edit, so nothing is written to the target.
    if (!host || text.isEmpty())
        return false;
    m_view.model().setBus(host->bus());
    if (!m_view.model().editValue(row, text.toLatin1().toStdString()))
        return false;
    // Posted rather than called, because a refresh may rebuild the tree and delete the item whose
    // edit is still being finished.
    host->postCommand(WatchTreeWnd::RefreshCommand);
    return true;
}

void CExternalRegViewWnd::setVisible(bool visible)
{
    // The qualified call reaches the base class directly; a plain setVisible would be dispatched
    // back here without end.
    setVisibleWithRoomOnScreen(*this, visible, [this](bool v) { QDockWidget::setVisible(v); });
}

CExternalRegViewWnd::CExternalRegViewWnd(int barId, const QString &caption, QWidget *parent)
    : QDockWidget(caption, parent)
    , m_barId(barId)
{
    setObjectName(QString("ExternalRegisters%1").arg(barId));
    // Both widgets keep a reference to this view and have Qt parents that delete them. The tree is
    // created second because the tab widget is its parent.
    m_tabs = new CExternalTabWnd(*this, this);
    m_tree = new CExternalWatchTreeWnd(*this, m_tabs);
    m_tree->setHost(this);
    m_tabs->addTab(m_tree, QString());
    setWidget(m_tabs);
}

void CExternalRegViewWnd::SetName(const std::string &name)
{
    m_name = name;
    m_tabs->setTabText(0, shown(name));
}

// An exact match wins over one that differs in case. When neither exists the plain path is still
// returned, so that the read reports it missing and the caller can ask for a file.
std::string CExternalRegViewWnd::definitionPath() const
{
    if (!m_pathOverride.empty())
        return m_pathOverride;
    const std::string path = (platform::dataFolder("IDEfiles") / m_name).string();
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return path;
    return platform::findFileIgnoringCase(path).value_or(path);
}

namespace {

enum class FileRead { Read, Missing, TooLarge };

// What is not a readable regular file is looked for elsewhere, as a missing one is.
FileRead readDefinition(const std::string &path, std::string &bytes)
{
    const std::optional<platform::FileRefusal> refused
        = platform::readUserFile(path, kLargestDefinition, bytes);
    if (!refused)
        return FileRead::Read;
    return refused->kind == platform::FileRefusal::Kind::TooLarge ? FileRead::TooLarge
                                                                  : FileRead::Missing;
}

} // namespace

// Each pass tries one path. A missing file leads to the browse dialog, and the choice is tried in
// the next pass, so an unreadable choice asks again. The connection is tested anew each time,
// since it may have gone while the dialog was open.
bool CExternalRegViewWnd::LoadRegisterFile()
{
    for (;;) {
        if (!m_host || !m_host->isConnected()) {
            platform::ShowWarning("The IDE is not connected to a device.");
            return false;
        }
        const std::string path = definitionPath();
        // Happens before the read, so the old registers are cleared even if the load is then
        // refused or cancelled.
        ClearRegisters();
        std::string bytes;
        const FileRead read = readDefinition(path, bytes);
        if (read == FileRead::TooLarge) {
            // Forgetting the chosen path makes the next load start from the data folder instead of
            // meeting the same oversized file.
            m_pathOverride.clear();
            platform::ShowWarning(path + " is too large to be a register definition file.");
            return false;
        }
        if (read == FileRead::Missing) {
            const std::optional<std::string> chosen = platform::getOpenFileName(
                "Unable to locate " + m_name + ".  Please browse to file.",
                platform::dataFolder("IDEfiles").string(),
                "Configuration Settings (*.[iI][nN][iI]);;All Files (*)");
            if (!chosen)
                return false;
            // Stays in force after a successful load, so later loads use this file directly until
            // the override is cleared.
            m_pathOverride = *chosen;
            continue;
        }
        ExtRegDefinition definition
            = parseExtRegDefinition(bytes, std::filesystem::path(path).filename().string());
        // Taken out first, because the definition itself is moved into the model before the
        // problems are shown.
        std::vector<std::string> problems = std::move(definition.problems);
        m_model.setBus(m_host->bus());
        m_model.load(std::move(definition));
        m_tree->showRegisterRows();
        // Problems do not fail the load: the usable rows are already shown and the result is still
        // true. With 11 problems the message lists 8 and ends in "(3 more)"; with exactly 8 that
        // last line is left out.
        if (!problems.empty()) {
            std::string text = path + " could not be used in full:";
            for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
                text += "\n" + problems[i];
            if (problems.size() > kProblemsShown)
                text += "\n(" + std::to_string(problems.size() - kProblemsShown) + " more)";
            platform::ShowWarning(text);
        }
        return true;
    }
}

void CExternalRegViewWnd::Refresh()
{
    if (!m_model.loaded())
        return;
    // Without a host the model gets a null bus instead of keeping the pointer from an earlier
    // call.
    m_model.setBus(m_host ? m_host->bus() : nullptr);
    m_model.Refresh();
    m_tree->showRegisterRows();
}

void CExternalRegViewWnd::SetRadix(int radix)
{
    // The tree is not redrawn here; it picks up the model's values at the next showRegisterRows,
    // as in Refresh.
    m_model.SetRadix(radix);
}

void CExternalRegViewWnd::SetFont(const QFont &font)
{
    m_tree->SetTreeFont(font);
}

void CExternalRegViewWnd::ClearRegisters()
{
    m_model.ClearRegisters();
    m_tree->showRegisterRows();
}

// The tree's requests arrive here, because the constructor made this view its host, and go on to
// the program's host. Without one they are dropped.
void CExternalRegViewWnd::postCommand(int id)
{
    if (m_host)
        m_host->postCommand(id);
}

void CExternalRegViewWnd::showWatchMenu(const QPoint &globalPos)
{
    if (m_host)
        m_host->showViewMenu(globalPos);
}

} // namespace qm::views
