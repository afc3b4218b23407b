#pragma once

#include <cstdint>
#include <string>

namespace qm::debug {

/// The progress display of a long download, verify or erase: the modeless progress dialog in
/// the program, a recorder in the tests. Called on the user-interface thread; setPos and
/// checkCancelled pump pending events so the Cancel button works during the operation.
class DownloadProgress
{
public:
    virtual ~DownloadProgress() = default;

    virtual void setStatusText(const std::string &text) = 0;
    virtual void setRange32(std::int32_t lower, std::int32_t upper) = 0;
    virtual void setStep(std::int32_t step) = 0;
    /// Returns the previous position.
    virtual std::int32_t setPos(std::int32_t position) = 0;
    virtual std::int32_t pos() const = 0;
    /// The Cancel button was pressed since the last call (the flag is cleared on reading).
    virtual bool checkCancelled() = 0;

    std::int32_t advance(std::int32_t by) { return setPos(pos() + by); }
};

} // namespace qm::debug
