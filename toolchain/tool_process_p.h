#pragma once

class QProcess;

namespace qm::toolchain {

/// Every tool's child set-up: a session of its own, so ending its group ends every program it
/// started, and no descriptor above 2 inherited.
void prepareToolChild(QProcess &process);
/// Ends a running tool's process group: SIGTERM, SIGKILL to what has not ended 2 s later, and
/// the tool reaped.
void endProcessGroup(QProcess &process);

} // namespace qm::toolchain
