#include "platform/folders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using qm::platform::shippedDataFolder;

// Sound: the program finds its data beside itself in the build tree and in share/quillmark-ide
// when installed; faulty: an installed program looks only beside itself and finds nothing.
TEST(Folders, ShippedDataIsFoundBuiltOrInstalled)
{
    qm::test::TempDir dir;
    const fs::path built = dir.path() / "build" / "app";
    fs::create_directories(built / "IDEfiles");
    const fs::path prefix = dir.path() / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "quillmark-ide" / "IDEfiles");
    const fs::path bare = dir.path() / "bare" / "bin";
    fs::create_directories(bare);
    fs::create_directories(dir.path() / "bare" / "share" / "quillmark-ide"); // without IDEfiles

    EXPECT_EQ(shippedDataFolder(built), built);
    EXPECT_EQ(shippedDataFolder(prefix / "bin"), prefix / "share" / "quillmark-ide");
    EXPECT_EQ(shippedDataFolder(bare), bare);
}
