// After each command that reads the contract list again, the list is on the contract the
// operator worked on (a deleted one gives its row to the next), on the same page and tab, and
// the status line says what was done. On each database the server runs on.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "save_fixture.hpp"
#include "server/testing/test_db.hpp"

namespace {

using namespace savetest;
using screentest::cur;
using server::storage::Dialect;
using server::storage::Param;
using toolkit::Outcome;

class ListPosition : public ::testing::TestWithParam<Dialect> {};

// Each case builds its own Saving, so the rows one command stores or deletes do not carry over to
// the next. The list is placed on the case's starting contract, the command runs, and then
// messages, list, status line and page are compared with the case's values.
TEST_P(ListPosition, AfterEachCommandIsOnTheContractWorkedOn) {
  struct Case {
    const char* name;
    // The operator's command, from the list on the contract `start`.
    std::function<void(Saving&)> command;
    std::string document;  // DOCUMENTO of the current contract afterwards
    int contracts;         // in the list afterwards
    std::string status;
    std::vector<std::string> errors;
    std::string page = "tshFolhaDados";  // shown afterwards
    // Any value other than 1 or 2 selects the third contract. Page and start come last and have
    // defaults, so a case that stays on the list with the second contract can leave both out.
    int start = 2;  // the contract current before the command: 0000101, 0000102 or 0000103
  };
  const Case cases[] = {
      {"a new contract confirmed",
       [](Saving& env) {
         env.type(Novo{});
         ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
       },
       "7700001/1",
       4,
       "Contrato 7700001/1 gravado.",
       {},
       "tshCredito"},
      {"a due date deleted",
       [](Saving& env) {
         // The menu choice and the answer are queued before the click, because the click runs the
         // whole command, menu and question included, before it returns.
         env.ui.menuItem("mnuExcluirVencimento");
         env.ui.answerYes();
         ASSERT_EQ(env.form().click(env.form().sbtExcluir), Outcome::Done) << env.errors();
       },
       "0000102/1",
       3,
       "Vencimento 01 do contrato 0000102/1 excluído.",
       {}},
      {"the document deleted: the next contract takes its row",
       [](Saving& env) {
         env.ui.menuItem("mnuExcluirDocumento");
         env.ui.answerYes();
         ASSERT_EQ(env.form().click(env.form().sbtExcluir), Outcome::Done) << env.errors();
       },
       "0000103/1",
       2,
       "Contrato 0000102/1 excluído.",
       {}},
      {"the last installment deleted",
       [](Saving& env) {
         // The same delete button as in the cases above, but with the Parcelas tab in front it
         // removes an installment, and no menu item is queued. The contract stays in the list, as
         // the count of 3 shows.
         auto& f = env.form();
         ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done) << env.errors();
         ASSERT_EQ(env.selectTab(f.tshParcelas), Outcome::Done) << env.errors();
         env.ui.answerYes();
         ASSERT_EQ(f.click(f.sbtExcluir), Outcome::Done) << env.errors();
       },
       "0000101/1",
       3,
       "Última parcela do vencimento 00 do contrato 0000101/1 excluída.",
       {},
       "tshFormulario",
       1},
      {"a confirmation with nothing to save",
       [](Saving& env) {
         auto& f = env.form();
         ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done) << env.errors();
         ASSERT_EQ(f.click(f.sbtAlterar), Outcome::Done) << env.errors();
         ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
         // Entering edit and confirming without typing must not reach the server: neither
         // movement's update is called, and the status line says there was nothing to save.
         EXPECT_EQ(env.calls("UpdCredito") + env.calls("UpdDebito"), 0);
       },
       "0000102/1",
       3,
       "Nenhuma alteração a gravar.",
       {},
       "tshCredito"},
      {"a new contract started and cancelled",
       [](Saving& env) {
         auto& f = env.form();
         ASSERT_EQ(f.click(f.sbtIncluir), Outcome::Done) << env.errors();
         ASSERT_EQ(f.type(f.medFilial, "0001"), Outcome::Done) << env.errors();
         env.ui.answerYes();
         ASSERT_EQ(f.click(f.sbtCancelar), Outcome::Done) << env.errors();
       },
       "0000102/1",
       3,
       "",
       {},
       "tshFormulario"},
      {"the document deleted meanwhile by another station",
       [](Saving& env) {
         // What the other station's deletion left: none of the document's rows.
         const server::storage::Params doc{Param(env.c2.branch), Param(env.c2.entry)};
         const server::storage::Params con{Param(env.c2.branch), Param(env.c2.sequence)};
         // The bill adjustments are found through the accounts' bill numbers, so they have to go
         // first; once the accounts are deleted, the subquery finds no rows and the adjustments
         // stay behind.
         for (const char* sql :
              {"DELETE FROM AJUSTEBOLPAG WHERE NRLANBOLPAG IN (SELECT NRLANBOLPAG FROM CONTAPAGAR "
               "WHERE CDFILIAL = ? AND NRLANCTONF = ?)",
               "DELETE FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?"})
           env.server.exec(sql, doc);
         for (const char* sql :
              {"DELETE FROM CREDITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?",
               "DELETE FROM EMPRESTIMO WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?"})
           env.server.exec(sql, con);
         env.ui.menuItem("mnuExcluirDocumento");
         // The list still shows the contract, since its rows went straight from the database. The
         // click therefore ends Aborted with the message, and the list is read again: two
         // contracts remain, the third one now current.
         EXPECT_EQ(env.form().click(env.form().sbtExcluir), Outcome::Aborted);
       },
       "0000103/1",
       2,
       "",
       {"Documento foi excluído por outro usuário."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saving env(GetParam());
    ASSERT_EQ(env.chooseCompany("1"), Outcome::Done) << env.errors();
    auto& f = env.form();
    ASSERT_EQ(f.run([&] {
      const screentest::Stored& start = c.start == 1 ? env.c1 : c.start == 2 ? env.c2 : env.c3;
      // A failed ASSERT here leaves the lambda alone, and run may still return Done. The same goes
      // for those within the commands, so the check after the command is what stops the test
      // before it compares a screen that was not set up.
      ASSERT_TRUE(f.cdsEmpLeasing.locate("NRSEQUENCIALEMP", {start.sequence}));
    }),
              Outcome::Done);
    c.command(env);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(env.ui.errors(), c.errors);
    EXPECT_EQ(f.cdsEmpLeasing.recordCount(), c.contracts);
    EXPECT_EQ(cur(f.cdsEmpLeasing, "DOCUMENTO"), c.document);
    EXPECT_EQ(f.TextoStatus(), c.status);
    // The contract's own accounts and movements are the ones shown.
    EXPECT_EQ(cur(f.cdsContasFormulario, "NRSEQUENCIALEMP"),
              cur(f.cdsEmpLeasing, "NRSEQUENCIALEMP"));
    EXPECT_EQ(f.pgcPadrao.activePage()->name(), c.page);
  }
}

INSTANTIATE_TEST_SUITE_P(Db, ListPosition, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
