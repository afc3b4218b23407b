/*
 * Checks how IdeSettings travel between a profile section held in memory and the settings
 * structure. Each test prepares the section's values or the structure, runs readIdeSettings or
 * writeIdeSettings, or both, and compares what arrived. Step objects passed to these calls are run
 * in the middle of them, so a test can look at what has been read or stored by that moment. The
 * section also lists the written keys in writeOrder, which shows the sequence of the writes and
 * that a key was left alone.
 */
#include "app/ide_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qm::app;

namespace {

TEST(IdeSettings, CleanMachineGivesTheDefaults)
{
    MemoryProfileSection empty;
    const IdeSettings s = readIdeSettings(empty);
    EXPECT_EQ(s.maximized, 1); // absent (-1) opens as a normal window
    EXPECT_EQ(s.adapterKind, 2); // the serial adapter: the USB adapters are out of reach here
    EXPECT_EQ(s.serialPort, 1);
    EXPECT_EQ(s.debugInterface, 1);
    EXPECT_EQ(s.flashPersist, 1);
    EXPECT_EQ(s.smartDownload, 0);
    EXPECT_EQ(s.loadProject, 1);
    EXPECT_EQ(s.vendor, -1);
    EXPECT_TRUE(s.projectName.empty());
}

TEST(IdeSettings, ReadHooksRunAtTheirPlaceAndSerialNumberIsCut)
{
    MemoryProfileSection section;
    // 200 characters are stored and 127 come back, so the read cuts a long serial number instead
    // of refusing it.
    section.values["Adapter Serial Number"] = std::string(200, 'S');
    section.values["Maximized"] = "2";
    section.values["Vendor"] = "not a number"; // wrong type counts as absent
    struct Steps : IdeSettingsReadSteps
    {
        std::vector<std::string> calls;
        void afterCharSet(IdeSettings &s) override
        {
            calls.push_back("font");
            EXPECT_TRUE(s.adapterSerialNumber.empty()); // not read yet
        }
        void savedUsbAdapter(IdeSettings &) override { calls.push_back("usb"); }
        void afterShowAscii(IdeSettings &) override { calls.push_back("ascii"); }
    } steps;
    // A reference, so it shows the calls the read below adds; a copy taken here would stay empty.
    const std::vector<std::string> &calls = steps.calls;
    const IdeSettings s = readIdeSettings(section, &steps);
    EXPECT_EQ(s.adapterSerialNumber.size(), 127u);
    EXPECT_EQ(s.maximized, 2);
    EXPECT_EQ(s.vendor, -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"font", "usb", "ascii"}));
}

TEST(IdeSettings, WriteFollowsTheCloseOrderAndSkipsInvalidValues)
{
    struct Case
    {
        const char *name;
        int adapterKind, serialPort;
        bool project;
        bool expectAdapter, expectPort, expectToolChain;
    };
    // Adapter kind and port are judged separately: 513 drops the port but kind 2 is still stored.
    const Case cases[] = {
        {"valid USB with project", 3, 1, true, true, true, true},
        {"adapter kind 0 and port 0 not written", 0, 0, false, false, false, false},
        {"port above 512 not written", 2, 513, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryProfileSection section;
        IdeSettings s;
        s.adapterKind = c.adapterKind;
        s.serialPort = c.serialPort;
        IdeSettingsWriteContext ctx;
        ctx.hasProjectRecord = c.project;
        // Vendor and compiler are filled in for every row, so a missing "Vendor" key shows that
        // hasProjectRecord alone holds it back.
        ctx.projectVendor = 5;
        ctx.projectCompiler = "sdcc";
        struct CloseUsb : IdeSettingsWriteSteps
        {
            // A local class cannot use the test's local variables, so the section and the row are
            // handed in. The section must be held by reference, because the hook looks at
            // writeOrder while the write is still running.
            CloseUsb(const MemoryProfileSection &s, const Case &c)
                : section(s)
                , c(c)
            { }
            void closeUsbConnection() override
            {
                closed = true;
                // The connection closes after the adapter values and before the port.
                EXPECT_EQ(section.writeOrder.back(),
                          c.expectAdapter ? "Adapter Serial Number" : "Smart Download");
            }
            const MemoryProfileSection &section;
            const Case &c;
            bool closed = false;
        } steps(section, c);
        const bool &closed = steps.closed;
        writeIdeSettings(section, s, ctx, steps);
        auto has = [&](const char *k) { return section.has(k); };
        EXPECT_EQ(has("Adapter"), c.expectAdapter);
        EXPECT_EQ(has("Serial Port"), c.expectPort);
        EXPECT_EQ(has("Vendor"), c.expectToolChain);
        // Only kind 3 runs the hook, so this also proves that the order check inside it was
        // reached for that row.
        EXPECT_EQ(closed, c.adapterKind == 3);
        // The first and the last key stay the same whichever values in between are skipped.
        EXPECT_EQ(section.writeOrder.front(), "Maximized");
        EXPECT_EQ(section.writeOrder.back(), "Zindle debug mode");
        if (c.project) {
            EXPECT_EQ(section.values["Compiler"], "sdcc");
        }
    }
}

TEST(IdeSettings, ValuesSurviveAWriteAndARead)
{
    MemoryProfileSection section;
    IdeSettings s;
    s.maximized = 3;
    s.typeface = "Courier";
    // Zero is a valid value here, unlike adapter kind 0 or port 0. The default is 1, so a skipped
    // write would read back as 1.
    s.debugInterface = 0;
    s.serialPort = 4;
    s.adapterKind = 2;
    s.adapterSerialNumber = "ZX0042";
    s.projectName = "/home/dev/blink/blink.wsp";
    s.smartDownload = 1;
    // The hook can stay empty: the write does not call it for adapter kind 2.
    struct NoUsb : IdeSettingsWriteSteps
    {
        void closeUsbConnection() override { }
    } steps;
    writeIdeSettings(section, s, {}, steps);
    const IdeSettings back = readIdeSettings(section);
    EXPECT_EQ(back.maximized, 3);
    EXPECT_EQ(back.typeface, "Courier");
    EXPECT_EQ(back.debugInterface, 0);
    EXPECT_EQ(back.serialPort, 4);
    EXPECT_EQ(back.adapterKind, 2);
    EXPECT_EQ(back.adapterSerialNumber, "ZX0042");
    EXPECT_EQ(back.projectName, "/home/dev/blink/blink.wsp");
    EXPECT_EQ(back.smartDownload, 1);
}

// Sound: a deployment's update addresses are read and never written back, and a fresh profile
// points at the reserved example.com. Faulty: the close wrote the defaults over them.
TEST(IdeSettings, UpdateAddressesAreReadAndNeverWritten)
{
    MemoryProfileSection empty;
    const IdeSettings fresh = readIdeSettings(empty);
    for (const std::string &address :
         {fresh.updateSite, fresh.updateVersionFile, fresh.updateDownloadsPage}) {
        // Searching backwards from position 0 can match only at the start, so the result is 0
        // exactly when the address has this prefix.
        EXPECT_EQ(address.rfind("https://www.example.com/", 0), 0u) << address;
    }
    MemoryProfileSection section;
    section.values["Update Site"] = "https://updates.example.org/";
    section.values["Update Version File"] = "https://updates.example.org/v.txt";
    section.values["Update Downloads Page"] = "https://updates.example.org/get";
    IdeSettings s = readIdeSettings(section);
    EXPECT_EQ(s.updateSite, "https://updates.example.org/");
    EXPECT_EQ(s.updateVersionFile, "https://updates.example.org/v.txt");
    EXPECT_EQ(s.updateDownloadsPage, "https://updates.example.org/get");
    // The changed value differs from the stored one, so a write of this field would show up in the
    // section.
    s.updateSite = "https://changed.example.org/";
    struct NoUsb : IdeSettingsWriteSteps
    {
        void closeUsbConnection() override { }
    } steps;
    writeIdeSettings(section, s, {}, steps);
    EXPECT_EQ(section.values["Update Site"], "https://updates.example.org/");
    // Values put straight into the map are not in writeOrder, so a count of 0 rules out even a
    // write of the same text.
    EXPECT_EQ(std::count(section.writeOrder.begin(), section.writeOrder.end(), "Update Site"), 0);
}

} // namespace
