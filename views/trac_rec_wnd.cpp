/*
 * Shows the trace record and edits its configuration. Raw trace bytes go into TracRecModel, which
 * the edit control displays. A double click is turned into a text position, then into a code
 * address, and leaves as the addressActivated signal. The configuration dialog is separate: it
 * converts between a byte and six check boxes through one table, and notes a flush request for its
 * caller to act on.
 */
#include "trac_rec_wnd.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::views {

TracRecEdit::TracRecEdit(QWidget *parent)
    : CGenRegEdit(std::make_unique<TracRecModel>(), parent)
{ }

void TracRecEdit::mousePressEvent(QMouseEvent *event)
{
    // Single clicks do nothing: the window only answers double clicks.
    setFocus();
    // The base handler isn't called, so the press starts no selection.
    event->accept();
}

void TracRecEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    setFocus();
    event->accept();
    const int pos = positionAt(event->position().toPoint());
    // A negative position means the click hit no text.
    if (pos < 0)
        return;
    // Equal ends give an empty selection, which places the caret without marking text.
    buffer().setSelection(pos, pos);
    // An entry without an address emits nothing, though the caret has moved.
    if (const auto address = traceModel().AddressAt(pos))
        emit addressActivated(*address);
}

// Creating a TracRecEdit here is what makes the casts in model() and traceEdit() valid.
TracRecWnd::TracRecWnd(int barId, const QString &caption, int size, QWidget *parent)
    : RegWnd(barId, caption, size, new TracRecEdit, "62090", parent)
{ }

TracRecModel &TracRecWnd::model() const
{
    return static_cast<TracRecModel &>(m_edit->model());
}

void TracRecWnd::ShowTraceBuffer(std::span<const std::uint8_t> raw, std::uint8_t configuration)
{
    model().ShowTraceBuffer(raw, configuration);
    m_edit->syncView();
}

void TracRecWnd::SetBanked(bool banked)
{
    // This setter and the two below for derivative and record count change only the model;
    // ShowTraceBuffer() is what syncs the edit control.
    model().SetBanked(banked);
}

bool TracRecWnd::IsBanked() const
{
    return model().IsBanked();
}

void TracRecWnd::SetDerivative(std::uint8_t code)
{
    model().SetDerivative(code);
}

void TracRecWnd::SetRecordCount(int count)
{
    model().SetRecordCount(count);
}

namespace {
struct TraceBox
{
    std::uint8_t bit;
    const char *text;
    const char *id;
};
// The row order is the order on screen. The loops run to m_boxes.size(), which is 6, and index
// this table too, so the array and the table must keep the same length.
constexpr TraceBox kTraceBoxes[] = {
    {trace::kBranchSource, "Branch Source", "1495"},
    {trace::kBranchDestination, "Branch Destination", "1496"},
    {trace::kIsrAndReti, "ISR and RETI", "1497"},
    {trace::kCallAndRet, "CALL and RET", "1498"},
    {trace::kConditional, "Conditional Branches and Jumps", "1499"},
    {trace::kCompression, "Enable Record Compression", "1500"},
};
} // namespace

TracRecConfigDlg::TracRecConfigDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("199");
    setWindowTitle(tr("Trace Record Configuration"));
    auto *layout = new QVBoxLayout(this);
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i] = new QCheckBox(tr(kTraceBoxes[i].text), this);
        m_boxes[i]->setObjectName(kTraceBoxes[i].id);
        layout->addWidget(m_boxes[i]);
    }
    auto *flush = new QPushButton(tr("Flush Trace Record"), this);
    flush->setObjectName("1025");
    // Otherwise Enter could press this button when it has the focus, as dialog buttons are
    // auto-default.
    flush->setAutoDefault(false);
    // Only records the request; the dialog stays open and the caller asks flushRequested().
    connect(flush, &QPushButton::clicked, this, [this] { m_flush = true; });
    layout->addWidget(flush);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TracRecConfigDlg::setConfiguration(std::uint8_t configuration)
{
    // Clears a request left from an earlier use of the same dialog.
    m_flush = false;
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(configuration & kTraceBoxes[i].bit);
}

std::uint8_t TracRecConfigDlg::configuration() const
{
    // Built up from zero, so a bit without a box isn't carried over from setConfiguration(). With
    // just "ISR and RETI" and "CALL and RET" ticked, the result is kIsrAndReti | kCallAndRet.
    std::uint8_t value = 0;
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i]->isChecked())
            value |= kTraceBoxes[i].bit;
    }
    return value;
}

QCheckBox *TracRecConfigDlg::box(std::uint8_t bit) const
{
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        // Needs an exact match: a mask combining two boxes' bits finds none and gives null.
        if (kTraceBoxes[i].bit == bit)
            return m_boxes[i];
    }
    return nullptr;
}

} // namespace qm::views
