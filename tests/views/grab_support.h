#pragma once

#include "views/mem_edit.h"
#include "views/model/mask_buffer.h"
#include "views/model/mem_grid_model.h"

#include <QImage>
#include <QWidget>
#include <QtTest/QTest>

#include <string>

namespace qm::test {

// Saves the grab where QM_SCREENSHOT_DIR points (to look at), and hands it back to test.
inline QImage grabbed(QWidget &widget, const char *name)
{
    const QImage image = widget.grab().toImage();
    const QByteArray folder = qgetenv("QM_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    return image;
}

// Pixels in the rectangle that are clearly of one primary colour (changed values red, the
// program counter's row blue).
template <typename Channel>
inline int pixelsOf(const QImage &image, const QRect &rect, Channel channel)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int strong = channel(c);
            if (strong > 150 && c.red() + c.green() + c.blue() - strong < 180)
                ++count;
        }
    }
    return count;
}

inline int redPixels(const QImage &image, const QRect &rect)
{
    return pixelsOf(image, rect, [](const QColor &c) { return c.red(); });
}

inline int bluePixels(const QImage &image, const QRect &rect)
{
    return pixelsOf(image, rect, [](const QColor &c) { return c.blue(); });
}

inline std::string lineOf(const qm::views::MaskBuffer &m, int n)
{
    return m.display().substr(std::size_t(m.lineStart(n)), std::size_t(m.lineLength(n)));
}

// The digits a memory grid shows for a cell address, empty when the cell is not on screen.
inline std::string cellText(const qm::views::MemGridModel &m, std::uint32_t address)
{
    const std::uint32_t top = m.GetFirstVisibleAddress();
    if (address < top || address - top >= m.page())
        return {};
    const int row = int((address - top) / std::uint32_t(m.cellsPerRow()));
    const int k = int((address - top) % std::uint32_t(m.cellsPerRow()));
    const int at = m.lineStart(row) + m.firstCellColumn() + k * (m.digitsPerCell() + 1);
    return m.display().substr(std::size_t(at), std::size_t(m.digitsPerCell()));
}

// A click on the cell of a grid's visible rows, then the digits typed.
inline void typeInto(qm::views::CMemEdit &grid, std::uint32_t address, const char *digits)
{
    const qm::views::MemGridModel &m = grid.model();
    const std::uint32_t offset = address - m.GetFirstVisibleAddress();
    const int row = int(offset / std::uint32_t(m.cellsPerRow()));
    const int k = int(offset % std::uint32_t(m.cellsPerRow()));
    const int at = m.lineStart(row) + m.firstCellColumn() + k * (m.digitsPerCell() + 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(at).center());
    QTest::keyClicks(&grid, digits);
}

} // namespace qm::test
