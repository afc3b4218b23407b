#pragma once

#include <memory>

namespace qm::platform {
class ProfileStore;
class QtMessageBoxResponder;
}

namespace qm::resetutil {

// The application object: it runs the main dialog modally, and the program ends with it.
class CTollrigApp
{
public:
    /// `profile` keeps the program's settings (section "Settings").
    explicit CTollrigApp(std::shared_ptr<platform::ProfileStore> profile);

    /// Message boxes given here are shown over the dialog while it runs. Returns false: the
    /// program has nothing more to do when the dialog closes.
    bool InitInstance(platform::QtMessageBoxResponder *boxes = nullptr);

private:
    std::shared_ptr<platform::ProfileStore> m_profile;
};

} // namespace qm::resetutil
