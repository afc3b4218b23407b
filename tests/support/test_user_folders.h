#pragma once

#include "temp_dir.h"

#include <memory>

namespace qm::test {

// Points the user's config, data and cache folders of this test process at a fresh temporary
// folder, so that no test reads the developer's own settings or leaves its own behind. A
// process started by a test inherits the folders of its parent.
class TestUserFolders
{
public:
    TestUserFolders();

private:
    std::unique_ptr<TempDir> m_dir;
};

} // namespace qm::test
