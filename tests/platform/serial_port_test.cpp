#include "platform/profile_store.h"
#include "platform/pty_pair.h"
#include "platform/serial_port.h"
#include "tests/support/line_settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace qm;
using platform::ModemLine;

namespace {

// Records every modem-line request while it is installed.
class RecordingObserver : public platform::ModemLineObserver
{
public:
    RecordingObserver() : m_previous(platform::installModemLineObserver(this)) {}
    ~RecordingObserver() override { platform::installModemLineObserver(m_previous); }

    void lineRequested(const std::string &path, ModemLine line, bool high) override
    {
        seen.emplace_back(path, line, high);
    }
    std::vector<std::tuple<std::string, ModemLine, bool>> seen;

private:
    platform::ModemLineObserver *m_previous;
};

// Sound: the next program gets the line with every setting it had before we configured it;
// faulty: only the read time-outs went back, and the line stayed at our speed and framing.
TEST(SerialPort, RestoreSettingsPutsBackEverythingFoundAtOpen)
{
    auto pty = platform::PtyPair::create();
    ASSERT_TRUE(pty.ok());
    const std::string path = (*pty)->devicePath();
    test::setForeignLineSettings(path);
    const termios before = test::lineSettingsOf(path);

    platform::SerialPort port;
    ASSERT_TRUE(port.open(path).ok());
    EXPECT_EQ(port.path(), path);
    ASSERT_TRUE(port.configure(115200, false).ok());
    ASSERT_FALSE(test::sameLineSettings(test::lineSettingsOf(path), before))
        << "configure changed nothing";
    EXPECT_TRUE(port.restoreSettings().ok());
    EXPECT_TRUE(test::sameLineSettings(test::lineSettingsOf(path), before));
    port.close();
    EXPECT_FALSE(port.restoreSettings().ok()) << "nothing to put back on a closed port";
}

// Sound: every DTR and RTS request reaches the observer, even on a pty that has no modem lines
// and whose refusal is no failure; faulty: the pty's refusal failed the request, or hid it.
TEST(SerialPort, ModemLineRequestsReachTheObserverEvenOnAPty)
{
    auto pty = platform::PtyPair::create();
    ASSERT_TRUE(pty.ok());
    const std::string path = (*pty)->devicePath();
    RecordingObserver observer;
    platform::SerialPort port;
    EXPECT_FALSE(port.setRts(true).ok()) << "a closed port";
    ASSERT_TRUE(port.open(path).ok());
    EXPECT_TRUE(port.setRts(false).ok());
    EXPECT_TRUE(port.setDtr(true).ok());
    EXPECT_TRUE(port.setRts(true).ok());
    EXPECT_FALSE(port.dtrSupported());
    const std::vector<std::tuple<std::string, ModemLine, bool>> want = {
        {path, ModemLine::Dtr, false}, // open drops DTR at once
        {path, ModemLine::Rts, false},
        {path, ModemLine::Dtr, true},
        {path, ModemLine::Rts, true},
    };
    EXPECT_EQ(observer.seen, want);
}

// Sound: the "COM Ports" section of a program's own settings file maps a port, as the user
// writes it; a port without an entry keeps /dev/ttyS<n-1>.
TEST(SerialPort, ProfileMappingReadsTheComPortsSection)
{
    test::TempDir dir;
    dir.write("Quillmark/Tollrig.ini", "[COM%20Ports]\nCOM1=/dev/pts/42\nCOM2=\n");
    auto store = std::make_shared<platform::ProfileStore>(dir.path(),
                                                          "Software\\Quillmark\\Tollrig");
    const platform::ComPortMapping mapping = platform::profileComPortMapping(store);
    EXPECT_EQ(mapping(1), "/dev/pts/42");
    EXPECT_EQ(mapping(2), "/dev/ttyS1");
    EXPECT_EQ(mapping(0), "/dev/ttyS-1") << "no valid port: a path that never opens";

    const platform::ComPortMapping previous = platform::setComPortMapping(mapping);
    EXPECT_EQ(platform::comPortDevicePath(1), "/dev/pts/42");
    EXPECT_EQ(platform::comPortDevicePath(4), "/dev/ttyS3");
    platform::setComPortMapping(previous);
}

} // namespace
