#pragma once

#include <QDialog>

#include <functional>
#include <string>

namespace qm::platform {

// Every modal dialog the program shows runs through execModal, so a test can drive the real
// dialog (set its controls, press its buttons) and answer instead of a person.
class ModalDialogResponder
{
public:
    virtual ~ModalDialogResponder() = default;
    /// Called instead of exec() with the dialog set up and shown; returns the dialog's result.
    virtual int respond(QDialog &dialog, const std::string &name) = 0;
};

/// Installs the responder (not owned; nullptr removes it) and returns the previous one.
ModalDialogResponder *installModalDialogResponder(ModalDialogResponder *responder);

/// Runs the dialog modally: exec(), or the installed responder. `name` says which dialog it is.
int execModal(QDialog &dialog, const std::string &name);

// A responder from a function, installed for its lifetime.
class ScopedModalResponder : public ModalDialogResponder
{
public:
    using Function = std::function<int(QDialog &, const std::string &)>;
    explicit ScopedModalResponder(Function f)
        : m_function(std::move(f)), m_previous(installModalDialogResponder(this))
    {}
    ~ScopedModalResponder() override { installModalDialogResponder(m_previous); }
    ScopedModalResponder(const ScopedModalResponder &) = delete;
    ScopedModalResponder &operator=(const ScopedModalResponder &) = delete;

    int respond(QDialog &dialog, const std::string &name) override
    {
        return m_function(dialog, name);
    }

private:
    Function m_function;
    ModalDialogResponder *m_previous;
};

} // namespace qm::platform
