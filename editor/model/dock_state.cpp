/*
 * Converts the arrangement of the bars to and from a tree of named values. SECDockState writes one
 * "DockState" node with a numbered child per record, and each record writes its own keys, leaving
 * out several that equal the default the loader assumes. Loading reads the saved screen size
 * first, because every record scales its positions from that size to the current one. Window
 * placements travel as fixed-size binary values. tidy() is a separate step that neither saving nor
 * loading calls.
 */
#include "editor/model/dock_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm::editor_model {

namespace {

// Writes the least significant byte first whatever the byte order of the host: 44 becomes 2C 00 00
// 00.
void putWord(std::uint8_t *at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getWord(const std::uint8_t *at)
{
    // Each byte is widened to unsigned 32 bits before its shift, so a top byte of 0x80 or more
    // never passes through a signed int.
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16
           | std::uint32_t(at[3]) << 24;
}

// The default is both the starting value and the argument, so def comes back even if the node
// leaves value untouched.
int getInt(const SECPersistentTreeNode &node, const char *key, int def)
{
    int value = def;
    node.GetInt(key, value, def);
    return value;
}

std::uint32_t getUInt(const SECPersistentTreeNode &node, const char *key, std::uint32_t def)
{
    unsigned value = def;
    node.GetUInt(key, value, def);
    return value;
}

bool getBool(const SECPersistentTreeNode &node, const char *key, bool def)
{
    bool value = def;
    node.GetBool(key, value, def);
    return value;
}

void setUInt(SECPersistentTreeNode &node, const char *key, std::uint32_t value)
{
    // The value is stored as the signed number with the same 32 bits: 0xFFFFFFFF is written as -1.
    node.SetInt(key, static_cast<int>(value));
}

// A size that went negative in the file means nothing sensible: 0.
std::int32_t getSize(const SECPersistentTreeNode &node, const char *key)
{
    return std::max(0, getInt(node, key, 0));
}

} // namespace

// Divides magnitudes and restores the sign last, so adding half the divisor rounds away from zero
// on both sides: 5 x 1 / 2 gives (5 + 1) / 2 = 3, and -5 x 1 / 2 gives -3.
std::int32_t mulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    // Widened before taking the absolute value, because that of INT32_MIN does not fit in 32 bits.
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    long long result = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    if (negative)
        result = -result;
    // A quotient beyond 32 bits stops at the limit instead of wrapping to the other sign.
    return static_cast<std::int32_t>(std::clamp<long long>(result, INT32_MIN, INT32_MAX));
}

std::array<std::uint8_t, WindowPlacement::kSize> WindowPlacement::toBytes() const
{
    std::array<std::uint8_t, kSize> bytes{};
    // The order of this array is the stored format. fromBytes() picks the same fields by index, so
    // a change here needs the same change there.
    const std::uint32_t words[11] = {
        length,
        flags,
        showCommand,
        static_cast<std::uint32_t>(minX),
        static_cast<std::uint32_t>(minY),
        static_cast<std::uint32_t>(maxX),
        static_cast<std::uint32_t>(maxY),
        static_cast<std::uint32_t>(left),
        static_cast<std::uint32_t>(top),
        static_cast<std::uint32_t>(right),
        static_cast<std::uint32_t>(bottom),
    };
    for (int i = 0; i < 11; ++i)
        putWord(bytes.data() + 4 * i, words[i]);
    return bytes;
}

std::optional<WindowPlacement> WindowPlacement::fromBytes(const std::vector<std::uint8_t> &bytes)
{
    // The size is tested first because getWord() reads four bytes, which a short or empty vector
    // does not have.
    if (bytes.size() != kSize || getWord(bytes.data()) != kSize)
        return std::nullopt;
    std::int32_t w[11];
    for (int i = 0; i < 11; ++i)
        w[i] = static_cast<std::int32_t>(getWord(bytes.data() + 4 * i));
    WindowPlacement p;
    p.length = kSize;
    p.flags = static_cast<std::uint32_t>(w[1]);
    p.showCommand = static_cast<std::uint32_t>(w[2]);
    p.minX = w[3];
    p.minY = w[4];
    p.maxX = w[5];
    p.maxY = w[6];
    p.left = w[7];
    p.top = w[8];
    p.right = w[9];
    p.bottom = w[10];
    return p;
}

void writePlacement(SECPersistentTreeNode &node, const std::string &key,
                    const WindowPlacement &placement)
{
    const auto bytes = placement.toBytes();
    node.SetBinary(key, bytes.data(), bytes.size());
}

// A key that cannot be read and a value of the wrong size both give none; the caller cannot tell
// them apart.
std::optional<WindowPlacement> readPlacement(const SECPersistentTreeNode &node,
                                             const std::string &key)
{
    std::vector<std::uint8_t> bytes;
    if (node.GetBinary(key, &bytes) != kPtnOk)
        return std::nullopt;
    return WindowPlacement::fromBytes(bytes);
}

// After tidy() a list that holds a bar has at least two entries, the bar and the closing 0, so
// then only a dock bar without bars passes the size test.
bool SECControlBarInfo::isSkippedOnSave() const
{
    return isDockBar() && visible && !floating && xPos == -1 && yPos == -1 && bars.size() <= 1;
}

// A key may be left out only when its skipped value equals the default in loadFrom(): Visible
// true, XPos and YPos -1, MRUWidth 32767. Change one side and the other must follow.
void SECControlBarInfo::saveTo(SECPersistentTreeNode &node) const
{
    setUInt(node, "BarID", barId);
    if (!visible)
        node.SetBool("Visible", false);
    // Horz is written only for a floating bar; for a docked one loadFrom() takes its default,
    // true.
    if (floating) {
        node.SetBool("Horz", horz);
        node.SetBool("Floating", true);
    }
    if (xPos != -1)
        node.SetInt("XPos", xPos);
    if (yPos != -1)
        node.SetInt("YPos", yPos);
    if (mruWidth != kDefaultMruWidth)
        setUInt(node, "MRUWidth", mruWidth);
    if (docking) {
        node.SetBool("Docking", true);
        setUInt(node, "MRUDockID", mruDockId);
        node.SetInt("MRUDockLeftPos", mruDockLeft);
        node.SetInt("MRUDockTopPos", mruDockTop);
        node.SetInt("MRUDockRightPos", mruDockRight);
        node.SetInt("MRUDockBottomPos", mruDockBottom);
        setUInt(node, "MRUFloatStyle", mruFloatStyle);
        node.SetInt("MRUFloatXPos", mruFloatX);
        node.SetInt("MRUFloatYPos", mruFloatY);
    }
    // A list of one entry is not written and loads as empty. A tidied list with a single bar has
    // two entries and is kept.
    if (bars.size() > 1) {
        node.SetInt("Bars", static_cast<int>(bars.size()));
        for (std::size_t i = 0; i < bars.size(); ++i)
            setUInt(node, ("Bar#" + std::to_string(i)).c_str(), bars[i]);
    }
    setUInt(node, "Style", style);
    setUInt(node, "ExStyle", exStyle);
    node.SetBool("PrevFloating", prevFloating);
    node.SetBool("MDIChild", mdiChild);
    if (mdiChild)
        writePlacement(node, "MDIChildWindowPlacement", mdiChildPlacement);
    // Stored in millionths, so 0.25 becomes 250000. The clamp keeps the product within int range,
    // since converting a larger double would be undefined.
    node.SetInt("PctWidth", static_cast<int>(std::clamp(pctWidth * 1000000.0, -2.0e9, 2.0e9)));
    node.SetInt("MRUFloatCX", mruFloatCX);
    node.SetInt("MRUFloatCY", mruFloatCY);
    node.SetInt("MRUHorzDockCX", mruHorzDockCX);
    node.SetInt("MRUHorzDockCY", mruHorzDockCY);
    node.SetInt("MRUVertDockCX", mruVertDockCX);
    node.SetInt("MRUVertDockCY", mruVertDockCY);
    setUInt(node, "MRUDockingState", mruDockingState);
    setUInt(node, "DockingStyle", dockingStyle);
    setUInt(node, "TypeID", typeId);
    node.SetString("ClassName", className);
    node.SetString("WindowName", windowName);
    node.SetInt("ResourceID", resourceId);
}

void SECControlBarInfo::loadFrom(const SECPersistentTreeNode &node, ScreenSize saved,
                                 ScreenSize current)
{
    // Both sizes must be known. A saved size of 0, as when the keys are missing, leaves positions
    // unscaled and also keeps 0 from becoming the divisor.
    const bool scaling = saved.cx > 0 && saved.cy > 0 && current.cx > 0 && current.cy > 0
                         && !(saved == current);
    // An x of 100 saved on a screen 1000 wide becomes 100 x 1920 / 1000 = 192 on one 1920 wide.
    auto scaleX = [&](std::int32_t x) { return scaling ? mulDiv(x, current.cx, saved.cx) : x; };
    auto scaleY = [&](std::int32_t y) { return scaling ? mulDiv(y, current.cy, saved.cy) : y; };

    barId = getUInt(node, "BarID", 0);
    visible = getBool(node, "Visible", true);
    horz = getBool(node, "Horz", true);
    floating = getBool(node, "Floating", false);
    // -1 means "no position"; scaled it could turn into a real one.
    xPos = getInt(node, "XPos", -1);
    yPos = getInt(node, "YPos", -1);
    if (xPos != -1)
        xPos = scaleX(xPos);
    if (yPos != -1)
        yPos = scaleY(yPos);
    mruWidth = getUInt(node, "MRUWidth", kDefaultMruWidth);
    docking = getBool(node, "Docking", false);
    // Without Docking these fields are not read and keep what the record already held, which is
    // the defaults for the fresh records of SECDockState::loadFrom().
    if (docking) {
        mruDockId = getUInt(node, "MRUDockID", 0);
        const std::int32_t left = getInt(node, "MRUDockLeftPos", 0);
        const std::int32_t top = getInt(node, "MRUDockTopPos", 0);
        const std::int32_t right = getInt(node, "MRUDockRightPos", 0);
        const std::int32_t bottom = getInt(node, "MRUDockBottomPos", 0);
        // The rectangle moves with the screen and keeps its size.
        mruDockLeft = scaleX(left);
        mruDockTop = scaleY(top);
        // The width comes from the unscaled edges: when the screen goes from 1000 to 2000 wide,
        // left 100 and right 300 load as 200 and 400, not 200 and 600.
        mruDockRight = mruDockLeft + (right - left);
        mruDockBottom = mruDockTop + (bottom - top);
        mruFloatStyle = getUInt(node, "MRUFloatStyle", 0);
        mruFloatX = scaleX(getInt(node, "MRUFloatXPos", 0));
        mruFloatY = scaleY(getInt(node, "MRUFloatYPos", 0));
    }
    bars.clear();
    // The count comes from the file, so it is bounded before it drives the loop. A missing "Bar#"
    // entry reads as 0, the mark between rows.
    const int count = std::clamp(getInt(node, "Bars", 0), 0, 4096);
    for (int i = 0; i < count; ++i)
        bars.push_back(getUInt(node, ("Bar#" + std::to_string(i)).c_str(), 0));
    style = getUInt(node, "Style", 0);
    exStyle = getUInt(node, "ExStyle", 0);
    prevFloating = getBool(node, "PrevFloating", false);
    mdiChild = getBool(node, "MDIChild", false);
    if (mdiChild) {
        // An unreadable placement leaves the current one in place while mdiChild stays true.
        if (auto placement = readPlacement(node, "MDIChildWindowPlacement"))
            mdiChildPlacement = *placement;
    }
    pctWidth = std::max(0, getInt(node, "PctWidth", 0)) / 1000000.0;
    mruFloatCX = getSize(node, "MRUFloatCX");
    mruFloatCY = getSize(node, "MRUFloatCY");
    mruHorzDockCX = getSize(node, "MRUHorzDockCX");
    mruHorzDockCY = getSize(node, "MRUHorzDockCY");
    mruVertDockCX = getSize(node, "MRUVertDockCX");
    mruVertDockCY = getSize(node, "MRUVertDockCY");
    mruDockingState = getUInt(node, "MRUDockingState", mruDockingState);
    dockingStyle = getUInt(node, "DockingStyle", dockingStyle);
    typeId = getUInt(node, "TypeID", 0);
    node.GetString("ClassName", className);
    node.GetString("WindowName", windowName);
    resourceId = getInt(node, "ResourceID", resourceId);
}

// A list can hold barId + 0x10000 as a placeholder for a bar. The first pass clears it from other
// records' lists, except in the record named by the bar's mruDockId: bar 100 with mruDockId 59419
// keeps its 65636 in record 59419 only.
void SECDockState::tidy()
{
    for (const SECControlBarInfo &p : bars) {
        for (SECControlBarInfo &q : bars) {
            if (&q == &p || q.barId == p.mruDockId)
                continue;
            // Comparing i + 1 with the size keeps an empty list from wrapping to a huge bound. The
            // last entry is not examined.
            for (std::size_t i = 0; i + 1 < q.bars.size(); ++i) {
                if (q.bars[i] == p.barId + 0x10000)
                    q.bars[i] = 0;
            }
        }
    }
    // Zeros separate rows and may repeat, so only other ids are compared, and the first occurrence
    // stays: {7, 0, 7, 8} becomes {7, 0, 0, 8, 0}.
    for (SECControlBarInfo &record : bars) {
        auto &list = record.bars;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == 0)
                continue;
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                if (list[j] == list[i])
                    list[j] = 0;
            }
        }
        // Trailing zeros collapse into one, and a list of nothing but zeros becomes empty.
        while (!list.empty() && list.back() == 0)
            list.pop_back();
        if (!list.empty())
            list.push_back(0);
    }
}

bool SECDockState::saveTo(SECPTNFactory &factory, SECPersistentTreeNode *root) const
{
    if (!root)
        return false;
    SECPersistentTreeNode *dock = factory.CreateNode("DockState", root);
    if (!dock)
        return false;
    // Counts nodes written, not records, so the names have no gaps: when the second of three
    // records is skipped, the third becomes "Bar-1" and "Bars" is 2.
    int saved = 0;
    for (const SECControlBarInfo &record : bars) {
        if (record.isSkippedOnSave())
            continue;
        SECPersistentTreeNode *node = factory.CreateNode("Bar-" + std::to_string(saved), dock);
        if (!node)
            continue;
        record.saveTo(*node);
        ++saved;
    }
    dock->SetInt("Bars", saved);
    dock->SetInt("ScreenCX", screen.cx);
    dock->SetInt("ScreenCY", screen.cy);
    return true;
}

bool SECDockState::loadFrom(const SECPersistentTreeNode &root, ScreenSize current)
{
    const SECPersistentTreeNode *dock = root.FindChild("DockState");
    if (!dock)
        return false;
    int count = 0;
    dock->GetInt("Bars", count, 0);
    // The saved size must be read before the loop, which passes it to each record as the size to
    // scale from. Afterwards screen still holds the saved size, not the current one.
    dock->GetInt("ScreenCX", screen.cx, 0);
    dock->GetInt("ScreenCY", screen.cy, 0);
    bars.clear();
    // A damaged count must not make the loop run for ever; 16-bit bar indices are plenty.
    count = std::clamp(count, 0, 65536);
    for (int i = 0; i < count; ++i) {
        // A missing number is passed over, so fewer records than the count may load.
        const SECPersistentTreeNode *node = dock->FindChild("Bar-" + std::to_string(i));
        if (!node)
            continue;
        SECControlBarInfo record;
        record.loadFrom(*node, screen, current);
        bars.push_back(std::move(record));
    }
    return true;
}

} // namespace qm::editor_model
