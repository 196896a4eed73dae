#pragma once
// The Qt views of the accounting library's two windows, "Lançamentos Contábeis" (frmLancCont)
// and "Manutenção de Lançamentos Contábeis" (frmManutIntegra): widgets named as the headless
// controls, bound as the screens are, shown modally through runBoundDialog.

#include <QWidget>
#include <memory>

namespace toolkit {
class Form;
}

namespace desktop {

// Runs the entries window's view modally; its modal result.
int runLancContDialog(toolkit::Form& form, QWidget* parent);
// Runs the maintenance window's view modally; its modal result.
int runManutIntegraDialog(toolkit::Form& form, QWidget* parent);

// The widgets alone, unbound, for the name check.
std::unique_ptr<QWidget> lancContWidgets();
std::unique_ptr<QWidget> manutIntegraWidgets();

}  // namespace desktop
