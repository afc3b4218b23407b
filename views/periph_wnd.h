#pragma once

#include "views/model/periph_model.h"
#include "views/reg_wnd.h"

#include <cstdint>
#include <list>
#include <span>

namespace qm::views {

class PeriphEdit;

// A window of one group of special function registers ("SFR's", "Periph 0"...). The device
// set-up adds the items, collects the pages and lays it out; the frame refreshes it after a halt
// and writes the edited items back before the target runs.
class PeriphWnd : public RegWnd
{
    Q_OBJECT
public:
    PeriphWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    /// A copy of the template; its id is the next one, from 0.
    RegisterItem &AddRegisterItem(const RegisterDescriptor &item);
    void CollectSfrPages();
    /// The page after `page` in the window's list (256 before the first and after the last).
    int NextSfrPage(int page) const;
    void UpdateFromSfrImage(std::span<const std::uint8_t, 256> image);
    void UpdateFromPageImage(std::span<const std::uint8_t, 128> image, int page);
    void UpdateFromValueStream(std::span<const std::uint8_t> bytes);
    void SetProgramCounter(std::uint32_t value);
    bool IsModified() const;
    void ClearModified();
    std::list<RegisterItem> &GetItemList();
    PeriphEdit *periphEdit() const;

private:
    PeriphModel &items() const;
};

} // namespace qm::views
