/*
 * Takes a debug adapter from a closed port to a reset, halted and identified target, and down
 * again. A full connect has a fixed order: default device record, open link, autobaud, firmware
 * check, target reset and halt, then identification, trace set-up and lock bytes. The steps share
 * the link state's connected flag and the session's run state, and a status below zero stops the
 * sequence. Serial and USB adapters, and JTAG and C2 targets, part ways inside the single steps
 * rather than in separate sequences.
 */
#include "adapter/connect_road.h"

#include "devices/device_loader.h"
#include "platform/log.h"
#include "adapter/protocol_reads.h"
#include "adapter/wire/adapter_wire.h"

namespace qm::adapter {

namespace {

constexpr const char *kLog = "connect";

constexpr uint8_t kTraceCountSfr = 0xC5;
constexpr uint8_t kTraceConfigSfr = 0xC4;
constexpr uint8_t kTraceControlSfr = 0xC6;
constexpr uint8_t kTraceDataSfr = 0xC7;
constexpr uint8_t kTraceUnlock = 0x7B;
constexpr uint16_t kTraceSfrPage = 0xFF;

constexpr const char *kFirmwareQuestion =
    "The debug adapter must be reprogrammed in order to function properly with this version of "
    "the software.\nDo you want to update the Serial Adapter now?\n\nPlease note that for USB "
    "Adapters this operation will require a bus reset which takes several seconds.";
constexpr const char *kVersionQuestion =
    "The debug adapter must be reprogrammed in order to function properly with this version of "
    "the software.\nDo you want to update the serial adapter now?";
constexpr const char *kUsbUnreachableText =
    "Communication could not be established with the specified USB debug adapter.\nPlease "
    "confirm the current adapter selection and cable connection.";

} // namespace

// The updater gets this object as its road, so it can call back autobaud() and resetTarget() while
// the road is calling it. Link, device and session are held by reference and must outlive the
// road.
ConnectRoad::ConnectRoad(TargetLink &link, devices::DeviceSession &device,
                         ConnectRoadSession &session)
    : m_link(link), m_device(device), m_session(session),
      m_firmware(link.protocol, link.state, link.host, *this)
{}

bool ConnectRoad::autobaud()
{
    return AutobaudAdapter();
}

AdapterStatus ConnectRoad::resetTarget()
{
    return ResetTarget(false, true, 1);
}

uint8_t ConnectRoad::runState() const
{
    return m_session.runState();
}

void ConnectRoad::setRunState(uint8_t state)
{
    m_session.setRunState(state);
}

void ConnectRoad::syncLinkState()
{
    // The link state holds copies of these values, so this has to run after each load of the
    // device record; otherwise the link keeps the family and width of the previous device.
    const devices::TargetDeviceRecord &r = m_device.record();
    m_link.state.familyCode = r.familyCode;
    m_link.state.addressWidth = r.addressWidth ? r.addressWidth : 16;
    m_link.state.writeOnce = m_device.state().writeOnce;
}

AdapterStatus ConnectRoad::loadDefaults()
{
    // The record is blanked first so that nothing of the device connected before carries over. The
    // link state is synchronised even when the load fails, so the two still agree.
    m_device.record() = devices::TargetDeviceRecord{};
    const uint32_t r = m_device.loadDeviceInfoFor(0, 0, m_link.state.debugInterface, nullptr);
    syncLinkState();
    return AdapterStatus(r);
}

void ConnectRoad::dropLink()
{
    // Unlike SetConnected(false), this sends no DTR change and leaves the run state alone. It also
    // clears the connected flag, so a SetConnected(false) called after it returns at once: where
    // both are wanted, this one comes second.
    if (isUsb())
        m_link.releaseUsb();
    m_link.state.connected = 0;
    m_link.board.Open(false);
}

void ConnectRoad::OnTargetFailure(const std::string &text)
{
    // Set before the session is told, so that whatever the session refreshes from the run state no
    // longer finds the old value.
    setRunState(runstate::Unknown);
    m_session.targetFailure(text);
    // Whatever the session did, nothing stays connected to a target that stopped answering.
    dropLink();
}

AdapterStatus ConnectRoad::ConnectAndIdentify()
{
    // The destructor clears the flag on every return path below, so connectInProgress() cannot
    // stay true after a failed attempt.
    struct InProgress
    {
        bool &flag;
        explicit InProgress(bool &f) : flag(f) { flag = true; }
        ~InProgress() { flag = false; }
    } inProgress(m_connectInProgress);

    LinkState &st = m_link.state;
    AdapterStatus result = status::Ok;
    // With multiConnect the link is used as it stands: no port is opened and neither autobaud nor
    // firmware check runs, only a reset and halt before identification.
    if (multiConnect) {
        result = ResetTarget(false, true, 0);
        if (result < 0) {
            dropLink();
            m_link.host.warn("Multiconnect reset failed!");
        } else {
            st.connected = 1;
        }
    } else if (st.connected) {
        // Connecting while connected works as a toggle: the link goes down and the call returns
        // the disconnect's status without identifying anything.
        result = SetConnected(false);
    } else {
        result = loadDefaults();
        if (result < 0)
            return result;
        m_link.board.SetAutoBaud(1);
        if (!m_link.OpenAdapterLink())
            return status::ComPortSetupFailed;
        if (!AutobaudAdapter()) {
            // A silent or garbled adapter never started its firmware: nothing to identify.
            m_link.host.warn(AdapterUnreachableText);
            dropLink();
            return status::InvalidResponse;
        }
        // The argument makes the check end with a target reset once the firmware version matches,
        // and that reset's success sets the connected flag tested below.
        result = CheckAdapterFirmware(true);
        if (result < 0) {
            SetConnected(false);
            dropLink();
        }
    }
    if (!st.connected)
        return result;
    return identify();
}

// The order matters: the identity selects the device record, and the record supplies the family
// for the trace set-up and the addresses of the lock bytes. Each failure exit leaves the link
// closed.
AdapterStatus ConnectRoad::identify()
{
    LinkState &st = m_link.state;
    devices::DeviceIdentity id;
    AdapterStatus r = m_link.protocol.GetDeviceId(&id.familyCode, &id.revision, &id.dsrVersion,
                                                  &id.derivativeId, &id.firmwareVersion,
                                                  st.isC2());
    if (r < 0) {
        OnTargetFailure(TargetFailedText);
        return r;
    }
    // A C2 connection keeps the version that Go reported; only the JTAG answer replaces it.
    if (!st.isC2())
        st.firmwareVersion = id.firmwareVersion;
    // The target did answer, so this is an ordinary disconnect without the target-failed message;
    // UnknownDevice tells the caller why.
    if (!devices::isSupportedDevice(id.familyCode, id.dsrVersion, id.derivativeId)) {
        SetConnected(false);
        dropLink();
        return status::UnknownDevice;
    }
    ProtocolReads reads(m_link.protocol);
    r = AdapterStatus(m_device.loadDeviceInfo(id, st.debugInterface, &reads));
    syncLinkState();
    if (r < 0) {
        OnTargetFailure(TargetFailedText);
        return r;
    }
    // ResetTarget() has already called this, but on a fresh connect the record then still held the
    // defaults, so the family test could not see the real chip.
    r = InitTraceRecorder(true);
    if (r < 0) {
        OnTargetFailure(TargetFailedText);
        return r;
    }
    m_session.clearBreakpoints();
    r = readLockBytes();
    if (r < 0) {
        // The lock bytes decide what the flash code may do: no half-connected target.
        OnTargetFailure(TargetFailedText);
        return r;
    }
    return r;
}

AdapterStatus ConnectRoad::readLockBytes()
{
    const devices::TargetDeviceRecord &rec = m_device.record();
    // The local byte is dropped; the reads are made for the copy the session keeps in its code
    // image.
    auto read = [this](uint32_t address) {
        uint8_t byte = 0;
        return m_session.readLockByte(address, &byte);
    };
    // Equal addresses mean one shared lock byte, read once. Otherwise the write lock comes first,
    // and if it fails the read lock is not tried.
    if (rec.writeLockAddress == rec.readLockAddress)
        return read(rec.readLockAddress);
    const AdapterStatus first = read(rec.writeLockAddress);
    if (first < 0)
        return first;
    return read(rec.readLockAddress);
}

AdapterStatus ConnectRoad::SetConnected(bool connect)
{
    LinkState &st = m_link.state;
    if (!connect) {
        // Already disconnected means no DTR change and no new run state, and a port that is still
        // open stays open. Callers that need it closed in any case call dropLink() as well.
        if (!st.connected)
            return status::Ok;
        // DTR has to move while the port is open, so this precedes dropLink(). A serial adapter
        // gets a full pulse, a USB adapter a single call.
        if (isUsb()) {
            SetAdapterDTR(true);
        } else {
            SetAdapterDTR(true);
            SetAdapterDTR(false);
            SetAdapterDTR(true);
        }
        dropLink();
        setRunState(runstate::Unknown);
        m_session.clearXdataCache();
        return status::Ok;
    }
    // The flag alone is not enough: if the port has been closed meanwhile, the link is opened and
    // the target reset again.
    if (st.connected && m_link.board.IsOpen())
        return status::Ok;
    if (!m_link.OpenAdapterLink())
        return status::ComPortSetupFailed;
    const AdapterStatus r = ResetTarget(true, true, 1);
    if (r < 0) {
        dropLink();
        return r;
    }
    st.connected = 1;
    return status::Ok;
}

// On failure the port may be left open, and closing it is up to the caller. m_autobaudDone is not
// cleared then: once set, it records that an autobaud has succeeded before.
bool ConnectRoad::AutobaudAdapter()
{
    if (isUsb()) {
        m_autobaudDone = true;
        return true;
    }
    // An existing connection is taken down first, with its DTR pulse, before the port is opened
    // again for the probe.
    SetConnected(false);
    m_link.board.SetAutoBaud(1);
    m_link.board.SetHandshake(0);
    if (!m_link.OpenAdapterLink())
        return false;
    SetAdapterDTR(true);
    SetAdapterDTR(false);
    // Bytes received before the probe must go: one leftover plus the answer makes two waiting
    // bytes, and the read below accepts exactly one.
    m_link.board.PurgeReceive();
    const uint8_t probe = wire::AutobaudProbe;
    if (m_link.board.Write(1, &probe) < 0)
        return false;
    // The read below takes only what is already waiting on a serial line, so the answer needs this
    // time to arrive.
    m_link.host.waitTicks(100);
    // Exactly one answer byte: an echo or a second answer means a confused line.
    uint8_t answer = 0;
    if (m_link.board.ReadQueued(&answer, 1) != status::Ok || answer != wire::AutobaudAnswer)
        return false;
    m_autobaudDone = true;
    return true;
}

AdapterStatus ConnectRoad::CheckAdapterFirmware(bool resetAfterwards)
{
    LinkState &st = m_link.state;
    CBoardProtocol &p = m_link.protocol;
    LinkHost &host = m_link.host;
    const uint32_t kind = st.adapterKind & 0xFF;
    // Kind 1 names no adapter that exists here; it is refused like no selection at all.
    if (!IsValidAdapterType(st.adapterKind) || kind == 1) {
        host.warn(NoAdapterKindText);
        return status::NoValidAdapter;
    }
    const bool usb = isUsb();
    // The bootloader mode is not known yet, so the expectation starts from mode 0 and may be
    // replaced once the adapter has reported its mode.
    FirmwareExpectation want = expectedFirmware(st, 0);
    // A USB adapter that does not answer is noticed after 2000 ms instead of 5000; the normal
    // value returns at the end once connected.
    if (usb)
        m_link.SetAdapterTimeout(UsbShortTimeoutMs);

    AdapterStatus result = status::Ok;
    auto fail = [&](AdapterStatus r) {
        host.warn(AdapterUnreachableText);
        dropLink();
        return r;
    };

    uint8_t mode = 0;
    result = p.BootGetVersion(&mode);
    // A missing answer or an unexpected mode gets one more try over a reopened link. After it only
    // a missing answer is fatal; a mode that still differs is sorted out further down.
    if (result < 0 || mode != want.bootloaderMode) {
        SetConnected(false);
        // The disconnect's DTR pulse restarted a serial adapter's bootloader, which answers
        // nothing before its autobaud.
        const bool reopened = m_link.OpenAdapterLink() && (usb || AutobaudAdapter());
        // If the first query answered with the wrong mode, result is not negative, and returning
        // it would look like success; InvalidResponse takes its place.
        if (!reopened)
            return fail(result < 0 ? result : status::InvalidResponse);
        result = p.BootGetVersion(&mode);
        if (result < 0)
            return fail(result);
    }
    st.bootloaderMode = mode;
    // For USB, an unexpected mode 1 on an adapter not marked small swaps the expectation, modes 2
    // and 3 carry on with the first one, and anything else, such as 4, disconnects. A serial
    // adapter has its bootloader updated instead.
    if (mode != want.bootloaderMode) {
        if (usb) {
            if (mode == 1 && !st.smallAdapter) {
                want = expectedFirmware(st, 1);
            } else if (mode != 2 && mode != 3) {
                OnTargetFailure(TargetFailedText);
                return status::InvalidResponse;
            }
        } else {
            result = m_firmware.UpdateAdapterBootloader(mode);
            if (result < 0)
                return result;
        }
    }

    bool sectorRefused = false;
    if (want.setSector) {
        uint8_t answer = 0;
        result = p.BootSetSector(want.sector, &answer);
        if (result < 0)
            return fail(result);
        // A refused sector does not stop the check here: Go, and if need be the update, still run,
        // and the refusal replaces their result afterwards.
        sectorRefused = answer != 0;
    }

    uint8_t version = 0;
    const AdapterStatus go = p.BootGo(&version, wire::boot::GoWaitMs);
    if (go < 0) {
        result = updateFirmware(mode, false);
        // When the USB reset failed, updateFirmware() has already dropped the link and, unless
        // silent, shown its own message; fail() would add a second one.
        if (result == status::AdapterResetFailed)
            return result;
    } else {
        st.firmwareVersion = version;
        // The test is for equality: with version 5 wanted, 5 goes on, while 4 and 6 both lead to
        // the update, so a newer firmware is not accepted either.
        if (version == want.version) {
            result = status::Ok;
            // Without the reset this path leaves the connected flag as it was, so an unconnected
            // link also skips the USB settings at the end.
            if (resetAfterwards) {
                result = ResetTarget(false, true, 0);
                if (result < 0)
                    dropLink();
                else
                    st.connected = 1;
            }
        } else {
            result = updateFirmware(mode, true);
        }
    }
    if (sectorRefused)
        result = status::IncorrectBootAnswer;
    if (result < 0)
        return fail(result);

    if (st.connected && usb) {
        m_link.SetAdapterTimeout(UsbTimeoutMs);
        // The power command is sent only to firmware version 4 or later. Its status is returned as
        // it is, without the message and link drop of fail().
        if (!st.smallAdapter && st.firmwareVersion >= 4)
            return p.C2SetUsbPower(uint8_t(st.usbPower));
    }
    return result;
}

// The update offered when Go gave no answer (no firmware) or another version.
AdapterStatus ConnectRoad::updateFirmware(uint8_t mode, bool goAnswered)
{
    LinkState &st = m_link.state;
    LinkHost &host = m_link.host;
    // A silent host cannot be asked, so its consent is taken as given and the update goes ahead. A
    // declined question ends as FirmwareUpdateFailed, which the caller handles like any failed
    // update.
    const bool silent = host.silent();
    if (!silent) {
        std::string question = goAnswered ? kVersionQuestion : kFirmwareQuestion;
        if (goAnswered) {
            const FirmwareExpectation want = expectedFirmware(st, mode);
            question += "\nNew Version: " + std::to_string(want.version)
                        + ", Old Version: " + std::to_string(st.firmwareVersion) + " ";
        }
        if (!host.ask(question))
            return status::FirmwareUpdateFailed;
    } else {
        log::info(kLog, "updating the adapter firmware without asking");
    }
    if (!isUsb())
        return m_firmware.UpdateAdapterFirmware(mode);
    // USB needs DTR set before the update, while the serial path above goes straight to it.
    if (SetAdapterDTR(true))
        return m_firmware.UpdateAdapterFirmware(mode);
    // Only an adapter whose Go got no answer is given the second chance below.
    if (goAnswered)
        return status::AdapterResetFailed;
    // Starting from failure lets a silent host, or a USB adapter that cannot be reopened, run into
    // the clean-up below without an update being tried.
    AdapterStatus r = status::AdapterResetFailed;
    if (!silent && m_link.board.OpenUsbAdapter() >= 0)
        r = m_firmware.UpdateAdapterFirmware(mode);
    if (r < 0) {
        if (!silent)
            host.warn(kUsbUnreachableText);
        dropLink();
        // Whatever the failed update returned becomes this one code, which the check passes on
        // without another message.
        return status::AdapterResetFailed;
    }
    return r;
}

AdapterStatus ConnectRoad::jtagResetSequence()
{
    CBoardProtocol &p = m_link.protocol;
    AdapterStatus r = p.JtagResetStart();
    if (r < 0)
        return r;
    // The chain layout is set before run control and the scans, because the devices and IR bits
    // around the target have to be accounted for when it is addressed.
    r = p.JtagSetDevice(jtagChain.devicesBefore, jtagChain.devicesAfter, jtagChain.irBitsBefore,
                        jtagChain.irBitsAfter);
    if (r < 0)
        return r;
    setRunState(runstate::Reset);
    r = p.JtagRunControl(2, 0);
    if (r < 0) {
        setRunState(runstate::Unknown);
        return r;
    }
    // The values set here belong to the scans that follow them: 0x20 to the first two, 0x30 to the
    // third. The || stops at the first scan that fails, so the order is part of the sequence.
    p.SetRunArgument(0);
    p.SetRunState(0x20);
    if ((r = p.JtagIrScan(0x01)) < 0 || (r = p.JtagIrScan(0x81)) < 0)
        return r;
    p.SetRunState(0x30);
    if ((r = p.JtagIrScan(0x81)) < 0)
        return r;
    // The scan only clocks the reset out of the debug logic; what it shifts back means nothing.
    const uint8_t in[4] = {0x38, 0, 0, 0};
    // The status of this scan is dropped too: the reset counts as done once the three IR scans
    // have passed.
    uint8_t out[4] = {};
    (void)p.JtagDrScan(6, in, out);
    return status::Ok;
}

AdapterStatus ConnectRoad::ResetTarget(bool pulseDtr, bool leaveHalted, uint8_t haltArgument)
{
    CBoardProtocol &p = m_link.protocol;
    AdapterStatus r = status::Ok;
    // A C2 target is reset by connecting to it, so pulseDtr has no effect there and no separate
    // halt command follows.
    if (m_link.state.isC2()) {
        if (leaveHalted)
            setRunState(runstate::Halted);
        if (isUsb()) {
            r = p.C2SetStrobeTime(m_link.state.c2StrobeTime);
            if (r < 0)
                return r;
        }
        r = p.C2Connect();
        if (r < 0)
            return r;
    } else {
        // The && sends the second DTR change only if the first one worked.
        if (pulseDtr && !(SetAdapterDTR(true) && SetAdapterDTR(false)))
            return status::GenericFailure;
        r = jtagResetSequence();
        if (r < 0)
            return r;
        if (leaveHalted) {
            r = HaltTarget(haltArgument);
            if (r < 0)
                return r;
            if (family() == 14) {
                r = m_session.forceSfrCEBits();
                if (r < 0)
                    return r;
            }
        }
    }
    // The trace recorder is touched only when the target was to be left halted, and a failure
    // there becomes the result of the whole reset.
    return InitTraceRecorder(leaveHalted);
}

AdapterStatus ConnectRoad::HaltTarget(uint8_t /*argument*/)
{
    // The program may have changed external RAM since the last halt, so cached blocks are no
    // longer valid.
    m_session.clearXdataCache();
    if (isUsb())
        m_link.SetAdapterTimeout(UsbShortTimeoutMs);
    const AdapterStatus r = m_link.state.isC2() ? C2HaltTarget() : JtagHaltTarget();
    // Set back whether or not the halt worked: 5000 ms, or 50000 ms for family 36. An early return
    // on failure would leave 2000 ms in force for later commands.
    if (isUsb())
        m_link.SetAdapterTimeout(family() == 36 ? UsbLongHaltTimeoutMs : UsbTimeoutMs);
    return r;
}

AdapterStatus ConnectRoad::C2HaltTarget()
{
    const AdapterStatus r = m_link.protocol.C2Halt();
    setRunState(runstate::Halted);
    return r;
}

AdapterStatus ConnectRoad::JtagHaltTarget()
{
    CBoardProtocol &p = m_link.protocol;
    LinkHost &host = m_link.host;
    AdapterStatus r = status::Ok;
    // From Watching, one SFR read goes first and its value is discarded. If it fails, no halt is
    // sent and the run state stays Watching.
    if (runState() == runstate::Watching) {
        uint8_t ignored = 0;
        r = p.ReadSfr(0x80, &ignored);
        if (r < 0) {
            host.warn("Command failed after target halt.\n(Could not set address pointer.)\n"
                      + GetErrorText(r));
            return r;
        }
    }
    // Recorded before the command goes out and replaced by Unknown if the command fails.
    setRunState(runstate::Halted);
    r = p.JtagRunControl(1, 0);
    if (r < 0) {
        if (!isNotConnectedCode(r))
            host.warn("Communication failure.\nReset cable and try again.");
        setRunState(runstate::Unknown);
        return r;
    }
    // At most 8 polls with no pause between them, so the limit is a count and not a time. A failed
    // poll ends the loop early with the same HaltFailed as a target that never reports a halt.
    for (int i = 0; i < HaltPolls; ++i) {
        uint8_t halted = 0;
        if (p.JtagPollHalted(&halted) < 0)
            break;
        if (halted) {
            // The debug flags are cleared only after a confirmed halt, and the status of that
            // write is the result of the halt.
            return WriteDebugFlagRegister(0);
        }
    }
    return status::HaltFailed;
}

AdapterStatus ConnectRoad::WriteDebugFlagRegister(uint8_t value)
{
    // The flag register sits at JTAG SFR address 0 of the debug logic.
    const AdapterStatus r = m_link.protocol.JtagWriteSfr(0x00, value);
    if (r < 0)
        m_link.host.warn("Communication with debugger failed.\n" + GetErrorText(r));
    return r;
}

AdapterStatus ConnectRoad::ConnectTarget()
{
    LinkState &st = m_link.state;
    CBoardProtocol &p = m_link.protocol;
    AdapterStatus r = loadDefaults();
    if (r < 0)
        return r;
    if (!IsValidAdapterType(st.adapterKind) || (st.adapterKind & 0xFF) == 1) {
        if (!m_link.host.silent())
            m_link.host.warn(NoAdapterKindText);
        return status::NoAdapterDefined;
    }
    const bool usb = isUsb();
    // The default sector depends on the adapter kind. Only a USB adapter that answers with mode 1
    // changes it; a failed query keeps the default.
    uint8_t sector = usb ? wire::boot::UsbFirmwareSector : wire::boot::SerialFirmwareSector;
    if (usb && st.connected)
        SetConnected(false);
    if (!m_link.OpenAdapterLink())
        return status::ComPortSetupFailed;
    // A failed autobaud or Go does not end the call: control passes on to the halt below, where a
    // JTAG poll without an answer gives HaltFailed.
    if (AutobaudAdapter()) {
        if (usb) {
            uint8_t mode = 0;
            if (p.BootGetVersion(&mode) >= 0 && mode == 1)
                sector = wire::boot::UsbMode1FirmwareSector;
        }
        if (!st.smallAdapter) {
            uint8_t answer = 0;
            r = p.BootSetSector(sector, &answer);
            if (r < 0)
                return r;
            if (answer != 0)
                return status::GenericFailure;
        }
        uint8_t version = 0;
        if (p.BootGo(&version, wire::boot::GoWaitMs) >= 0) {
            st.firmwareVersion = version;
            // The reset does not halt here. The halt is done by hand below, which avoids the
            // message boxes of JtagHaltTarget() and the trace set-up.
            r = ResetTarget(false, false, 1);
            if (r < 0) {
                if (!m_link.host.silent())
                    m_link.host.warn(TargetResetFailedText);
                dropLink();
                return status::TargetResetFailed;
            }
        }
    }
    setRunState(runstate::Halted);
    if (st.isC2())
        return status::Ok;
    if (p.JtagRunControl(1, 0) < 0)
        setRunState(runstate::Unknown);
    for (int i = 0; i < HaltPolls; ++i) {
        uint8_t halted = 0;
        if (p.JtagPollHalted(&halted) < 0)
            return status::HaltFailed;
        if (halted)
            break;
    }
    return status::Ok;
}

AdapterStatus ConnectRoad::sfrWrite(uint8_t sfr, uint8_t value)
{
    return m_session.writeSfr(sfr, value, kTraceSfrPage);
}

AdapterStatus ConnectRoad::sfrRead(uint8_t sfr, uint8_t *value)
{
    return m_session.readSfr(sfr, value, kTraceSfrPage);
}

AdapterStatus ConnectRoad::InitTraceRecorder(bool doIt)
{
    const uint16_t f = family();
    // Only families 5 to 7 are set up; for others this is a success with nothing written, so
    // callers need not test the family.
    if (!doIt || f < 5 || f > 7)
        return status::Ok;
    AdapterStatus r = sfrWrite(kTraceCountSfr, kTraceUnlock);
    if (r < 0)
        return r;
    r = sfrWrite(kTraceConfigSfr, traceConfiguration);
    if (r < 0)
        return r;
    // Either of the top two bits asks for an empty buffer: 0x40 and 0x80 clear it, 0x3F does not.
    if (traceConfiguration & 0xC0)
        return ClearTraceBuffer();
    return status::Ok;
}

AdapterStatus ConnectRoad::ClearTraceBuffer()
{
    AdapterStatus r = sfrWrite(kTraceControlSfr, 0);
    if (r < 0)
        return r;
    uint8_t count = 0;
    if ((r = sfrRead(kTraceCountSfr, &count)) < 0)
        return r;
    // The bound is inclusive: a count of 0 still gives one write and 255 gives 256. The index must
    // be wider than the count, since a uint8_t would wrap at 255 and never end the loop.
    for (int i = 0; i <= count; ++i) {
        if ((r = sfrWrite(kTraceDataSfr, 0xFF)) < 0)
            return r;
    }
    return sfrWrite(kTraceControlSfr, 0);
}

} // namespace qm::adapter
