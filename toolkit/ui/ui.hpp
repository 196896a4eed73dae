#pragma once
// The whole headless control toolkit.

#include "toolkit/ui/control.hpp"
#include "toolkit/ui/controls.hpp"
#include "toolkit/ui/db_controls.hpp"
#include "toolkit/ui/db_grid.hpp"
#include "toolkit/ui/edit_mask.hpp"
#include "toolkit/ui/edits.hpp"
#include "toolkit/ui/form.hpp"
#include "toolkit/ui/menu.hpp"
#include "toolkit/ui/types.hpp"
