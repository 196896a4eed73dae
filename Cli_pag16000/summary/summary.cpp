/*
 * Derives the figures and texts shown about a loan from the screen's record sets and input fields,
 * without changing either. Amounts are rounded to cents on the way in, added up over the displayed
 * accounts, and reconciled with the loan by TotaisContas. Its result then steers the rest: deleted
 * due dates suppress the effective cost, and an accepted rounding difference is explained beside
 * the total. The statement, the payoff, the monthly projection and the contract listing are
 * returned as plain structures, mostly of formatted text, for others to present. Since unsaved
 * input is read straight from the fields, results hold for the moment of the call.
 */
#include "Cli_pag16000/summary/summary.hpp"

#include <algorithm>
#include "Cli_pag16000/screen/inputs.hpp"

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"
#include "framework/quivora.hpp"
#include "toolkit/data/format.hpp"
#include "toolkit/data/text_util.hpp"

namespace pag16000 {
namespace {

// Amounts are doubles, so 0.1 + 0.2 and 0.3 are not equal as they stand. Passing both sides of a
// comparison through this rounding lets == and != below work to the cent.
double R(double v) {
  return framework::Consiste::RoundDec(v, 2);
}

// Null and non-numeric values count as 0, so a sum over a half-filled row still works; a field of
// the wrong type therefore shows up as a zero total, not as an error.
double Number(const wire::Value& v) {
  if (v.isNull()) return 0;
  if (v.type() == wire::Type::Integer) return static_cast<double>(v.integer());
  return v.type() == wire::Type::Number ? v.number() : 0;
}

// The sum of one field over the rows a grid shows, each row rounded first as the confirmation
// adds them.
double Sum(const toolkit::RecordSet& set, const char* field) {
  // The field is looked up once, before the loop. A missing field or a closed set gives 0, which a
  // caller cannot tell from rows that add up to nothing.
  const toolkit::Field* f = set.findField(field);
  if (!f || !set.active()) return 0;
  double sum = 0;
  // Rounding per row matters: three rows of 10.004 give 30.00 here, while rounding only their raw
  // sum of 30.012 would give 30.01.
  for (int row = 0; row < set.displayRowCount(); ++row)
    sum += R(Number(set.displayValue(row, f->index())));
  return R(sum);
}

// The one movement of the current contract, when its set has it.
const toolkit::RecordSet* Movement(const toolkit::RecordSet& set) {
  // Returns the address of the caller's own set, so the pointer is good only as long as that set;
  // null stands for no movement.
  return set.active() && set.displayRowCount() > 0 ? &set : nullptr;
}

// The IOF debit as the screen shows it. While a movement is being typed its amount is in the
// field alone (the confirmation copies it into the debit record), so that the cost shown before
// confirming is the real one; a stored debit is its record's.
double ValorIof(const TfrmEmprestimo& s) {
  // Callers first make sure through Movement that there is a debit and that its box is ticked;
  // this method checks neither.
  const toolkit::DataSetState state = s.cdsDebito.state();
  if (state == toolkit::DataSetState::Insert || state == toolkit::DataSetState::Edit)
    return R(s.nedValorDeb.value());
  return R(s.cdsDebito.fieldByName("VRMOVIDEBI").asFloat());
}

}  // namespace

// The totals follow the displayed rows, so count and sums describe the same list the operator
// sees.
ListTotals TotaisLista(const toolkit::RecordSet& cdsEmpLeasing) {
  ListTotals t;
  if (!cdsEmpLeasing.active()) return t;
  t.contracts = cdsEmpLeasing.displayRowCount();
  t.loan = Sum(cdsEmpLeasing, "VRTOTALEMP");
  t.interest = Sum(cdsEmpLeasing, "VRTOTALAJUSTEMP");
  t.iof = Sum(cdsEmpLeasing, "VRMOVIDEBI");
  return t;
}

// Adds the deleted part back before comparing. With a loan of 1200.00, accounts of 1100.00 and
// 100.00 removed, both sides are 1200.00 and nothing is reported.
bool AccountTotals::valueDiffers() const {
  return R(value + removed) != R(loan);
}
// After a deletion only an excess counts. If 120.00 was contracted and 110.00 remains, that is
// accepted, while 125.00 is still reported.
bool AccountTotals::interestDiffers() const {
  // The interest of a deleted account went with it.
  return removed > 0 ? R(interest) > R(totalInterest) : R(interest) != R(totalInterest);
}
bool AccountTotals::netDiffers() const {
  // With deleted due dates the bills are checked against the accounts that remain.
  if (removed > 0) return R(net) != R(value + interest + rounding);
  // The accepted rounding is part of the expected sum: 1120.00 of loan plus interest with a
  // rounding of 0.02 matches bills of 1120.02.
  return R(net) != R(loanPlusInterest + rounding);
}

// Works on plain figures, without the screen, and leaves the removed amount at its initial value;
// the overload taking the form fills that in afterwards.
AccountTotals TotaisContas(const toolkit::RecordSet& contas, double loan, double totalInterest,
                           bool constantInstallment) {
  AccountTotals t;
  t.accounts = contas.active() ? contas.displayRowCount() : 0;
  t.value = Sum(contas, "VRATUAPAG");
  t.interest = Sum(contas, "VRAJUSTE");
  t.net = Sum(contas, "VRLIQUIDO");
  t.loan = R(loan);
  t.totalInterest = R(totalInterest);
  t.loanPlusInterest = R(t.loan + t.totalInterest);
  // The sums and the loan must be set before this test, because valueDiffers and interestDiffers
  // read them from t. When principal or interest is already off, no difference is excused as
  // rounding.
  if (constantInstallment && t.accounts > 0 && !t.valueDiffers() && !t.interestDiffers()) {
    // Only the last bill may differ from its principal plus interest; a difference anywhere
    // else is a hand edit and stays one.
    const toolkit::Field* value = contas.findField("VRATUAPAG");
    const toolkit::Field* interest = contas.findField("VRAJUSTE");
    const toolkit::Field* net = contas.findField("VRLIQUIDO");
    // Relies on the display order putting the final installment in the last row.
    const int last = t.accounts - 1;
    if (value && interest && net) {
      // What the last bill has beyond its own parts: net 101.03 less principal 100.00 less
      // interest 1.01 leaves 0.02.
      const double remainder = R(R(Number(contas.displayValue(last, net->index()))) -
                                 R(Number(contas.displayValue(last, value->index()))) -
                                 R(Number(contas.displayValue(last, interest->index()))));
      // The remainder is accepted only if it explains the whole difference. If another bill is off
      // by 0.05, the total differs by 0.07, not 0.02, and rounding stays unset, so netDiffers
      // reports it.
      if (R(t.net - t.loanPlusInterest) == remainder) t.rounding = remainder;
    }
  }
  return t;
}

AccountTotals TotaisContas(const TfrmEmprestimo& s) {
  AccountTotals t = TotaisContas(s.cdsContasFormulario, s.nedVrTotal.value(),
                                 s.nedVrTotAjust.value(), s.cbbAmortiza.itemIndex() == 2);
  // A stored contract whose accounts add up to their document's value, below the loan: due
  // dates were deleted, each lowering the document by its account (the loan stays as
  // contracted). A new contract, or accounts that do not add up to their document, are compared
  // with the loan as they are.
  const toolkit::RecordSet& contas = s.cdsContasFormulario;
  const toolkit::Field* document = contas.findField("VRNOTAFISC");
  // Browse state keeps contracts that are being inserted or edited out of this; for them a
  // shortfall remains a difference.
  if (s.cdsEmpLeasing.state() == toolkit::DataSetState::Browse && document && t.accounts > 0) {
    const double payable = R(Number(contas.displayValue(0, document->index())));
    // With a loan of 1200.00, a document of 1100.00 and accounts adding up to 1100.00, removed
    // becomes 100.00. A null document value reads as 0 and is ruled out by payable > 0. The
    // document is read from the first row and stands for all accounts.
    if (payable > 0 && payable < t.loan && R(t.value) == payable) t.removed = R(t.loan - payable);
  }
  return t;
}

// An empty result means nothing was deleted, so the text can be placed in a cell without a further
// test.
std::string TextoExcluidos(const AccountTotals& t) {
  if (!(R(t.removed) > 0)) return {};
  return toolkit::formatNumber(t.removed, "#,##0.00") + " em vencimentos excluídos";
}

// Tests the same two conditions as CustoEfetivo, in the same order, and returns an empty text when
// a cost exists. A new reason for refusing the cost has to be added to both, or the screen would
// lack its explanation.
std::string MotivoSemCusto(const TfrmEmprestimo& s) {
  if (TotaisContas(s).removed > 0)
    return "As contas não pagam mais o valor do empréstimo: vencimentos foram excluídos, e a taxa "
           "de um empréstimo que não é devolvido inteiro não diz o seu custo.";
  if (!schedule::EffectiveCostOf(FluxosContrato(s)))
    return "Sem contas com vencimento, ou sem fluxos de entrada e de saída, não há taxa.";
  return {};
}

// A negative rounding is shown too, with its sign; only zero gives an empty text.
std::string TextoArredondamento(const AccountTotals& t) {
  if (R(t.rounding) == 0) return {};
  return "arredondamento PRICE " + toolkit::formatNumber(t.rounding, "#,##0.00");
}

// Signs are seen from the borrower: the loan comes in as positive, the IOF and the bills go out as
// negative. A loan of 1000.00 with IOF 10.00 and two bills of 520.00 gives +1000, -10, -520, -520.
// An empty list means there are no accounts or no starting date.
std::vector<schedule::CashFlow> FluxosContrato(const TfrmEmprestimo& s) {
  std::vector<schedule::CashFlow> flows;
  const toolkit::RecordSet& contas = s.cdsContasFormulario;
  if (!contas.active() || contas.displayRowCount() == 0) return flows;

  wire::Date credited;
  // The credit movement's date counts only while its box is ticked; otherwise, or if that date is
  // empty, the contract date takes its place.
  if (const toolkit::RecordSet* c = Movement(s.cdsCredito); c && ticked(s.chbCreditoConta))
    credited = c->fieldByName("DTMOVICRED").asDateTime();
  if (credited.empty() && s.cdsEmpLeasing.active() && !s.cdsEmpLeasing.isEmpty())
    credited = s.cdsEmpLeasing.fieldByName("DTCONTRATOEMP").asDateTime();
  if (credited.empty()) return flows;
  flows.push_back({credited, R(s.nedVrTotal.value())});

  if (const toolkit::RecordSet* d = Movement(s.cdsDebito); d && ticked(s.chbDebitoIOF)) {
    const wire::Date debited = d->fieldByName("DTMOVIDEBI").asDateTime();
    const double iof = ValorIof(s);
    // A debit without a date is placed on the day of the credit, so its cost is not lost from the
    // rate.
    if (iof != 0) flows.push_back({debited.empty() ? credited : debited, -iof});
  }

  const int due = contas.fieldByName("DTATUAVENPAG").index();
  const int net = contas.fieldByName("VRLIQUIDO").index();
  for (int row = 0; row < contas.displayRowCount(); ++row) {
    const wire::Value& date = contas.displayValue(row, due);
    if (date.isNull()) continue;  // a row still being typed has no place in time yet
    // Uses the net amount, which is what is actually paid, and keeps the rows in display order.
    flows.push_back({date.date(), -R(Number(contas.displayValue(row, net)))});
  }
  return flows;
}

// Once due dates were deleted the flows no longer repay the loan, and a rate worked out from them
// would come out too low; no value is returned instead.
std::optional<schedule::EffectiveCost> CustoEfetivo(const TfrmEmprestimo& s) {
  if (TotaisContas(s).removed > 0) return std::nullopt;
  const std::vector<schedule::CashFlow> flows = FluxosContrato(s);
  return schedule::EffectiveCostOf(flows);
}

// The rates are fractions, so 0.01 a month is shown as 1 per cent.
std::string TextoCustoEfetivo(const std::optional<schedule::EffectiveCost>& cost) {
  if (!cost) return "CET não calculável";
  return "CET " + toolkit::formatNumber(cost->yearly * 100, "#,##0.00") + " % a.a. (" +
         toolkit::formatNumber(cost->monthly * 100, "#,##0.00") + " % a.m.)";
}

// Collects header, account rows, total row and operator for the statement, taking typed values
// from the fields, so it also works for a contract not yet saved.
Extrato ExtratoContrato(const TfrmEmprestimo& s) {
  const auto money = [](double v) { return toolkit::formatNumber(v, "#,##0.00"); };
  const auto percent = [](double v) { return toolkit::formatNumber(v * 100, "#,##0.00") + " %"; };
  // The separator appears only when both parts have text, so a missing name leaves no dangling
  // dash.
  const auto joined = [](const std::string& a, const std::string& b, const char* sep) {
    if (a.empty()) return b;
    return b.empty() ? a : a + sep + b;
  };
  // An index below 0 is treated like the first entry, so the figure is then not labelled as a
  // monthly rate.
  const bool outros = s.cbbAmortiza.itemIndex() <= 0;
  const auto cost = CustoEfetivo(s);
  const std::string sequence = s.cdsEmpLeasing.active() && !s.cdsEmpLeasing.isEmpty()
                                   ? s.cdsEmpLeasing.fieldByName("NRSEQUENCIALEMP").asString()
                                   : std::string();
  Extrato e;
  // The order of these items matters: an item is inserted by position further down.
  e.cabecalho = {
      {"Empresa", joined(s.medCdEmpresa.text(), s.edtNmempresa.text(), " - ")},
      {"Filial", joined(s.medFilial.text(), s.edtNmfilial.text(), " - ")},
      // The registration number as the field shows it (dots, slash and dash), not as stored.
      {"Fornecedor", joined(s.medInscForn.text().empty() ? std::string() : s.medInscForn.editText(),
                            s.edtNmFornecedor.text(), " - ")},
      {"Contrato", sequence.empty() || sequence == "TEMP" ? "(não gravado)" : sequence},
      {"Documento", joined(s.medDocumento.text(), s.edtSerie.text(), "/")},
      {"Data do contrato", s.depDtContrato.text()},
      {"Primeiro vencimento", s.DtPrimVen.text()},
      {"Tipo de amortização", s.cbbAmortiza.text()},
      {"Número de parcelas", s.dbeQuant.text()},
      {"Valor do empréstimo", money(s.nedVrTotal.value())},
      // Under "Outros" the rate field holds the interest over the whole term (total interest
      // over the loan, as stored for the programs that read it), not a monthly rate: shown as
      // what it is, worked out from the figures it stands for (a contract stored without it
      // still has its interest over the term).
      outros ? Extrato::Item{"Juros no período",
                             toolkit::formatNumber(
                                 R(s.nedVrTotal.value()) > 0
                                     ? s.nedVrTotAjust.value() * 100 / s.nedVrTotal.value()
                                     : s.nedVRTXJUROSEMP.value(),
                                 "#,##0.00") +
                                 " %"}
             : Extrato::Item{"Taxa de juros",
                             toolkit::formatNumber(s.nedVRTXJUROSEMP.value(), "#,##0.00000") +
                                 " % a.m."},
      {"Total de juros", money(s.nedVrTotAjust.value())},
      {"IOF", money(ticked(s.chbDebitoIOF) && Movement(s.cdsDebito) ? ValorIof(s) : 0)},
      {"CET anual", cost ? percent(cost->yearly) + " a.a." : "não calculável"},
      {"CET mensal", cost ? percent(cost->monthly) + " a.m." : "não calculável"},
  };
  const toolkit::RecordSet& c = s.cdsContasFormulario;
  const wire::Date today = framework::Quivora::DataProc(framework::Quivora::FiliProc());
  if (c.active()) {
    const auto text = [&](int row, const char* field) {
      return c.displayText(row, c.fieldByName(field).index());
    };
    const int due = c.fieldByName("DTATUAVENPAG").index();
    const int status = c.fieldByName("IDSTATPAG").index();
    for (int row = 0; row < c.displayRowCount(); ++row) {
      const wire::Value& d = c.displayValue(row, due);
      const wire::Value& st = c.displayValue(row, status);
      std::string state = "Em aberto";
      // The paid status is tested before the date, so a paid account never turns into an overdue
      // one. An account due on the reference date itself is still open, as the comparison is
      // strict.
      if (!st.isNull() && st.type() == wire::Type::Text && st.text() == "B")
        state = "Paga";
      else if (!d.isNull() && !today.empty() && d.date().dayNumber() < today.dayNumber())
        state = "Vencida";
      e.contas.push_back({text(row, "NRSEQVENPAG"), text(row, "NRPARCELAPAG"),
                          text(row, "DTATUAVENPAG"), text(row, "VRATUAPAG"), text(row, "VRAJUSTE"),
                          text(row, "VRLIQUIDO"), state});
    }
  }
  const AccountTotals t = TotaisContas(s);
  // Position 10 is right after "Valor do empréstimo", the tenth item; adding or moving an item
  // above it requires adjusting this number.
  if (t.removed > 0)
    e.cabecalho.insert(e.cabecalho.begin() + 10, {"Valor a pagar", money(t.value)});
  // Has the same seven cells as an account row, with the status cell carrying the note on deleted
  // due dates or, without any, on rounding.
  e.total = {"Total",
             std::to_string(t.accounts) + (t.accounts == 1 ? " conta" : " contas"),
             "",
             money(t.value),
             money(t.interest),
             money(t.net),
             t.removed > 0 ? TextoExcluidos(t) : TextoArredondamento(t)};
  e.operador = joined(framework::Quivora::Operador(), framework::Quivora::NomeOperador(), " - ");
  return e;
}

wire::Date DataQuitacaoPadrao() {
  return framework::Quivora::DataProc(framework::Quivora::FiliProc());
}

// Gives no result for a contract that is still being inserted or has no sequence number, or when
// the accounts are closed.
std::optional<Quitacao> QuitacaoContrato(const TfrmEmprestimo& s, wire::Date date) {
  const toolkit::RecordSet& emp = s.cdsEmpLeasing;
  const toolkit::RecordSet& c = s.cdsContasFormulario;
  if (!emp.active() || emp.isEmpty() || emp.state() == toolkit::DataSetState::Insert) return {};
  if (emp.fieldByName("NRSEQUENCIALEMP").asString().empty() || !c.active()) return {};
  const auto money = [](double v) { return toolkit::formatNumber(v, "#,##0.00"); };

  std::vector<schedule::PayoffAccount> accounts;
  // Holds the display row of each entry in accounts. Rows without a due date are skipped, so the
  // positions drift apart: with row 1 undated, account 1 is display row 2.
  std::vector<int> rows;
  const int due = c.fieldByName("DTATUAVENPAG").index();
  const int value = c.fieldByName("VRATUAPAG").index();
  const int interest = c.fieldByName("VRAJUSTE").index();
  const int status = c.fieldByName("IDSTATPAG").index();
  for (int row = 0; row < c.displayRowCount(); ++row) {
    const wire::Value& d = c.displayValue(row, due);
    if (d.isNull()) continue;
    const wire::Value& st = c.displayValue(row, status);
    // Open as the list's own status filter has it: "A" and "E"; "B" is written off.
    const std::string code = st.isNull() ? std::string() : std::string(st.text());
    // Accounts that are not open are passed too, flagged false, because the same list also serves
    // to find the implied rate.
    accounts.push_back({d.date(), Number(c.displayValue(row, value)),
                        Number(c.displayValue(row, interest)), code == "A" || code == "E"});
    rows.push_back(row);
  }

  Quitacao q;
  q.data = toolkit::text::dateText(date);
  const std::string type = emp.fieldByName("IDTIPOEMP").asString();
  double rate = 0;
  std::string source;
  // These two types store a monthly percentage, so 1.5 becomes 0.015. For others the rate is
  // derived from loan, contract date and accounts, and stays 0 if none can be found.
  if (type == "S" || type == "P") {
    rate = emp.fieldByName("VRTXJUROSEMP").asFloat() / 100;
    source = "taxa do contrato";
  } else if (const std::optional<double> implied = schedule::ImpliedMonthlyRate(
                 emp.fieldByName("VRTOTALEMP").asFloat(),
                 emp.fieldByName("DTCONTRATOEMP").asDateTime(), accounts)) {
    rate = *implied;
    source = "implícita nas contas";
  }
  q.calculo = schedule::PayoffOn(accounts, date, rate);
  // Shows the rate the calculation reports, not the local one, and drops the source when there is
  // no interest.
  q.taxa = q.calculo.monthlyRate > 0
               ? toolkit::formatNumber(q.calculo.monthlyRate * 100, "#,##0.00000") + " % a.m. (" +
                     source + ")"
               : "sem juros";
  const auto text = [&](int row, const char* field) {
    return c.displayText(row, c.fieldByName(field).index());
  };
  for (const schedule::PayoffLine& l : q.calculo.lines) {
    // The line's account number is a position in accounts and must go through rows before it can
    // address the grid.
    const int row = rows[l.account];
    q.linhas.push_back({text(row, "NRSEQVENPAG"), text(row, "NRPARCELAPAG"),
                        toolkit::text::dateText(l.due), money(l.face),
                        l.overdue ? "vencida" : std::to_string(l.days), money(l.discount),
                        money(l.present), l.overdue});
  }
  const std::size_t n = q.linhas.size();
  q.total = {"Total",
             std::to_string(n) + (n == 1 ? " conta" : " contas"),
             "",
             money(q.calculo.face),
             "",
             money(q.calculo.discount),
             money(q.calculo.present),
             false};
  return q;
}

// The months are laid out before the accounts are looked at, so a closed set still yields the full
// run of months, without amounts.
Projecao ProjecaoPagamentos(const TfrmEmprestimo& s, wire::Date from, int months) {
  Projecao p;
  if (from.empty() || months <= 0) return p;
  const int y = from.civil().year, m = from.civil().month;
  for (int i = 0; i < months; ++i) {
    Projecao::Mes mes;
    // Counting months from zero carries the year: from November 2024 with i = 2, 10 + 2 = 12 gives
    // year 2024 + 1 and month 0 + 1, January 2025.
    mes.ano = y + (m - 1 + i) / 12;
    mes.mes = (m - 1 + i) % 12 + 1;
    mes.rotulo =
        (mes.mes < 10 ? "0" : "") + std::to_string(mes.mes) + "/" + std::to_string(mes.ano);
    p.meses.push_back(std::move(mes));
  }
  const toolkit::RecordSet& c = s.cdsContasFormulario;
  if (!c.active()) return p;
  const auto index = [&](const char* name) { return c.fieldByName(name).index(); };
  const int due = index("DTATUAVENPAG"), value = index("VRATUAPAG"), adj = index("VRAJUSTE"),
            status = index("IDSTATPAG"), doc = index("DUCUMENTO"), supplier = index("NMRAZSOCFORN"),
            account = index("NRSEQVENPAG"), installment = index("NRPARCELAPAG");
  const auto text = [](const wire::Value& v) {
    return v.isNull() ? std::string() : std::string(v.text());
  };
  const int first = from.dayNumber();
  c.forEachRecord([&](const wire::Row& r) {
    const std::string st = text(r[status]);
    if ((st != "A" && st != "E") || r[due].isNull()) return;
    const wire::Date when = r[due].date();
    const double principal = R(Number(r[value])), interest = R(Number(r[adj]));
    // The limit is the day, not the month: starting on 15 November, an open account due on the
    // 10th counts as overdue and is left out of November's figures.
    if (when.dayNumber() < first) {
      ++p.vencidas;
      p.valorVencidas += principal + interest;
      return;
    }
    const int dy = when.civil().year, dm = when.civil().month;
    // The distance in months from the start: January 2025 seen from November 2024 is 12 + (1 - 11)
    // = 2, the third entry. Accounts beyond the last month are left out of all totals.
    const int slot = (dy - y) * 12 + (dm - m);
    if (slot < 0 || slot >= months) return;
    Projecao::Mes& mes = p.meses[static_cast<std::size_t>(slot)];
    mes.principal += principal;
    mes.juros += interest;
    mes.contas.push_back({text(r[doc]), text(r[supplier]), text(r[account]), text(r[installment]),
                          when, principal, interest});
  });
  for (Projecao::Mes& mes : p.meses) {
    // Each month is rounded before it joins the overall totals, so these match the months as
    // shown. The stable sort keeps accounts due on the same day in record order.
    mes.principal = R(mes.principal);
    mes.juros = R(mes.juros);
    std::stable_sort(mes.contas.begin(), mes.contas.end(),
                     [](const Projecao::Conta& a, const Projecao::Conta& b) {
                       return a.vencimento.dayNumber() < b.vencimento.dayNumber();
                     });
    p.principal += mes.principal;
    p.juros += mes.juros;
    p.contas += static_cast<int>(mes.contas.size());
  }
  p.principal = R(p.principal);
  p.juros = R(p.juros);
  p.valorVencidas = R(p.valorVencidas);
  return p;
}

// Turns the contract grid into headings, text rows and a totals line, following the grid's column
// order and visibility.
Listagem ListagemContratos(const TfrmEmprestimo& s) {
  Listagem l;
  l.empresa = s.medCdEmpresa.text().empty() ? std::string()
                                            : s.medCdEmpresa.text() + " - " + s.edtNmempresa.text();
  const toolkit::RecordSet& set = s.cdsEmpLeasing;
  std::vector<int> fields;
  for (int i = 0; i < s.dbgPadrao.columnCount(); ++i) {
    const toolkit::Column& col = s.dbgPadrao.column(i);
    const toolkit::Field* f = set.findField(col.fieldName());
    // A skipped column adds to neither colunas nor fields; the two must grow together so that each
    // cell lands under its heading.
    if (!col.visible() || !f) continue;
    l.colunas.push_back(
        {col.title(), f->type() == wire::Type::Number || f->type() == wire::Type::Integer});
    fields.push_back(f->index());
  }
  if (set.active())
    for (int row = 0; row < set.displayRowCount(); ++row) {
      std::vector<std::string> cells;
      for (int f : fields) cells.push_back(set.displayText(row, f));
      l.linhas.push_back(std::move(cells));
    }
  // The totals do not depend on the visible columns: hiding the IOF column still leaves its sum in
  // this line.
  const ListTotals t = TotaisLista(set);
  l.totais = std::to_string(t.contracts) + (t.contracts == 1 ? " contrato" : " contratos") +
             " · Vr. Empréstimo " + toolkit::formatNumber(t.loan, "#,##0.00") + " · Juros " +
             toolkit::formatNumber(t.interest, "#,##0.00") + " · IOF " +
             toolkit::formatNumber(t.iof, "#,##0.00");
  const std::string& code = framework::Quivora::Operador();
  const std::string& name = framework::Quivora::NomeOperador();
  l.operador = name.empty() ? code : code + " - " + name;
  return l;
}

}  // namespace pag16000
