/*
 * Keeps the sums of a re-scheduling and answers whether a row may be posted and with what
 * adjustment. Inicia sets the totals to spread, then Retira and Soma move rows out of and into the
 * sums as they are edited and posted. RecusaValor and AjusteDaLinha read those sums and expect the
 * row under check to be out of them. The remaining functions turn installment numbers and balances
 * into text and back.
 */
#include "Cli_pag16000/reschedule/bookkeeping.hpp"

#include <cctype>

#include "framework/consiste.hpp"
#include "toolkit/data/format.hpp"

namespace pag16000::reschedule {

double R(double value) {
  return framework::Consiste::RoundDec(value, 2);
}

void Estado::Inicia(Valores parcela, int ultima, wire::Date entrada, std::string_view numero) {
  vrContaParc = R(parcela.valor);
  vrAjusteParc = R(parcela.ajuste);
  vrSomaParc = 0;
  vrSomaAjuste = 0;
  nrProxParc = ultima;
  dtEntrParc = entrada;
  boParcUnica = numero == "00";
  boCancInsert = false;
}

// Must be given the values the row joined with, or the sums drift from the rows. The result is
// rounded again so that binary residue never reaches the comparisons with zero.
void Estado::Retira(Valores linha) {
  vrSomaParc = R(vrSomaParc - R(linha.valor));
  vrSomaAjuste = R(vrSomaAjuste - R(linha.ajuste));
}

void Estado::Soma(Valores linha) {
  vrSomaParc = R(vrSomaParc + R(linha.valor));
  vrSomaAjuste = R(vrSomaAjuste + R(linha.ajuste));
}

// The test is on the rounded value: 0.004 becomes 0.00 and is refused. Written as a negation, it
// refuses NaN too.
std::optional<Recusa> RecusaValor(const Estado& e, double valor) {
  if (!(R(valor) > 0)) return Recusa{"VALOR_INF", "VRATUAPAG"};
  if (R(valor) > e.Restante()) return Recusa{"VALOR_TOT_DIF", "VRATUAPAG"};
  return std::nullopt;
}

// For 1000.00 with an adjustment of 50.00, a row of 333.33 has the proportion 0.33 and takes
// 16.50. After two such rows, 333.34 completes the principal and takes the remaining 17.00, so no
// cent is lost. The division needs a principal other than zero.
AjusteLinha AjusteDaLinha(const Estado& e, double valor) {
  AjusteLinha out;
  const bool completa = R(e.vrContaParc - (R(valor) + e.vrSomaParc)) == 0;
  if (completa)
    out.ajuste = e.AjusteRestante();
  else
    out.ajuste = R(R(R(valor) / e.vrContaParc) * e.vrAjusteParc);
  if (!(R(out.ajuste) > 0) && e.vrAjusteParc > 0) out.recusa = Recusa{"VALOR_AJU>0", "VRATUAPAG"};
  return out;
}

std::optional<int> NumeroParcela(std::string_view texto) {
  while (!texto.empty() && texto.front() == ' ') texto.remove_prefix(1);
  while (!texto.empty() && texto.back() == ' ') texto.remove_suffix(1);
  // Nine digits at most, so the number built below cannot overflow a 32-bit int.
  if (texto.empty() || texto.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : texto) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool MesmoNumero(std::string_view texto, int numero) {
  const auto n = NumeroParcela(texto);
  return n && *n == numero;
}

std::string TextoParcela(int numero) {
  std::string s = std::to_string(numero);
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
  return s;
}

std::optional<int> ParcelaDaResposta(std::string_view resposta) {
  const auto sep = resposta.find('_');
  if (sep == std::string_view::npos) return std::nullopt;
  // The server names the installment with two digits at least; a number of three (an
  // installment above 99) must not be read as another, stored one.
  std::size_t end = sep + 1;
  while (end < resposta.size() && std::isdigit(static_cast<unsigned char>(resposta[end]))) ++end;
  // With no digit after the "_" the piece is empty and the answer is nullopt.
  return NumeroParcela(resposta.substr(sep + 1, end - sep - 1));
}

std::string LinhaSaldo(const Estado& e) {
  auto br = [](double v) { return toolkit::formatNumber(R(v), "#,##0.00"); };
  return "Valor a parcelar: " + br(e.vrContaParc) + " | Parcelado: " + br(e.vrSomaParc) +
         " | Restante: " + br(e.Restante());
}

}  // namespace pag16000::reschedule
