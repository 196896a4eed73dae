#pragma once
// The running account of a re-scheduling: the installment being split, what the rows posted so
// far carry, and the numbers of new installments. Pure: the "Parcelas" tab's events feed it the
// rows' values and write back what it answers.
//
// Every amount is rounded to hundredths (Consiste::RoundDec) before it is summed or compared,
// so the sums are those of the values the rows show.

#include <optional>
#include <string>
#include <string_view>

#include "wire/date.hpp"

namespace pag16000::reschedule {

double R(double value);

// Principal and adjustment of a row.
struct Valores {
  double valor = 0;
  double ajuste = 0;
};

struct Estado {
  double vrContaParc = 0;   // principal of the installment being re-scheduled
  double vrAjusteParc = 0;  // its adjustment
  double vrSomaParc = 0;    // principal of the rows posted and not in edit
  double vrSomaAjuste = 0;  // adjustment of the same rows
  int nrProxParc = 0;       // number given to the latest new installment
  bool boParcUnica = false;
  wire::Date dtEntrParc;  // entry date of the installment being re-scheduled
  wire::Date dtVencNova;  // due date proposed for the next new installment
  bool boCancInsert = false;

  // The re-scheduling begins on the installment numbered `numero` (the last one, N = `ultima`),
  // which is in edit and so carried by no posted row yet.
  void Inicia(Valores parcela, int ultima, wire::Date entrada, std::string_view numero);
  // A row leaves the sums (it goes into edit, or is deleted while posted) or joins them
  // (posted, or its edit cancelled).
  void Retira(Valores linha);
  void Soma(Valores linha);

  // The principal and adjustment no posted row carries yet: what a new row starts with and
  // what the current row takes when it is rebalanced.
  double Restante() const { return R(vrContaParc - vrSomaParc); }
  double AjusteRestante() const { return R(vrAjusteParc - vrSomaAjuste); }
  Valores Resto() const { return {Restante(), AjusteRestante()}; }
  // New rows are added only while some principal is still to be carried.
  bool PodeIncluir() const { return Restante() > 0; }
};

// A refusal of a posted row: the message key and the field the operator must correct.
struct Recusa {
  std::string_view chave;
  std::string_view campo;
  bool operator==(const Recusa&) const = default;
};

// The value checks of a post: a principal that rounds to nothing, then one above the
// remainder (equal passes).
std::optional<Recusa> RecusaValor(const Estado& e, double valor);

// The adjustment a posted row takes for its principal: its share of the installment's
// adjustment, the proportion rounded to whole hundredths, unless the row completes the
// principal, which then takes the whole rest. Refused (on the principal) when it comes to
// nothing while the installment has an adjustment to spread.
struct AjusteLinha {
  double ajuste = 0;
  std::optional<Recusa> recusa;
};
AjusteLinha AjusteDaLinha(const Estado& e, double valor);

// Installment numbers are texts of any width: "2", "02" and "002" are the same installment.
// nullopt for a text that is not a number.
std::optional<int> NumeroParcela(std::string_view texto);
bool MesmoNumero(std::string_view texto, int numero);
// The text given to a new installment: two digits at least, as the screen writes them.
std::string TextoParcela(int numero);
// The installment a budget refusal names: the digits after the first "_" ("ORCFIN_03" -> 3).
std::optional<int> ParcelaDaResposta(std::string_view resposta);

// "Valor a parcelar: 1.000,00 | Parcelado: 400,00 | Restante: 600,00"
std::string LinhaSaldo(const Estado& e);

}  // namespace pag16000::reschedule
