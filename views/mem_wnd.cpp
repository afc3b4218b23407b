/*
 * Builds a memory window from a title, an address box and a hex grid, and keeps the three in step.
 * Most setters store their value in m_settings and hand it to the grid, its model or its page
 * cache. A typed address runs through ParseAndGo() and GoToAddress() to the grid, and a move of
 * the grid comes back as topAddressChanged to update the box. Cells written in the grid go out as
 * bytesWritten, and PatchCache() takes in bytes written elsewhere. Measuring and layout wait until
 * the window is visible.
 */
#include "mem_wnd.h"

#include "platform/message_box.h"
#include "views/address_edit.h"
#include "views/mem_edit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::views {

// The title box is drawn in the application font at 14 px on light grey.
static QFont titleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    return font;
}

MemWnd::MemWnd(int barId, const QString &caption, QWidget *parent)
    : MemWnd(barId, caption, new CMemEdit, parent)
{ }

// The window takes over the grid: it becomes a child of the content widget and is deleted with it.
MemWnd::MemWnd(int barId, const QString &caption, CMemEdit *grid, QWidget *parent)
    : DebugBar(barId, caption, 180, parent)
    , m_grid(grid)
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget(content);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_titleBox = new QLabel(m_header);
    m_titleBox->setObjectName("3095");
    m_titleBox->setFont(titleFont());
    m_titleBox->setEnabled(false);
    m_titleBox->setAutoFillBackground(true);
    QPalette grey = m_titleBox->palette();
    grey.setColor(QPalette::Window, QColor(0xC8, 0xC8, 0xC8));
    // Disabled, yet it must stay legible on the grey.
    grey.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x30, 0x30, 0x30));
    m_titleBox->setPalette(grey);
    m_addressBox = new CAddressEdit(m_header);
    m_addressBox->setObjectName("61906");
    m_addressBox->setFont(titleFont());
    row->addWidget(m_titleBox);
    row->addWidget(m_addressBox, 1);
    m_grid->setParent(content);
    // A grid that already carries an object name keeps it.
    if (m_grid->objectName().isEmpty())
        m_grid->setObjectName("61908");
    column->addWidget(m_header);
    column->addWidget(m_grid, 1);
    placeholder()->hide();
    setWidget(content);

    // Set on the model directly, because the grid's own SetShowAscii() could also ask for a
    // layout, which Relayout() takes care of.
    m_grid->model().SetShowAscii(m_showAscii);
    connect(m_addressBox, &CAddressEdit::goRequested, this, &MemWnd::ParseAndGo);
    connect(m_grid, &CMemEdit::topAddressChanged, this, [this](quint32 top) {
        m_layoutFlag = 0;
        ShowTopAddress(top);
    });
    // The write space is read when a cell is written, so a later SetWriteSpace() counts.
    // QByteArray copies the bytes, so receivers do not depend on the model's pointer.
    m_grid->model().written = [this](std::uint32_t address, const std::uint8_t *data, int n) {
        emit bytesWritten(m_settings.writeSpace, address,
                          QByteArray(reinterpret_cast<const char *>(data), n));
    };
    // The window is not visible yet, so this only marks the layout as pending for showEvent().
    Relayout();
}

void MemWnd::SetTitle(const std::string &title)
{
    m_settings.title = title;
    m_titleBox->setText(QString::fromStdString(title));
    // The title box has a fixed width measured from its text, so a new title needs a new layout.
    Relayout();
}

void MemWnd::SetReadSpace(std::uint8_t space)
{
    m_settings.readSpace = space;
    m_grid->model().cache().SetReadSpace(space);
}

void MemWnd::SetWriteSpace(std::uint8_t space)
{
    m_settings.writeSpace = space;
    m_grid->model().cache().SetWriteSpace(space);
}

void MemWnd::SetAddressDigits(int digits)
{
    m_settings.addressDigits = digits;
    m_grid->model().SetAddressDigits(digits);
}

void MemWnd::SetDigitsPerCell(int digits)
{
    // A 3, for example, becomes 2, and both the settings and the model get the corrected value.
    m_settings.digitsPerCell = (digits == 1 || digits == 2 || digits == 4) ? digits : 2;
    m_grid->model().SetDigitsPerCell(m_settings.digitsPerCell);
}

void MemWnd::SetCellWidth(int bytes)
{
    m_settings.cellWidth = bytes;
    m_grid->model().SetBytesPerCell(bytes);
}

void MemWnd::SetStartAddress(std::uint32_t address)
{
    m_settings.startAddress = address;
    m_grid->model().SetStartAddress(address);
}

void MemWnd::SetEndAddress(std::uint32_t address)
{
    m_settings.endAddress = address;
    // Goes through the grid, not straight to its model, because the scroll bar's range depends on
    // the end address.
    m_grid->SetEndAddress(address);
}

void MemWnd::SetWindowId(int id)
{
    m_settings.windowId = id;
    m_grid->SetWindowId(id);
}

void MemWnd::SetPageCache(int pageSize, int pageCount)
{
    m_settings.pageSize = pageSize;
    m_settings.pageCount = pageCount;
    m_grid->model().cache().Init(pageSize, pageCount);
}

void MemWnd::SetShowAscii(bool show)
{
    m_showAscii = show;
    // With true the grid is laid out again as well, at once if it is shown, else at its next show.
    m_grid->SetShowAscii(show, true);
}

void MemWnd::SetBanked(bool banked)
{
    m_banked = banked;
    // The model needs the flag for the addresses it shows; the copy in m_banked is for parsing
    // typed ones.
    m_grid->model().setBanked(banked);
}

void MemWnd::setDevice(const devices::TargetDeviceRecord &device)
{
    // Kept here as well as in the model, since ParseAndGo() reads typed addresses by the device's
    // rules.
    m_device = device;
    m_grid->model().setDevice(device);
}

void MemWnd::setTargetMemory(TargetMemory *memory)
{
    m_grid->model().cache().setTarget(memory);
}

bool MemWnd::Refresh()
{
    const bool ok = m_grid->model().Refresh();
    // After a failed read neither the grid nor the address box is touched.
    if (ok) {
        m_grid->syncView();
        ShowTopAddress(m_grid->GetFirstVisibleAddress());
    }
    return ok;
}

void MemWnd::ShowUnread()
{
    // The result is ignored on purpose: the view is synced even though the read fails.
    m_grid->model().Refresh();
    m_grid->syncView();
}

int MemWnd::ResetCache()
{
    // Starts no repaint or layout, so the caller decides when the memory is read again.
    return m_grid->model().cache().InvalidateAll();
}

bool MemWnd::GoToAddress(std::uint32_t address)
{
    const GoToResult result = m_grid->GoToAddress(address);
    if (!result.ok) {
        platform::ShowWarning(result.message);
        return false;
    }
    m_layoutFlag = 0;
    // Set after the move, so the box ends up with the address asked for, even if topAddressChanged
    // put the top row's address there on the way.
    m_addressBox->setText(QString::fromStdString(m_grid->model().addressText(address)));
    return true;
}

void MemWnd::ShowTopAddress(std::uint32_t address)
{
    m_addressBox->setText(QString::fromStdString(m_grid->model().addressText(address)));
    m_addressBox->Redraw();
}

void MemWnd::SetFont(const QFont &font)
{
    setFont(font);
    m_addressBox->SetLogFont(font);
    m_grid->ApplyFont(font);
    // Comes last, because the header's height is taken from the grid's new line height.
    Relayout();
}

void MemWnd::PatchCache(std::uint32_t byteAddress, const std::uint8_t *data, int count)
{
    m_grid->model().cache().PatchBytes(byteAddress, data, count);
    // The cache is patched first, since the layout rebuilds the grid's text from it.
    if (isVisible())
        m_grid->SetLayoutRect();
}

bool MemWnd::GoToRelative(std::uint32_t address)
{
    // Takes an absolute address and turns it into an offset from the window's start: 0x8010 with
    // start 0x8000 goes to 0x10.
    return GoToAddress(address - m_settings.startAddress);
}

void MemWnd::Relayout()
{
    // The header measures the grid's font: a hidden window has it done at its first show.
    if (!isVisible()) {
        m_relayoutPending = true;
        m_layoutFlag = 0;
        return;
    }
    m_relayoutPending = false;
    // One and a half grid lines, rounded down: 17 px gives 25. The address box's minimum height
    // wins if it is larger.
    const int headerHeight = m_grid->lineHeight() * 3 / 2;
    m_header->setFixedHeight(std::max(headerHeight, m_addressBox->minimumSizeHint().height()));
    const QFontMetrics metrics(m_titleBox->font());
    // One average character wider than the text, so the title does not touch the address box.
    m_titleBox->setFixedWidth(metrics.horizontalAdvance(m_titleBox->text())
                              + metrics.averageCharWidth());
    m_layoutFlag = 0;
    // Without any height there are no rows to lay out yet.
    if (m_grid->viewport()->height() > 0)
        m_grid->SetLayoutRect();
}

void MemWnd::showEvent(QShowEvent *event)
{
    DebugBar::showEvent(event);
    // A later show with nothing pending keeps the header's sizes as they are.
    if (!m_relayoutPending)
        return;
    Relayout();
    // The header's sizes came after the show had laid the window out: again now, not at the
    // next turn of the event loop.
    m_header->layout()->activate();
    widget()->layout()->activate();
}

void MemWnd::readOnlyChanged(bool readOnly)
{
    // DebugBar reports the change through this hook, and the grid hands it on to its model.
    m_grid->setReadOnly(readOnly);
}

void MemWnd::ParseAndGo(const QString &text)
{
    // The text is read with the device's and the bank's rules. On failure the user sees the
    // parser's message and the grid stays where it was.
    const GoToResult parsed = parseAddressInput(m_device, text.toStdString(), m_banked);
    if (!parsed.ok) {
        platform::ShowWarning(parsed.message);
        return;
    }
    // The parsed address goes in unchanged; unlike in GoToRelative(), the start address is not
    // subtracted.
    GoToAddress(parsed.address);
}

} // namespace qm::views
