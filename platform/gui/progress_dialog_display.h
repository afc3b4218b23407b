/*
 * Declares a progress display that owns its dialog from begin to end, with Qt's classes only
 * forward-declared.
 */
#pragma once

#include "platform/progress_display.h"

#include <memory>

class QProgressDialog;
class QWidget;

namespace qm::platform {

// The progress display as a modeless dialog over `parent`.
class ProgressDialogDisplay : public ProgressDisplay
{
public:
    explicit ProgressDialogDisplay(QWidget *parent);
    ~ProgressDialogDisplay() override;

    void begin(const std::string &title, const std::string &text, int count) override;
    void step() override;
    bool cancelled() const override;
    void end() override;

private:
    // Not owned, and not cleared if the widget is destroyed, so it must still exist when begin is
    // called.
    QWidget *m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace qm::platform
