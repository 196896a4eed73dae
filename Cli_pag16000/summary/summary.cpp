#include "Cli_pag16000/summary/summary.hpp"
#include "Cli_pag16000/screen/inputs.hpp"

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"
#include "toolkit/data/format.hpp"

namespace pag16000 {
namespace {

double R(double v) {
  return framework::Consiste::RoundDec(v, 2);
}

double Number(const wire::Value& v) {
  if (v.isNull()) return 0;
  if (v.type() == wire::Type::Integer) return static_cast<double>(v.integer());
  return v.type() == wire::Type::Number ? v.number() : 0;
}

// The sum of one field over the rows a grid shows, each row rounded first as the confirmation
// adds them.
double Sum(const toolkit::RecordSet& set, const char* field) {
  const toolkit::Field* f = set.findField(field);
  if (!f || !set.active()) return 0;
  double sum = 0;
  for (int row = 0; row < set.displayRowCount(); ++row)
    sum += R(Number(set.displayValue(row, f->index())));
  return R(sum);
}

// The one movement of the current contract, when its set has it.
const toolkit::RecordSet* Movement(const toolkit::RecordSet& set) {
  return set.active() && set.displayRowCount() > 0 ? &set : nullptr;
}

// The IOF debit as the screen shows it. While a movement is being typed its amount is in the
// field alone (the confirmation copies it into the debit record), so that the cost shown before
// confirming is the real one; a stored debit is its record's.
double ValorIof(const TfrmEmprestimo& s) {
  const toolkit::DataSetState state = s.cdsDebito.state();
  if (state == toolkit::DataSetState::Insert || state == toolkit::DataSetState::Edit)
    return R(s.nedValorDeb.value());
  return R(s.cdsDebito.fieldByName("VRMOVIDEBI").asFloat());
}

}  // namespace

ListTotals TotaisLista(const toolkit::RecordSet& cdsEmpLeasing) {
  ListTotals t;
  if (!cdsEmpLeasing.active()) return t;
  t.contracts = cdsEmpLeasing.displayRowCount();
  t.loan = Sum(cdsEmpLeasing, "VRTOTALEMP");
  t.interest = Sum(cdsEmpLeasing, "VRTOTALAJUSTEMP");
  t.iof = Sum(cdsEmpLeasing, "VRMOVIDEBI");
  return t;
}

bool AccountTotals::valueDiffers() const {
  return R(value) != R(loan);
}
bool AccountTotals::interestDiffers() const {
  return R(interest) != R(totalInterest);
}
bool AccountTotals::netDiffers() const {
  return R(net) != R(loanPlusInterest + rounding);
}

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
  if (constantInstallment && t.accounts > 0 && !t.valueDiffers() && !t.interestDiffers()) {
    // Only the last bill may differ from its principal plus interest; a difference anywhere
    // else is a hand edit and stays one.
    const toolkit::Field* value = contas.findField("VRATUAPAG");
    const toolkit::Field* interest = contas.findField("VRAJUSTE");
    const toolkit::Field* net = contas.findField("VRLIQUIDO");
    const int last = t.accounts - 1;
    if (value && interest && net) {
      const double remainder = R(R(Number(contas.displayValue(last, net->index()))) -
                                 R(Number(contas.displayValue(last, value->index()))) -
                                 R(Number(contas.displayValue(last, interest->index()))));
      if (R(t.net - t.loanPlusInterest) == remainder) t.rounding = remainder;
    }
  }
  return t;
}

AccountTotals TotaisContas(const TfrmEmprestimo& s) {
  return TotaisContas(s.cdsContasFormulario, s.nedVrTotal.value(), s.nedVrTotAjust.value(),
                      s.cbbAmortiza.itemIndex() == 2);
}

std::string TextoArredondamento(const AccountTotals& t) {
  if (R(t.rounding) == 0) return {};
  return "arredondamento PRICE " + toolkit::formatNumber(t.rounding, "#,##0.00");
}

std::vector<schedule::CashFlow> FluxosContrato(const TfrmEmprestimo& s) {
  std::vector<schedule::CashFlow> flows;
  const toolkit::RecordSet& contas = s.cdsContasFormulario;
  if (!contas.active() || contas.displayRowCount() == 0) return flows;

  wire::Date credited;
  if (const toolkit::RecordSet* c = Movement(s.cdsCredito); c && ticked(s.chbCreditoConta))
    credited = c->fieldByName("DTMOVICRED").asDateTime();
  if (credited.empty() && s.cdsEmpLeasing.active() && !s.cdsEmpLeasing.isEmpty())
    credited = s.cdsEmpLeasing.fieldByName("DTCONTRATOEMP").asDateTime();
  if (credited.empty()) return flows;
  flows.push_back({credited, R(s.nedVrTotal.value())});

  if (const toolkit::RecordSet* d = Movement(s.cdsDebito); d && ticked(s.chbDebitoIOF)) {
    const wire::Date debited = d->fieldByName("DTMOVIDEBI").asDateTime();
    const double iof = ValorIof(s);
    if (iof != 0) flows.push_back({debited.empty() ? credited : debited, -iof});
  }

  const int due = contas.fieldByName("DTATUAVENPAG").index();
  const int net = contas.fieldByName("VRLIQUIDO").index();
  for (int row = 0; row < contas.displayRowCount(); ++row) {
    const wire::Value& date = contas.displayValue(row, due);
    if (date.isNull()) continue;  // a row still being typed has no place in time yet
    flows.push_back({date.date(), -R(Number(contas.displayValue(row, net)))});
  }
  return flows;
}

std::optional<schedule::EffectiveCost> CustoEfetivo(const TfrmEmprestimo& s) {
  const std::vector<schedule::CashFlow> flows = FluxosContrato(s);
  return schedule::EffectiveCostOf(flows);
}

std::string TextoCustoEfetivo(const std::optional<schedule::EffectiveCost>& cost) {
  if (!cost) return "CET não calculável";
  return "CET " + toolkit::formatNumber(cost->yearly * 100, "#,##0.00") + " % a.a. (" +
         toolkit::formatNumber(cost->monthly * 100, "#,##0.00") + " % a.m.)";
}

Extrato ExtratoContrato(const TfrmEmprestimo& s) {
  const auto money = [](double v) { return toolkit::formatNumber(v, "#,##0.00"); };
  const auto joined = [](const std::string& a, const std::string& b, const char* sep) {
    if (a.empty()) return b;
    return b.empty() ? a : a + sep + b;
  };
  Extrato e;
  e.cabecalho = {
      {"Empresa", joined(s.medCdEmpresa.text(), s.edtNmempresa.text(), " - ")},
      // The registration number as the field shows it (dots, slash and dash), not as stored.
      {"Fornecedor", joined(s.medInscForn.text().empty() ? std::string() : s.medInscForn.editText(),
                            s.edtNmFornecedor.text(), " - ")},
      {"Documento", joined(s.medDocumento.text(), s.edtSerie.text(), "/")},
      {"Data do contrato", s.depDtContrato.text()},
      {"Tipo de amortização", s.cbbAmortiza.text()},
      {"Valor do empréstimo", money(s.nedVrTotal.value())},
      {"Taxa de juros",
       toolkit::formatNumber(s.nedVRTXJUROSEMP.value(), "#,##0.00000") + " % a.m."},
      {"Total de juros", money(s.nedVrTotAjust.value())},
      {"IOF", money(ticked(s.chbDebitoIOF) && Movement(s.cdsDebito) ? ValorIof(s) : 0)},
      {"Custo efetivo (CET)", TextoCustoEfetivo(CustoEfetivo(s)).substr(4)},
  };
  const toolkit::RecordSet& c = s.cdsContasFormulario;
  if (c.active()) {
    const auto text = [&](int row, const char* field) {
      return c.displayText(row, c.fieldByName(field).index());
    };
    for (int row = 0; row < c.displayRowCount(); ++row)
      e.contas.push_back({text(row, "NRSEQVENPAG"), text(row, "NRPARCELAPAG"),
                          text(row, "DTATUAVENPAG"), text(row, "VRATUAPAG"), text(row, "VRAJUSTE"),
                          text(row, "VRLIQUIDO")});
  }
  const AccountTotals t = TotaisContas(s);
  e.total = {"Total",
             std::to_string(t.accounts) + (t.accounts == 1 ? " conta" : " contas"),
             "",
             money(t.value),
             money(t.interest),
             money(t.net)};
  return e;
}

}  // namespace pag16000
