// A stored contract after one of its due dates was deleted ("Excluir Vencimento"): the
// document's value is lowered by that account, the loan stays as contracted, and the accounting
// entries of the document stay as booked. What each place shows then, on every dialect.

#include <gtest/gtest.h>

#include "Cli_pag16000/summary/summary.hpp"
#include "screen_fixture.hpp"
#include "server/testing/test_db.hpp"

namespace {

using server::storage::Dialect;
using server::storage::Param;
using toolkit::Outcome;

class DeletedDueDate : public ::testing::TestWithParam<Dialect> {};

// SAC 120.000,00 in 12 at 1 %: principals 10.000,00 each, interests 1.200,00, 1.100,00, …
// 100,00 (7.800,00 in all). The second due date deleted leaves 110.000,00 to pay, 6.700,00 of
// interest (1.100,00 went with it) and 116.700,00 of bills.
TEST_P(DeletedDueDate, EveryPlaceShowsTheContractedLoanAndWhatRemainsPayable) {
  screentest::ScreenEnv env(screentest::Options{.dialect = GetParam()});
  server::demo::ContractSpec spec;
  spec.document = "0000888";
  spec.schedule = 'S';
  spec.installments = 12;
  spec.total = 12000000;
  spec.rate = 1;
  spec.contractDate = screentest::date(2026, 11, 20);
  spec.firstDue = screentest::date(2027, 1, 10);
  const testsupport::StoredContract c = env.server.save(spec);
  const server::storage::Params doc{Param(c.branch), Param(c.entry)};
  const auto money = [&](const char* sql) {
    auto tx = env.server.db().begin(server::storage::Mode::Read);
    auto r = tx.query(sql, doc);
    return r.empty() || r[0].isNull(0) ? std::int64_t{0} : r[0].money(0);
  };
  const auto entries = [&] {
    return money(
        "SELECT SUM(L.VRLANCTB) FROM LANCCONTABIL L JOIN DOCUMENTOPAG D ON "
        "D.NRLANCTBDOC = L.NRLANCTB WHERE D.CDFILIAL = ? AND D.NRLANCTONF = ?");
  };
  const std::int64_t booked = entries();

  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  const auto current = [&] {
    return f.run([&] { ASSERT_TRUE(f.cdsEmpLeasing.locate("NRSEQUENCIALEMP", {c.sequence})); });
  };
  ASSERT_EQ(current(), Outcome::Done);
  ASSERT_EQ(f.cdsContasFormulario.recordCount(), 12);
  EXPECT_EQ(pag16000::TextoCustoEfetivo(pag16000::CustoEfetivo(f)).rfind("CET ", 0), 0u);
  EXPECT_NE(pag16000::TextoCustoEfetivo(pag16000::CustoEfetivo(f)), "CET não calculável");

  ASSERT_EQ(f.run([&] {
    f.cdsContasFormulario.first();
    f.cdsContasFormulario.next();
  }),
            Outcome::Done);
  env.ui.answerYes();
  env.ui.menuItem("mnuExcluirVencimento");
  ASSERT_EQ(f.click(f.sbtExcluir), Outcome::Done);
  ASSERT_TRUE(env.ui.errors().empty()) << ::testing::PrintToString(env.ui.errors());
  ASSERT_EQ(current(), Outcome::Done);
  ASSERT_EQ(f.cdsContasFormulario.recordCount(), 11);

  // The list: the loan as contracted, as stored.
  EXPECT_DOUBLE_EQ(f.cdsEmpLeasing.fieldByName("VRTOTALEMP").asFloat(), 120000.00);
  // The totals: what remains payable beside the loan, nothing marked as differing.
  const pag16000::AccountTotals t = pag16000::TotaisContas(f);
  EXPECT_DOUBLE_EQ(t.value, 110000.00);
  EXPECT_DOUBLE_EQ(t.loan, 120000.00);
  EXPECT_DOUBLE_EQ(t.removed, 10000.00);
  EXPECT_DOUBLE_EQ(t.interest, 6700.00);
  EXPECT_DOUBLE_EQ(t.net, 116700.00);
  EXPECT_FALSE(t.valueDiffers() || t.interestDiffers() || t.netDiffers());
  EXPECT_EQ(pag16000::TextoExcluidos(t), "10.000,00 em vencimentos excluídos");
  // The effective cost: none, and why.
  EXPECT_EQ(pag16000::TextoCustoEfetivo(pag16000::CustoEfetivo(f)), "CET não calculável");
  EXPECT_NE(pag16000::MotivoSemCusto(f).find("vencimentos foram excluídos"), std::string::npos);
  // The statement: the loan, what remains payable, the eleven accounts and their totals.
  const pag16000::Extrato e = pag16000::ExtratoContrato(f);
  const auto item = [&](const std::string& label) {
    for (const auto& i : e.cabecalho)
      if (i.label == label) return i.value;
    return std::string("?");
  };
  EXPECT_EQ(item("Valor do empréstimo"), "120.000,00");
  EXPECT_EQ(item("Valor a pagar"), "110.000,00");
  EXPECT_EQ(item("CET anual"), "não calculável");
  EXPECT_EQ(e.contas.size(), 11u);
  EXPECT_EQ(e.total.valor, "110.000,00");
  EXPECT_EQ(e.total.juros, "6.700,00");
  EXPECT_EQ(e.total.situacao, "10.000,00 em vencimentos excluídos");
  // The accounting: the document's entries stay as booked.
  EXPECT_EQ(entries(), booked);
  EXPECT_EQ(money("SELECT VRNOTAFISC FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?"),
            11000000);
}

INSTANTIATE_TEST_SUITE_P(Db, DeletedDueDate, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
