#pragma once

namespace qm::target {

// The memory-file downloader (".mem" files); the frame owns one for its whole life.
class CPellumMemFile
{
public:
    CPellumMemFile() = default;
};

} // namespace qm::target
