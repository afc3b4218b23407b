/*
 * Lays out the disassembly window and keeps its grid at the program counter. The constructor moves
 * the grid out of the base window's layout into a body widget, whose resize events drive
 * placeBody(). GoToRelative() scrolls the model first and then marks the row, and Relayout() ends
 * with the same step when a program counter source is bound.
 */
#include "dis_mem_wnd.h"

#include "views/address_edit.h"

#include "views/dis_mask.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>

namespace qm::views {

// The grid handed to the base must be a CDisMask, because disGrid() casts to it unchecked.
DissMemWnd::DissMemWnd(int barId, const QString &caption, QWidget *parent)
    : MemWnd(barId, caption, new CDisMask, parent)
{
    titleBox()->setObjectName("61911");
    addressBox()->setObjectName("61912");
    QPalette grey = titleBox()->palette();
    grey.setColor(QPalette::Window, QColor(0xC3, 0xC3, 0xC3));
    titleBox()->setPalette(grey);

    // Below the header: two grey margin strips at the left edge and the grid 8 pixels in,
    // over them.
    QWidget *content = grid()->parentWidget();
    m_body = new QWidget(content);
    // replaceWidget returns the old layout item, which the caller owns; deleting it does not
    // delete the grid.
    delete content->layout()->replaceWidget(grid(), m_body);
    const char *ids[2] = {"61913", "61914"};
    for (int i = 0; i < 2; ++i) {
        auto *margin = new QPlainTextEdit(m_body);
        margin->setObjectName(ids[i]);
        margin->setReadOnly(true);
        margin->setEnabled(false);
        margin->setFrameShape(QFrame::NoFrame);
        margin->setTextInteractionFlags(Qt::NoTextInteraction);
        margin->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        margin->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette palette = margin->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive,
                                           QPalette::Disabled})
            palette.setColor(group, QPalette::Base, QColor(0xC3, 0xC3, 0xC3));
        margin->setPalette(palette);
        m_margins[i] = margin;
    }
    grid()->setParent(m_body);
    // setParent hides a widget, so the grid has to be shown again.
    grid()->show();
    grid()->raise();
    // The body places the grid by hand, so it carries the grid's minimum to the dock layout.
    m_body->setMinimumHeight(grid()->minimumSizeHint().height());
    m_body->installEventFilter(this);
}

bool DissMemWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::Resize)
        placeBody();
    return MemWnd::eventFilter(watched, event);
}

void DissMemWnd::placeBody()
{
    const QRect inside = m_body->rect();
    // The strips are 10 pixels wide and the grid covers them from pixel 8, so 8 stay in view. In a
    // body 300 wide the grid gets 292.
    for (QWidget *margin : m_margins)
        margin->setGeometry(0, 0, 10, inside.height());
    grid()->setGeometry(inside.adjusted(8, 0, 0, 0));
}

void DissMemWnd::setDisassembler(const objfiles::CDisassembly *disassembler)
{
    disGrid()->disModel().setDisassembler(disassembler);
}

void DissMemWnd::HighlightPc()
{
    // Without a bound source the grid is only repainted.
    if (m_pc)
        disGrid()->disModel().HighlightPc(m_pc());
    disGrid()->syncView();
}

void DissMemWnd::Relayout()
{
    // A hidden window is not scrolled to the program counter.
    if (!isVisible()) {
        MemWnd::Relayout();
        return;
    }
    m_body->setMinimumHeight(grid()->minimumSizeHint().height());
    MemWnd::Relayout();
    if (m_pc)
        GoToRelative(m_pc());
}

bool DissMemWnd::GoToRelative(std::uint32_t address)
{
    DisGridModel &model = disGrid()->disModel();
    // The model takes an offset from its start: address 0x1234 with a start of 0x1000 goes to
    // 0x234.
    model.GoTo(address - model.startAddress());
    SetLayoutFlag(0);
    HighlightPc();
    return true;
}

} // namespace qm::views
