#pragma once
// The Qt views of the two screens: the widgets of their .ui forms bound to the headless forms.

#include <QDialog>
#include <QMainWindow>
#include <memory>

#include "desktop/binder/binder.hpp"

namespace toolkit {
class Form;
}
namespace pag16000 {
class TfrmEmprestimo;
class TfrmFiltroLancContPagar;
}  // namespace pag16000

namespace desktop {

class ContractSummary;
class ContractTools;

// The contract screen's window (it lives in an MDI child of the main window).
class EmprestimoView : public QMainWindow {
  Q_OBJECT
 public:
  explicit EmprestimoView(pag16000::TfrmEmprestimo& form, QWidget* parent = nullptr);
  ~EmprestimoView() override;
  pag16000::TfrmEmprestimo& form() const { return form_; }
  Binder& binder() const { return *binder_; }
  // The totals, the effective cost and the grids' export menus.
  ContractSummary& summary() const { return *summary_; }
  // Quitação, Projeção de pagamentos.
  ContractTools& tools() const { return *tools_; }

 private:
  pag16000::TfrmEmprestimo& form_;
  Binder* binder_ = nullptr;
  ContractSummary* summary_ = nullptr;
  ContractTools* tools_ = nullptr;
};

// Builds only the widgets of a form, unbound, for the name check.
std::unique_ptr<QWidget> emprestimoWidgets();
std::unique_ptr<QWidget> filtroWidgets();

// Runs the filter dialog's Qt view modally; its modal result.
int runFiltroDialog(toolkit::Form& form, QWidget* parent);

}  // namespace desktop
