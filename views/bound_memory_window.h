#pragma once

#include <cstdint>

namespace qm::views {

class MemWnd;
class TargetMemory;

// The special memories' windows (Durnet, Dorran, Velk) reach the target only while shown, so
// a hidden grid that lays itself out never reads it.

/// The View command: hides (and unbinds) a shown window, or binds, shows and reads a hidden
/// one; read-only while `busy`.
void toggleBoundMemoryWindow(MemWnd &w, TargetMemory &memory, bool busy);
/// The refresh after a halt: a shown window becomes writable and reads the target; its read
/// failure, or not connected when nothing was read. 0 for a hidden window.
std::int32_t refreshShownMemoryWindow(MemWnd &w);

} // namespace qm::views
