#pragma once

#include "views/can_reg_wnd.h"
#include "views/debug_bar.h"
#include "views/dis_mem_wnd.h"
#include "views/external_reg_view_wnd.h"
#include "views/mem_wnd.h"
#include "views/rn_reg_wnd.h"
#include "views/stack_reg_wnd.h"
#include "views/table_reg_wnds.h"
#include "views/trac_rec_wnd.h"
