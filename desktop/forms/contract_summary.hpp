#pragma once
// The figures an operator checks a contract by, under the grids of the contract window: the
// count and sums of the listed contracts, the accounts' sums beside what they must equal (in
// red with "≠" where they differ), the contract's effective cost, and the grids' context menus
// (copy, CSV export, and the contract statement as PDF on the accounts grid and in the
// "Relatórios" menu), and the screen's printing: the statement ("Imprimir"), the contract list
// ("Listagem") through Qt's print preview, and the printer set-up ("Configurar Impressora").
// Everything is read from the headless screen; nothing here changes it.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QMainWindow;
class QPrinter;
class QTableView;

namespace pag16000 {
class TfrmEmprestimo;
struct Extrato;
struct Quitacao;
}  // namespace pag16000

namespace desktop {

struct PrintedDocument;

class ContractSummary : public QObject {
  Q_OBJECT
 public:
  ContractSummary(pag16000::TfrmEmprestimo& form, QMainWindow& view);
  ~ContractSummary() override;

  // Shows the figures again (the grids' models ask for it when their rows change).
  void refresh();
  // Asks where to save the statement of the contract shown and writes it.
  void saveStatement();
  // The print preview of the statement or of the list; the printer set-up.
  void printStatement();
  void printList();
  void setUpPrinter();
  // The list as "Listagem" prints it: the contracts as filtered, then the projection of their
  // payments ahead as the projection window shows it.
  PrintedDocument printedList() const;
  // The filter's criteria in words, for the list's heading (the host knows the filter).
  void setCriteria(std::function<QString()> criteria) { criteria_ = std::move(criteria); }
  QString criteria() const { return criteria_ ? criteria_() : QString(); }
  // The one printer of the window, so that the set-up holds for the next print.
  QPrinter& printer();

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
  bool totalsLater_ = false;  // the list's totals asked for again once it has landed
  std::unique_ptr<QPrinter> printer_;
  std::function<QString()> criteria_;
};

}  // namespace desktop
