#pragma once

#include "debug/download_progress.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;

namespace qm::debug::gui {

/// The progress dialog of every long download, verify and erase (dialog 131): a status line, a
/// bar, a percentage and Cancel. Shown modeless with window modality, so the owner takes no
/// input while it is up; the operation runs on the user-interface thread and `pump` (the
/// frame's message pump) keeps the dialog alive between its steps. Never exec()'d.
class CDLprogress : public QDialog, public DownloadProgress
{
    Q_OBJECT
public:
    CDLprogress(const std::string &title, QWidget *owner, std::function<void()> pump);
    ~CDLprogress() override;

    void setStatusText(const std::string &text) override;
    void setRange32(std::int32_t lower, std::int32_t upper) override;
    void setStep(std::int32_t step) override;
    std::int32_t setPos(std::int32_t position) override;
    std::int32_t pos() const override { return m_position; }
    bool checkCancelled() override;

    /// The percentage label's text.
    QString percentText() const;
    /// The Cancel button, as a click on it does.
    void reject() override;

private:
    void pumpEvents();
    void showPercent();

    std::function<void()> m_pump;
    QProgressBar *m_bar = nullptr;
    QLabel *m_percent = nullptr;
    QLabel *m_status = nullptr;
    std::int32_t m_lower = 0, m_upper = 100, m_step = 10, m_position = 0;
    bool m_cancelled = false;
};

} // namespace qm::debug::gui
