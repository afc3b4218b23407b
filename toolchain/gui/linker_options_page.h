#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

namespace qm::toolchain {

// A vendor's page behind the linker tab's Customize. The integration dialog runs it modally
// under its object name and, on OK, takes both results back.
class LinkerOptionsPage : public QDialog
{
public:
    using QDialog::QDialog;

    virtual std::string flags() const = 0;
    /// The banked-part code; 0x7FFF when the project is not banked.
    virtual std::uint16_t bankedPart() const = 0;
};

} // namespace qm::toolchain
