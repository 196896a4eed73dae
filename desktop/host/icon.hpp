#pragma once
// The program's own icon (windows, taskbar, the about box): a ledger and a coin, drawn at
// every size a desktop asks for.

#include <QIcon>

namespace desktop {

QIcon programIcon();

}  // namespace desktop
