/*
 * Returns either an identifier for this run or the one stored in the user's INI settings,
 * replacing a stored value that fails validation.
 */
#include "desktop/host/installation.hpp"

#include <QSettings>

#include "framework/remote/connection.hpp"

namespace desktop {

std::string installationId(bool useSettings) {
  namespace remote = framework::remote;
  if (!useSettings) {
    // Static, so repeated calls in one run return the same value.
    static const std::string forThisRun = remote::newIdempotencyKey();
    return forThisRun;
  }
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "pag16000", "pag16000");
  std::string id = settings.value("installation").toString().trimmed().toStdString();
  if (remote::validInstallationId(id)) return id;
  id = remote::newIdempotencyKey();
  settings.setValue("installation", QString::fromStdString(id));
  settings.sync();
  return id;
}

}  // namespace desktop
