// Confirming a stored contract sends only what the operator changed: a movement left alone is
// neither rewritten (the confirmation's type check once wrote the type's name over its
// description) nor sent. Read back from the database, on each one the server runs on.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "save_fixture.hpp"
#include "server/testing/test_db.hpp"

namespace {

using namespace savetest;
using server::storage::Dialect;
using server::storage::Param;
using toolkit::DataSetState;
using toolkit::Outcome;

class UntouchedMovement : public ::testing::TestWithParam<Dialect> {};

// Each case changes one part of a stored contract through the screen, confirms, and compares the
// calls sent, the rows stored and the texts shown.
TEST_P(UntouchedMovement, IsLeftAsStoredAndNotSent) {
  struct Case {
    const char* name;
    bool creditPage;  // Alter on the "Crédito" page; otherwise on the list, the header
    std::function<void(pag16000::TfrmEmprestimo&)> change;
    // Expected calls of UpdCredito, UpdDebito and SetUpdEmprestimo, in that order. One of the
    // three is 1 in each case and the others are 0.
    int credits, debits, headers;  // calls
    std::string credit, debit;     // description|document stored afterwards
  };
  const Case cases[] = {
      {"only the credit's description and document", true,
       [](auto& f) {
         // Typed as 4321, expected back as 0000004321. The two fields changed in this case still
         // make a single UpdCredito call.
         ASSERT_EQ(f.type(f.edtDocumento, "4321"), Outcome::Done);
         ASSERT_EQ(f.type(f.edtDsLancamento, "CREDITO REVISTO"), Outcome::Done);
       },
       1, 0, 0, "CREDITO REVISTO|0000004321", "IOF do contrato|0000000077"},
      {"only the debit's description", true,
       [](auto& f) { ASSERT_EQ(f.type(f.dbeDsLancDeb, "IOF REVISTO"), Outcome::Done); }, 0, 1, 0,
       "Credito do contrato|0000000066", "IOF REVISTO|0000000077"},
      {"only the header's observation", false,
       [](auto& f) { ASSERT_EQ(f.type(f.dbrObs, "Contrato renegociado"), Outcome::Done); }, 0, 0, 1,
       "Credito do contrato|0000000066", "IOF do contrato|0000000077"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new environment for each case, because the call counts below are exact and the next case
    // expects the original descriptions again.
    Saving env(GetParam());
    // Descriptions of the operator's own, not the types' names.
    const server::storage::Params key{Param(env.c1.branch), Param(env.c1.sequence)};
    // Done in SQL before the company is chosen, so that the screen loads these texts. A
    // description rewritten with the type's name would then differ from the expected one.
    env.server.exec(
        "UPDATE CREDITOEMP SET DSMOVICRED = 'Credito do contrato' WHERE CDFILIPROC = ?"
        " AND NRSEQUENCIALEMP = ?",
        key);
    env.server.exec(
        "UPDATE DEBITOEMP SET DSMOVIDEBI = 'IOF do contrato' WHERE CDFILIPROC = ?"
        " AND NRSEQUENCIALEMP = ?",
        key);
    // The document number is held both in the movement and in its MOVBANCO row, so both are set
    // alike. 66 and 77 differ, so a credit and debit mixed up would show.
    for (auto [table, doc] : {std::pair{"CREDITOEMP", "0000000066"}, {"DEBITOEMP", "0000000077"}}) {
      env.server.exec(std::string("UPDATE MOVBANCO SET NRDOCMBANC = '") + doc +
                          "' WHERE NRMOVBANC = (SELECT NRMOVBANC FROM " + table +
                          " WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?)",
                      key);
      env.server.exec(std::string("UPDATE ") + table + " SET NRDOCMBANC = '" + doc +
                          "' WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?",
                      key);
    }
    // Gives "description|document" from the movement's own row. The join returns it only while its
    // bank movement exists, and comparing with a one-element vector also catches a missing or
    // doubled row.
    auto stored = [&](const char* table, const char* field) {
      return env.rows(std::string("SELECT M.") + field + ", M.NRDOCMBANC FROM " + table +
                          " M, MOVBANCO B WHERE B.NRMOVBANC = M.NRMOVBANC AND M.CDFILIPROC = ?"
                          " AND M.NRSEQUENCIALEMP = ?",
                      key);
    };

    ASSERT_EQ(env.chooseCompany("1"), Outcome::Done) << env.errors();
    auto& f = env.form();
    ASSERT_TRUE(
        f.cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {env.c1.branch, env.c1.sequence}));
    // The page has to be open before Alter is clicked, since it decides whether the movements or
    // the header go into edit.
    if (c.creditPage) {
      ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done);
    }
    ASSERT_EQ(f.click(f.sbtAlterar), Outcome::Done) << env.errors();
    c.change(f);
    // A failed assertion inside change returns only from that lambda, so the test stops here
    // before confirming a half-made edit.
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << env.errors();
    ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();

    EXPECT_EQ(env.calls("UpdCredito"), c.credits);
    EXPECT_EQ(env.calls("UpdDebito"), c.debits);
    EXPECT_EQ(env.calls("SetUpdEmprestimo"), c.headers);
    EXPECT_EQ(stored("CREDITOEMP", "DSMOVICRED"), (std::vector<std::string>{c.credit}));
    EXPECT_EQ(stored("DEBITOEMP", "DSMOVIDEBI"), (std::vector<std::string>{c.debit}));
    // The screen shows what is stored, back on the contract.
    EXPECT_EQ(screentest::cur(f.cdsEmpLeasing, "NRSEQUENCIALEMP"), env.c1.sequence);
    // The screen's texts are joined in the same form as the database rows, so one expected string
    // checks both.
    EXPECT_EQ(f.edtDsLancamento.text() + "|" + f.edtDocumento.text(), c.credit);
    EXPECT_EQ(f.dbeDsLancDeb.text() + "|" + f.dbeDocDeb.text(), c.debit);
    EXPECT_EQ(f.cdsDebito.state(), DataSetState::Browse);
  }
}

// Runs the test once for each dialect listed, with all three cases inside each run.
INSTANTIATE_TEST_SUITE_P(Db, UntouchedMovement, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
