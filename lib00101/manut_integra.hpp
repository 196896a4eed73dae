#pragma once
// TfrmManutIntegra ("Manutenção de Lançamentos Contábeis"): the operator corrects the entries
// of one part of a save (the payable, the credit or the debit) before they are sent again.
// The lines stay editable in the grid: debit and credit ledger accounts (typed, or picked from
// the company's ledger accounts with the two account buttons), amount and history. The window
// shows the amount the proposal books and the running total of the lines; OK is refused while
// a line lacks an account, an account is not one of the company's, an amount is not positive,
// or the total differs from that amount. A line may be added (down arrow on the last line) or
// removed (Ctrl+Delete) to split an amount differently.

#include <string>

#include "framework/query.hpp"
#include "toolkit/data/data_source.hpp"
#include "toolkit/data/record_set.hpp"
#include "toolkit/ui/ui.hpp"
#include "wire/packet.hpp"

namespace Lib00101 {

class TfrmManutIntegra : public toolkit::Form {
 public:
  TfrmManutIntegra();
  ~TfrmManutIntegra() override;

  toolkit::RecordSet cdsLancamentos{"cdsLancamentos"};
  // The company's ledger accounts (CDCONTCTBL, DSCONTCTBL), for the pick and the check.
  framework::TQuery qryContaContabil{"qryContaContabil"};
  toolkit::DataSource dtsLancamentos{"dtsLancamentos"};
  toolkit::DataSource dtsContaContabil{"dtsContaContabil"};

  toolkit::Label& lblValorParte;
  toolkit::Edit& edtValorParte;
  toolkit::Label& lblTotal;
  toolkit::Edit& edtTotal;
  toolkit::DBGrid& dbgLancamentos;
  toolkit::Button& btnContaDebito;
  toolkit::Button& btnContaCredito;
  toolkit::Button& btnOk;
  toolkit::Button& btnCancelar;

  // Grid columns, for whoever drives the window (the operator's stand-in in tests).
  static constexpr int kColItem = 0;
  static constexpr int kColContaDebito = 1;
  static constexpr int kColContaCredito = 2;
  static constexpr int kColValor = 3;
  static constexpr int kColHistorico = 4;

  // Loads a proposal: its lines, and the amount they book, which the corrections must keep.
  void Carrega(const wire::Packet& proposta);
  double ValorParte() const { return vrParte_; }
  std::string Empresa() const { return empresa_; }

  void btnOkClick();
  void btnCancelarClick();
  // Picks a ledger account of the company into the current line's debit (credit) account.
  void btnContaDebitoClick();
  void btnContaCreditoClick();
  void cdsLancamentosNewRecord();
  void AtualizaTotal();

 private:
  void EscolheConta(const char* campo, int coluna);
  // Puts the grid on the line and column at fault and ends the click with the message.
  [[noreturn]] void Recusa(int linha, int coluna, const std::string& texto);
  bool ContaCadastrada(const std::string& conta);

  double vrParte_ = 0;
  std::string empresa_;
  wire::Value data_;
  std::string origem_;
  bool contasAbertas_ = false;
};

}  // namespace Lib00101
