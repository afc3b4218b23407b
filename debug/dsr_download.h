#pragma once

#include "adapter/status_codes.h"
#include "debug/flash_family.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::adapter {
class CBoardProtocol;
}
namespace qm::devices {
class DeviceSession;
}

namespace qm::debug {

class FlashEngine;
struct HexImage;
class RunStateCell;

/// What the DSR download tool shows at its next opening; the engineering tools keep it.
struct DsrSelections
{
    int family = -1;
    int derivative = -1;
    int deviceIndex = -1;
    std::string file;
    bool calibration = false;
};

/// The device list of a family: "%s (0x%X)" per part row, in display order. Family 36 stays
/// empty, as 55 is, although the device database knows its parts.
std::vector<std::string> dsrDeviceItems(int family);
/// The derivative of the family's row whose item equals `item` regardless of case.
std::optional<int> dsrDerivativeFor(int family, const std::string &item);

bool IsC2DsrFamily(int family);
bool IsDsrCalibrationSupported(int family, int derivative);

/// The page a JTAG part keeps its factory calibration in, and the two bytes that hold it.
std::optional<DsrCalibrationPage> dsrCalibrationPage(int family, int derivative);

/// The tool's progress bar.
class DsrProgress
{
public:
    virtual ~DsrProgress() = default;
    virtual void setRange(int maximum) = 0;
    virtual void setValue(int value) = 0;
};

/// The DSR download over a connected link: checks, erase, write and read-back, with its
/// messages. Every check runs before anything reaches the target.
class DsrDownload
{
public:
    DsrDownload(adapter::CBoardProtocol &protocol, devices::DeviceSession &device,
                FlashEngine &flash, RunStateCell &runState);

    /// Runs one download and stores the selections in `remembered` whatever the outcome.
    void Download(const DsrSelections &selections, DsrSelections &remembered,
                  DsrProgress &progress);

private:
    bool checksPass(const DsrSelections &s, HexImage &image);
    void writeC2(const DsrSelections &s, const HexImage &image);
    void writeJtag(const DsrSelections &s, const HexImage &image);
    bool readC2Calibration(const DsrSelections &s);
    bool readJtagCalibration(const DsrCalibrationPage &page);
    std::uint8_t calibrationByte(const DsrSelections &s, std::uint32_t address,
                                 std::uint8_t value) const;
    bool writeJtagByte(std::uint32_t address, std::uint8_t value);
    void verifyPage(const DsrCalibrationPage &page, const std::vector<std::uint8_t> &image);
    void fail(const std::string &text, adapter::AdapterStatus status);

    adapter::CBoardProtocol &m_protocol;
    devices::DeviceSession &m_device;
    FlashEngine &m_flash;
    RunStateCell &m_runState;
    DsrProgress *m_progress = nullptr;
    std::uint8_t m_calibration[6] = {};
    std::uint8_t m_infoPage[52] = {};
    std::uint8_t m_jtagSaved[2] = {0xFF, 0xFF};
    bool m_writeOnce = false;
};

} // namespace qm::debug
