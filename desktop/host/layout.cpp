/*
 * Gates access to the user's INI settings behind one process-wide flag that starts off, and builds
 * the keys for grid columns.
 */
#include "desktop/host/layout.hpp"

#include <QSettings>

namespace desktop::layout {

namespace {
bool on = false;
}

void setEnabled(bool enabled) {
  on = enabled;
}

bool enabled() {
  return on;
}

std::unique_ptr<QSettings> settings() {
  // Callers must test the result before using it.
  if (!on) return nullptr;
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "pag16000",
                                     "pag16000");
}

QString columnKey(const QString& form, const QString& grid, const QString& field) {
  return QStringLiteral("grades/%1/%2/%3").arg(form, grid, field);
}

}  // namespace desktop::layout
