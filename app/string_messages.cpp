/*
 * Shows message boxes whose text is loaded from the string table by id, and returns the user's
 * answer unchanged.
 */
#include "string_messages.h"

#include "resources/string_table.h"

namespace qm::app {

platform::Answer ShowMessageId(int stringId, platform::Icon icon, platform::Buttons buttons)
{
    return platform::ShowMessage(resources::loadString(stringId), icon, buttons);
}

platform::Answer ShowWarningId(int stringId)
{
    return platform::ShowWarning(resources::loadString(stringId));
}

} // namespace qm::app
