#pragma once

#include "platform/file_dialog_service.h"

#include <deque>
#include <string>
#include <vector>

namespace qm::test {

// Answers file dialogs from a script while it lives, and records every request. A dialog of
// another kind than scripted, one nobody scripted, or a scripted one that never came fails the
// test; an unexpected dialog is cancelled.
class ScriptedFileDialog : public qm::platform::FileDialogResponder
{
public:
    ScriptedFileDialog();
    ~ScriptedFileDialog() override;
    ScriptedFileDialog(const ScriptedFileDialog &) = delete;
    ScriptedFileDialog &operator=(const ScriptedFileDialog &) = delete;

    ScriptedFileDialog &choose(qm::platform::FileDialogKind kind, std::vector<std::string> paths);
    ScriptedFileDialog &choose(qm::platform::FileDialogKind kind, const std::string &path);
    ScriptedFileDialog &cancel(qm::platform::FileDialogKind kind);

    const std::vector<qm::platform::FileDialogRequest> &requests() const { return m_requests; }
    std::size_t pending() const { return m_script.size(); }

    qm::platform::FileDialogResult respond(const qm::platform::FileDialogRequest &r) override;

private:
    struct Step
    {
        qm::platform::FileDialogKind kind;
        qm::platform::FileDialogResult result;
    };
    std::deque<Step> m_script;
    std::vector<qm::platform::FileDialogRequest> m_requests;
    qm::platform::FileDialogResponder *m_previous = nullptr;
};

} // namespace qm::test
