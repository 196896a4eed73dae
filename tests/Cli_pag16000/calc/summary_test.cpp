// The totals and the effective cost the operator checks a contract by, read from the screen as
// the operator left it: a generated schedule, a hand-edited account, a stored contract.

#include <gtest/gtest.h>

#include <cmath>

#include "Cli_pag16000/services/clock.hpp"
#include "Cli_pag16000/summary/summary.hpp"
#include "calc_fixture.hpp"

namespace {

using namespace calctest;
using toolkit::Outcome;

TEST(Summary, ListTotalsAddTheRowsTheListShowsWithoutMovingIt) {
  screentest::ScreenEnv env;
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  auto& f = env.form();
  auto& list = f.cdsEmpLeasing;
  const int current = list.recNo();
  const pag16000::ListTotals t = pag16000::TotaisLista(list);
  EXPECT_EQ(list.recNo(), current);

  // Walked the way the operator scrolls the grid, row by row.
  double loan = 0, interest = 0, iof = 0;
  int rows = 0;
  for (list.first(); !list.eof(); list.next(), ++rows) {
    loan += list.fieldByName("VRTOTALEMP").asFloat();
    interest += list.fieldByName("VRTOTALAJUSTEMP").asFloat();
    iof += list.fieldByName("VRMOVIDEBI").asFloat();
  }
  EXPECT_EQ(t.contracts, 3);
  EXPECT_EQ(t.contracts, rows);
  EXPECT_NEAR(t.loan, loan, 0.005);
  EXPECT_NEAR(t.interest, interest, 0.005);
  EXPECT_NEAR(t.iof, iof, 0.005);
  EXPECT_GT(t.iof, 0);  // the first stored contract has an IOF debit
}

TEST(Summary, AccountTotalsStandBesideWhatTheyMustEqualAndMarkAHandEdit) {
  Inclusion inc;
  inc.start();
  auto& f = inc.form();
  ASSERT_EQ(inc.leaveHeader(), Outcome::Done) << errors(inc);

  pag16000::AccountTotals t = pag16000::TotaisContas(f);
  EXPECT_EQ(t.accounts, 3);
  EXPECT_DOUBLE_EQ(t.value, 1000.00);
  EXPECT_DOUBLE_EQ(t.interest, 100.00);
  EXPECT_DOUBLE_EQ(t.net, 1100.00);
  EXPECT_FALSE(t.valueDiffers() || t.interestDiffers() || t.netDiffers());

  // The operator types another principal into the first account: the sums no longer match.
  ASSERT_EQ(f.editCell(f.dbgContas, 0, col(f, "VRATUAPAG"), "300"), Outcome::Done) << errors(inc);
  ASSERT_EQ(f.selectCell(f.dbgContas, 1, col(f, "VRATUAPAG")), Outcome::Done) << errors(inc);
  t = pag16000::TotaisContas(f);
  EXPECT_DOUBLE_EQ(t.value, 966.67);
  EXPECT_TRUE(t.valueDiffers());
  EXPECT_FALSE(t.interestDiffers());
}

TEST(Summary, TheEffectiveCostOfANewAndOfAStoredContract) {
  Inclusion inc;
  // The credit of a new contract is dated today: the contract too, first due a month later.
  const wire::Date today = pag16000::Hoje();
  const auto typed = [](wire::Date d) {
    std::string t = d.br();
    return t.substr(0, 2) + t.substr(3, 2) + t.substr(6);
  };
  inc.header.contrato = typed(today);
  inc.header.primeiro = typed(wire::Date(today.serial() + 30));
  inc.start();
  auto& f = inc.form();
  // Before generation there is nothing to pay back yet.
  EXPECT_EQ(pag16000::TextoCustoEfetivo(pag16000::CustoEfetivo(f)), "CET não calculável");
  ASSERT_EQ(inc.leaveHeader(), Outcome::Done) << errors(inc);

  // 1.000,00 credited today against 366,66 + 366,66 + 366,68 about a month, two and three
  // months later: the present value is zero at the rate shown.
  const auto flows = pag16000::FluxosContrato(f);
  ASSERT_EQ(flows.size(), 4u);
  EXPECT_EQ(flows[0].date, today);
  EXPECT_DOUBLE_EQ(flows[0].amount, 1000.00);
  const auto cost = pag16000::CustoEfetivo(f);
  ASSERT_TRUE(cost.has_value());
  EXPECT_LT(std::fabs(pag16000::schedule::PresentValue(flows, cost->yearly)), 0.005);
  EXPECT_NEAR(cost->monthly, 0.049, 0.004);  // 10 % over two months on average
  EXPECT_EQ(pag16000::TextoCustoEfetivo(cost).rfind("CET ", 0), 0u);

  // A stored contract with credit and IOF: the IOF is one more flow and raises the cost.
  screentest::ScreenEnv env;
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  auto& s = env.form();
  ASSERT_TRUE(s.cdsEmpLeasing.locate("NRSEQUENCIALEMP", {wire::Value(env.c1.sequence)}));
  const auto stored = pag16000::FluxosContrato(s);
  ASSERT_GE(stored.size(), 3u);
  EXPECT_LT(stored[1].amount, 0);  // the IOF, right after the credit
  const auto storedCost = pag16000::CustoEfetivo(s);
  ASSERT_TRUE(storedCost.has_value());
  auto withoutIof = stored;
  withoutIof.erase(withoutIof.begin() + 1);
  const auto lower = pag16000::schedule::EffectiveCostOf(withoutIof);
  ASSERT_TRUE(lower.has_value());
  EXPECT_GT(storedCost->yearly, lower->yearly);
}

}  // namespace

namespace {

TEST(Summary, TheStatementCarriesTheHeaderAndEveryAccountAsTheScreenShowsThem) {
  calctest::Inclusion inc;
  inc.start();
  auto& f = inc.form();
  ASSERT_EQ(inc.type(f.medInscForn, "19999999000152"), toolkit::Outcome::Done)
      << calctest::errors(inc);
  ASSERT_EQ(inc.leaveHeader(), toolkit::Outcome::Done) << calctest::errors(inc);
  const pag16000::Extrato e = pag16000::ExtratoContrato(f);
  const auto value = [&](const std::string& label) {
    for (const auto& i : e.cabecalho)
      if (i.label == label) return i.value;
    return std::string("?");
  };
  EXPECT_EQ(value("Data do contrato"), "01/01/2024");
  EXPECT_EQ(value("Valor do empréstimo"), "1.000,00");
  EXPECT_EQ(value("Total de juros"), "100,00");
  EXPECT_EQ(value("Tipo de amortização"), f.cbbAmortiza.text());
  // The supplier's number with its picture, as on the screen.
  EXPECT_EQ(value("Fornecedor"), "19.999.999/0001-52 - " + f.edtNmFornecedor.text());
  ASSERT_EQ(e.contas.size(), 3u);
  EXPECT_EQ(e.contas[2].vencimento, "31/03/2024");
  EXPECT_EQ(e.contas[2].valor, "333,34");
  EXPECT_EQ(e.contas[2].liquido, "366,68");
  EXPECT_EQ(e.total.parcela, "3 contas");
  EXPECT_EQ(e.total.valor, "1.000,00");
  EXPECT_EQ(e.total.liquido, "1.100,00");
}

}  // namespace
