#pragma once

#include "views/debug_bar.h"
#include "views/dis_mem_wnd.h"
#include "views/mem_wnd.h"
#include "views/rn_reg_wnd.h"
#include "views/stack_reg_wnd.h"

#include <QDockWidget>

namespace qm::views {

// Register-type windows; their contents come with the debug windows.
class CANRegWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class CANMsgRegWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class TracRecWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class DMA0InstrWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class ADC0CptWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class Cache0DataWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};

// One of the four views on a chip's extra register definition files.
class CExternalRegViewWnd : public QDockWidget
{
    Q_OBJECT
public:
    explicit CExternalRegViewWnd(const QString &caption, QWidget *parent = nullptr);
    void Clear();
};

} // namespace qm::views
