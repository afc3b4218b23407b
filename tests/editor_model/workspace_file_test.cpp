/*
 * Exercises reading INI-style profiles and saving and loading a workspace as a tree of named
 * nodes. The reader tests parse text held in memory and check lookups, key lists and child links.
 * The writer tests build trees through a factory, save them and compare the bytes or the tree read
 * back, then check that a refused or failed save leaves the earlier file as it was. The last tests
 * feed damaged and randomly changed text to the reader and pass what still parses on to the
 * loaders. The expected bytes and the tree builder describe the same workspace and must change
 * together.
 */
#include "editor/model/dock_state.h"
#include "editor/model/frames_nodes.h"
#include "editor/model/profile_file.h"
#include "editor/model/project_nodes.h"
#include "editor/model/ptn_strategy_profile.h"
#include "editor/model/recent_projects.h"
#include "editor/model/workspace_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm::editor_model;
namespace fs = std::filesystem;

namespace {

// Uses EXPECT rather than ASSERT because ASSERT can only return from a void function. After a
// parse error the caller gets an empty profile, so its own checks fail too.
ProfileFile parsed(const std::string &text)
{
    auto file = ProfileFile::parse(text, "t.ini", {});
    EXPECT_TRUE(file.ok()) << (file.ok() ? "" : file.error());
    return file.ok() ? std::move(file.value()) : ProfileFile{};
}

// Builds one section whose key names, each counted with a closing NUL, add up to exactly
// `characters`. For 509 that is 50 names of 10 (500) and a last one of 8 letters plus NUL (9).
std::string keyList(std::size_t characters)
{
    // Names of 9 characters plus their NUL; the last one fills up to `characters`.
    std::string text = "[S]\r\n";
    std::size_t used = 0, n = 0;
    while (used + 10 <= characters) {
        char name[16];
        // The counter is padded to eight digits so that each name has the same length and no two
        // are equal.
        std::snprintf(name, sizeof name, "K%08zu", n++);
        text += std::string(name) + "=v\r\n";
        used += 10;
    }
    // A multiple of 10, such as 510, is already used up by the loop and gets no filler name.
    if (used < characters)
        text += std::string(characters - used - 1, 'Z') + "=v\r\n";
    return text;
}

fs::path fixture(const std::string &name)
{
    return fs::path(QM_FIXTURES_DIR) / "editor" / name;
}

// Strategy that writes short from line `failAt` on.
class ShortWriteStrategy : public SECPTNStrategyProfile
{
public:
    // `failAt` counts from 1, so 1 makes the very first write fail.
    ShortWriteStrategy(std::string path, int failAt)
        : SECPTNStrategyProfile(std::move(path)), m_failAt(failAt)
    {}

protected:
    ssize_t writeBytes(int fd, const char *data, std::size_t length) override
    {
        // Returning 0 bytes imitates a full disk without an error code from the system. Once the
        // limit is reached, later calls fail as well.
        if (++m_line >= m_failAt)
            return 0;
        return SECPTNStrategyProfile::writeBytes(fd, data, length);
    }

private:
    int m_failAt;
    int m_line = 0;
};

// The nodes belong to the factory's tree, so `f` is declared in the calling test and stays in
// scope while `root` is used. The order of the calls is the order of the lines in kExampleBytes.
void buildExample(SECPTNFactory &f, SECPersistentTreeNode *&root)
{
    root = f.CreateNode(kWorkspaceRoot);
    f.CreateNode("DockState", root);
    SECPersistentTreeNode *bars = f.CreateNode("ToolBarMgr", root);
    bars->SetBool("ToolTips", true);
    bars->SetBool("CoolLook", true);
    bars->SetBool("LargeButtons", false);
    SECPersistentTreeNode *frames = f.CreateNode("Frames", root);
    SECPersistentTreeNode *main = f.CreateNode("MainFrame", frames);
    const std::uint8_t placement[4] = {0x2C, 0, 0, 0};
    main->SetBinary("WindowPlacement", placement, 4);
    main->SetString("Title", "Quillmark IDE");
    SECPersistentTreeNode *children = f.CreateNode("ChildFrames", frames);
    SECPersistentTreeNode *doc = f.CreateNode("Document-0", children);
    SECPersistentTreeNode *view = f.CreateNode("ViewFrame-0", doc);
    view->SetString("DocPathName", "src\\main.c");
    view->SetString("DocumentString", "Source File");
    view->SetInt("DocTemplateIndex", 0);
    view->SetBool("IsActiveChildFrame", true);
    // The end marker has to be the last child of the root, as the expected file lists it last.
    f.CreateNode("BrenwickCloseFileFlag", root);
}

// A parent names its children as ptn_Child1, ptn_Child2 and so on, and each child's section
// repeats the full dotted path. DockState has a section although it is empty, while the end marker
// appears only in the root's child list. The four placement bytes become eight letters.
const char *kExampleBytes =
    "[WorkState_v1_1]\r\n"
    "ptn_Child1=DockState\r\n"
    "ptn_Child2=ToolBarMgr\r\n"
    "ptn_Child3=Frames\r\n"
    "ptn_Child4=BrenwickCloseFileFlag\r\n"
    "[WorkState_v1_1.DockState]\r\n"
    "[WorkState_v1_1.ToolBarMgr]\r\n"
    "ToolTips=True\r\n"
    "CoolLook=True\r\n"
    "LargeButtons=False\r\n"
    "[WorkState_v1_1.Frames]\r\n"
    "ptn_Child1=MainFrame\r\n"
    "ptn_Child2=ChildFrames\r\n"
    "[WorkState_v1_1.Frames.MainFrame]\r\n"
    "WindowPlacement=MCAAAAAA\r\n"
    "Title=Quillmark IDE\r\n"
    "[WorkState_v1_1.Frames.ChildFrames]\r\n"
    "ptn_Child1=Document-0\r\n"
    "[WorkState_v1_1.Frames.ChildFrames.Document-0]\r\n"
    "ptn_Child1=ViewFrame-0\r\n"
    "[WorkState_v1_1.Frames.ChildFrames.Document-0.ViewFrame-0]\r\n"
    "DocPathName=src\\main.c\r\n"
    "DocumentString=Source File\r\n"
    "DocTemplateIndex=0\r\n"
    "IsActiveChildFrame=True\r\n";

} // namespace

// Pins the lookup rules with one text that mixes CRLF and LF line ends, repeated keys and a
// repeated section.
TEST(ProfileReader, ReadingRules)
{
    const ProfileFile file = parsed("[Sec]\r\n"
                                    "Key=first\r\n"
                                    "KEY=second\r\n"
                                    "  Pad  =  a value  \r\n"
                                    "Quoted=\"q\"\r\n"
                                    "Long=" + std::string(300, 'x') + "\r\n"
                                    "[sec]\r\n"
                                    "Other=hidden\r\n"
                                    "[Empty]\r\n"
                                    "[Lf]\n"
                                    "a=1\n"
                                    "\n"
                                    "b=2\n");
    struct Case { const char *section, *key, *expected; };
    const Case cases[] = {
        {"SEC", "key", "first"},      // case-insensitive, first occurrence wins
        {"Sec", "pad", "a value"},    // trimmed both sides
        {"Sec", "Quoted", "\"q\""},   // quotes kept
        {"Sec", "Other", "dflt"},     // the later [sec] is never found
        {"Empty", "x", "dflt"},
        {"Missing", "x", "dflt"},
        {"lf", "B", "2"},             // LF line ends and a blank line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(file.getString(c.section, c.key, "dflt"), c.expected);
    }
    // Without a size argument a value is cut to 254 characters; the larger size on the next line
    // returns all 300.
    EXPECT_EQ(file.getString("Sec", "Long", "").size(), 254u);
    EXPECT_EQ(file.getString("Sec", "Long", "", 1024).size(), 300u);
    std::vector<std::string> names;
    EXPECT_EQ(file.keyNames("Empty", 512, names), 0u);
    EXPECT_TRUE(file.hasSection("empty"));
    EXPECT_FALSE(file.hasSection("Missing"));
    // The return value counts each name with its NUL: 4 + 4 + 4 + 7 + 5 = 24. Both spellings of
    // Key are listed, although a lookup finds only the first.
    EXPECT_EQ(file.keyNames("Sec", 512, names), 4u + 4 + 4 + 7 + 5);
    EXPECT_EQ(names, std::vector<std::string>({"Key", "KEY", "Pad", "Quoted", "Long"}));
}

TEST(ProfileReader, KeyListBufferDoublesUpTo8192)
{
    struct Case { std::size_t characters; std::size_t expected; bool whole; };
    // The sizes sit around the limits: 510 is two below 512, and 8190 is two below 8192. The 9000
    // case is cut to 8190, which is 819 names of 10.
    const Case cases[] = {{509, 509, true}, {510, 510, true}, {4000, 4000, true},
                          {8190, 8190, true}, {9000, 8190, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.characters);
        auto file = ProfileFile::parse(keyList(c.characters), "k.ini", {});
        ASSERT_TRUE(file.ok());
        SECPTNStrategyProfile strategy("k.ini");
        strategy.setProfile(std::move(file.value()));
        std::vector<std::string> names;
        ASSERT_EQ(strategy.ReadKeyNames("S", names), 1);
        std::size_t total = 0;
        for (const auto &name : names)
            total += name.size() + 1;
        EXPECT_EQ(total, c.expected);
        // The division rounds up to the number of names keyList wrote: 51 for 509, and 900 for
        // 9000, where only 819 come back.
        EXPECT_EQ(names.size() == (c.characters + 9) / 10, c.whole);
    }
}

// Key lookups ignore case, but the prefix that marks a child does not. PTN_Child2 must therefore
// load as an ordinary value and not as a second child.
TEST(ProfileReader, ChildPrefixComparesWithCase)
{
    auto file = ProfileFile::parse("[R]\r\nptn_Child1=A\r\nPTN_Child2=B\r\n[R.A]\r\nx=1\r\n",
                                   "c.wsp", {});
    ASSERT_TRUE(file.ok());
    SECPTNStrategyProfile strategy("c.wsp");
    strategy.setProfile(std::move(file.value()));
    SECPersistentTreeNode root;
    root.Create("R");
    ASSERT_EQ(root.LoadFrom(&strategy), 1);
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_EQ(root.children()[0]->FindKey("x")->value, "1");
    ASSERT_NE(root.FindKey("PTN_Child2"), nullptr);
    EXPECT_EQ(root.FindKey("PTN_Child2")->value, "B");
}

// Unlike a key lookup, this returns the lines as written: repeated keys, lines without an equals
// sign and the blanks around one all survive.
TEST(ProfileReader, WholeSectionKeepsEveryLineInOrder)
{
    const ProfileFile file = parsed("[Keywords]\r\nint=Keyword\r\nnoequals\r\nint = Type\r\n"
                                    "[Next]\r\n");
    EXPECT_EQ(file.sectionLines("keywords"),
              std::vector<std::string>({"int=Keyword", "noequals", "int = Type"}));
}

// Compares against literal bytes, so a change of line ends, order or spelling shows up even if the
// reader would accept it.
TEST(WorkspaceWriter, ExampleBytes)
{
    qm::test::TempDir dir;
    SECPTNFactory f;
    SECPersistentTreeNode *root = nullptr;
    buildExample(f, root);
    const std::string path = dir.file("p.wsp").string();
    ASSERT_TRUE(writeWorkspaceTree(*root, path).ok());
    EXPECT_EQ(qm::test::readFile(path), kExampleBytes);

    auto read = readWorkspaceTree(path);
    ASSERT_TRUE(read.ok()) << read.error();
    // The end marker comes back as an empty child, so the trees are equal.
    EXPECT_TRUE(sameTree(*root, *read.value()));
}

TEST(WorkspaceWriter, RoundTripIsByteIdentical)
{
    qm::test::TempDir dir;
    SECPTNFactory f;
    SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
    SECPersistentTreeNode *values = f.CreateNode("Values", root);
    values->SetInt("Int", -12);
    values->SetBool("Bool", true);
    // The value holds the characters that have a meaning elsewhere in the format, so the reader
    // must split only at the first equals sign.
    values->SetString("Text", "a = b ; [c]");
    // At two letters per byte, 126 bytes take 252 characters, which stays within the 254 a value
    // may have.
    std::vector<std::uint8_t> blob(126, 0xA5);
    values->SetBinary("Blob", blob.data(), blob.size());
    SECPersistentTreeNode *link = f.CreateNode("CFiles", root);
    // Each node is the child of the one before, so the section path grows by ".FileName" a hundred
    // times, to over 900 characters. The limit on values must not apply to section names.
    for (int i = 0; i < 100; ++i) {
        link = f.CreateNode("FileName", link);
        link->SetString("FileName", "src\\file" + std::to_string(i) + ".c");
    }
    f.CreateNode("BrenwickCloseFileFlag", root);
    const std::string first = dir.file("a.wsp").string();
    const std::string second = dir.file("b.wsp").string();
    ASSERT_TRUE(writeWorkspaceTree(*root, first).ok());
    auto read = readWorkspaceTree(first);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(sameTree(*root, *read.value()));
    // Saving the tree that was read, not the original, shows that loading loses nothing the writer
    // needs.
    ASSERT_TRUE(writeWorkspaceTree(*read.value(), second).ok());
    EXPECT_EQ(qm::test::readFile(first), qm::test::readFile(second));
    std::vector<std::uint8_t> back;
    ASSERT_EQ(read.value()->FindChild("Values")->GetBinary("Blob", &back), kPtnOk);
    EXPECT_EQ(back, blob);
}

// Each tree here could be built in memory but would read back differently, so the save must refuse
// it before the existing file is touched.
TEST(WorkspaceWriter, RefusesTreesTheFileCannotCarry)
{
    struct Case { const char *group; std::string value; const char *message; };
    // The third row clashes with the "frames" node that the loop creates first. The fifth has a
    // dot in its name, so its section path would end just like that of the end marker.
    const Case cases[] = {
        {"Src", std::string(255, 'v'), "longer than 254"},
        {"Src", "a\r\nb", "line break"},
        {"Frames", "x", "same name ignoring case"},
        {"a]b", "x", "\"]\""},
        {"x.BrenwickCloseFileFlag", "x", "end the file"},
        {" padded", "x", "blank"},
    };
    qm::test::TempDir dir;
    const std::string path = dir.write("p.wsp", kExampleBytes).string();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        SECPTNFactory f;
        SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
        f.CreateNode("frames", root);
        SECPersistentTreeNode *group = f.CreateNode(c.group, root);
        // The factory accepts the name; refusing it is left to the save.
        ASSERT_NE(group, nullptr);
        group->SetString("FileName", c.value);
        f.CreateNode("BrenwickCloseFileFlag", root);
        const auto status = writeWorkspaceTree(*root, path);
        ASSERT_FALSE(status.ok());
        // Searching backwards from position 0 can only match at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(status.error().rfind("The workspace could not be saved: " + path, 0), 0u);
        EXPECT_NE(status.error().find(c.message), std::string::npos) << status.error();
        EXPECT_EQ(qm::test::readFile(path), kExampleBytes);
    }
    SECPTNFactory f;
    SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
    // With their NULs the keys take 9 × 11 + 90 × 12 + 601 × 13 = 8992 characters, more than the
    // 8190 the reader can return.
    for (int i = 0; i < 700; ++i)
        f.CreateNode("WatchList1:" + std::to_string(i), root);
    EXPECT_FALSE(checkTreeForSave(*root).ok()); // 700 ptn_Child keys overflow the key list

    // "KEY" would be hidden behind "Key" on reading, and "ptn_Child1" would be taken for a link to
    // a child.
    for (const char *second : {"KEY", "ptn_Child1"}) {
        SCOPED_TRACE(second);
        SECPTNFactory g;
        SECPersistentTreeNode *r = g.CreateNode(kWorkspaceRoot);
        r->SetString("Key", "a");
        r->SetString(second, "b");
        EXPECT_FALSE(checkTreeForSave(*r).ok());
    }
}

// Covers what a save does to the file system: the old contents, the access mode, links and
// leftovers. The steps share one directory and build on each other, so their order matters.
TEST(WorkspaceWriter, FailedSaveKeepsTheOldFile)
{
    qm::test::TempDir dir;
    const std::string path = dir.write("p.wsp", "old contents\r\n").string();
    ::chmod(path.c_str(), 0640);
    SECPTNFactory f;
    SECPersistentTreeNode *root = nullptr;
    buildExample(f, root);
    // The example has 25 lines, so these fail on the first, an early and the last line.
    for (int failAt : {1, 5, 25}) {
        SCOPED_TRACE(failAt);
        ShortWriteStrategy strategy(path, failAt);
        const auto status = writeWorkspaceTree(*root, path, &strategy);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(),
                  "The workspace could not be saved: " + path + ": No space left on device");
        EXPECT_EQ(qm::test::readFile(path), "old contents\r\n");
        // One entry means that the old file is there and no temporary was left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
    ASSERT_TRUE(writeWorkspaceTree(*root, path).ok());
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits. A replacement file must take over the 0640 set above
    // instead of a default mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A symlinked workspace is replaced where the link points; the link stays a link.
    fs::create_directory(dir.path() / "real");
    const std::string real = (dir.path() / "real" / "w.wsp").string();
    const std::string link = dir.file("link.wsp").string();
    // The target does not exist yet, so the save has to follow a dangling link.
    fs::create_symlink(real, link);
    ASSERT_TRUE(writeWorkspaceTree(*root, link).ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(qm::test::readFile(real), kExampleBytes);

    // Any name the file system takes saves: the temporary's name does not grow with it.
    const std::string longest = dir.file(std::string(251, 'w') + ".wsp").string();
    ASSERT_TRUE(writeWorkspaceTree(*root, longest).ok());
    EXPECT_EQ(qm::test::readFile(longest), kExampleBytes);

    ::chmod(path.c_str(), 0440);
    // Replacing a file needs write access only to its folder, so the system alone would not stop
    // this; the writer has to look at the file's own mode.
    auto readOnly = writeWorkspaceTree(*root, path);
    EXPECT_EQ(readOnly.error(),
              "The workspace could not be saved: " + path + ": the file is read-only");
    ::chmod(path.c_str(), 0640);

    const std::string nowhere = (dir.path() / "missing" / "w.wsp").string();
    auto noFolder = writeWorkspaceTree(*root, nowhere);
    EXPECT_EQ(noFolder.error(),
              "The workspace could not be saved: " + nowhere + ": No such file or directory");
    // A failed save must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));

    if (::geteuid() != 0) { // root may write anywhere
        fs::create_directory(dir.path() / "locked");
        const std::string locked = (dir.path() / "locked" / "w.wsp").string();
        ::chmod((dir.path() / "locked").c_str(), 0555);
        // The mode is restored right after this call and before the assertion, which could leave
        // the test early and keep the directory from being cleaned up.
        auto status = writeWorkspaceTree(*root, locked);
        ::chmod((dir.path() / "locked").c_str(), 0755);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(),
                  "The workspace could not be saved: " + locked + ": Permission denied");
        EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
    }
}

TEST(WorkspaceReader, DamagedFilesAreRefusedWithFileAndLine)
{
    const fs::path bad = fixture("bad");
    ASSERT_TRUE(fs::is_directory(bad));
    int count = 0;
    // New damaged samples are picked up from the directory without a change here.
    for (const auto &entry : fs::directory_iterator(bad)) {
        if (entry.path().extension() != ".wsp")
            continue;
        ++count;
        SCOPED_TRACE(entry.path().filename().string());
        auto read = readWorkspaceTree(entry.path().string());
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().rfind(entry.path().string(), 0), 0u) << read.error();
        // An empty file has no line to point at, so only the file name is required in its message.
        if (entry.path().filename() != "empty.wsp") {
            EXPECT_NE(read.error().find(", line "), std::string::npos) << read.error();
        }
    }
    // Without a minimum the test would pass on a directory with no samples.
    EXPECT_GE(count, 6);

    qm::test::TempDir dir;
    const fs::path huge = dir.file("huge.wsp");
    { std::ofstream(huge) << "[WorkState_v1_1]\r\n"; }
    // One byte over the limit. The first line is valid, so the size is the only reason to refuse
    // the file.
    fs::resize_file(huge, ProfileFile::kMaxFileSize + 1); // sparse, so cheap
    auto read = readWorkspaceTree(huge.string());
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), huge.string() + ": the file is larger than 64 MB");
}

TEST(WorkspaceReader, MutatedFilesNeverCrash)
{
    // Sound: every mutation either reads or gives a message; the reader never crashes or hangs,
    // and what reads loads into the records without harm.
    const std::string base = qm::test::readFile(fixture("handmade.wsp"));
    ASSERT_FALSE(base.empty());
    // A fixed seed, so the sequence of mutations starts the same way on each run.
    unsigned seed = 12345;
    // The high bits: the low bits of this generator repeat with a short period.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int runs = 0, loaded = 0;
    // At least 200 runs, so the share that loads is measured on the same sample however busy
    // the machine is.
    while (runs < 200 || std::chrono::steady_clock::now() < end) {
        std::string bytes = base;
        const int edits = 1 + next() % 4;
        // A cut or an erase can leave nothing, and the modulo below would then divide by zero.
        for (int i = 0; i < edits && !bytes.empty(); ++i) {
            const std::size_t at = next() % bytes.size();
            switch (next() % 4) {
            case 0: bytes[at] = static_cast<char>(next() & 0xFF); break;
            case 1: bytes.erase(at, 1 + next() % 20); break;
            // Inserts one to three copies of a character the format reacts to, including a NUL,
            // since random bytes would rarely hit the syntax.
            case 2: bytes.insert(at, std::string(1 + next() % 3, "[]=.\r\n\0A"[next() % 8])); break;
            default: bytes.resize(at); break;
            }
        }
        auto read = parseWorkspaceTree(bytes, "m.wsp");
        ++runs;
        if (!read.ok()) {
            EXPECT_EQ(read.error().rfind("m.wsp", 0), 0u) << read.error();
            continue;
        }
        qm::toolchain::ProjectBuildConfig config;
        // The results of the loaders are ignored: a mutated tree may well be rejected, and only a
        // crash or a hang counts here.
        loadProjectNodes(*read.value(), "/w/m.wsp", config);
        SECDockState dock;
        dock.loadFrom(*read.value(), {1280, 1024});
        loadFramesNode(*read.value());
        checkWorkspaceIdentity(*read.value(), WorkspaceIdentity{"C8051F120", 22, 3});
        ++loaded;
    }
    // About one mutation in ten still reads; enough of them must, or the loaders went untested.
    EXPECT_GT(loaded, runs / 20) << runs;
}
