// The figures of a contract typed through the screen are the ones stored and read back: long
// schedules whose due dates are numbered past 99, and the "PRICE" bills, on each database.

#include <gtest/gtest.h>

#include <algorithm>

#include "Cli_pag16000/summary/summary.hpp"
#include "framework/consiste.hpp"
#include "save_fixture.hpp"
#include "server/testing/test_db.hpp"
#include "toolkit/data/format.hpp"
#include "wire/account_number.hpp"

namespace {

using namespace savetest;
using server::storage::Dialect;
using server::storage::Param;
using toolkit::Outcome;

std::int64_t Cents(double v) {
  return static_cast<std::int64_t>(framework::Consiste::RoundDec(v * 100, 0));
}

// Each account of the grid as "conta|parcela|valor|juros|boleto" in cents, in the grid's order.
std::vector<std::string> Shown(toolkit::RecordSet& contas) {
  std::vector<std::string> out;
  for (contas.first(); !contas.eof(); contas.next())
    out.push_back(contas.fieldByName("NRSEQVENPAG").asString() + "|" +
                  contas.fieldByName("NRPARCELAPAG").asString() + "|" +
                  std::to_string(Cents(contas.fieldByName("VRATUAPAG").asFloat())) + "|" +
                  std::to_string(Cents(contas.fieldByName("VRAJUSTE").asFloat())) + "|" +
                  std::to_string(Cents(contas.fieldByName("VRLIQUIDO").asFloat())));
  return out;
}

class Figures : public ::testing::TestWithParam<Dialect> {};

// Every schedule at 100, 101 and 359 installments (359 the most the count field accepts): "SAC"
// and "PRICE" number their due dates "01" … "99", "A0" … "Z9", "Outros" its installments
// "001" … "359" under due date "00". Each is saved, read back in that order, its last account
// re-scheduled and the contract deleted.
TEST_P(Figures, LongSchedulesAreSavedReadBackReScheduledAndDeleted) {
  for (int schedule : {0, 1, 2}) {
    for (int n : {100, 101, 359}) {
      SCOPED_TRACE(::testing::Message() << "schedule " << schedule << ", " << n);
      Saving env(GetParam());
      env.type(Novo{.amortizacao = schedule,
                    .quant = std::to_string(n),
                    .total = "1234567,89",
                    .juros = "50000",
                    .taxa = "1,25"});
      if (::testing::Test::HasFatalFailure()) return;
      auto& f = env.form();
      const std::vector<std::string> shown = Shown(f.cdsContasFormulario);
      ASSERT_EQ(shown.size(), static_cast<std::size_t>(n));
      ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
      ASSERT_TRUE(env.ui.errors().empty()) << env.errors();
      const Stored s = env.stored();
      ASSERT_EQ(s.contracts, 1);
      EXPECT_EQ(s.accounts, n);
      EXPECT_EQ(s.principal, 123456789);

      // The re-read list shows the accounts as they were typed, in the schedule's order.
      ASSERT_TRUE(f.cdsEmpLeasing.locate("DOCUMENTO", {wire::Value("7700001/1")}));
      const std::vector<std::string> back = Shown(f.cdsContasFormulario);
      EXPECT_EQ(back, shown);
      ASSERT_EQ(back.size(), static_cast<std::size_t>(n));
      const std::string hundredth = back[99].substr(0, back[99].find('|', 3));
      EXPECT_EQ(hundredth, schedule == 0 ? "00|100" : "A0|00");
      const std::string last = back.back().substr(0, back.back().find('|', 3));
      EXPECT_EQ(last,
                schedule == 0 ? "00|" + std::to_string(n) : wire::accountNumberText(n) + "|00");

      // The last account re-scheduled in two on the "Parcelas" tab.
      ASSERT_EQ(f.run([&] { f.cdsContasFormulario.last(); }), Outcome::Done);
      ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done) << env.errors();
      ASSERT_EQ(env.selectTab(f.tshParcelas), Outcome::Done) << env.errors();
      ASSERT_EQ(f.cdsParcelas.recordCount(), schedule == 0 ? n : 1);
      ASSERT_EQ(f.click(f.sbtAlterar), Outcome::Done) << env.errors();
      const double value = f.cdsParcelas.fieldByName("VRATUAPAG").asFloat();
      const wire::Date due = f.cdsParcelas.fieldByName("DTATUAVENPAG").asDateTime();
      const std::string half =
          toolkit::formatNumber(framework::Consiste::RoundDec(value / 2, 2), "0.00");
      const std::string rest = toolkit::formatNumber(
          framework::Consiste::RoundDec(value - framework::Consiste::RoundDec(value / 2, 2), 2),
          "0.00");
      const auto column = [&](const char* field) {
        return f.dbgParcelas.columnByField(field)->index();
      };
      ASSERT_EQ(f.editCell(f.dbgParcelas, f.cdsParcelas.displayRow(), column("VRATUAPAG"), half),
                Outcome::Done)
          << env.errors();
      ASSERT_EQ(f.editCell(f.dbgParcelas, f.cdsParcelas.displayRow(), column("CDMOTIPARC"), "1"),
                Outcome::Done)
          << env.errors();
      ASSERT_EQ(f.selectCell(f.dbgParcelas, f.cdsParcelas.displayRow(), column("VRATUAPAG")),
                Outcome::Done);
      ASSERT_EQ(f.pressKey(f.dbgParcelas, toolkit::keys::Insert), Outcome::Done) << env.errors();
      const int row = f.cdsParcelas.displayRow();
      ASSERT_EQ(f.editCell(f.dbgParcelas, row, column("DTATUAVENPAG"), due.addMonths(1).br()),
                Outcome::Done)
          << env.errors();
      ASSERT_EQ(f.editCell(f.dbgParcelas, row, column("VRATUAPAG"), rest), Outcome::Done)
          << env.errors();
      ASSERT_EQ(f.editCell(f.dbgParcelas, row, column("CDMOTIPARC"), "2"), Outcome::Done)
          << env.errors();
      ASSERT_EQ(f.click(f.sbtConfirmar), Outcome::Done) << env.errors();
      ASSERT_TRUE(env.ui.errors().empty()) << env.errors();
      const Stored split = env.stored();
      EXPECT_EQ(split.accounts, n + 1);
      EXPECT_EQ(split.principal, 123456789);
      EXPECT_EQ(split.accountInterest, s.accountInterest);

      // And the whole document deleted, from the list.
      ASSERT_EQ(f.selectPage(f.tshFolhaDados), Outcome::Done) << env.errors();
      ASSERT_TRUE(f.cdsEmpLeasing.locate("DOCUMENTO", {wire::Value("7700001/1")}));
      env.ui.answerYes();
      env.ui.menuItem("mnuExcluirDocumento");
      ASSERT_EQ(f.click(f.sbtExcluir), Outcome::Done) << env.errors();
      EXPECT_TRUE(env.ui.errors().empty()) << env.errors();
      EXPECT_EQ(env.stored().contracts, 0);
      EXPECT_EQ(env.rows("SELECT 1 FROM CONTAPAGAR C JOIN DOCUMENTOPAG D ON D.CDFILIAL = "
                         "C.CDFILIAL AND D.NRLANCTONF = C.NRLANCTONF WHERE D.NRDOCUMENTO = ?",
                         {Param(std::string("0007700001"))})
                    .size(),
                0u);
    }
  }
}

// "PRICE" shows the constant installment on every bill, the last one included, while the last
// principal takes the rounding remainder of the principals. What the screen showed before the
// save is what is stored and read back, and the totals line notes the remainder instead of
// flagging a difference.
//
// 50.000,00 in 10 at 2 %: A = 50.000 × 0,02 / (1 − 1,02^−10) = 5.566,3266 → 5.566,33. Interests
// on the balance, principals A − interest: the first row 1.000,00 and 4.566,33; after nine rows
// the balance is 5.457,14 of which 2 % is 109,14; the principals add up to 50.000,00 with the
// last one 5.457,14, so its bill 5.566,33 is 0,05 over its principal plus interest (5.566,28):
// the bills add up to 55.663,30, the loan plus interest to 55.663,25.
TEST_P(Figures, PriceBillsAreStoredAsShown) {
  const struct {
    const char* total;
    const char* count;
    const char* rate;
    const char* lastRow;  // "valor|juros|boleto" in cents, "" when only checked against itself
    std::int64_t rounding;
  } cases[] = {
      {"50000", "10", "2", "545714|10914|556633", 5},
      // 1.234.567,89 in 359 at 1,25 %: the remainder is whatever the rounded balances leave.
      {"1234567,89", "359", "1,25", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Saving env(GetParam());
    env.type(Novo{.amortizacao = 2, .quant = c.count, .total = c.total, .taxa = c.rate});
    if (::testing::Test::HasFatalFailure()) return;
    auto& f = env.form();
    const std::vector<std::string> shown = Shown(f.cdsContasFormulario);
    const pag16000::AccountTotals before = pag16000::TotaisContas(f);
    const std::int64_t interest = Cents(f.nedVrTotAjust.value());
    EXPECT_FALSE(before.valueDiffers());
    EXPECT_FALSE(before.interestDiffers());
    EXPECT_FALSE(before.netDiffers());
    if (*c.lastRow) {
      EXPECT_EQ(shown.back(), std::string("10|00|") + c.lastRow);
      EXPECT_EQ(Cents(before.rounding), c.rounding);
      EXPECT_EQ(pag16000::TextoArredondamento(before), "arredondamento PRICE 0,05");
    }
    ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
    ASSERT_TRUE(env.ui.errors().empty()) << env.errors();

    // The database holds the bills, principals and interests the grid showed.
    const Stored s = env.stored();
    ASSERT_EQ(s.contracts, 1);
    std::int64_t bills = 0;
    for (const auto& row : shown) bills += std::stoll(row.substr(row.rfind('|') + 1));
    EXPECT_EQ(s.billValues, bills);
    EXPECT_EQ(s.accountInterest, interest);
    std::vector<std::string> stored;
    {
      auto tx = env.server.db().begin(server::storage::Mode::Read);
      for (auto r : tx.query(
               "SELECT C.NRSEQVENPAG, C.NRPARCELAPAG, C.VRATUAPAG, C.VRAJUSTE, B.VRFINALBPAG "
               "FROM CONTAPAGAR C JOIN DOCUMENTOPAG D ON D.CDFILIAL = C.CDFILIAL AND "
               "D.NRLANCTONF = C.NRLANCTONF JOIN BOLETOPAG B ON B.CDFILIBPAG = C.CDFILIBPAG AND "
               "B.NRLANBOLPAG = C.NRLANBOLPAG WHERE D.NRDOCUMENTO = ?",
               {Param(std::string("0007700001"))}))
        stored.push_back(r.text(0) + "|" + r.text(1) + "|" + std::to_string(r.money(2)) + "|" +
                         std::to_string(r.money(3)) + "|" + std::to_string(r.money(4)));
    }
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(stored, sorted);

    // A reload shows them again, and the totals line has nothing to flag.
    ASSERT_TRUE(f.cdsEmpLeasing.locate("DOCUMENTO", {wire::Value("7700001/1")}));
    EXPECT_EQ(Shown(f.cdsContasFormulario), shown);
    const pag16000::AccountTotals after = pag16000::TotaisContas(f);
    EXPECT_FALSE(after.valueDiffers());
    EXPECT_FALSE(after.interestDiffers());
    EXPECT_FALSE(after.netDiffers());
    EXPECT_EQ(Cents(after.rounding), Cents(before.rounding));
  }
}

// The effective cost shown while a contract is typed counts the IOF debit as typed (amount and
// date), as the stored contract's does. Worked out apart from the program: 1.000,00 credited on
// 14/12/2026, 12,50 of IOF debited that day, twelve monthly bills from 14/01/2027, the CET the
// yearly rate i with Σ flow × (1 + i)^(−days from 14/12/2026 / 365) = 0, found by bisection:
//   PRICE 2 %: A = R(1.000 × 0,02 / (1 − 1,02^−12)) = 94,56 on every bill:
//              29,9617 % a.a. (2,2079 % a.m.); without the IOF 26,8582 %.
//   SAC 2 %: principals 83,33 (the last 83,37), interests 20,00, 18,33, … 1,67: bills 103,33,
//              101,66, … 85,04: 30,0697 % a.a. (2,2150 % a.m.); without the IOF 26,8571 %.
TEST_P(Figures, TheCostShownWhileTypingCountsTheIofTyped) {
  const struct {
    int amortizacao;
    const char* shown;
    const char* withoutIof;
  } cases[] = {
      {2, "CET 29,96 % a.a. (2,21 % a.m.)", "CET 26,86 % a.a. (2,00 % a.m.)"},
      {1, "CET 30,07 % a.a. (2,22 % a.m.)", "CET 26,86 % a.a. (2,00 % a.m.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amortizacao);
    Saving env(GetParam());
    env.type(Novo{.amortizacao = c.amortizacao, .quant = "12", .taxa = "2"});
    if (::testing::Test::HasFatalFailure()) return;
    auto& f = env.form();
    for (toolkit::Control* date : {static_cast<toolkit::Control*>(&f.depDataMovDeb),
                                   static_cast<toolkit::Control*>(&f.depDataMov)})
      ASSERT_EQ(f.type(*date, "14122026"), Outcome::Done) << env.errors();
    ASSERT_EQ(f.focus(f.edtDsLancamento), Outcome::Done) << env.errors();
    ASSERT_TRUE(env.ui.errors().empty()) << env.errors();
    EXPECT_EQ(pag16000::TextoCustoEfetivo(pag16000::CustoEfetivo(f)), c.shown);
    auto flows = pag16000::FluxosContrato(f);
    ASSERT_EQ(flows.size(), 14u);
    EXPECT_DOUBLE_EQ(flows[1].amount, -12.50);
    EXPECT_EQ(flows[1].date.br(), "14/12/2026");
    const auto cost = pag16000::CustoEfetivo(f);
    ASSERT_TRUE(cost.has_value());
    EXPECT_NEAR(cost->yearly, c.amortizacao == 2 ? 0.299617 : 0.300697, 0.00001);
    flows.erase(flows.begin() + 1);
    EXPECT_EQ(pag16000::TextoCustoEfetivo(pag16000::schedule::EffectiveCostOf(flows)),
              c.withoutIof);

    // Saved and read back, the stored contract shows the same figure.
    ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
    ASSERT_TRUE(f.cdsEmpLeasing.locate("DOCUMENTO", {wire::Value("7700001/1")}));
    EXPECT_EQ(pag16000::TextoCustoEfetivo(pag16000::CustoEfetivo(f)), c.shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Db, Figures, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
