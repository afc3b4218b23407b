/*
 * Redirects the XDG folders through environment variables, which child processes inherit.
 */
#include "test_user_folders.h"

#include <cstdlib>

namespace qm::test {

namespace {
constexpr const char *kMarker = "QM_TEST_USER_FOLDERS";
}

TestUserFolders::TestUserFolders()
{
    // The marker is set when a parent process already did this; its folders are kept and m_dir
    // stays null.
    if (std::getenv(kMarker))
        return;
    m_dir = std::make_unique<TempDir>();
    const auto set = [this](const char *name, const char *sub) {
        const auto folder = m_dir->path() / sub;
        std::filesystem::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    };
    set("XDG_CONFIG_HOME", "config");
    set("XDG_DATA_HOME", "data");
    set("XDG_CACHE_HOME", "cache");
    ::setenv(kMarker, m_dir->path().c_str(), 1);
}

} // namespace qm::test
