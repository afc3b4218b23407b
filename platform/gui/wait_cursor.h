#pragma once

#include <QApplication>

namespace qm::platform {

// The wait cursor for the life of a scope: a long target operation on the user-interface
// thread shows it, and every exit takes it down again.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace qm::platform
