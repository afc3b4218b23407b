#pragma once

namespace qm::adapter {

// The memory-file downloader (".mem" files); the frame owns one for its whole life.
class CPellumMemFile
{
public:
    CPellumMemFile() = default;
};

} // namespace qm::adapter
