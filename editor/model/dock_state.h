#pragma once

#include "editor/model/persistent_tree.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::editor_model {

// The 44-byte window placement of the workspace files: eleven 32-bit little-endian fields.
struct WindowPlacement
{
    static constexpr std::uint32_t kSize = 44;
    std::uint32_t length = kSize;
    std::uint32_t flags = 0;
    std::uint32_t showCommand = 1; // 1 normal, 2 minimised, 3 maximised
    std::int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    std::array<std::uint8_t, kSize> toBytes() const;
    /// Only exactly 44 bytes whose length field says 44 make a placement.
    static std::optional<WindowPlacement> fromBytes(const std::vector<std::uint8_t> &bytes);
    bool operator==(const WindowPlacement &) const = default;
};

void writePlacement(SECPersistentTreeNode &node, const std::string &key,
                    const WindowPlacement &placement);
std::optional<WindowPlacement> readPlacement(const SECPersistentTreeNode &node,
                                             const std::string &key);

struct ScreenSize
{
    int cx = 0, cy = 0;
    bool operator==(const ScreenSize &) const = default;
};

// One tool bar, docking window or dock bar of the main frame.
struct SECControlBarInfo
{
    static constexpr std::uint32_t kDockBarTop = 59419, kDockBarLeft = 59420,
                                   kDockBarRight = 59421, kDockBarBottom = 59422;
    static constexpr std::uint32_t kDefaultMruWidth = 32767;

    std::uint32_t barId = 0;
    bool visible = true;
    bool horz = true;
    bool floating = false;
    std::int32_t xPos = -1, yPos = -1;
    std::uint32_t mruWidth = kDefaultMruWidth;
    bool docking = false;
    std::uint32_t mruDockId = 0;
    std::int32_t mruDockLeft = 0, mruDockTop = 0, mruDockRight = 0, mruDockBottom = 0;
    std::uint32_t mruFloatStyle = 0;
    std::int32_t mruFloatX = 0, mruFloatY = 0;
    std::vector<std::uint32_t> bars; ///< a dock bar's bars in order, 0 between rows
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    bool prevFloating = false;
    bool mdiChild = false;
    WindowPlacement mdiChildPlacement;
    double pctWidth = 0;
    std::int32_t mruFloatCX = 0, mruFloatCY = 0;
    std::int32_t mruHorzDockCX = 0, mruHorzDockCY = 0;
    std::int32_t mruVertDockCX = 0, mruVertDockCY = 0;
    std::uint32_t mruDockingState = 0;
    std::uint32_t dockingStyle = 0;
    std::uint32_t typeId = 0;
    std::string className;
    std::string windowName;
    int resourceId = 0;

    bool isDockBar() const { return barId >= kDockBarTop && barId <= kDockBarBottom; }
    /// A visible docked dock bar at the default place with at most one bar says nothing.
    bool isSkippedOnSave() const;
    void saveTo(SECPersistentTreeNode &node) const;
    /// Missing keys take their defaults; positions are scaled from `saved` to `current`.
    void loadFrom(const SECPersistentTreeNode &node, ScreenSize saved, ScreenSize current);
    bool operator==(const SECControlBarInfo &) const = default;
};

// The arrangement of the main frame's bars: the screen size at capture and one record per bar.
class SECDockState
{
public:
    ScreenSize screen;
    std::vector<SECControlBarInfo> bars;

    /// Drops placeholders of bars that moved and repeated ids; a non-empty list ends in one 0.
    void tidy();
    /// Adds "DockState" with one "Bar-%d" per record that says something; false without a node.
    bool saveTo(SECPTNFactory &factory, SECPersistentTreeNode *root) const;
    /// False when the tree has no "DockState" (the layout stays as it is).
    bool loadFrom(const SECPersistentTreeNode &root, ScreenSize current);
};

/// a x b / c rounded to the nearest, halves away from zero; -1 when c is 0.
std::int32_t mulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

} // namespace qm::editor_model
