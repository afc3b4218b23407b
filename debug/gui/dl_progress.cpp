/*
 * Shows the progress of an operation that runs on the same thread as the dialog. The operation
 * calls setPos() and checkCancelled() between its steps, and these pump events so that painting
 * and Cancel clicks get through. Cancel only sets a flag and hides the window; the operation must
 * ask for the flag and stop by itself.
 */
#include "dl_progress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::debug::gui {

CDLprogress::CDLprogress(const std::string &title, QWidget *owner, std::function<void()> pump)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint)
    , m_pump(std::move(pump))
{
    setObjectName("CDLprogress131");
    setWindowTitle(QString::fromStdString(title.empty() ? "Downloading to flash" : title));
    m_status = new QLabel(this);
    m_status->setObjectName("1084");
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("1085");
    m_bar->setTextVisible(false);
    m_percent = new QLabel("0%", this);
    m_percent->setObjectName("1083");
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName("2");
    connect(cancel, &QPushButton::clicked, this, &CDLprogress::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_percent);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(row);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);

    m_bar->setRange(m_lower, m_upper);
    m_bar->setValue(m_lower);
    // The rest of the program takes no input while the operation runs, but it keeps painting.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    // show() only schedules painting, so one pump follows to bring the dialog up before the first
    // step of the operation.
    show();
    pumpEvents();
}

CDLprogress::~CDLprogress() = default;

// Without a pump from the caller, Qt's own event processing takes its place.
void CDLprogress::pumpEvents()
{
    if (m_pump)
        m_pump();
    else
        QCoreApplication::processEvents();
}

void CDLprogress::setStatusText(const std::string &text)
{
    m_status->setText(QString::fromStdString(text));
}

// The bar never gets a maximum below its minimum. The position is kept and the percentage
// recalculated: position 50 in a new range of 0 to 200 shows 25%.
void CDLprogress::setRange32(std::int32_t lower, std::int32_t upper)
{
    m_lower = lower;
    m_upper = upper;
    m_bar->setRange(lower, std::max(lower, upper));
    showPercent();
}

void CDLprogress::setStep(std::int32_t step)
{
    m_step = step;
}

// Stores the position as given and clamps only what the bar shows, since QProgressBar ignores
// values out of range. Returns the position before this call.
std::int32_t CDLprogress::setPos(std::int32_t position)
{
    pumpEvents();
    const std::int32_t previous = m_position;
    m_position = position;
    m_bar->setValue(std::clamp(position, m_bar->minimum(), m_bar->maximum()));
    showPercent();
    return previous;
}

// Pumps first, so that a click still waiting in the queue counts. Reading clears the flag: one
// Cancel is reported once, and the caller must act on that true.
bool CDLprogress::checkCancelled()
{
    pumpEvents();
    const bool cancelled = m_cancelled;
    m_cancelled = false;
    return cancelled;
}

QString CDLprogress::percentText() const
{
    return m_percent->text();
}

void CDLprogress::showPercent()
{
    // A range of no width has no percentage; every caller sets a count of at least 1.
    const std::int64_t width = std::int64_t(m_upper) - m_lower;
    // The 64-bit arithmetic keeps the difference and the multiplication by 100 from overflowing.
    // Division truncates, so 1 of 3 shows 33%.
    const std::int64_t p = width > 0 ? (std::int64_t(m_position) - m_lower) * 100 / width : 0;
    // Past the end the label wraps, as it always has: 150 of 100 shows 50%.
    const QString text = QString("%1%").arg(p == 100 ? 100 : p % 100);
    if (m_percent->text() != text)
        m_percent->setText(text);
}

// QDialog::reject() is not called: the object has to stay usable for the operation, which learns
// of the cancel from checkCancelled().
void CDLprogress::reject()
{
    m_cancelled = true;
    hide();
}

} // namespace qm::debug::gui
