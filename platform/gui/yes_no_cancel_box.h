#pragma once

#include <QDialog>

#include <string>

class QLabel;

namespace qm::platform {

// A Yes/No/Cancel question with its own caption. DoModal returns 6 (Yes), 7 (No) or 2 (Cancel).
class CYesNoCancelBox : public QDialog
{
public:
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;
    static constexpr int kCancel = 2;

    CYesNoCancelBox(const std::string &text, const std::string &caption,
                    QWidget *parent = nullptr);
    int DoModal();

protected:
    /// Builds the common layout; `warning` adds the warning line with its icon.
    CYesNoCancelBox(const std::string &text, const std::string &caption,
                    const std::string *warning, QWidget *parent);
    virtual const char *dialogName() const { return "YesNoCancelBox"; }

private:
    void build(const std::string &text, const std::string &caption, const std::string *warning);
};

// The same question with a warning line under it, e.g. before changing tool-chain vendors.
class CWarningBox : public CYesNoCancelBox
{
public:
    CWarningBox(const std::string &text, const std::string &caption, const std::string &warning,
                QWidget *parent = nullptr);

protected:
    const char *dialogName() const override { return "WarningBox"; }
};

} // namespace qm::platform
