#pragma once

// What the flash engine's files share: the flash control codes, the questions and the SFR
// override that puts a register back on every way out.

#include "debug/flash_engine.h"

#include "adapter/wire/adapter_wire.h"
#include "platform/message_box.h"

#include <string>
#include <utility>

namespace qm::debug::flash {

namespace st = adapter::status;
using adapter::AdapterStatus;
using adapter::failed;
using platform::Answer;
using platform::Buttons;

inline constexpr std::uint8_t kFlashControlRead = 1;
inline constexpr std::uint8_t kFlashControlIdle = 0;
inline constexpr std::uint8_t kFlashControlWrite = 0x10;
inline constexpr std::uint8_t kFlashControlErase = 0x20;
inline constexpr std::uint8_t kFlashControlErasePoll = 2;

inline bool okAnswer(const std::string &text)
{
    return platform::AskQuestion(text, Buttons::OkCancel) == Answer::Ok;
}

// A progress that shows nothing, for callers that run without a dialog.
class NoProgress : public DownloadProgress
{
public:
    void setStatusText(const std::string &) override { }
    void setRange32(std::int32_t, std::int32_t) override { }
    void setStep(std::int32_t) override { }
    std::int32_t setPos(std::int32_t p) override { return std::exchange(m_pos, p); }
    std::int32_t pos() const override { return m_pos; }
    bool checkCancelled() override { return false; }

private:
    std::int32_t m_pos = 0;
};

inline adapter::AdapterStatus firstFailure(AdapterStatus first, AdapterStatus second)
{
    return failed(first) ? first : second;
}

// The commands that reach an SFR: the protocol's direct access (by the link's interface) or
// the C2 SFR commands.
enum class SfrRoad { Direct, C2 };

// Saves an SFR, sets it and puts the saved value back on every way out of the scope that made
// it. restore() puts it back earlier and gives that write's status; the destructor's status is
// lost, as it only runs where an earlier failure is being returned.
class SfrOverride
{
public:
    SfrOverride(adapter::CBoardProtocol &protocol, SfrRoad road, std::uint8_t sfr)
        : m_protocol(protocol)
        , m_road(road)
        , m_sfr(sfr)
    { }
    SfrOverride(const SfrOverride &) = delete;
    SfrOverride &operator=(const SfrOverride &) = delete;
    ~SfrOverride() { restore(); }

    // Reads the value to put back; nothing goes back before a set or a hold.
    AdapterStatus save()
    {
        const AdapterStatus s = m_road == SfrRoad::C2 ? m_protocol.C2ReadSfr(m_sfr, &m_saved)
                                                      : m_protocol.ReadSfr(m_sfr, &m_saved);
        m_haveSaved = !failed(s);
        return s;
    }
    // Saves (once) and writes value; from then on the saved value goes back.
    AdapterStatus set(std::uint8_t value)
    {
        AdapterStatus s = m_haveSaved ? st::Ok : save();
        if (failed(s) || failed(s = write(value)))
            return s;
        m_armed = true;
        return s;
    }
    // As set, but an SFR that already holds value is neither written nor put back.
    AdapterStatus select(std::uint8_t value)
    {
        const AdapterStatus s = m_haveSaved ? st::Ok : save();
        if (failed(s) || m_saved == value)
            return s;
        return set(value);
    }
    // Saves, and puts the value back whatever the accesses in between do to the SFR.
    AdapterStatus hold()
    {
        const AdapterStatus s = save();
        m_armed = !failed(s);
        return s;
    }
    std::uint8_t saved() const { return m_saved; }
    AdapterStatus restore()
    {
        if (!m_armed)
            return st::Ok;
        m_armed = false;
        return write(m_saved);
    }

private:
    AdapterStatus write(std::uint8_t value)
    {
        return m_road == SfrRoad::C2 ? m_protocol.C2WriteSfr(m_sfr, value)
                                     : m_protocol.WriteSfr(m_sfr, value);
    }

    adapter::CBoardProtocol &m_protocol;
    const SfrRoad m_road;
    const std::uint8_t m_sfr;
    std::uint8_t m_saved = 0;
    bool m_haveSaved = false;
    bool m_armed = false;
};

} // namespace qm::debug::flash
