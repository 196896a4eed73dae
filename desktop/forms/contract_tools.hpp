#pragma once
// The windows the contract window opens beside the screen's own commands: the payoff of the
// contract shown on a date ("Quitação", Ctrl+Q), the payments ahead of the listed contracts
// month by month ("Projeção de pagamentos", Ctrl+J), opened by the screen's commands of those
// names. They read the headless screen; none of them changes it.

#include <QObject>

class QMainWindow;

namespace pag16000 {
class TfrmEmprestimo;
}

namespace desktop {

class ContractTools : public QObject {
  Q_OBJECT
 public:
  ContractTools(pag16000::TfrmEmprestimo& form, QMainWindow& view);
  ~ContractTools() override;

  // Each runs its window modally.
  void showPayoff();
  void showProjection();

 private:
  pag16000::TfrmEmprestimo& form_;
  QMainWindow& view_;
};

}  // namespace desktop
