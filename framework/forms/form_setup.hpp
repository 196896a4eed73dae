#pragma once
// What the base forms set up alike: their toolbar buttons, and where an operator action's failure
// and a control's question go.

#include <string>

#include "toolkit/ui/controls.hpp"
#include "toolkit/ui/form.hpp"

namespace framework::forms {

// A toolbar button of `parent` with its hint.
toolkit::SpeedButton& button(toolkit::Control& parent, std::string name, std::string hint);

// Failures of an operator's action are shown as errors, and the questions of the controls are
// asked, through the current dialog service.
void useDialogService(toolkit::Form& form);

}  // namespace framework::forms
