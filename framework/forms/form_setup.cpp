/*
 * Creates toolbar buttons and routes a form's failures and questions to the dialog service.
 */
#include "framework/forms/form_setup.hpp"

#include <exception>
#include <utility>

#include "framework/dialogs/dialogs.hpp"

namespace framework::forms {

toolkit::SpeedButton& button(toolkit::Control& parent, std::string name, std::string hint) {
  auto& b = parent.add<toolkit::SpeedButton>(std::move(name));
  b.setHint(std::move(hint));
  return b;
}

// Both sinks look up the service when they are called, so one installed after the form was built
// is used. Rethrowing recovers the exception's type and its message.
void useDialogService(toolkit::Form& form) {
  form.setErrorSink([](std::exception_ptr e) {
    try {
      std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
      dialogs::current().showError(ex.what());
    } catch (...) {
      dialogs::current().showError("Erro inesperado.");
    }
  });
  form.setConfirmSink([](std::string_view q) { return dialogs::current().askYesNo(q); });
}

}  // namespace framework::forms
