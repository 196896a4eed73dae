// The delete command as the operator meets it: the questions, the checks before them, and how
// the server's answers are shown. The server answers for real unless a case queues a reply of
// its own; the database side is in deletion_db_test.cpp.

#include <gtest/gtest.h>

#include "framework/dialogs/scripted.hpp"
#include "screen_fixture.hpp"

namespace {

using framework::dialogs::ScriptedDialogs;
using screentest::cur;
using screentest::ScreenEnv;
using toolkit::Outcome;
using Kind = ScriptedDialogs::Kind;

// Builds a reply that succeeds as a call and carries only a text, the form in which the server
// refuses a deletion. A call that fails outright is queued with failNext instead.
wire::Reply textReply(const std::string& text) {
  wire::Reply r;
  r.result = wire::Node(wire::Value(text));
  return r;
}

// Each case starts with company 1 chosen and a contract current. Dialog answers are queued on
// env.ui before the click that needs them, and replyNext or failNext replaces the next answer to
// one named server method while other calls reach the real server. After the click a case reads
// the texts shown, the number of calls and the arguments last sent, which together tell how far
// the command got before it stopped.
class Deletion : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(env.chooseCompany("1"), Outcome::Done) << errors(); }

  pag16000::TfrmEmprestimo& f() { return env.form(); }
  std::string errors() const {
    std::string out;
    for (const auto& e : env.ui.errors()) out += "[" + e + "]";
    return out;
  }
  // Delete, then the item of the pop-up.
  Outcome choose(const char* item) {
    // Queued first, because the click opens the menu and returns only when the command has ended.
    env.ui.menuItem(item);
    return f().click(f().sbtExcluir);
  }
  // A failed ASSERT leaves only this helper, not the case that called it, so the case goes on
  // after the failure is recorded.
  void toInstallments() {
    ASSERT_EQ(f().selectPage(f().tshFormulario), Outcome::Done) << errors();
    ASSERT_EQ(env.selectTab(f().tshParcelas), Outcome::Done) << errors();
    ASSERT_EQ(f().cdsParcelas.recordCount(), 3);
  }
  std::vector<std::string> questions() const { return env.ui.texts(Kind::Question); }

  ScreenEnv env;
};

// Answering No is a finished command and gives Outcome::Done; Aborted is the outcome of refusals
// and faults.
TEST_F(Deletion, LastInstallmentAsksFirstAndNoChangesNothing) {
  toInstallments();
  env.ui.clearLog();
  env.ui.answerNo();
  EXPECT_EQ(f().click(f().sbtExcluir), Outcome::Done);
  EXPECT_EQ(questions(), std::vector<std::string>{"Confirma exclusão da última parcela?"});
  // The three counts are added so that one check covers them: besides the question, no error,
  // information or menu appeared.
  EXPECT_EQ(env.ui.count(Kind::Error) + env.ui.count(Kind::Info) + env.ui.count(Kind::Menu), 0);
  EXPECT_EQ(env.calls("SetExcluiUltParcela"), 0);
  EXPECT_EQ(f().cdsParcelas.recordCount(), 3);
}

// A key found in the table is shown as its Portuguese text, and anything else word for word. In
// each case the command aborts and the installments are not read again.
TEST_F(Deletion, LastInstallmentRefusalsShowTheKeysTextOrTheServersText) {
  struct Case {
    std::string reply, shown;
  };
  const Case cases[] = {
      {"ERRO_ULTIMOVEN", "Operação bloqueada! Empréstimo possui apenas um vencimento."},
      {"ERRO_BOL_CNAB", "Conta de um boleto enviado ao banco (via CNAB) não pode ser alterada."},
      {"ERRO_Cont_Ant_NAlt", "Operação bloqueada! Conta antecipada não pode ser alterada."},
      {"ERRO_CNT_VRDIF", "Operação bloqueada! Valor da conta foi alterado."},
      {"ERRO_CNT_PAR", "Operação bloqueada! Conta foi parcelada."},
      {"ERRO_CNTBAIXADA", "Operação bloqueada! Conta foi baixada."},
      {"ERRO_DOC_EXC", "Documento foi excluído por outro usuário."},
      {"ERRO_Cont_BReal_NAlt",
       "Operação bloqueada! Conta relacionada a um boleto real não pode ser alterada."},
      // A text without the marker, and a key the table does not know, as the server wrote them.
      {"Parcela em uso por outra estação.", "Parcela em uso por outra estação."},
      {"ERRO_CHAVE_NOVA", "ERRO_CHAVE_NOVA"},
  };
  toInstallments();
  for (const auto& c : cases) {
    env.ui.clearLog();
    // The queued reply takes the place of the real deletion, so the three installments are still
    // there for the next pass.
    env.replyNext("SetExcluiUltParcela", textReply(c.reply));
    env.ui.answerYes();
    // The call count runs on through the whole case, so it is compared with its value just before
    // the click.
    const int reloads = env.calls("GetContasParcelas");
    EXPECT_EQ(f().click(f().sbtExcluir), Outcome::Aborted) << c.reply;
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.shown}) << c.reply;
    EXPECT_EQ(env.calls("GetContasParcelas"), reloads) << c.reply;
    // The busy state must be closed on the refusal path too, or the screen would stay busy after
    // the message.
    EXPECT_EQ(env.ui.busyDepth(), 0) << c.reply;
  }
  // A fault is no success either.
  env.ui.clearLog();
  env.failNext("SetExcluiUltParcela", "Banco de dados indisponível.");
  env.ui.answerYes();
  EXPECT_EQ(f().click(f().sbtExcluir), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Banco de dados indisponível."});
  EXPECT_EQ(f().cdsParcelas.recordCount(), 3);
}

// The period check comes before the menu. No menu answer is queued here, since the menu must not
// open at all.
TEST_F(Deletion, ClosedPeriodRefusesBeforeTheMenuOpens) {
  env.ui.clearLog();
  env.replyNext("GetVdPeriodoContabil", wire::Reply{wire::Node(wire::Value(false)), {}, {}});
  EXPECT_EQ(f().click(f().sbtExcluir), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{"Data do lançamento fora do período contábil."});
  EXPECT_EQ(env.ui.count(Kind::Menu), 0);
  // The account's entry with the contract's date.
  const auto& args = env.lastArgs("GetVdPeriodoContabil");
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[1].value().text(), "000000000001");
  EXPECT_EQ(args[2].value().date(), screentest::date(2026, 11, 1));
}

// Leaving the menu without a choice counts as Done, like answering No, and neither a question nor
// a server deletion follows.
TEST_F(Deletion, MenuOpensWithBothDeletionsAndDismissingItDoesNothing) {
  env.ui.clearLog();
  env.ui.menuDismiss();
  EXPECT_EQ(f().click(f().sbtExcluir), Outcome::Done);
  ASSERT_EQ(env.ui.lastMenu().size(), 2u);
  EXPECT_EQ(env.ui.lastMenu()[0].name, "mnuExcluirDocumento");
  EXPECT_EQ(env.ui.lastMenu()[1].name, "mnuExcluirVencimento");
  EXPECT_EQ(env.ui.count(Kind::Question), 0);
  EXPECT_EQ(env.calls("SetExcluir"), 0);
}

// The reply starts with four digits that name the account, followed by the reason: in
// 0002_BOL_REAL the installment digits 02 lead to row 002 of the grid. The grid has to stop there,
// so that the operator sees which account blocks the deletion.
TEST_F(Deletion, DocumentCheckPositionsTheGridOnTheAccountItNames) {
  // The server names due date and installment with two digits; the list keeps three.
  env.replyNext("GetVdContasDocumento", textReply("0002_BOL_REAL"));
  EXPECT_EQ(choose("mnuExcluirDocumento"), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{"Conta relacionada a um boleto real não pode ser alterada"});
  EXPECT_EQ(cur(f().cdsContasFormulario, "NRPARCELAPAG"), "002");
  EXPECT_EQ(env.ui.count(Kind::Question), 0);

  // A reason the table has no text for is shown as the server wrote it.
  env.ui.clearLog();
  env.replyNext("GetVdContasDocumento", textReply("0001_RAZAO_NOVA"));
  EXPECT_EQ(choose("mnuExcluirDocumento"), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"0001_RAZAO_NOVA"});

  // The server's own reasons, as it answers them.
  env.ui.clearLog();
  // No reply is queued now, so the server's own check answers. The list is not read again after
  // the update, so the refusal has to come from the stored row and not from what the screen holds.
  env.server.exec("UPDATE CONTAPAGAR SET NRLANCANTECIPA = '0000000009' WHERE NRPARCELAPAG = '002'");
  EXPECT_EQ(choose("mnuExcluirDocumento"), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{
                                 "Operação bloqueada! Conta antecipada não pode ser alterada."});
  EXPECT_EQ(cur(f().cdsContasFormulario, "NRPARCELAPAG"), "002");
  EXPECT_EQ(env.calls("SetExcluir"), 0);
}

TEST_F(Deletion, ReceivableBoletosOnTheCreditBlockTheDocument) {
  using server::storage::Param;
  // The boleto is tied to the contract by NRMOVICRED, the number of its credit movement. The
  // amount is in cents, 1.500,00.
  env.server.exec(
      "INSERT INTO BOLETOREC (CDFILIAL, NRLANBOLREC, CDEMPRESA, CDREDUCONT, NRMOVICRED, "
      "VRBOLREC, DTVENCREC) VALUES ('0001', '0000000077', '01', '001', '0000000001', ?, ?)",
      {Param(server::storage::Money{150000}), Param(screentest::date(2027, 1, 15))});
  EXPECT_EQ(choose("mnuExcluirDocumento"), Outcome::Aborted);
  ASSERT_EQ(env.ui.errors().size(), 1u);
  EXPECT_NE(env.ui.errors()[0].find("boletos a receber"), std::string::npos);
  EXPECT_EQ(f().cdsVeri_Bol.recordCount(), 1);
  EXPECT_EQ(env.ui.count(Kind::Question), 0);
}

// With the IOF box unticked, the debit is left out of both the period checks and the deletion
// request. The request is answered with a refusal, so the contract stays stored while the
// arguments are examined.
TEST_F(Deletion, UntickedIofSendsNoDebitAndEmptiesTheScreensDebit) {
  // The contract with credit and IOF debit, its IOF box unticked.
  ASSERT_EQ(f().run([&] { f().chbDebitoIOF.setState(toolkit::CheckState::Unchecked); }),
            Outcome::Done);
  const int periods = env.calls("GetVdPeriodoContabil");
  // Excl_Nao_Permitida is turned into a full sentence when a document is deleted; for a due date
  // the same key is shown as it came.
  env.replyNext("SetExcluir", textReply("Excl_Nao_Permitida"));
  env.ui.answerYes();
  EXPECT_EQ(choose("mnuExcluirDocumento"), Outcome::Aborted);
  EXPECT_EQ(questions(), std::vector<std::string>{
                             "Confirma exclusão do documento e de todos os seus vencimentos?"});
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{
                "Exclusão não permitida! Movimento bancário do lançamento já foi conciliado."});
  // The account's period and the credit's, not the debit's.
  EXPECT_EQ(env.calls("GetVdPeriodoContabil"), periods + 2);
  EXPECT_EQ(env.lastArgs("GetVdPeriodoContabil")[1].value().text(), "000000000002");
  const auto& args = env.lastArgs("SetExcluir");
  ASSERT_EQ(args.size(), 11u);
  EXPECT_EQ(args[0].value().text(), "D");
  EXPECT_EQ(args[1].array().at(1).value().text(), "0000000001");
  // Argument 9 carries the credit rows and argument 10 the debit rows. Without the debit its
  // packet is still sent, only empty, whereas a due date sends null for both.
  EXPECT_EQ(args[9].packet().rows.size(), 1u);
  EXPECT_EQ(args[10].packet().rows.size(), 0u);
  EXPECT_TRUE(f().cdsDebito.isEmpty());
  // Only the contract's own debit went: the other contracts' movements stay behind the filter.
  EXPECT_EQ(f().cdsCredito.recordCount(), 1);
  EXPECT_EQ(env.ui.busyDepth(), 0);
}

// The movement rows are filled before the question is put, so they can be read after a No, without
// deleting anything.
TEST_F(Deletion, DeletionMovementRowsNameTheStoredMovements) {
  env.ui.answerNo();
  EXPECT_EQ(choose("mnuExcluirDocumento"), Outcome::Done);
  // Joins the named fields with bars, dates as day/month/year. Empty fields leave only their bar,
  // hence the two bars that end the expected texts. No bar is written while the text is still
  // empty, so an empty first field would leave no trace; both lists start with CDREDUCONT, which
  // is filled.
  auto row = [](toolkit::RecordSet& p, std::initializer_list<const char*> fields) {
    std::string out;
    for (const char* name : fields) {
      const toolkit::Field& fd = p.fieldByName(name);
      out += (out.empty() ? "" : "|") +
             (fd.type() == wire::Type::Date ? fd.asDateTime().br() : fd.asString());
    }
    return out;
  };
  ASSERT_EQ(f().cdsLancCredito.recordCount(), 1);
  ASSERT_EQ(f().cdsLancDebito.recordCount(), 1);
  EXPECT_EQ(row(f().cdsLancCredito, {"CDREDUCONT", "DTMOVICRED", "VRMOVICRED", "NRMOVBANC",
                                     "NRMOVICRED", "NRLCTBMCRED", "DSMOVICRED", "CDTPCREDBANC"}),
            "001|01/11/2026|1000|0000000001|0000000001|000000000002||");
  EXPECT_EQ(row(f().cdsLancDebito, {"CDREDUCONT", "DTMOVIDEBI", "VRMOVIDEBI", "NRMOVBANC",
                                    "NRMOVIDEBI", "NRLCTBMDEB", "DSMOVIDEBI", "CDTPDEBIBANC"}),
            "001|01/11/2026|12,34|0000000002|0000000001|000000000003||");
  // No is no deletion, and the list is read again.
  EXPECT_EQ(env.calls("SetExcluir"), 0);
  EXPECT_EQ(f().cdsEmpLeasing.recordCount(), 3);
}

// The contract is saved straight to the server and enters the grid with the next click on
// sbtVerificar. Its only account cannot go, and the command stops without a question or a call to
// SetExcluir.
TEST_F(Deletion, DueDateOfASingleAccountRefusesBeforeTheQuestion) {
  server::demo::ContractSpec one;
  one.document = "0000104";
  one.installments = 1;
  one.contractDate = screentest::date(2026, 11, 4);
  env.server.save(one);
  ASSERT_EQ(f().click(f().sbtVerificar), Outcome::Done) << errors();
  ASSERT_TRUE(f().cdsEmpLeasing.locate("NRDOCUMENTOEMP", {"0000104"}));
  ASSERT_EQ(f().cdsContasFormulario.recordCount(), 1);
  env.ui.clearLog();
  EXPECT_EQ(choose("mnuExcluirVencimento"), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{
                                 "Operação bloqueada! Empréstimo possui apenas um vencimento."});
  EXPECT_EQ(env.ui.count(Kind::Question), 0);
  EXPECT_EQ(env.calls("SetExcluir"), 0);
}

TEST_F(Deletion, DueDateChecksTheCreditsPeriodNeverTheDebits) {
  const int periods = env.calls("GetVdPeriodoContabil");
  env.ui.answerNo();
  EXPECT_EQ(choose("mnuExcluirVencimento"), Outcome::Done) << errors();
  EXPECT_EQ(questions(), std::vector<std::string>{"Confirma exclusão do vencimento?"});
  // The account's period, then the credit's (entry 2); the debit's entry 3 is never asked.
  EXPECT_EQ(env.calls("GetVdPeriodoContabil"), periods + 2);
  EXPECT_EQ(env.lastArgs("GetVdPeriodoContabil")[1].value().text(), "000000000002");
  // This call is made although the operator answers No, so it belongs to the checks and not to the
  // deletion itself.
  EXPECT_EQ(env.calls("GetCntAlterada"), 1);
  EXPECT_EQ(env.calls("SetExcluir"), 0);
}

// After a refusal the account must be back in the grid, current and with no pending change. Each
// pass also depends on this, as it needs the three accounts again.
TEST_F(Deletion, DueDateRefusedByTheServerIsShownUnchangedAndTheRowComesBack) {
  const std::string replies[] = {"Excl_Nao_Permitida", "Operação bloqueada! Conta foi baixada."};
  for (const auto& reply : replies) {
    env.ui.clearLog();
    // The second account, as the operator picks it in the grid.
    f().cdsContasFormulario.first();
    f().cdsContasFormulario.next();
    env.replyNext("SetExcluir", textReply(reply));
    env.ui.answerYes();
    // Compared after the click to show that the row comes back without the list being filtered
    // again.
    const int lists = env.filterRuns;
    EXPECT_EQ(choose("mnuExcluirVencimento"), Outcome::Aborted) << reply;
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{reply});
    const auto& args = env.lastArgs("SetExcluir");
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(args[0].value().text(), "V");
    // For a due date argument 1 is a packet of rows; for a document it is an array.
    ASSERT_EQ(args[1].packet().rows.size(), 1u);  // the deleted account alone
    EXPECT_TRUE(args[9].isNull());
    EXPECT_TRUE(args[10].isNull());
    // The server kept the account: the list shows it again, current, and nothing is pending.
    EXPECT_EQ(f().cdsContasFormulario.recordCount(), 3) << reply;
    EXPECT_EQ(cur(f().cdsContasFormulario, "NRPARCELAPAG"), "002");
    EXPECT_EQ(f().cdsContasFormulario.changeCount(), 0);
    EXPECT_EQ(env.filterRuns, lists);
    EXPECT_EQ(env.ui.busyDepth(), 0);
  }
}

// A fault in the call must restore the row just as a refusal text does. The last account is used
// because no row follows it, so returning to 003 cannot happen by the grid merely staying at its
// position.
TEST_F(Deletion, DueDateFailingOnTheWayBackStillShowsTheStoredAccount) {
  f().cdsContasFormulario.last();
  env.failNext("SetExcluir", "Banco de dados indisponível.");
  env.ui.answerYes();
  EXPECT_EQ(choose("mnuExcluirVencimento"), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(), std::vector<std::string>{"Banco de dados indisponível."});
  EXPECT_EQ(f().cdsContasFormulario.recordCount(), 3);
  EXPECT_EQ(cur(f().cdsContasFormulario, "NRPARCELAPAG"), "003");
  EXPECT_EQ(env.ui.busyDepth(), 0);
}

// The block is inserted after the screen is open and takes effect without a new read of the list.
// It stops the command before the question and before the server is asked about the account.
TEST_F(Deletion, AnOperatorBlockedFromTheModuleCannotDeleteADueDate) {
  env.server.exec("INSERT INTO BLOQOPERMOD (CDOPERADOR, CDMODULO) VALUES ('DEMO', 'PAG')");
  env.ui.clearLog();
  EXPECT_EQ(choose("mnuExcluirVencimento"), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{
                "Operação bloqueada! Operador não possui permissão para Excluir conta do tipo "
                "Real."});
  EXPECT_EQ(env.ui.count(Kind::Question), 0);
  EXPECT_EQ(env.calls("GetCntAlterada"), 0);
  EXPECT_EQ(env.calls("SetExcluir"), 0);
}

TEST_F(Deletion, AStatusOtherThanOpenStopsTheDocumentOnThatAccount) {
  env.server.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRPARCELAPAG = '002'");
  // The list is read again so that the screen itself holds the status B. Its own check then stops
  // on account 002, and the server's document check is not called.
  ASSERT_EQ(f().click(f().sbtVerificar), Outcome::Done) << errors();
  env.ui.clearLog();
  EXPECT_EQ(choose("mnuExcluirDocumento"), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{"Operação bloqueada! Conta do empréstimo já foi baixada."});
  EXPECT_EQ(cur(f().cdsContasFormulario, "NRPARCELAPAG"), "002");
  EXPECT_EQ(env.calls("GetVdContasDocumento"), 0);
}

}  // namespace
