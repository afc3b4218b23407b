#pragma once

#include <cstdint>
#include <string>

namespace qm::adapter {

// What the link needs of the program around it: the shared message boxes, the message pump
// and a progress display. The main frame provides the real one; tests record and answer.
// Every call comes on the user-interface thread.
class LinkHost
{
public:
    virtual ~LinkHost() = default;

    // A warning box; silent while the program runs without user interaction.
    virtual void warn(const std::string &text) = 0;
    // An OK/Cancel question; true for OK. Not asked while silent (the caller checks).
    virtual bool ask(const std::string &text) = 0;
    // Whether the program runs without user interaction (questions are skipped); a host
    // without the choice always has a user.
    virtual bool silent() const { return false; }
    // Waits ms while the user interface stays alive (pumps messages).
    virtual void waitTicks(uint32_t ms) = 0;

    // The firmware download progress: a modeless dialog with a Cancel button.
    virtual void progressBegin(const std::string &title, const std::string &text, int count) = 0;
    virtual void progressStep() = 0;
    virtual bool progressCancelled() = 0;
    virtual void progressEnd() = 0;
};

// A host with no user: warnings go to the log, questions are answered OK, waits sleep, and
// no progress shows (nobody cancels it).
class LoggingLinkHost : public LinkHost
{
public:
    void warn(const std::string &text) override;
    bool ask(const std::string &text) override;
    void waitTicks(uint32_t ms) override;
    void progressBegin(const std::string &, const std::string &, int) override { }
    void progressStep() override { }
    bool progressCancelled() override { return false; }
    void progressEnd() override { }
};

} // namespace qm::adapter
