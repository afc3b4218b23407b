#pragma once

#include "views/can_reg_wnd.h"
#include "views/debug_bar.h"
#include "views/dis_mem_wnd.h"
#include "views/mem_wnd.h"
#include "views/rn_reg_wnd.h"
#include "views/stack_reg_wnd.h"
#include "views/table_reg_wnds.h"
#include "views/trac_rec_wnd.h"

#include <QDockWidget>

namespace qm::views {

// One of the four views on a chip's extra register definition files.
class CExternalRegViewWnd : public QDockWidget
{
    Q_OBJECT
public:
    explicit CExternalRegViewWnd(const QString &caption, QWidget *parent = nullptr);
    void Clear();
};

} // namespace qm::views
