/*
 * Settings move between a ProfileSection and an IdeSettings, key by key, with calls to step
 * objects at fixed points between the keys. The adapter values take a further trip:
 * adapterSettingsOf copies them out, and storeAdapterSettings has to bring them back before
 * writeIdeSettings runs, or the section gets the older values. MemoryProfileSection implements the
 * section over a map of texts.
 */
#include "ide_settings.h"

#include "adapter/adapter_connection.h"

#include <cstdlib>

namespace qm::app {

// The five fields copied here are the same five that storeAdapterSettings copies back; a field
// added to one function alone would lose its changes or never reach the adapter.
adapter::AdapterSettings adapterSettingsOf(const IdeSettings &settings)
{
    adapter::AdapterSettings a;
    a.debugInterface = devices::debugInterfaceOf(settings.debugInterface);
    a.adapterKind = settings.adapterKind;
    a.serialPort = settings.serialPort;
    a.rememberedSerial = settings.adapterSerialNumber;
    a.usbPower = settings.usbPowerSetting;
    return a;
}

void storeAdapterSettings(IdeSettings &settings, const adapter::AdapterSettings &adapter)
{
    settings.debugInterface = static_cast<int>(adapter.debugInterface);
    settings.adapterKind = adapter.adapterKind;
    settings.serialPort = adapter.serialPort;
    settings.adapterSerialNumber = adapter.rememberedSerial;
    settings.usbPowerSetting = adapter.usbPower;
}

IdeSettings readIdeSettings(const ProfileSection &s, IdeSettingsReadSteps *steps)
{
    IdeSettings v;
    // Here -1 marks an absent value, which becomes 1, the normal show command. A stored -1 is
    // treated the same way.
    const int maximized = s.readInt("Maximized", -1);
    v.maximized = maximized == -1 ? 1 : maximized;
    // Passing the member as its own default keeps the struct's initial value when the key is
    // absent: without "Backup N", backupCount stays 3.
    v.vendor = s.readInt("Vendor", v.vendor);
    v.assembler = s.readString("Assembler", v.assembler);
    v.compiler = s.readString("Compiler", v.compiler);
    v.linker = s.readString("Linker", v.linker);
    v.typeface = s.readString("Typeface", v.typeface);
    v.pitch = s.readInt("Pitch", v.pitch);
    v.charSet = s.readInt("CharSet", v.charSet);
    // A step may change any field, but a field read further down is overwritten if its key is
    // present; if the key is absent, the step's value serves as the default.
    if (steps)
        steps->afterCharSet(v);
    // Held in a byte, as the adapter commands read it.
    v.debugInterface = static_cast<unsigned char>(s.readInt("Debug I/F", v.debugInterface));
    v.usbPowerSetting = s.readInt("USB Adapter Power Setting", v.usbPowerSetting);
    v.backupCount = s.readInt("Backup N", v.backupCount);
    v.canMsgValidDlg = s.readInt("CAN Msg Valid Dlg", v.canMsgValidDlg);
    v.disassemblyAutoView = s.readInt("Disassembly Auto-View", v.disassemblyAutoView);
    v.showConnectBeforeDlg = s.readInt("Show Connect Before Dlg", v.showConnectBeforeDlg);
    v.connectBeforeOpening = s.readInt("Connect Before Opening", v.connectBeforeOpening);
    v.flashPersist = s.readInt("Flash Persist", v.flashPersist);
    v.smartDownload = s.readInt("Smart Download", v.smartDownload);
    v.serialPort = s.readInt("Serial Port", v.serialPort);
    v.adapterKind = s.readInt("Adapter", v.adapterKind);
    v.daisytab = s.readInt("Daisytab", v.daisytab);
    // A longer serial number is cut to its first 127 characters. It is read after "Serial Port"
    // and "Adapter", so the step below sees those values as well.
    v.adapterSerialNumber
        = s.readString("Adapter Serial Number", {}).substr(0, IdeSettings::SerialNumberMax);
    if (!v.adapterSerialNumber.empty() && steps)
        steps->savedUsbAdapter(v);
    v.loadProject = s.readInt("Load Project", v.loadProject);
    v.projectName = s.readString("ProjectName", v.projectName);
    v.showAsciiInMemory = s.readInt("Show Ascii in Memory Windows", v.showAsciiInMemory);
    if (steps)
        steps->afterShowAscii(v);
    // Only the low byte is kept: a stored 256 becomes 0 and -1 becomes 255.
    v.zindleDebugMode
        = static_cast<unsigned char>(s.readInt("Zindle debug mode", v.zindleDebugMode));
    v.updateSite = s.readString("Update Site", v.updateSite);
    v.updateVersionFile = s.readString("Update Version File", v.updateVersionFile);
    v.updateDownloadsPage = s.readString("Update Downloads Page", v.updateDownloadsPage);
    return v;
}

void writeToolChainDefaults(ProfileSection &s, int vendor, const std::string &assembler,
                            const std::string &compiler, const std::string &linker)
{
    s.writeInt("Vendor", vendor);
    s.writeString("Assembler", assembler);
    s.writeString("Compiler", compiler);
    s.writeString("Linker", linker);
}

void writeIdeSettings(ProfileSection &s, const IdeSettings &v, const IdeSettingsWriteContext &c,
                      IdeSettingsWriteSteps &steps)
{
    // When the placement could not be read, the stored value is left as it was.
    if (c.placementReadable)
        s.writeInt("Maximized", v.maximized);
    // Without a project record the four tool-chain keys are not touched, even if the members in v
    // differ from them.
    if (c.hasProjectRecord)
        writeToolChainDefaults(s, c.projectVendor, c.projectAssembler, c.projectCompiler,
                               c.projectLinker);
    s.writeString("Typeface", v.typeface);
    s.writeInt("Pitch", v.pitch);
    s.writeInt("CharSet", v.charSet);
    s.writeInt("Debug I/F", v.debugInterface);
    s.writeInt("USB Adapter Power Setting", v.usbPowerSetting);
    s.writeInt("Backup N", v.backupCount);
    s.writeInt("CAN Msg Valid Dlg", v.canMsgValidDlg);
    s.writeInt("Disassembly Auto-View", v.disassemblyAutoView);
    s.writeInt("Show Connect Before Dlg", v.showConnectBeforeDlg);
    s.writeInt("Connect Before Opening", v.connectBeforeOpening);
    s.writeInt("Flash Persist", v.flashPersist);
    s.writeInt("Smart Download", v.smartDownload);
    // The test looks at the low byte, but the whole value is written: 0x102 passes as 2 and is
    // stored as 258. For a kind such as 0 or 4 all three keys keep their stored values.
    if (IdeSettings::validAdapterKind(v.adapterKind)) {
        s.writeInt("Adapter", v.adapterKind);
        s.writeInt("Daisytab", v.daisytab);
        s.writeString("Adapter Serial Number", v.adapterSerialNumber);
    }
    if ((v.adapterKind & 0xFF) == 3)
        steps.closeUsbConnection();
    // A port outside 1 to 512, such as 0 or 513, is not written, so the earlier stored port
    // survives.
    if (IdeSettings::validSerialPort(v.serialPort))
        s.writeInt("Serial Port", v.serialPort);
    s.writeInt("Load Project", v.loadProject);
    s.writeString("ProjectName", v.projectName);
    s.writeInt("Show Ascii in Memory Windows", v.showAsciiInMemory);
    s.writeInt("Zindle debug mode", v.zindleDebugMode);
}

bool MemoryProfileSection::has(const std::string &key) const
{
    return values.count(key) != 0;
}

int MemoryProfileSection::readInt(const std::string &key, int defaultValue) const
{
    const auto it = values.find(key);
    if (it == values.end() || it->second.empty())
        return defaultValue;
    // The whole text must be a decimal number: "12" gives 12, while "12x" stops at the x and gives
    // the default.
    char *end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    // A value of the wrong type counts as absent.
    return (end && *end == '\0') ? static_cast<int>(v) : defaultValue;
}

// Unlike in readInt, an empty value that is present is returned as it is; the default is for a
// missing key.
std::string MemoryProfileSection::readString(const std::string &key,
                                             const std::string &defaultValue) const
{
    const auto it = values.find(key);
    return it == values.end() ? defaultValue : it->second;
}

// Numbers are held as decimal text, so readString can read them too. Writing a key twice leaves
// one value in the map but two entries in writeOrder.
void MemoryProfileSection::writeInt(const std::string &key, int value)
{
    values[key] = std::to_string(value);
    writeOrder.push_back(key);
}

void MemoryProfileSection::writeString(const std::string &key, const std::string &value)
{
    values[key] = value;
    writeOrder.push_back(key);
}

} // namespace qm::app
