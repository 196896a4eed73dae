#pragma once
// The one way the program asks where to save a file: Qt's own file dialog, in Portuguese, with
// its dates in the Brazilian form whatever the machine's locale.

#include <QString>

class QWidget;

namespace desktop {

// The path the operator chose to save to, `suggested` proposed; empty when cancelled. Qt asks
// before an existing file is replaced.
QString askFileToSave(QWidget* parent, const QString& title, const QString& suggested,
                      const QString& filter);

}  // namespace desktop
