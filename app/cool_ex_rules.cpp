/*
 * Decides which style controls are ticked and enabled, and turns style words into that state and
 * back. The boxes form a chain: the cool look enables borders, ticked borders enable the gripper,
 * and a ticked gripper enables close and, for control bars, expand. The click functions change the
 * look choice and the enabled flags but no tick, so ticks reappear usable when their part of the
 * chain is enabled again.
 */
#include "cool_ex_rules.h"

namespace qm::app {

using namespace cool_ex;

// Walks the chain downwards and stops at the first clear bit, so bits below it are not shown. A
// tool word of 0x200 opens with the cool look on, borders enabled but unticked, and the gripper
// disabled and unticked.
CoolExState initialCoolExState(std::uint32_t layout, std::uint32_t toolBar,
                               std::uint32_t controlBar)
{
    CoolExState s;
    // Every detail box starts disabled; only what the words reach is enabled.
    s.toolCool = (toolBar & kCoolLookAny) != 0;
    if (s.toolCool) {
        s.toolBorders.enabled = true;
        if (toolBar & kCoolBorders) {
            s.toolBorders.checked = true;
            s.toolGripper.enabled = true;
            if (toolBar & kGripper) {
                s.toolGripper.checked = true;
                s.toolClose.enabled = true;
                s.toolClose.checked = (toolBar & kGripperClose) != 0;
            }
        }
    }
    s.fixedSize.checked = (layout & kFixedSize) != 0;
    // The expand bit does not count as a cool look: a control word of just 0x800 opens as
    // Traditional.
    s.barCool = (controlBar & kCoolLookAny) != 0;
    if (s.barCool) {
        s.barBorders.enabled = true;
        if (controlBar & kCoolBorders) {
            s.barBorders.checked = true;
            s.barGripper.enabled = true;
            if (controlBar & kGripper) {
                s.barGripper.checked = true;
                s.barClose.enabled = true;
                s.barExpand.enabled = true;
                s.barClose.checked = (controlBar & kGripperClose) != 0;
                s.barExpand.checked = (controlBar & kGripperExpand) != 0;
            }
        }
    }
    return s;
}

// Going back to the cool look enables no more than the kept ticks allow; with borders unticked,
// gripper and close stay disabled.
void clickToolCoolLook(CoolExState &s, bool cool)
{
    s.toolCool = cool;
    if (!cool) {
        s.toolBorders.enabled = s.toolGripper.enabled = s.toolClose.enabled = false;
        return;
    }
    s.toolBorders.enabled = true;
    if (s.toolBorders.checked) {
        s.toolGripper.enabled = true;
        if (s.toolGripper.checked)
            s.toolClose.enabled = true;
    }
}

void clickToolBorders(CoolExState &s)
{
    if (s.toolBorders.checked) {
        s.toolGripper.enabled = true;
        if (s.toolGripper.checked)
            s.toolClose.enabled = true;
    } else {
        s.toolGripper.enabled = s.toolClose.enabled = false;
    }
}

// Borders need no test, since the gripper box can be clicked only while they have enabled it.
void clickToolGripper(CoolExState &s)
{
    s.toolClose.enabled = s.toolGripper.checked;
}

void clickBarCoolLook(CoolExState &s, bool cool)
{
    s.barCool = cool;
    if (!cool) {
        s.barBorders.enabled = s.barGripper.enabled = s.barClose.enabled = s.barExpand.enabled =
            false;
        return;
    }
    s.barBorders.enabled = true;
    if (s.barBorders.checked) {
        s.barGripper.enabled = true;
        if (s.barGripper.checked)
            s.barClose.enabled = s.barExpand.enabled = true;
    }
}

// Same chain as for the tool bars, with close and expand moving together at its end.
void clickBarBorders(CoolExState &s)
{
    if (s.barBorders.checked) {
        s.barGripper.enabled = true;
        if (s.barGripper.checked)
            s.barClose.enabled = s.barExpand.enabled = true;
    } else {
        s.barGripper.enabled = s.barClose.enabled = s.barExpand.enabled = false;
    }
}

void clickBarGripper(CoolExState &s)
{
    s.barClose.enabled = s.barExpand.enabled = s.barGripper.checked;
}

static void setBit(std::uint32_t &word, std::uint32_t bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

void applyCoolExState(const CoolExState &s, std::uint32_t &layout, std::uint32_t &toolBar,
                      std::uint32_t &controlBar)
{
    // Check states count even where a box is disabled, as the dialog always did.
    if (s.toolCool) {
        // The tool bars have no expand box, so that bit is left as it was here, while Traditional
        // clears it with the rest.
        setBit(toolBar, kCoolBorders, s.toolBorders.checked);
        setBit(toolBar, kGripper, s.toolGripper.checked);
        setBit(toolBar, kGripperClose, s.toolClose.checked);
    } else {
        toolBar &= ~kAllStyles;
    }
    if (s.fixedSize.checked) {
        layout |= kFixedSize;
    } else {
        // A layout word of 0x2 becomes 0x4 when the box is cleared.
        layout |= kNotFixed;
        layout &= ~kFixedSize;
    }
    if (s.barCool) {
        // With every box ticked except a gripper just cleared, the word becomes 0xD00, although
        // close and expand are disabled. Opened again, it shows those two unticked, because the
        // walk stops at the gripper.
        setBit(controlBar, kCoolBorders, s.barBorders.checked);
        setBit(controlBar, kGripper, s.barGripper.checked);
        setBit(controlBar, kGripperClose, s.barClose.checked);
        setBit(controlBar, kGripperExpand, s.barExpand.checked);
    } else {
        controlBar &= ~kAllStyles;
    }
}

} // namespace qm::app
