#pragma once

#include <string>

namespace qm::toolchain {

/// 1 when `second` was written at the same time as `first` or later (full precision), 0 when it
/// is older, -1 when either file's time cannot be read.
int IsNotOlder(const std::string &first, const std::string &second);

/// True when a Keil object names, in its dependency records, a file newer than itself. The walk
/// reads records (type, 16-bit little-endian length, body) while they are of type 0x70 and never
/// reads an entry past its record or the file.
bool KeilDependencyChanged(const std::string &objectPath);

/// True when the source must be translated again: its object (same folder and name, the given
/// extension) is missing, older, or of unreadable time; also, for a vendor whose objects list
/// their dependencies (Keil), when a dependency changed.
bool IsOutOfDate(int vendor, const std::string &source, const std::string &objectExtension);

} // namespace qm::toolchain
