#pragma once
// What the operator checks a contract by, worked out from the screen as it stands: the totals of
// the contract list and of a contract's accounts, and the contract's effective cost. Read only:
// nothing here moves a cursor or changes a set, so a view may ask at any time (after a scroll,
// a post or a filter) without running the screen's events.

#include <optional>
#include <string>
#include <vector>

#include "Cli_pag16000/schedule/effective_cost.hpp"
#include "Cli_pag16000/schedule/payoff.hpp"

namespace toolkit {
class RecordSet;
}

namespace pag16000 {

class TfrmEmprestimo;

// The rows the list grid shows (the filter applied): how many, and the sums of "Vr.
// Empréstimo", of the interest and of the IOF.
struct ListTotals {
  int contracts = 0;
  double loan = 0;
  double interest = 0;
  double iof = 0;
};
ListTotals TotaisLista(const toolkit::RecordSet& cdsEmpLeasing);

// The accounts the grid shows for the current contract, each sum beside what it must equal. A
// row edited by hand can make them differ before the confirmation refuses it.
//
// Under "PRICE" every bill is the constant installment, the last one too, while the last
// principal takes the whole rounding remainder of the principals: the bills then add up to the
// loan plus interest give or take that remainder. That documented difference is `rounding`
// (bills minus loan plus interest), a note and not a difference, as long as the principals and
// the interests themselves add up.
struct AccountTotals {
  int accounts = 0;
  double value = 0, interest = 0, net = 0;                   // sums of the rounded rows
  double loan = 0, totalInterest = 0, loanPlusInterest = 0;  // what they must equal
  double rounding = 0;                                       // "PRICE" only, see above
  // A stored contract whose due date was deleted ("Excluir Vencimento"): its document's value
  // was lowered by that account while the loan stays as contracted. What its accounts no longer
  // pay of the loan; the sums then stand beside what remains payable, not beside the loan.
  double removed = 0;
  bool valueDiffers() const;
  bool interestDiffers() const;
  bool netDiffers() const;
};
AccountTotals TotaisContas(const toolkit::RecordSet& cdsContasFormulario, double loan,
                           double totalInterest, bool constantInstallment = false);
// "arredondamento PRICE 0,05" for a rounding remainder, "" without one.
std::string TextoArredondamento(const AccountTotals& totals);
// "10.000,00 em vencimentos excluídos" for a contract with deleted due dates, "" otherwise.
std::string TextoExcluidos(const AccountTotals& totals);
// The same for the screen: the accounts grid against the loan amount and total interest shown.
AccountTotals TotaisContas(const TfrmEmprestimo& screen);

// The cash flows of the contract as the screen holds it: the loan credited on the credit's date
// (on the contract date when no credit is generated), the IOF debited on the debit's date when
// the debit is generated, and every account's net value on its due date.
std::vector<schedule::CashFlow> FluxosContrato(const TfrmEmprestimo& screen);
// Its effective cost; nothing when it has no rate (no accounts yet, nothing paid back...) and
// when its accounts no longer pay back its loan (a due date was deleted).
std::optional<schedule::EffectiveCost> CustoEfetivo(const TfrmEmprestimo& screen);
// Why there is no effective cost, for the operator; "" when there is one.
std::string MotivoSemCusto(const TfrmEmprestimo& screen);
// "CET 26,82 % a.a. (2,00 % a.m.)", or "CET não calculável".
std::string TextoCustoEfetivo(const std::optional<schedule::EffectiveCost>& cost);

// A contract statement as the operator would print it, every figure already in the Brazilian
// format the screen shows.
struct Extrato {
  struct Item {
    std::string label, value;
  };
  struct Conta {
    std::string conta, parcela, vencimento, valor, juros, liquido;
    std::string situacao;  // "Em aberto", "Vencida" (as of the processing date), "Paga"
  };
  std::vector<Item> cabecalho;  // company, branch, supplier, contract, dates, figures, CET
  std::vector<Conta> contas;
  Conta total;           // conta holds "Total"
  std::string operador;  // who issues it: code and name of the logged-in operator
};
Extrato ExtratoContrato(const TfrmEmprestimo& screen);

// The payoff ("Quitação") of the stored contract shown, on `date`: its open accounts at the
// contract's monthly rate ("SAC", "PRICE") or at the rate its schedule implies ("Outros"), read
// from the contract as stored (not from a header being edited). Figures in the Brazilian format.
struct Quitacao {
  struct Linha {
    std::string conta, parcela, vencimento, valor, dias, desconto, presente;
    bool vencida = false;
  };
  schedule::Payoff calculo;
  std::string data;  // "31/01/2024"
  std::string
      taxa;  // "1,00000 % a.m. (taxa do contrato)", "... (implícita nas contas)", "sem juros"
  std::vector<Linha> linhas;
  Linha total;  // conta holds "Total"
};
// Nothing when no stored contract is shown (an empty list, a contract being included).
std::optional<Quitacao> QuitacaoContrato(const TfrmEmprestimo& screen, wire::Date date);
// "Projeção de pagamentos": what the open accounts of every contract the list holds fall due
// per month, for `months` months from the month of `from` (accounts due from `from` on), read
// from the accounts the list load brought (no server call). Accounts due before `from` and
// still open are counted apart, as overdue.
struct Projecao {
  struct Conta {
    std::string documento, fornecedor, conta, parcela;
    wire::Date vencimento;
    double principal = 0, juros = 0;
  };
  struct Mes {
    int ano = 0, mes = 0;
    std::string rotulo;  // "01/2027"
    double principal = 0, juros = 0;
    std::vector<Conta> contas;  // by due date
  };
  std::vector<Mes> meses;
  double principal = 0, juros = 0;
  int contas = 0;
  int vencidas = 0;  // open accounts due before `from`
  double valorVencidas = 0;
};
Projecao ProjecaoPagamentos(const TfrmEmprestimo& screen, wire::Date from, int months = 24);

// The processing date of the processing branch: where the payoff date starts.
wire::Date DataQuitacaoPadrao();

// The contract list as the grid shows it (the filter applied), for printing: the grid's
// columns with their titles, each row's texts, and the count and totals of TotaisLista.
struct Listagem {
  struct Coluna {
    std::string titulo;
    bool numero = false;  // right-aligned
  };
  std::string empresa;  // "01 - EMPRESA"
  std::vector<Coluna> colunas;
  std::vector<std::vector<std::string>> linhas;
  std::string totais;  // "3 contratos · Vr. Empréstimo 1.000,00 · Juros … · IOF …"
  std::string operador;
};
Listagem ListagemContratos(const TfrmEmprestimo& screen);

}  // namespace pag16000
