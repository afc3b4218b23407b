/*
 * Implements two unrelated wait dialogs. CProgressDlg polls a byte counter from a timer, updates
 * its caption and bar, and ends itself with a notice when the transfer is no longer running.
 * CResetDlg is modeless: it disables its owner's window while shown, passes a cancel on to a
 * callback and stays up until DestroyWindow is called or the object is destroyed.
 */
#include "progress_dlg.h"

#include "adapter/connection_models.h"
#include "platform/message_box.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace qm::adapter {

CProgressDlg::CProgressDlg(std::function<std::uint64_t()> sent, std::uint64_t total,
                           QWidget *parent)
    : QDialog(parent)
    , m_sent(std::move(sent))
    , m_total(total)
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_timer(new QTimer(this))
{
    setObjectName("CProgressDlg");
    setWindowTitle("File Transfer - 0%");
    m_bar->setObjectName("1012");
    // The bar counts in bytes; a total of 0 shows a full bar rather than a busy one.
    const int maximum = int(std::min<std::uint64_t>(total, std::numeric_limits<int>::max()));
    // At least 1, because a range of 0 to 0 makes Qt draw a busy indicator.
    m_bar->setRange(0, std::max(maximum, 1));
    m_bar->setValue(0);
    m_cancel->setObjectName("IDCANCEL");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_timer, &QTimer::timeout, this, &CProgressDlg::tick);
    // The timer starts here, but ticks arrive only once an event loop runs, normally the modal
    // one.
    m_timer->start(TickMs);
}

void CProgressDlg::tick()
{
    const std::uint64_t sent = m_sent ? m_sent() : 0;
    const TransferProgress p = transferProgress(sent, m_total);
    setWindowTitle(QString::fromStdString(p.caption));
    const std::uint64_t maximum = std::uint64_t(m_bar->maximum());
    // The count is cut to the bar's maximum before the cast, since more bytes than the total can
    // be reported and setValue ignores a value out of range.
    m_bar->setValue(m_total == 0 ? m_bar->maximum() : int(std::min(sent, maximum)));
    if (p.end == TransferProgress::End::Running)
        return;
    // The timer stops before the notice opens: the message box runs its own event loop, and a
    // further tick there would open a second notice.
    m_timer->stop();
    platform::MessageRequest notice;
    notice.text = p.endText;
    notice.caption = "Notice";
    platform::messageBox(notice);
    accept();
}

CResetDlg::CResetDlg(const std::string &title, std::function<void()> requestStop)
    : m_requestStop(std::move(requestStop))
    , m_text(new QLabel(this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
{
    setObjectName("CResetDlg");
    setWindowTitle(QString::fromStdString(title.empty() ? DefaultTitle : title));
    m_text->setObjectName("1086");
    m_cancel->setObjectName("1513");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, &CResetDlg::reject);
}

// Gives the owner back even when the operation ends without calling DestroyWindow. After an
// earlier call this one only hides the dialog again.
CResetDlg::~CResetDlg()
{
    DestroyWindow();
}

bool CResetDlg::CreateModeless(QWidget *owner)
{
    m_owner = owner ? owner->window() : nullptr;
    // An owner that is already disabled is left alone and not recorded, so whoever disabled it
    // keeps the right to enable it.
    if (m_owner && m_owner->isEnabled()) {
        m_ownerFocus = m_owner->focusWidget();
        m_owner->setEnabled(false);
        m_ownerDisabled = true;
    }
    setModal(false);
    show();
    return true;
}

void CResetDlg::SetMessageText(const std::string &text)
{
    m_text->setText(QString::fromStdString(text));
}

void CResetDlg::DestroyWindow()
{
    // m_owner is a QPointer and turns null if the owner was destroyed meanwhile, in which case
    // there is nothing to give back.
    const bool giveBack = m_ownerDisabled && m_owner;
    // The owner is enabled before the dialog hides, because a window system can pass the
    // activation only to an enabled window.
    if (giveBack)
        m_owner->setEnabled(true);
    hide();
    if (giveBack) {
        // Without a window manager nobody hands the activation back to the owner.
        m_owner->activateWindow();
        if (m_ownerFocus)
            m_ownerFocus->setFocus();
    }
    m_ownerDisabled = false;
    m_ownerFocus = nullptr;
}

// Esc and the close box are a Cancel too: they ask for the stop and leave the ending to the
// operation that owns the dialog.
void CResetDlg::reject()
{
    if (m_requestStop)
        m_requestStop();
}

} // namespace qm::adapter
