#include "tollrig_app.h"

#include "resetutil/tollrig_dlg.h"

#include "platform/gui/modal_dialog.h"
#include "platform/gui/qt_message_box.h"
#include "platform/profile_store.h"

namespace qm::resetutil {

CTollrigApp::CTollrigApp(std::shared_ptr<platform::ProfileStore> profile)
    : m_profile(std::move(profile))
{}

bool CTollrigApp::InitInstance(platform::QtMessageBoxResponder *boxes)
{
    CTollrigDlg dialog(*m_profile);
    if (boxes)
        boxes->setParent(&dialog);
    platform::execModal(dialog, "CTollrigDlg");
    if (boxes)
        boxes->setParent(nullptr);
    // The chosen port is written now, while a failure can still be said.
    m_profile->sync();
    return false;
}

} // namespace qm::resetutil
