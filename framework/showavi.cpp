/*
 * Switches the busy animation through whichever dialog service is current at each call.
 */
#include "framework/showavi.hpp"

#include "framework/dialogs/dialogs.hpp"

namespace framework {

void Showavi::ActiveShowAvi(const void*, int) {
  dialogs::current().busyOn();
}

void Showavi::DeactiveShowAvi() {
  dialogs::current().busyOff();
}

}  // namespace framework
