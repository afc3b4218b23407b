/*
 * Builds and drives the docked panel of one USB endpoint: a title, five flag boxes, and an IN and
 * an OUT pane joining a byte count, an offset box and a memory grid. Flags and counts are stored
 * in the model first and the controls are filled from it, so Relayout can redo captions, boxes and
 * pane visibility from that state alone. FIFO bytes take another path: UpdateAll has each grid
 * refresh through its own cache. A typed offset passes through goTyped to GoToAddress, and a
 * scrolled grid reports back through ShowTopAddress.
 */
#include "usb_fifo_wnd.h"

#include "platform/message_box.h"
#include "views/address_edit.h"
#include "views/mem_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm::views {

// Captions are bold on the menu colour, as the memory windows' titles.
static QLabel *captionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont bold = QApplication::font();
    bold.setBold(true);
    label->setFont(bold);
    // A disabled label takes its text colour from the Disabled group, so that group is set below;
    // otherwise the caption would be drawn in the style's greyed-out colour.
    label->setEnabled(false);
    label->setAutoFillBackground(true);
    QPalette grey = label->palette();
    grey.setColor(QPalette::Window, QColor(0xC8, 0xC8, 0xC8));
    grey.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x30, 0x30, 0x30));
    label->setPalette(grey);
    return label;
}

// The order matters: both panes must exist before SetFifoSizes reaches their grids, and the boxes
// and panes before Relayout fills them. Relayout is virtual, but called from here it runs this
// class's version even for a derived object.
USBFIFOWnd::USBFIFOWnd(int barId, const QString &caption, QWidget *parent)
    : DebugBar(barId, caption, 220, parent)
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    m_title = captionLabel(content);
    m_title->setObjectName("62099");
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setText(QString::fromStdString(m_endpointName));
    column->addWidget(m_title);
    auto *boxes = new QWidget(content);
    auto *row = new QHBoxLayout(boxes);
    row->setContentsMargins(4, 0, 4, 0);
    // Listed in FifoCheck order, not numeric order: box 0 is 63001 and box 1 is 63000. Each
    // position must keep matching kFifoCheckTexts.
    static constexpr int kCheckIds[] = {63001, 63000, 63002, 63003, 63004};
    for (std::size_t i = 0; i < m_checks.size(); ++i) {
        auto *box = new QCheckBox(QString::fromLatin1(kFifoCheckTexts[i]), boxes);
        box->setObjectName(QString::number(kCheckIds[i]));
        // They show the endpoint's flags; a click must not change them.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        // A programmatic click() can still emit clicked; the handler then puts the model's state
        // back. setChecked does not emit clicked, so this cannot recurse.
        connect(box, &QCheckBox::clicked, this,
                [this, i] { m_checks[i]->setChecked(m_model.checked(FifoCheck(i))); });
        row->addWidget(box);
        m_checks[i] = box;
    }
    row->addStretch(1);
    column->addWidget(boxes);
    buildPane(FifoPane::In, content);
    buildPane(FifoPane::Out, content);
    placeholder()->hide();
    setWidget(content);
    SetFifoSizes(64, 64);
    Relayout();
}

// Fills one entry of m_panes, which the accessors and loops then use. The count and offset rows
// share one header widget so that Relayout can hide them together. content must already have its
// QVBoxLayout, as the casts below depend on it.
void USBFIFOWnd::buildPane(FifoPane pane, QWidget *content)
{
    const bool in = pane == FifoPane::In;
    Pane &p = m_panes[index(pane)];
    p.header = new QWidget(content);
    auto *rows = new QVBoxLayout(p.header);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    auto addRow = [&](QLabel *caption, QWidget *box) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(caption);
        row->addWidget(box, 1);
        rows->addLayout(row);
    };
    p.countCaption = captionLabel(p.header);
    p.countCaption->setObjectName(in ? "63011" : "63013");
    p.count = new QLineEdit(p.header);
    p.count->setObjectName(in ? "63012" : "63014");
    p.count->setReadOnly(true);
    addRow(p.countCaption, p.count);
    p.offsetCaption = captionLabel(p.header);
    p.offsetCaption->setObjectName(in ? "63005" : "63008");
    p.offset = new CAddressEdit(p.header);
    p.offset->setObjectName(in ? "63006" : "63009");
    p.offset->SetDefaultFont();
    addRow(p.offsetCaption, p.offset);
    p.grid = new CMemEdit(content);
    p.grid->setObjectName(in ? "63007" : "63010");
    static_cast<QVBoxLayout *>(content->layout())->addWidget(p.header);
    // Within the column only the grids have a stretch factor, so spare height goes to them and not
    // to the title, boxes or headers.
    static_cast<QVBoxLayout *>(content->layout())->addWidget(p.grid, 1);
    MemGridModel &grid = p.grid->model();
    grid.SetShowAscii(true);
    setUpFifoGrid(grid, 64, in ? 32 : 33, 3);
    connect(p.offset, &CAddressEdit::goRequested, this,
            [this, pane](const QString &text) { goTyped(pane, text); });
    connect(p.grid, &CMemEdit::topAddressChanged, this, [this, pane](quint32 top) {
        m_layoutFlag = 0;
        ShowTopAddress(top, int(index(pane)));
    });
}

void USBFIFOWnd::SetReadSpaces(std::uint8_t inSpace, std::uint8_t outSpace)
{
    // The two caches get separate codes, so one address, such as 0, can mean the IN FIFO in one
    // grid and the OUT FIFO in the other.
    grid(FifoPane::In)->model().cache().SetReadSpace(inSpace);
    grid(FifoPane::Out)->model().cache().SetReadSpace(outSpace);
}

void USBFIFOWnd::SetWindowId(int id)
{
    for (Pane &p : m_panes)
        p.grid->SetWindowId(id);
}

void USBFIFOWnd::SetAddressDigits(int digits)
{
    for (Pane &p : m_panes)
        p.grid->model().SetAddressDigits(digits);
}

void USBFIFOWnd::SetDigitsPerCell(int digits)
{
    for (Pane &p : m_panes)
        p.grid->model().SetDigitsPerCell(digits);
}

void USBFIFOWnd::SetCellWidth(int bytes)
{
    for (Pane &p : m_panes)
        p.grid->model().SetBytesPerCell(bytes);
}

void USBFIFOWnd::SetStartAddress(std::uint32_t address)
{
    for (Pane &p : m_panes)
        p.grid->model().SetStartAddress(address);
}

void USBFIFOWnd::SetEndpointName(const std::string &name)
{
    m_endpointName = name;
    m_title->setText(QString::fromStdString(name));
}

void USBFIFOWnd::SetFifoSizes(std::uint32_t inSize, std::uint32_t outSize)
{
    grid(FifoPane::In)->SetEndAddress(inSize);
    grid(FifoPane::Out)->SetEndAddress(outSize);
}

void USBFIFOWnd::SetSingleFifoMode()
{
    m_model.setSingleFifoMode();
    Relayout();
}

void USBFIFOWnd::setTargetMemory(TargetMemory *memory)
{
    for (Pane &p : m_panes)
        p.grid->model().cache().setTarget(memory);
}

void USBFIFOWnd::SetEndpointState(const UsbFifoFlags &flags)
{
    // The model must change before Relayout, which reads check states, captions and pane
    // visibility from it; the other way round would show the previous flags.
    m_model.setFlags(flags);
    Relayout();
}

void USBFIFOWnd::setCount(FifoPane pane, int count)
{
    m_model.setCount(pane, count);
    // Only this one box is rewritten; a later Relayout repeats the same text from the model.
    countBox(pane)->setText(QString::fromStdString(m_model.countText(pane)));
}

// Both panes are visited even if the first one fails, so each grid is redrawn and each offset box
// follows its grid's first visible address.
std::int32_t USBFIFOWnd::UpdateAll()
{
    std::int32_t status = 0;
    for (FifoPane pane : {FifoPane::In, FifoPane::Out}) {
        CMemEdit *g = grid(pane);
        // The first failure is kept. std::min makes a failed refresh negative even if the grid's
        // last status is not: 0 becomes -1, while -5 stays -5.
        if (!g->model().Refresh() && status >= 0)
            status = std::min(g->model().lastReadStatus(), -1);
        g->syncView();
        ShowTopAddress(g->GetFirstVisibleAddress(), int(index(pane)));
    }
    return status;
}

// An invalid pane number returns false silently, while an address the grid refuses is explained to
// the user. On success the offset box is rewritten, so typed text is replaced by the grid model's
// own address format.
bool USBFIFOWnd::GoToAddress(std::uint32_t address, int pane)
{
    if (!UsbFifoModel::isPane(pane))
        return false;
    const FifoPane p = pane == 0 ? FifoPane::In : FifoPane::Out;
    const GoToResult result = grid(p)->GoToAddress(address);
    if (!result.ok) {
        platform::ShowWarning(result.message);
        return false;
    }
    m_layoutFlag = 0;
    ShowTopAddress(address, pane);
    return true;
}

void USBFIFOWnd::ShowTopAddress(std::uint32_t address, int pane)
{
    if (!UsbFifoModel::isPane(pane))
        return;
    const FifoPane p = pane == 0 ? FifoPane::In : FifoPane::Out;
    offsetBox(p)->setText(QString::fromStdString(grid(p)->model().addressText(address)));
    offsetBox(p)->Redraw();
}

void USBFIFOWnd::goTyped(FifoPane pane, const QString &text)
{
    // Text that cannot be parsed stops here; a parsed address outside the pane's range is refused
    // later, in GoToAddress.
    const GoToResult parsed = parseAddressInput({}, text.toStdString(), false);
    if (!parsed.ok) {
        platform::ShowWarning(parsed.message);
        return;
    }
    GoToAddress(parsed.address, int(index(pane)));
}

void USBFIFOWnd::SetFont(const QFont &font)
{
    // The bar's own title stays as every debug window's; its controls take the font, the
    // captions in bold as before.
    QFont bold = font;
    bold.setBold(true);
    m_title->setFont(bold);
    for (QCheckBox *box : m_checks)
        box->setFont(font);
    for (Pane &p : m_panes) {
        p.countCaption->setFont(bold);
        p.offsetCaption->setFont(bold);
        p.offset->SetLogFont(font);
        p.count->setFont(font);
        p.grid->ApplyFont(font);
    }
    // Last, because the caption widths are measured with the fonts set above.
    Relayout();
}

// Two passes are needed: the first finds the widest of the four captions, hidden panes included,
// and the second gives that width to them all, so the boxes of both panes start at the same
// horizontal position.
void USBFIFOWnd::Relayout()
{
    for (std::size_t i = 0; i < m_checks.size(); ++i) {
        m_checks[i]->setChecked(m_model.checked(FifoCheck(i)));
        m_checks[i]->setEnabled(m_model.checkBoxesEnabled());
    }
    int captionWidth = 0;
    for (FifoPane pane : {FifoPane::In, FifoPane::Out}) {
        Pane &p = m_panes[index(pane)];
        p.countCaption->setText(QString::fromStdString(m_model.countCaption(pane)));
        p.offsetCaption->setText(QString::fromStdString(m_model.offsetCaption(pane)));
        const QFontMetrics metrics(p.countCaption->font());
        // Both captions of a pane are given the same font, so one metrics object serves them. One
        // average character is added as a margin: a 50-pixel text with an average of 7 needs 57.
        for (QLabel *c : {p.countCaption, p.offsetCaption})
            captionWidth = std::max(captionWidth, metrics.horizontalAdvance(c->text())
                                                      + metrics.averageCharWidth());
        const bool shown = m_model.paneShown(pane);
        p.header->setVisible(shown);
        p.grid->setVisible(shown);
        p.count->setText(QString::fromStdString(m_model.countText(pane)));
    }
    for (Pane &p : m_panes) {
        p.countCaption->setFixedWidth(captionWidth);
        p.offsetCaption->setFixedWidth(captionWidth);
        // isVisible is false while any parent is hidden, so a grid in a hidden dock, or one
        // without height yet, is left alone here.
        if (p.grid->isVisible() && p.grid->viewport()->height() > 0)
            p.grid->SetLayoutRect();
    }
    m_layoutFlag = 0;
}

void USBFIFOWnd::readOnlyChanged(bool)
{
    // The FIFOs are shown, never typed into, whatever the run state.
    for (Pane &p : m_panes)
        p.grid->setReadOnly(true);
}

} // namespace qm::views
