// Every reader of a user's file against what a user's machine can put in its place: a FIFO
// with no writer, a link to /dev/zero, a link loop, a folder and a huge (sparse) file.
#include "debug/dsp_code.h"
#include "debug/firmware_header.h"
#include "debug/hex_file.h"
#include "editor/editor_host.h"
#include "editor/model/profile_file.h"
#include "editor/zed_doc.h"
#include "objfiles/browse_info.h"
#include "objfiles/sym_file.h"
#include "platform/profile_store.h"
#include "toolchain/build_road.h"
#include "toolchain/output_files.h"
#include "toolchain/project_xml.h"
#include "toolchain/tool_presets.h"
#include "toolchain/up_to_date.h"
#include "toolchain/user_tools.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qm;
namespace fs = std::filesystem;

namespace {

// A reader that blocks or reads without end cannot be stopped from outside: the test ends the
// process with the case's name instead of hanging the run.
class Watchdog
{
public:
    explicit Watchdog(std::string what)
        : m_thread([this, what = std::move(what)] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(5), [this] { return m_finished; })) {
                std::fprintf(stderr, "%s: still reading after 5 s\n", what.c_str());
                std::_Exit(1);
            }
        })
    { }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

enum class Kind { Fifo, DevZero, Loop, Folder, Huge };

const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Fifo: return "a FIFO";
    case Kind::DevZero: return "a link to /dev/zero";
    case Kind::Loop: return "a link loop";
    case Kind::Folder: return "a folder";
    case Kind::Huge: return "a huge file";
    }
    return "";
}

void make(Kind kind, const fs::path &path)
{
    fs::create_directories(path.parent_path());
    switch (kind) {
    case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Kind::DevZero: fs::create_symlink("/dev/zero", path); break;
    case Kind::Loop: fs::create_symlink(path.filename(), path); break;
    case Kind::Folder: fs::create_directory(path); break;
    case Kind::Huge: {
        // Above every reader's limit, and no disk space taken.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, off_t(8) << 30), 0);
        ::close(fd);
        break;
    }
    }
}

struct Reader
{
    const char *name;
    const char *file; ///< the name the reader looks for, under the case's folder
    /// True when the file was refused or skipped; boxes is the scripted responder.
    std::function<bool(const std::string &path, test::ScriptedMessageBox &boxes)> refuses;
};

bool silently(test::ScriptedMessageBox &boxes, bool refused)
{
    return refused && boxes.requests().empty();
}

} // namespace

// Sound: each reader refuses or skips the file within a second, with its own message where it
// gives one and never waiting. Faulty: the project XML and Presets.txt readers blocked on a
// FIFO, tools.dat read a link to /dev/zero until memory ran out, a link loop made Presets.txt's
// reader throw, and the settings blocked start-up.
TEST(BadUserFiles, EveryReaderRefusesOrSkipsWithinASecond)
{
    const Reader readers[] = {
        {"project XML", "p.wsx",
         [](const std::string &path, test::ScriptedMessageBox &) {
             return !toolchain::readProjectXml(path, 127).ok();
         }},
        {"Presets.txt", "Presets.txt",
         [](const std::string &path, test::ScriptedMessageBox &boxes) {
             bool skipped = false;
             const Result<toolchain::CToolPresetMap> read
                 = toolchain::readPresetFile(path, &skipped);
             toolchain::PresetSession session(path);
             const bool noNotice = !session.open().has_value();
             return silently(boxes, read.ok() && skipped && noNotice && session.readOnly());
         }},
        {"tools.dat", "tools.dat",
         [](const std::string &path, test::ScriptedMessageBox &boxes) {
             toolchain::UserToolList list(path);
             return silently(boxes, !list.load().has_value() && list.tools().empty());
         }},
        {"DSP word file", "dsp.x.hex",
         [](const std::string &path, test::ScriptedMessageBox &) {
             return !debug::readDspWordFile(path, 6).has_value();
         }},
        {"Intel HEX", "app.hex",
         [](const std::string &path, test::ScriptedMessageBox &boxes) {
             boxes.expectOk("Could not open file '" + path + "'!");
             return !debug::CHexFile::IsHexFile(path)
                    && !debug::CHexFile::ReadChecked(path, 0, -1).has_value();
         }},
        {"firmware header's HEX", "fw.hex",
         [](const std::string &path, test::ScriptedMessageBox &) {
             debug::FirmwareHeaderRequest request;
             request.hexPath = path;
             request.versionText = "01";
             request.goText = "02";
             return !debug::createFirmwareHeader(request).created;
         }},
        {"object file", "app.omf",
         [](const std::string &path, test::ScriptedMessageBox &) {
             objfiles::CSymFile symbols;
             bool hasTypes = false;
             return !symbols.IsObjectFile(path) && !symbols.LoadSymbols(path, hasTypes);
         }},
        {"browse file", "app.sbr",
         [](const std::string &path, test::ScriptedMessageBox &) {
             return !objfiles::CBrowseInfo().Load(path);
         }},
        {"workspace and language file", "w.wsp",
         [](const std::string &path, test::ScriptedMessageBox &) {
             return !editor_model::ProfileFile::read(path).ok();
         }},
        {"document", "main.c",
         [](const std::string &path, test::ScriptedMessageBox &boxes) {
             editor::PlainEditorHost host;
             editor::CZedDoc document(host);
             boxes.expectOk("Error Opening File: " + path);
             return !document.OnOpenDocument(path);
         }},
        {"tool output", "tmp.out",
         [](const std::string &path, test::ScriptedMessageBox &) {
             return !toolchain::readOutputLines(path).has_value();
         }},
        {"SDCC debug file", "app.adb",
         [](const std::string &path, test::ScriptedMessageBox &) {
             return !toolchain::HasMainModuleMarker(path.substr(0, path.size() - 4) + ".rel");
         }},
        {"Keil object's dependencies", "app.obj",
         [](const std::string &path, test::ScriptedMessageBox &) {
             return !toolchain::KeilDependencyChanged(path);
         }},
        {"settings", "Quillmark/IDE.ini",
         [](const std::string &path, test::ScriptedMessageBox &boxes) {
             const fs::path folder = fs::path(path).parent_path().parent_path();
             platform::ProfileStore store(folder);
             const bool defaults = store.GetProfileInt("IDE Settings", "Vendor", 7) == 7;
             store.WriteProfileInt("IDE Settings", "Vendor", 5);
             boxes.expectOk("The settings could not be saved: " + path + ": ");
             return defaults && !store.sync() && !store.sync();
         }},
    };
    for (const Kind kind : {Kind::Fifo, Kind::DevZero, Kind::Loop, Kind::Folder, Kind::Huge}) {
        for (const Reader &reader : readers) {
            const std::string what = std::string(reader.name) + " on " + nameOf(kind);
            SCOPED_TRACE(what);
            test::TempDir dir;
            const fs::path path = dir.file(reader.file);
            make(kind, path);
            test::ScriptedMessageBox boxes;
            const auto start = std::chrono::steady_clock::now();
            bool refused = false;
            {
                Watchdog watchdog(what);
                refused = reader.refuses(path.string(), boxes);
            }
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
            EXPECT_TRUE(refused);
            EXPECT_EQ(boxes.pending(), 0u);
            // Nothing was written over what stood there.
            struct stat info {};
            EXPECT_EQ(::lstat(path.c_str(), &info), 0);
            if (kind == Kind::Fifo) {
                EXPECT_TRUE(S_ISFIFO(info.st_mode));
            } else if (kind == Kind::DevZero || kind == Kind::Loop) {
                EXPECT_TRUE(S_ISLNK(info.st_mode));
            }
        }
    }
}
