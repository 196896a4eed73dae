/*
 * Gives the accounting windows one common definition of an entry line, of its total and of their
 * texts. A window calls DefineLancamentos once on its empty set, loads a packet into it, and then
 * has SomaLancamentos add up the VRLANCTB column, whose result Valor turns into text. The message
 * table holds both plain captions and patterns whose %s places the callers fill in order.
 */
#include "lib00101/lancamentos.hpp"

#include "framework/consiste.hpp"
#include "toolkit/data/format.hpp"

namespace Lib00101 {

void DefineLancamentos(toolkit::RecordSet& set) {
  auto text = [&set](const char* name, int size, const char* label) -> toolkit::Field& {
    toolkit::Field& f = set.addField(name, wire::Type::Text, size);
    f.setDisplayLabel(label);
    return f;
  };
  text("NRLANCTB", 12, "Lançamento");
  set.addField("NRSEQITEM", wire::Type::Integer).setDisplayLabel("Item");
  text("CDEMPRESA", 2, "Empresa");
  set.addField("DTLANCTB", wire::Type::Date).setDisplayLabel("Data");
  text("IDORIGEM", 1, "Origem");
  text("CDCONTADEB", 20, "Conta Débito");
  text("CDCONTACRED", 20, "Conta Crédito");
  toolkit::Field& valor = set.addField("VRLANCTB", wire::Type::Number);
  valor.setDisplayLabel("Valor");
  // The same pattern as in Valor, so that an amount in the grid and a total in an edit box read
  // alike.
  valor.setDisplayFormat("#,##0.00");
  text("DSHISTORICO", 100, "Histórico");
}

// Walks the display rows by index and leaves the set's current record alone, so it can run from a
// data-change event. An inactive set sums to 0, and a row whose amount is neither Number nor
// Integer, such as a blank one, adds nothing.
double SomaLancamentos(const toolkit::RecordSet& set) {
  if (!set.active()) return 0;
  const int valor = set.fieldByName("VRLANCTB").index();
  double total = 0;
  for (int row = 0; row < set.displayRowCount(); ++row) {
    const wire::Value& v = set.displayValue(row, valor);
    if (v.type() == wire::Type::Number)
      total += framework::Consiste::RoundDec(v.number(), 2);
    else if (v.type() == wire::Type::Integer)
      total += static_cast<double>(v.integer());
  }
  // Adding rounded doubles can still leave a binary residue: 0.10 + 0.20 gives
  // 0.30000000000000004, which this brings back to 0.30 so that totals can be compared.
  return framework::Consiste::RoundDec(total, 2);
}

std::string Valor(double value) {
  return toolkit::formatNumber(value, "#,##0.00");
}

const framework::TMessages& msgLib00101() {
  // Built on the first call and kept for the life of the process. The order of the arguments
  // matters: Conta_nc takes the line first and then the account.
  static const framework::TMessages table{
      {"Tit_LancCont", "Lançamentos Contábeis"},
      {"Tit_ManutIntegra", "Manutenção de Lançamentos Contábeis"},
      {"Tit_ContaContabil", "Conta Contábil"},
      {"Lancamento", "Lançamento %s"},
      {"Sem_Lancamento", "Não há lançamentos contábeis para este lançamento."},
      {"Sem_Linhas", "Informe ao menos uma linha de lançamento."},
      {"ContaDeb_inf", "Linha %s: conta de débito deve ser informada."},
      {"ContaCred_inf", "Linha %s: conta de crédito deve ser informada."},
      {"Conta_nc", "Linha %s: conta contábil %s não cadastrada para a empresa."},
      {"Valor_inf", "Linha %s: valor deve ser maior que zero."},
      {"Total_dif", "Total dos lançamentos (%s) difere do valor a contabilizar (%s)."},
      {"Sem_Conta", "Não há conta contábil cadastrada para a empresa."},
  };
  return table;
}

}  // namespace Lib00101
