// The bounded reader of user files and the atomic writer every save goes through.
#include "platform/atomic_file.h"
#include "platform/user_file.h"

#include "tests/support/full_disk_write.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm::platform;
using qm::test::readFile;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Sound: what is not a regular file, a link loop and a file above the limit are refused with
// the file and the reason, and a FIFO without a writer is not waited on. Faulty: the open of a
// FIFO blocked for ever and a link to /dev/zero read on without end.
TEST(UserFile, ReadsARegularFileWholeAndRefusesTheRest)
{
    TempDir dir;
    const std::string plain = dir.write("plain.txt", std::string("a\0b", 3)).string();
    std::string bytes = "left over";
    EXPECT_EQ(readUserFile(plain, 3, bytes), std::nullopt);
    EXPECT_EQ(bytes, std::string("a\0b", 3));

    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.file("zero"));
    fs::create_symlink(dir.file("loop"), dir.file("loop"));
    fs::create_directory(dir.file("folder"));
    const struct
    {
        std::string name;
        std::uint64_t limit;
        std::string reason;
    } cases[] = {
        {"fifo", 100, "not a regular file"},
        {"zero", 100, "not a regular file"},
        {"loop", 100, "Too many levels of symbolic links"},
        {"folder", 100, "not a regular file"},
        {"plain.txt", 2, "the file is larger than 2 bytes"},
        {"missing", 100, "No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name).string();
        bytes = "left over";
        const std::optional<FileRefusal> refused = readUserFile(path, c.limit, bytes);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message(), path + ": " + c.reason);
        EXPECT_EQ(refused->missing(), c.name == "missing");
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(checkUserFile(path, c.limit).has_value(), true);
    }
    std::vector<std::uint8_t> buffer;
    EXPECT_EQ(readUserFile(plain, 3, buffer), std::nullopt);
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(sizeText(std::uint64_t(64) << 20), "64 MB");
    EXPECT_EQ(sizeText(1536), "1536 bytes");
}

// Sound: a name as long as the file system takes saves, a link is written through to its
// target, the old mode stays and the temporary a killed save left is gone after the next.
// Faulty: the temporary's name grew with the file's (no save above 248 bytes), the link became
// a plain file, the mode became 0644 and killed saves left their temporaries for ever.
TEST(AtomicFile, SavesAnyNameThroughLinksKeepingTheMode)
{
    TempDir dir;
    const std::string longName = std::string(251, 'n') + ".txt";
    ASSERT_EQ(longName.size(), 255u);
    const std::string longPath = dir.file(longName).string();
    EXPECT_EQ(writeFileAtomically(longPath, "first"), std::nullopt);
    EXPECT_EQ(writeFileAtomically(longPath, "second"), std::nullopt);
    EXPECT_EQ(readFile(longPath), "second");

    const std::string target = dir.write("target.txt", "old").string();
    ::chmod(target.c_str(), 0640);
    fs::create_symlink("target.txt", dir.file("link.txt"));
    // What a save killed before its rename leaves behind.
    const std::string stale = dir.file(AtomicFile::temporaryPrefix("target.txt") + "Ab12Cd");
    std::ofstream(stale) << "half";
    const std::string other = dir.file(AtomicFile::temporaryPrefix("other.txt") + "Ab12Cd");
    std::ofstream(other) << "another file's";
    EXPECT_EQ(writeFileAtomically(dir.file("link.txt").string(), "new"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(readFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other)) << "only the temporaries of the file saved go";
    fs::remove(other);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"link.txt", longName, "target.txt"}));
}

// Sound: what is not a regular file or is read-only is never replaced, and a failed write
// keeps the old file with no temporary left. Faulty: a rename put a plain file in the place of
// a FIFO, a device link's target or a read-only file.
TEST(AtomicFile, RefusesWhatItMustNotReplace)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_symlink(dir.file("loop"), dir.file("loop"));
    fs::create_directory(dir.file("folder"));
    const std::string readOnly = dir.write("read-only.txt", "kept").string();
    ::chmod(readOnly.c_str(), 0444);
    const struct
    {
        std::string name;
        std::string reason;
    } cases[] = {
        {"fifo", "not a regular file"},
        {"loop", "Too many levels of symbolic links"},
        {"folder", "not a regular file"},
        {"read-only.txt", "the file is read-only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeFileAtomically(dir.file(c.name).string(), "new"), c.reason);
    }
    EXPECT_EQ(readFile(readOnly), "kept");

    qm::test::FullDiskWrite full;
    const std::string old = dir.write("old.txt", "old").string();
    EXPECT_EQ(writeFileAtomically(old, "new", &full), "No space left on device");
    EXPECT_EQ(readFile(old), "old");
    {
        AtomicFile abandoned(old);
        EXPECT_TRUE(abandoned.write("half"));
    }
    EXPECT_EQ(readFile(old), "old");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fifo", "folder", "loop", "old.txt",
                                                              "read-only.txt"}));
}
