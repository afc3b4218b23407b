#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qm::adapter {

// "File Transfer": the terminal's file sender. Every 10 ms it shows how much of the file went
// out; once all of it did (or more, which means something went wrong on the way) it says so and
// closes with OK. Cancel closes it with Cancel, and the sender stops.
class CProgressDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int TickMs = 10;

    /// `sent` is asked on every tick; it may be fed by another thread.
    CProgressDlg(std::function<std::uint64_t()> sent, std::uint64_t total,
                 QWidget *parent = nullptr);
    QProgressBar *bar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }
    /// One tick, as the timer runs it.
    void tick();

private:
    std::function<std::uint64_t()> m_sent;
    std::uint64_t m_total;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer *m_timer = nullptr;
};

// The modeless wait dialog of resets, builds and other long adapter operations: its owner's
// window is disabled while it is up, and its Cancel only asks the operation to stop; the
// operation that owns the dialog ends it. It is a window of its own, so a disabled owner does
// not disable its Cancel.
class CResetDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char *DefaultTitle = "Reset the system";

    /// An empty title takes DefaultTitle; `requestStop` runs on Cancel.
    explicit CResetDlg(const std::string &title, std::function<void()> requestStop);
    ~CResetDlg() override;

    /// Disables the owner's window when it was enabled and shows the dialog; true when shown.
    bool CreateModeless(QWidget *owner);
    void SetMessageText(const std::string &text);
    /// Enables the owner again when the dialog disabled it, and closes the dialog.
    void DestroyWindow();

    QLabel *messageText() const { return m_text; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void reject() override;

private:
    std::function<void()> m_requestStop;
    QLabel *m_text = nullptr;
    QPushButton *m_cancel = nullptr;
    QPointer<QWidget> m_owner;
    // Disabling the owner takes the focus from its widget; it gets it back at the end.
    QPointer<QWidget> m_ownerFocus;
    bool m_ownerDisabled = false;
};

} // namespace qm::adapter
