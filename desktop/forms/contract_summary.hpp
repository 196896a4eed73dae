#pragma once
// The figures an operator checks a contract by, under the grids of the contract window: the
// count and sums of the listed contracts, the accounts' sums beside what they must equal (in
// red with "≠" where they differ), the contract's effective cost, and the grids' context menus
// (copy, CSV export, and the contract statement as PDF on the accounts grid and in the
// "Relatórios" menu). Everything is read from the headless screen; nothing here changes it.

#include <QObject>
#include <QString>

class QLabel;
class QMainWindow;
class QTableView;

namespace pag16000 {
class TfrmEmprestimo;
struct Extrato;
struct Quitacao;
}  // namespace pag16000

namespace desktop {

class ContractSummary : public QObject {
  Q_OBJECT
 public:
  ContractSummary(pag16000::TfrmEmprestimo& form, QMainWindow& view);

  // Shows the figures again (the grids' models ask for it when their rows change).
  void refresh();
  // Asks where to save the statement of the contract shown and writes it.
  void saveStatement();

  QLabel* listTotals() const { return listTotals_; }
  QLabel* accountTotals() const { return accountTotals_; }
  QLabel* effectiveCost() const { return effectiveCost_; }

 private:
  void scheduleRefresh();
  pag16000::TfrmEmprestimo& form_;
  QMainWindow& view_;
  QLabel* listTotals_ = nullptr;
  QLabel* accountTotals_ = nullptr;
  QLabel* effectiveCost_ = nullptr;
  bool pending_ = false;
};

// The statement as a printable page (HTML), and written as PDF with Qt's own writer; false (and
// the reason) when the file cannot be written. With a payoff, its breakdown follows the accounts.
QString statementHtml(const pag16000::Extrato& statement,
                      const pag16000::Quitacao* payoff = nullptr);
bool writeStatementPdf(const pag16000::Extrato& statement, const QString& path,
                       QString* error = nullptr, const pag16000::Quitacao* payoff = nullptr);

}  // namespace desktop
