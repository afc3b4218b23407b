#pragma once

#include <map>
#include <string>
#include <vector>

namespace qm::adapter {
struct AdapterSettings;
} // namespace qm::adapter

namespace qm::app {

// One section of the application profile: typed reads with defaults, writes.
class ProfileSection
{
public:
    virtual ~ProfileSection() = default;
    virtual bool has(const std::string &key) const = 0;
    virtual int readInt(const std::string &key, int defaultValue) const = 0;
    virtual std::string readString(const std::string &key,
                                   const std::string &defaultValue) const = 0;
    virtual void writeInt(const std::string &key, int value) = 0;
    virtual void writeString(const std::string &key, const std::string &value) = 0;
    // Makes the written values durable; a no-op where writes are immediate.
    virtual void flush() { }
};

// The program-wide settings ("IDE Settings"): read once at start-up, written when the frame closes.
struct IdeSettings
{
    static constexpr const char *Section = "IDE Settings";
    static constexpr int SerialNumberMax = 127;

    int maximized = 1; // show command: 1 normal, 2 minimised, 3 maximised
    int vendor = -1; // tool-chain vendor of new projects, -1 none
    std::string assembler, compiler, linker;
    std::string typeface;
    int pitch = 0;
    int charSet = -1;
    int debugInterface = 1; // 0 JTAG, 1 C2
    int usbPowerSetting = 0;
    int backupCount = 3;
    int canMsgValidDlg = 0;
    int disassemblyAutoView = 1;
    int showConnectBeforeDlg = 1;
    int connectBeforeOpening = 0;
    int flashPersist = 1;
    int smartDownload = 0;
    int serialPort = 1;
    // 2 serial, 3 USB; 1 to 3 pass the validity test. A fresh profile takes the serial adapter:
    // the USB adapters cannot be reached on this platform.
    int adapterKind = 2;
    int daisytab = 0;
    std::string adapterSerialNumber;
    int loadProject = 1;
    std::string projectName;
    int showAsciiInMemory = 1;
    int zindleDebugMode = 1;
    // The update check's addresses: read, never written back, so a deployment's values stay.
    // The defaults are under the reserved example.com and reach no real server.
    std::string updateSite = "https://www.example.com/";
    std::string updateVersionFile = "https://www.example.com/quillmark/version.txt";
    std::string updateDownloadsPage = "https://www.example.com/quillmark/downloads/";

    static bool validAdapterKind(int kind) { return (kind & 0xFF) >= 1 && (kind & 0xFF) <= 3; }
    static bool validSerialPort(int port) { return port >= 1 && port <= 512; }
};

// The three reads that act at once while the section is read. Each sees the values read so far
// and may change them (selecting the saved USB adapter forgets one that is gone).
class IdeSettingsReadSteps
{
public:
    virtual ~IdeSettingsReadSteps() = default;
    /// After "CharSet": the debug-window font is applied.
    virtual void afterCharSet(IdeSettings &settings) = 0;
    /// After a non-empty "Adapter Serial Number": that USB adapter is selected.
    virtual void savedUsbAdapter(IdeSettings &settings) = 0;
    /// After "Show Ascii in Memory Windows": the memory windows' ASCII column.
    virtual void afterShowAscii(IdeSettings &settings) = 0;
};

// Reads every value in the stored order; absent values keep their defaults. Without steps the
// values are only read.
IdeSettings readIdeSettings(const ProfileSection &section, IdeSettingsReadSteps *steps = nullptr);

// What closing the frame writes, in its order.
struct IdeSettingsWriteContext
{
    bool placementReadable = true;
    // The tool chain comes from the project record when one exists, not from the members.
    bool hasProjectRecord = false;
    int projectVendor = -1;
    std::string projectAssembler, projectCompiler, projectLinker;
};

// What acts at once while the section is written.
class IdeSettingsWriteSteps
{
public:
    virtual ~IdeSettingsWriteSteps() = default;
    /// Between the adapter values and "Serial Port", for a USB adapter: its connection closes.
    virtual void closeUsbConnection() = 0;
};

void writeIdeSettings(ProfileSection &section, const IdeSettings &settings,
                      const IdeSettingsWriteContext &context, IdeSettingsWriteSteps &steps);

// The adapter values as read, which the adapter connection owns from start-up on; and the
// connection's values put back into the settings before they are written.
adapter::AdapterSettings adapterSettingsOf(const IdeSettings &settings);
void storeAdapterSettings(IdeSettings &settings, const adapter::AdapterSettings &adapter);

// The four tool-chain values, written whenever a project record is freed.
void writeToolChainDefaults(ProfileSection &section, int vendor, const std::string &assembler,
                            const std::string &compiler, const std::string &linker);

// An in-memory section that records the order of writes (tests, and a safe fallback).
class MemoryProfileSection : public ProfileSection
{
public:
    bool has(const std::string &key) const override;
    int readInt(const std::string &key, int defaultValue) const override;
    std::string readString(const std::string &key, const std::string &defaultValue) const override;
    void writeInt(const std::string &key, int value) override;
    void writeString(const std::string &key, const std::string &value) override;

    std::map<std::string, std::string> values;
    std::vector<std::string> writeOrder;
};

} // namespace qm::app
