// A new contract typed through the screen, confirmed, and read back from the database, on
// each database the server runs on.

#include <gtest/gtest.h>

#include "Cli_pag16000/services/clock.hpp"
#include "framework/consiste.hpp"
#include "save_fixture.hpp"
#include "server/methods/save.hpp"
#include "server/testing/test_db.hpp"

namespace {

using namespace savetest;
using server::storage::Dialect;
using toolkit::DataSetState;
using toolkit::Outcome;

class SaveE2E : public ::testing::TestWithParam<Dialect> {};

std::string codes(const Stored& s) {
  return ::testing::PrintToString(s.entries);
}

TEST_P(SaveE2E, NewContractOfEachScheduleIsStoredWholeAndListed) {
  const char* const kSchedule = "OSP";
  for (int schedule : {0, 1, 2}) {
    SCOPED_TRACE(schedule);
    Saving env(GetParam());
    env.type(Novo{.amortizacao = schedule});
    if (::testing::Test::HasFatalFailure()) return;
    auto& f = env.form();
    const std::int64_t interest =
        static_cast<std::int64_t>(framework::Consiste::RoundDec(f.nedVrTotAjust.value() * 100, 0));
    // The bills as the grid shows them: under "PRICE" the last one is the constant installment
    // too, off its principal plus interest by the principal's rounding remainder.
    std::int64_t billsShown = 0;
    for (f.cdsContasFormulario.first(); !f.cdsContasFormulario.eof(); f.cdsContasFormulario.next())
      billsShown += static_cast<std::int64_t>(framework::Consiste::RoundDec(
          f.cdsContasFormulario.fieldByName("VRLIQUIDO").asFloat() * 100, 0));
    ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
    EXPECT_TRUE(env.ui.errors().empty()) << env.errors();
    EXPECT_EQ(env.calls("GeraContas"), 1);

    Stored s = env.stored();
    ASSERT_EQ(s.contracts, 1);
    EXPECT_EQ(s.header, std::string(1, kSchedule[schedule]) +
                            "|3|000000000000000000007|1|000010|0001|01|14/12/2026|14/01/2027|~");
    EXPECT_EQ(s.total, 100000);
    EXPECT_EQ(s.interest, interest);
    EXPECT_GT(interest, 0);
    // Every account with its bill and its interest, adding up to the loan and the interest.
    EXPECT_EQ(s.accounts, 3);
    EXPECT_EQ(s.bills, 3);
    EXPECT_EQ(s.adjustments, 3);
    EXPECT_EQ(s.principal, 100000);
    EXPECT_EQ(s.accountInterest, interest);
    EXPECT_EQ(s.adjustmentValues, interest);
    EXPECT_EQ(s.billValues, billsShown);
    if (schedule != 2) {
      EXPECT_EQ(billsShown, 100000 + interest);
    }
    // The credit of the loan and the IOF, from the account the IOF is debited from.
    EXPECT_EQ(s.credit, "001|0001|100000|" + pag16000::Hoje().br() + "|0000005500|100000");
    EXPECT_EQ(s.debit, "001|0001|1250|" + pag16000::Hoje().br() + "|0000005501|1250");
    EXPECT_EQ(s.entries, (std::vector<std::string>{"C|1|100000", "D|1|1250",
                                                   "P|2|" + std::to_string(100000 + interest)}))
        << codes(s);

    // Back to browsing the re-read list, which holds the new contract.
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Browse);
    EXPECT_EQ(f.cdsCredito.state(), DataSetState::Browse);
    EXPECT_EQ(f.cdsDebito.state(), DataSetState::Browse);
    EXPECT_EQ(f.cdsEmpLeasing.recordCount(), 4);
    EXPECT_TRUE(f.cdsEmpLeasing.locate("DOCUMENTO", {wire::Value("7700001/1")}));
    const std::string commands = screentest::commandLetters(f);
    EXPECT_EQ(commands.find_first_of("OC!"), std::string::npos) << commands;
    EXPECT_FALSE(f.medFilial.enabled());
  }
}

// The same contract typed and confirmed a second time is refused before anything is sent, the
// edit left as it was. When the document is taken between that check and the save (another
// station), the server refuses it: nothing changes and the edit stays, on the document.
TEST_P(SaveE2E, SameDocumentAgainIsRefusedAndNothingChanges) {
  Saving env(GetParam());
  env.type(Novo{});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
  const auto before = env.tableCounts();
  auto& f = env.form();

  env.type(Novo{});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const int runs = env.filterRuns;
  EXPECT_EQ(env.confirm(), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(),
            (std::vector<std::string>{
                "Número de nota fiscal e série já cadastrados para o fornecedor informado."}));
  EXPECT_EQ(env.calls("GeraContas"), 1);
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  EXPECT_EQ(f.activeControl(), &f.medDocumento);
  EXPECT_EQ(env.filterRuns, runs);

  env.ui.clearLog();
  wire::Reply livre;
  livre.result = wire::Node(true);
  env.replyNext("GetVerifNotaCad", livre);
  EXPECT_EQ(env.confirm(), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), (std::vector<std::string>{"Documento já cadastrado."}));
  EXPECT_EQ(env.calls("GeraContas"), 2);
  EXPECT_EQ(env.tableCounts(), before);
  EXPECT_EQ(env.filterRuns, runs);
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  EXPECT_EQ(f.activeControl(), &f.medDocumento);
}

// A server failure in the middle of the save stores nothing of it; the screen shows the
// failure and browses the list read again.
TEST_P(SaveE2E, ServerFailureDuringTheSaveLeavesNothingStored) {
  Saving env(GetParam());
  env.type(Novo{});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const auto before = env.tableCounts();
  server::methods::setSaveHook([](std::string_view stage) {
    if (stage == "credit") throw std::runtime_error("disco cheio");
  });
  const Outcome o = env.confirm();
  server::methods::setSaveHook({});
  EXPECT_EQ(o, Outcome::Aborted);
  ASSERT_EQ(env.ui.errors().size(), 1u) << env.errors();
  EXPECT_NE(env.ui.errors()[0].find("GeraContas"), std::string::npos) << env.errors();
  EXPECT_EQ(env.tableCounts(), before);
  auto& f = env.form();
  // The contract is still in its edit, to be confirmed again.
  EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  EXPECT_EQ(f.cdsEmpLeasing.recordCount(), 3);
  EXPECT_NE(screentest::commandLetters(f).find('O'), std::string::npos);
}

// An unticked box leaves its movement out of the save: no row in its packet, "N" for its flag,
// nothing stored of it.
TEST_P(SaveE2E, UntickedMovementsAreNotStored) {
  struct Case {
    bool credito, debito;
  };
  for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::to_string(c.credito) + std::to_string(c.debito));
    Saving env(GetParam());
    env.type(Novo{.credito = c.credito, .debito = c.debito});
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
    const auto& args = env.lastArgs("GeraContas");
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[2].packet().rows.size(), c.credito ? 1u : 0u);
    EXPECT_EQ(args[6].packet().rows.size(), c.debito ? 1u : 0u);
    EXPECT_EQ(args[7].value().text(), c.credito ? "S" : "N");
    EXPECT_EQ(args[8].value().text(), c.debito ? "S" : "N");
    Stored s = env.stored();
    ASSERT_EQ(s.contracts, 1);
    EXPECT_EQ(s.credit.empty(), !c.credito) << s.credit;
    EXPECT_EQ(s.debit.empty(), !c.debito) << s.debit;
  }
}

// The answer of the save lost on the network after the server stored the contract: the call
// goes again under the same key, the server answers what it answered the first time, and the
// contract is stored once.
TEST_P(SaveE2E, SaveWhoseAnswerWasLostIsStoredOnce) {
  Saving env(GetParam());
  env.type(Novo{});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  env.loseReplyNext("GeraContas");
  ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
  EXPECT_TRUE(env.ui.errors().empty()) << env.errors();
  EXPECT_EQ(env.calls("GeraContas"), 2);
  EXPECT_EQ(env.stored().contracts, 1);
  EXPECT_EQ(env.server.count("SELECT COUNT(*) FROM EMPRESTIMO"), 4);
}

INSTANTIATE_TEST_SUITE_P(Db, SaveE2E, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
