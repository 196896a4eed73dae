// The checks the delete and save commands run before they touch stored data: the operator's
// permission, the accounting period of an entry, an account changed by someone else, a
// contract with an account no longer open, and the branch the save reads.

#include <gtest/gtest.h>

#include "tests/Cli_pag16000/screen/screen_fixture.hpp"

namespace {

using namespace screentest;
using Kind = framework::dialogs::ScriptedDialogs::Kind;
using server::storage::Param;
using toolkit::DataSetState;
using toolkit::Outcome;

// The screen on company 01 with the first stored contract current.
struct Showing : ScreenEnv {
  // Leaves the session as a command would find it: company chosen, contracts loaded and the cursor
  // on c1. The lookup goes through run() so that a failure in it comes back as an Outcome the
  // expectation can compare.
  explicit Showing(const std::string& operador = "DEMO")
      : ScreenEnv(Options{.operador = operador}) {
    EXPECT_EQ(chooseCompany("1"), Outcome::Done) << ::testing::PrintToString(ui.errors());
    EXPECT_EQ(form().run([&] {
      EXPECT_TRUE(
          form().cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {c1.branch, c1.sequence}));
    }),
              Outcome::Done);
    // Drops what opening the company logged, so that the tests can compare whole error lists and
    // count dialog events from zero.
    ui.clearLog();
  }
  pag16000::TfrmEmprestimo& f() { return form(); }
  // Installment number under the cursor of the accounts set; the tests use it to see where a check
  // left the cursor.
  std::string parcela() { return cur(form().cdsContasFormulario, "NRPARCELAPAG"); }
};

TEST(StatusForDeletion, BlockedOperatorGetsTheTextOfTheAccountKind) {
  // V is refused with the Previsto text, E and A share the Real text, and B and X both get the
  // text that names no kind. The kind therefore changes the wording and not the refusal.
  struct Case {
    const char* kind;
    const char* text;
  };
  const Case cases[] = {
      {"V",
       "Operação bloqueada! Operador não possui permissão para Excluir conta do tipo Previsto."},
      {"E", "Operação bloqueada! Operador não possui permissão para Excluir conta do tipo Real."},
      {"A", "Operação bloqueada! Operador não possui permissão para Excluir conta do tipo Real."},
      {"B", "Operação bloqueada! Operador não possui permissão para Excluir o tipo de conta."},
      {"X", "Operação bloqueada! Operador não possui permissão para Excluir o tipo de conta."},
  };
  Showing env("BLOQUEADO");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // One session serves the five kinds, so the log is emptied each round; otherwise the
    // one-element comparison below would fail from the second kind on.
    env.ui.clearLog();
    EXPECT_EQ(env.f().run([&] { env.f().Verifica_Status(c.kind, "Excluir"); }), Outcome::Aborted);
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.text});
  }
  // The operator the server was asked about is the one logged in, for the payables module.
  const auto& args = env.lastArgs("GetBloq_Incluir");
  // Stops the test here on a wrong count, because the lines below index into the arguments.
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].value().text().str(), "BLOQUEADO");
  EXPECT_EQ(args[1].value().text().str(), "PAG");
}

// Three checks must give three server calls: the answer is asked again each time and not kept from
// the first kind. The empty log also rules out a busy indicator or a question, not just an error.
TEST(StatusForDeletion, UnblockedOperatorPassesWithoutAMessage) {
  Showing env;
  for (const char* kind : {"A", "V", "B"}) {
    EXPECT_EQ(env.f().run([&] { env.f().Verifica_Status(kind, "Excluir"); }), Outcome::Done);
  }
  EXPECT_TRUE(env.ui.log().empty()) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(env.calls("GetBloq_Incluir"), 3);
}

// The include permission is asked even though no edit is open when the include command starts:
// an operator barred from the module cannot open a new contract.
TEST(StatusForDeletion, BlockedOperatorCannotStartAnInclusion) {
  Showing env("BLOQUEADO");
  EXPECT_EQ(env.f().click(env.f().sbtIncluir), Outcome::Aborted);
  EXPECT_EQ(
      env.ui.errors(),
      std::vector<std::string>{
          "Operação bloqueada! Operador não possui permissão para Incluir conta do tipo Real."});
  // Browse state and the unchanged three rows show that the refusal came before a record was
  // inserted, so there is nothing to cancel afterwards.
  EXPECT_EQ(env.f().cdsEmpLeasing.state(), DataSetState::Browse);
  EXPECT_EQ(env.f().cdsEmpLeasing.recordCount(), 3);
}

// The server's own text must reach the operator unchanged, and one time only, although the failure
// passes through both Verifica_Status and run(). A failed question counts as a refusal, never as
// permission.
TEST(StatusForDeletion, AFailingPermissionQuestionIsShownOnceAndRefuses) {
  Showing env;
  env.failNext("GetBloq_Incluir", "Servidor ocupado.");
  EXPECT_EQ(env.f().run([&] { env.f().Verifica_Status("A", "Excluir"); }), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Servidor ocupado."});
}

// Only the second of three installments is marked 'B', so the check has to walk past 001, stop on
// 002 and leave the cursor there to show the operator which account blocks the command.
TEST(DocumentStatus, APaidAccountRefusesWithThatAccountCurrent) {
  Showing env;
  env.server.exec(
      "UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRLANCTONF = ? AND NRPARCELAPAG = '002'",
      {Param(env.c1.entry)});
  // Loaded again, as the list is after any command.
  ASSERT_EQ(env.f().click(env.f().sbtVerificar), Outcome::Done);
  // Confirms that the reload brought back all three installments, since Vd_Status is expected to
  // see the change through this set.
  ASSERT_EQ(env.f().cdsContasFormulario.recordCount(), 3);
  env.ui.clearLog();
  EXPECT_EQ(env.f().run([&] { env.f().Vd_Status(); }), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{"Operação bloqueada! Conta do empréstimo já foi baixada."});
  EXPECT_EQ(env.parcela(), "002");
  // The abort leaves the walk halfway; controls still disabled at this point would stop following
  // the set.
  EXPECT_FALSE(env.f().cdsContasFormulario.controlsDisabled());
}

// Counterpart of the paid case: starting from the first row, a walk that finds nothing paid ends
// on 003 and does not put the cursor back where it was.
TEST(DocumentStatus, AllOpenPassesWithTheLastAccountCurrent) {
  Showing env;
  env.f().cdsContasFormulario.first();
  EXPECT_EQ(env.f().run([&] { env.f().Vd_Status(); }), Outcome::Done);
  EXPECT_TRUE(env.ui.log().empty()) << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(env.parcela(), "003");
  EXPECT_FALSE(env.f().cdsContasFormulario.controlsDisabled());
}

// The contract date passed in stays the same in both calls while the stored entry moves to 5
// October 2026. The answer turning from true to false shows that the entry's date decides, not the
// argument.
TEST(AccountingPeriod, AnswersFromTheEntrysOwnDate) {
  Showing env;
  auto& f = env.f();
  const std::string entry = cur(f.cdsContasFormulario, "NRLANCTBDOC");
  ASSERT_FALSE(entry.empty());
  const wire::Date contrato = f.cdsEmpLeasing.fieldByName("DTCONTRATOEMP").asDateTime();
  bool open = false;
  ASSERT_EQ(f.run([&] { open = f.Vd_PeriodoContabil(entry, contrato); }), Outcome::Done);
  EXPECT_TRUE(open);
  // The entry booked in October, a closed month.
  env.server.exec("UPDATE LANCCONTABIL SET DTLANCTB = ? WHERE NRLANCTB = ?",
                  {Param(date(2026, 10, 5)), Param(entry)});
  ASSERT_EQ(f.run([&] { open = f.Vd_PeriodoContabil(entry, contrato); }), Outcome::Done);
  EXPECT_FALSE(open);
  EXPECT_TRUE(env.ui.errors().empty());
  // One indicator per call, and the depth of zero shows that both were taken down again.
  EXPECT_EQ(env.ui.count(Kind::BusyOn), 2);
  EXPECT_EQ(env.ui.busyDepth(), 0);
  const auto& args = env.lastArgs("GetVdPeriodoContabil");
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].value().text().str(), "01");
  EXPECT_EQ(args[1].value().text().str(), entry);
}

TEST(AccountingPeriod, AFailingCallHidesTheAnimationAndEndsTheCaller) {
  Showing env;
  auto& f = env.f();
  env.failNext("GetVdPeriodoContabil", "Servidor ocupado.");
  // Set after the call, so it stays false only if the failure leaves the whole command and does
  // not come back as a plain false.
  bool after = false;
  EXPECT_EQ(f.run([&] {
    f.Vd_PeriodoContabil("1", date(2026, 11, 1));
    after = true;
  }),
            Outcome::Aborted);
  EXPECT_FALSE(after);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Servidor ocupado."});
  EXPECT_EQ(env.ui.busyDepth(), 0);
  EXPECT_EQ(env.ui.count(Kind::BusyOff), 1);
}

TEST(ChangedAccount, RefusedWithTheTextOfTheServersKey) {
  struct Case {
    const char* name;
    const char* change;  // SQL over the selected account, or "" for none
    const char* text;    // "" passes
  };
  const Case cases[] = {
      {"unchanged", "", ""},
      {"value", "UPDATE CONTAPAGAR SET VRATUAPAG = VRATUAPAG + 1",
       "Operação bloqueada! Valor da conta foi alterado."},
      {"paid", "UPDATE CONTAPAGAR SET IDSTATPAG = 'B'", "Operação bloqueada! Conta foi baixada."},
      {"extended", "UPDATE CONTAPAGAR SET DTATUAVENPAG = DTATUAVENPAG + 1",
       "Operação bloqueada!Conta foi prorrogada."},
      {"deleted", "DELETE FROM CONTAPAGAR", "Documento foi excluído por outro usuário."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, because the changes update or delete stored rows and would
    // spill into the next case.
    Showing env;
    auto& f = env.f();
    auto& a = f.cdsContasFormulario;
    // Puts the cursor on installment 001, which both the SQL below and the expected argument 3
    // rely on.
    a.first();
    if (*c.change)
      env.server.exec(std::string(c.change) + " WHERE NRLANCTONF = ? AND NRPARCELAPAG = ?",
                      {Param(env.c1.entry), Param(env.parcela())});
    // The set is not reloaded after the SQL, so the values sent are those the operator still sees.
    // For "value", the old amount goes out while the server already holds one more, and that
    // difference causes the refusal.
    const Outcome o = f.run([&] {
      f.Veri_CntAlterada(cur(a, "NRPARCELAPAG"), cur(a, "IDSTATPAG"), cur(a, "CDFILIAL"),
                         cur(a, "NRLANCTONF"), cur(a, "NRSEQVENPAG"),
                         a.fieldByName("VRATUAPAG").asFloat(),
                         a.fieldByName("DTATUAVENPAG").asDateTime());
    });
    if (*c.text) {
      EXPECT_EQ(o, Outcome::Aborted);
      EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.text});
    } else {
      EXPECT_EQ(o, Outcome::Done);
      EXPECT_TRUE(env.ui.errors().empty()) << ::testing::PrintToString(env.ui.errors());
    }
    // The account's key first, in the server's order.
    const auto& args = env.lastArgs("GetCntAlterada");
    // The method takes the installment and status first, but the call sends branch and entry
    // first, then installment at 3 and status at 4. A mix-up of these texts would not show at
    // compile time.
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0].value().text().str(), env.c1.branch);
    EXPECT_EQ(args[1].value().text().str(), env.c1.entry);
    EXPECT_EQ(args[3].value().text().str(), "001");
    EXPECT_EQ(args[4].value().text().str(), "A");
  }
}

TEST(SaveBranch, ReloadsTheContractsBranchOfOrigin) {
  Showing env;
  auto& f = env.f();
  ASSERT_EQ(f.run([&] { f.VerificaFilial(); }), Outcome::Done);
  ASSERT_EQ(f.cdsFilial.recordCount(), 1);
  EXPECT_EQ(cur(f.cdsFilial, "CDFILIAL"), cur(f.cdsEmpLeasing, "CDFILIORIGEM"));
  EXPECT_EQ(cur(f.cdsFilial, "CDINSCESTA"), "110042490114");
  // The second call must ask the server again even though cdsFilial is already loaded; a cached
  // branch would let it pass without meeting the prepared failure.
  env.failNext("GetFilial", "Servidor ocupado.");
  EXPECT_EQ(f.run([&] { f.VerificaFilial(); }), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Servidor ocupado."});
}

}  // namespace
