#pragma once
// Where the window's layout is remembered between runs: the main window's place and state, and
// each grid's column widths, in Qt's settings of the program (the user's config folder,
// `pag16000/pag16000.ini`). Off until the program turns it on, so that tests and tools leave the
// operator's settings alone.

#include <QString>
#include <memory>

class QSettings;

namespace desktop::layout {

void setEnabled(bool on);
bool enabled();
// The program's settings; nullptr while remembering is off.
std::unique_ptr<QSettings> settings();
// The key of a grid's column: "grades/<form>/<grid>/<field>".
QString columnKey(const QString& form, const QString& grid, const QString& field);

}  // namespace desktop::layout
