/*
 * Stands in for the platform's file dialogs during a test. Constructing the object installs it as
 * responder; choose() and cancel() queue steps, and respond() takes one step from the front for
 * each dialog while the queue lasts. The destructor restores the earlier responder and fails the
 * test for each step still queued.
 */
#include "scripted_file_dialog.h"

#include <gtest/gtest.h>

namespace qm::test {

using qm::platform::FileDialogKind;
using qm::platform::FileDialogResult;

static const char *kindName(FileDialogKind kind)
{
    switch (kind) {
    case FileDialogKind::Open: return "open";
    case FileDialogKind::OpenMany: return "open-many";
    case FileDialogKind::Save: return "save";
    case FileDialogKind::Folder: return "folder";
    }
    return "?";
}

ScriptedFileDialog::ScriptedFileDialog()
    : m_previous(qm::platform::installFileDialogResponder(this))
{}

ScriptedFileDialog::~ScriptedFileDialog()
{
    // Nested scripts must end in reverse order of their creation, or a responder that is already
    // gone would be installed again.
    qm::platform::installFileDialogResponder(m_previous);
    for (const Step &step : m_script)
        ADD_FAILURE() << "a scripted " << kindName(step.kind) << " file dialog never came";
}

ScriptedFileDialog &ScriptedFileDialog::choose(FileDialogKind kind, std::vector<std::string> paths)
{
    FileDialogResult result;
    result.accepted = true;
    result.paths = std::move(paths);
    m_script.push_back({kind, result});
    return *this;
}

ScriptedFileDialog &ScriptedFileDialog::choose(FileDialogKind kind, const std::string &path)
{
    // The explicit vector selects the other overload.
    return choose(kind, std::vector<std::string>{path});
}

ScriptedFileDialog &ScriptedFileDialog::cancel(FileDialogKind kind)
{
    m_script.push_back({kind, FileDialogResult{}});
    return *this;
}

FileDialogResult ScriptedFileDialog::respond(const qm::platform::FileDialogRequest &r)
{
    // Recorded before the checks, so requests() also holds the dialogs that fail the test.
    m_requests.push_back(r);
    if (m_script.empty()) {
        ADD_FAILURE() << "unexpected " << kindName(r.kind) << " file dialog \"" << r.caption
                      << "\"";
        return {};
    }
    // A copy, since pop_front() destroys the queued step. A step of the wrong kind is used up as
    // well.
    const Step step = m_script.front();
    m_script.pop_front();
    if (step.kind != r.kind) {
        ADD_FAILURE() << "file dialog \"" << r.caption << "\" is a " << kindName(r.kind)
                      << " dialog, the script expected " << kindName(step.kind);
        return {};
    }
    return step.result;
}

} // namespace qm::test
