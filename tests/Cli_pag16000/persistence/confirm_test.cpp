// The confirm command as the operator meets it: the header checks refusing in their order with
// the focus on the field, the totals of the generated accounts, what a stored contract sends,
// the server's result codes and the accounting corrections, and what the packets carry.

#include <gtest/gtest.h>

#include <functional>

#include "lib00101/manut_integra.hpp"
#include "save_fixture.hpp"
#include "toolkit/core/event.hpp"

namespace {

using namespace savetest;
using Kind = framework::dialogs::ScriptedDialogs::Kind;
using Lib00101::TfrmManutIntegra;
using toolkit::DataSetState;
using toolkit::Outcome;

// The data-entry page's header controls as the screen holds them.
using Control = std::function<toolkit::Control&(pag16000::TfrmEmprestimo&)>;

// A header refused by the confirmation: nothing is sent, the edit stays, the focus is on the
// field and the data-entry page is shown.
TEST(ConfirmChecks, HeaderRefusalsInTheirOrderWithTheFocusOnTheField) {
  // The row with a null `error` also leaves `focus` empty. Calling an empty std::function throws,
  // so the loop must take its `continue` before it reaches the focus check.
  struct Case {
    const char* name;
    std::function<Outcome(Saving&)> change;
    const char* error;  // nullptr: the contract is saved
    Control focus;
  };
  // Builds a step that is run later on a given form, so the table can be written before a form
  // exists. An empty text means "wipe the field": there are no characters to type, so an empty
  // string is pasted over the contents instead. The paste needs an edit control, and the reference
  // cast throws std::bad_cast for another kind.
  auto typing = [](auto control, const char* text) {
    return [control, text](Saving& e) {
      toolkit::Control& c = control(e.form());
      if (*text) return e.form().type(c, text);
      return e.form().paste(dynamic_cast<toolkit::CustomEdit&>(c), "");
    };
  };
  // Runs two steps in order and skips the second when the first does not end in Done, so the
  // outcome returned is that of the step that stopped.
  auto both = [](auto a, auto b) {
    return [a, b](Saving& e) {
      Outcome o = a(e);
      return o == Outcome::Done ? b(e) : o;
    };
  };
  const auto contrato = [](auto& f) -> toolkit::Control& { return f.depDtContrato; };
  const auto primeiro = [](auto& f) -> toolkit::Control& { return f.DtPrimVen; };
  const auto quant = [](auto& f) -> toolkit::Control& { return f.dbeQuant; };
  const auto total = [](auto& f) -> toolkit::Control& { return f.nedVrTotal; };
  // The two date rows sit on either side of the limit. With both dates at 14/12/2026 the contract
  // is saved; with the contract at 15/12/2026 the first due date is one day early and is refused.
  // The focus then goes to the first due date, although the contract date was typed last. "0" and
  // "00" are separate rows because both must count as zero, while an empty count has its own
  // message.
  const Case cases[] = {
      {"first due date on the contract date",
       both(typing(primeiro, "14122026"), typing(contrato, "14122026")),
       nullptr,
       {}},
      {"contract one day after the first due date",
       both(typing(primeiro, "14122026"), typing(contrato, "15122026")),
       "Primeiro vencimento deve ser maior ou igual a data de contrato.", primeiro},
      {"no contract date", typing(contrato, ""), "Data do contrato deve ser informada.", contrato},
      {"no installment count", typing(quant, ""), "Número de parcelas deve ser informado.", quant},
      {"count 0", typing(quant, "0"), "Quantidade de parcelas deve ser maior que zero.", quant},
      {"count 00", typing(quant, "00"), "Quantidade de parcelas deve ser maior que zero.", quant},
      {"loan 0", typing(total, "0"), "Valor das parcelas deve ser informado.", total},
      {"no document", typing([](auto& f) -> toolkit::Control& { return f.medDocumento; }, ""),
       "Documento deve ser informado.",
       [](auto& f) -> toolkit::Control& { return f.medDocumento; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saving env;
    env.type(Novo{});
    // A fatal assertion in a helper returns from that helper only, so the test has to ask for it
    // here or it would go on with a half-filled form.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    auto& f = env.form();
    // Typed as the operator types it; the field is left by the click on Confirm.
    c.change(env);
    // Drops what was logged while typing, so the exact comparison of the error list below covers
    // the confirmation alone.
    env.ui.clearLog();
    const Outcome o = env.confirm();
    if (!c.error) {
      EXPECT_EQ(o, Outcome::Done) << env.errors();
      EXPECT_EQ(env.stored().contracts, 1);
      continue;
    }
    EXPECT_EQ(o, Outcome::Aborted);
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(f.activeControl(), &c.focus(f));
    EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
    // Still in Insert: the refusal neither posted nor cancelled the new contract, so the operator
    // can mend the field and confirm again.
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
    EXPECT_EQ(env.calls("GeraContas"), 0);
  }
}

// Each account's value is rounded before it is added, and the interest must add up too; the
// refusal shows the accounts grid.
TEST(ConfirmChecks, AccountTotalsRoundEachValueFirst) {
  // An empty `principal` leaves the generated accounts as they are. Otherwise both vectors need
  // one value for each generated account, since they are read by the same index.
  struct Case {
    const char* name;
    Novo novo;
    std::vector<double> principal, interest;  // written over the generated accounts
    const char* error;
  };
  // In the first row 33.333 rounds to 33.33, and twice that is 66.66, one cent short of 66.67.
  // Adding first would give 66.666, which rounds to 66.67 and would pass. In the second row the
  // principal adds up to 1000.00, so only the 0.01 of interest against a total of zero can cause
  // the refusal.
  const Case cases[] = {
      {"33,333 twice is 66,66, not 66,67",
       Novo{.quant = "2", .total = "66,67", .juros = "0"},
       {33.333, 33.333},
       {0, 0},
       "Operação bloqueada. A soma dos valores das contas difere do valor total do empréstimo."},
      {"no interest: the accounts must carry none",
       Novo{.juros = "0"},
       {333.33, 333.33, 333.34},
       {0, 0.01, 0},
       "Operação bloqueada! A soma dos ajustes das contas difere do total de juros do "
       "empréstimo."},
      {"no interest, none carried: saved without an adjustment type",
       Novo{.juros = "0"},
       {},
       {},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saving env;
    env.type(c.novo);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    auto& f = env.form();
    if (!c.principal.empty()) {
      // The values are written straight into the records, with BeforePost detached until the
      // lambda returns, so that handler does not act on amounts that are wrong on purpose. `at(i)`
      // throws if there are more accounts than values, which shows a wrong table row at once.
      ASSERT_EQ(f.run([&] {
        toolkit::DetachGuard<toolkit::RecordSet&> guard(f.cdsContasFormulario.BeforePost);
        int i = 0;
        for (f.cdsContasFormulario.first(); !f.cdsContasFormulario.eof();
             f.cdsContasFormulario.next(), ++i) {
          f.cdsContasFormulario.edit();
          f.cdsContasFormulario.fieldByName("VRATUAPAG").setAsFloat(c.principal.at(i));
          f.cdsContasFormulario.fieldByName("VRAJUSTE").setAsFloat(c.interest.at(i));
          f.cdsContasFormulario.post();
        }
      }),
                Outcome::Done);
    }
    // Leaves the data-entry page before confirming. Without this step the later check that
    // `tshFormulario` is active would hold even if the refusal did not change the page.
    ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done);
    const Outcome o = env.confirm();
    if (!c.error) {
      EXPECT_EQ(o, Outcome::Done) << env.errors();
      // Only the first 28 characters are compared, up to and including the separator after the
      // fourth field; the rest of the header is not looked at here.
      EXPECT_EQ(env.stored().header.substr(0, 28), "O|3|000000000000000000007|1|");
      EXPECT_EQ(env.stored().interest, 0);
      continue;
    }
    EXPECT_EQ(o, Outcome::Aborted);
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
    EXPECT_EQ(f.activeControl(), &f.dbgContas);
    EXPECT_EQ(env.calls("GeraContas"), 0);
  }
}

// A stored contract is neither checked against the registered documents nor rebuilt; a changed
// header goes alone; a changed debit goes alone; nothing pending sends nothing, and every case
// reads the list again.
TEST(ConfirmStored, WhatAStoredContractSends) {
  // The three numbers are the expected calls of SetUpdEmprestimo, UpdCredito and UpdDebito, in
  // that order.
  struct Case {
    const char* name;
    std::function<void(Saving&)> change;
    int header, credit, debit;
  };
  // Puts the stored contract in edit from a chosen page. The page comes as a function of the form
  // because each case builds its own form after the table is written. The contract must be located
  // first and the page selected before the click on `sbtAlterar`, as the cases depend on which
  // page the edit starts from.
  auto alter = [](Saving& e, toolkit::TabSheet& (*page)(pag16000::TfrmEmprestimo&)) {
    auto& f = e.form();
    ASSERT_TRUE(f.cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {e.c1.branch, e.c1.sequence}));
    ASSERT_EQ(f.selectPage(page(f)), Outcome::Done) << e.errors();
    ASSERT_EQ(f.click(f.sbtAlterar), Outcome::Done) << e.errors();
  };
  auto dados = [](pag16000::TfrmEmprestimo& f) -> toolkit::TabSheet& { return f.tshFormulario; };
  auto credito = [](pag16000::TfrmEmprestimo& f) -> toolkit::TabSheet& { return f.tshCredito; };
  // The first case changes the credit record directly as well as the header, and still expects 1,
  // 0, 0: with the header pending, the credit's own call is not made. The second starts the edit
  // on the credit page and touches only the debit, so it expects 0, 0, 1.
  const Case cases[] = {
      {"header and credit changed",
       [&](Saving& e) {
         alter(e, dados);
         ASSERT_EQ(e.form().type(e.form().dbrObs, "Renegociado"), Outcome::Done) << e.errors();
         ASSERT_EQ(e.form().run([&] {
           e.form().cdsCredito.edit();
           e.form().cdsCredito.fieldByName("DSMOVICRED").setAsString("OUTRA DESCRICAO");
         }),
                   Outcome::Done);
       },
       1, 0, 0},
      {"only the debit changed",
       [&](Saving& e) {
         alter(e, credito);
         ASSERT_EQ(e.form().type(e.form().dbeDsLancDeb, "IOF RENEGOCIADO"), Outcome::Done)
             << e.errors();
       },
       0, 0, 1},
      {"nothing pending", [&](Saving& e) { ASSERT_EQ(e.chooseCompany("1"), Outcome::Done); }, 0, 0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saving env;
    ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
    c.change(env);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    auto& f = env.form();
    // Both numbers are taken after the change and just before the confirmation. Choosing the
    // company again, as the last case does, may read the list itself, and that must not be counted
    // as the confirmation's reading.
    const int runs = env.filterRuns;
    const int accounts = f.cdsContasFormulario.recordCount();
    // Nothing pending leaves the command off; the handler is what is looked at.
    EXPECT_EQ(f.run([&] { f.sbtConfirmarClick(); }), Outcome::Done) << env.errors();
    EXPECT_EQ(env.calls("GetVerifNotaCad"), 0);
    EXPECT_EQ(env.calls("GeraContas"), 0);
    EXPECT_EQ(env.calls("SetUpdEmprestimo"), c.header);
    EXPECT_EQ(env.calls("UpdCredito"), c.credit);
    EXPECT_EQ(env.calls("UpdDebito"), c.debit);
    EXPECT_EQ(env.filterRuns, runs + 1);
    // The same number of accounts before and after shows that the confirmation did not generate
    // them anew for a stored contract.
    EXPECT_EQ(f.cdsContasFormulario.recordCount(), accounts);
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Browse);
  }
  // The debit's change reached the database.
  Saving env;
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  // Picks the debit case by its position in the table: a row inserted above it would run another
  // change here, and the query below would no longer find the new description.
  cases[1].change(env);
  ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
  EXPECT_EQ(
      env.rows("SELECT DSMOVIDEBI FROM DEBITOEMP WHERE CDFILIPROC = ? AND "
               "NRSEQUENCIALEMP = ?",
               {server::storage::Param(env.c1.branch), server::storage::Param(env.c1.sequence)}),
      std::vector<std::string>{"IOF RENEGOCIADO"});
}

// --- the server's result codes ------------------------------------------------------------

wire::Node entries(const char* origin) {
  // One proposed entry with its debit account filled and its credit account empty, so there is
  // exactly one cell for the operator to complete. The values in the row are matched to the fields
  // by position: a field added to the list needs its value at the same place in the row.
  wire::Packet p;
  p.fields = {{"NRLANCTB", wire::Type::Text, 12},    {"NRSEQITEM", wire::Type::Integer, 0},
              {"CDEMPRESA", wire::Type::Text, 2},    {"DTLANCTB", wire::Type::Date, 0},
              {"IDORIGEM", wire::Type::Text, 1},     {"CDCONTADEB", wire::Type::Text, 20},
              {"CDCONTACRED", wire::Type::Text, 20}, {"VRLANCTB", wire::Type::Number, 0},
              {"DSHISTORICO", wire::Type::Text, 100}};
  p.rows.push_back({wire::Value(std::string()), wire::Value(1), wire::Value(std::string("01")),
                    wire::Value(wire::Date::fromCivil(2026, 12, 14)),
                    wire::Value(std::string(origin)), wire::Value(std::string("11209001")),
                    wire::Value(std::string()), wire::Value(100.0),
                    wire::Value(std::string("Empréstimo"))});
  return wire::Node(std::move(p));
}

// Wraps the parts as the server's answer, a list of pairs: a result code, then its entries or a
// null node. The answers to GeraContas hold three pairs, for the payable account, the credit and
// the debit in that order; UpdCredito and UpdDebito answer with one pair.
wire::Reply codes(std::vector<wire::Node> parts) {
  wire::Reply r;
  r.result = wire::Node(wire::Node::Array(std::move(parts)));
  return r;
}

// The operator's corrections in the accounting maintenance: every empty account filled.
int corrections = 0;
// Stands in for the operator in the modal window and returns its result after OK. Accounts already
// filled are left alone, so for the line built by `entries` only the credit account is written.
// The cast throws if a different window opens, and the counter lets a test tell that the window
// was really worked through.
int corrige(toolkit::Form& w) {
  ++corrections;
  auto& m = dynamic_cast<TfrmManutIntegra&>(w);
  for (int row = 0; row < m.cdsLancamentos.recordCount(); ++row) {
    // Record numbers start at 1 while the grid's rows start at 0. The record must be made current
    // before its accounts are read, or the test for an empty account would look at another line.
    m.cdsLancamentos.setRecNo(row + 1);
    if (m.cdsLancamentos.fieldByName("CDCONTADEB").asString().empty())
      m.editCell(m.dbgLancamentos, row, TfrmManutIntegra::kColContaDebito, "11209001");
    if (m.cdsLancamentos.fieldByName("CDCONTACRED").asString().empty())
      m.editCell(m.dbgLancamentos, row, TfrmManutIntegra::kColContaCredito, "21201001");
  }
  m.click(m.btnOk);
  return m.modalResult();
}

TEST(ConfirmResults, CodesOfANewContract) {
  const wire::Node none;
  // `maintenance` and `sends` are separate because a window may open without a second sending: a
  // correction leads to a resend only if each failed part has entries to correct.
  struct Case {
    const char* name;
    std::vector<wire::Reply> replies;  // GeraContas, in order
    int maintenance;                   // windows opened
    int sends;                         // GeraContas calls
    std::vector<std::string> errors;
  };
  // In the fourth row the account fails with entries, so its window opens and is completed; the
  // debit then fails with none, which rules out the resend. That gives one window, one call and
  // the account's message. In the last row the corrected resend gets ERRO2, so the second answer
  // decides the outcome: two calls, and the contract is not saved.
  const Case cases[] = {
      {"OK, OK, OK",
       {codes({wire::Node("OK"), none, wire::Node("OK"), none, wire::Node("OK"), none})},
       0,
       1,
       {}},
      {"account entries corrected and sent once",
       {codes({wire::Node("ERRO3"), entries("P"), wire::Node("OK"), none, wire::Node("OK"), none}),
        codes({wire::Node("OK"), none, wire::Node("OK"), none, wire::Node("OK"), none})},
       1,
       2,
       {}},
      {"account error without entries",
       {codes({wire::Node("ERRO3"), none, wire::Node("OK"), none, wire::Node("OK"), none})},
       0,
       1,
       {"Conta a pagar não pode ser lançada com erros de contabilização."}},
      {"the debit, last to fail, has no entries: no resend, the account's message",
       {codes(
           {wire::Node("ERRO3"), entries("P"), wire::Node("OK"), none, wire::Node("ERRO5"), none})},
       1,
       1,
       {"Conta a pagar não pode ser lançada com erros de contabilização."}},
      {"an unlisted text is the error",
       {codes({wire::Node("OK"), none, wire::Node("Período contábil fechado."), none,
               wire::Node("OK"), none})},
       0,
       1,
       {"Período contábil fechado."}},
      {"a plain refusal",
       {codes({wire::Node("ERRO2"), none, wire::Node("OK"), none, wire::Node("OK"), none})},
       0,
       1,
       {"Conta não pode ser incluída por ter superado o valor orçado."}},
      // A resend that the server refuses has stored nothing: it must not pass for a save.
      {"the resend refused",
       {codes({wire::Node("OK"), none, wire::Node("ERRO3C"), entries("C"), wire::Node("OK"), none}),
        codes({wire::Node("ERRO2"), none, wire::Node("OK"), none, wire::Node("OK"), none})},
       1,
       2,
       {"Conta não pode ser incluída por ter superado o valor orçado."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saving env;
    env.type(Novo{});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    for (const auto& r : c.replies) env.replyNext("GeraContas", r);
    // `corrections` is shared by the tests of this file because `corrige` is a plain function, so
    // it must start from zero in each case.
    corrections = 0;
    // The windows' handlers are queued before the confirmation because the modal windows open
    // inside it, where the test has no chance to act.
    for (int i = 0; i < c.maintenance; ++i) env.ui.modal(corrige);
    const int runs = env.filterRuns;
    const Outcome o = env.confirm();
    EXPECT_EQ(o, c.errors.empty() ? Outcome::Done : Outcome::Aborted) << env.errors();
    EXPECT_EQ(env.ui.errors(), c.errors);
    EXPECT_EQ(env.ui.count(Kind::Modal), c.maintenance);
    EXPECT_EQ(corrections, c.maintenance);
    EXPECT_EQ(env.calls("GeraContas"), c.sends);
    // Saved, the list is read again and the screen browses it; refused, the contract stays in
    // its edit for the operator to mend and confirm again.
    EXPECT_EQ(env.filterRuns, c.errors.empty() ? runs + 1 : runs);
    EXPECT_EQ(env.form().cdsEmpLeasing.state(),
              c.errors.empty() ? DataSetState::Browse : DataSetState::Insert);
    // The busy state must be undone on the aborted runs too, not only after a save.
    EXPECT_EQ(env.ui.busyDepth(), 0);
  }
}

// The movements of a stored contract: both are sent before either answer is read; an
// accounting error goes through the maintenance and that movement is sent once more.
TEST(ConfirmResults, CodesOfAStoredContractsMovements) {
  const wire::Node none;
  int abandoned = 0;
  // The operator who gives up: cancels the maintenance and counts it. It holds `abandoned` by
  // reference so that the loop can reset the counter for each case.
  auto abandona = [&](toolkit::Form& w) {
    ++abandoned;
    auto& m = dynamic_cast<TfrmManutIntegra&>(w);
    m.click(m.btnCancelar);
    return m.modalResult();
  };
  struct Case {
    const char* name;
    std::vector<wire::Reply> credit, debit;  // answers, in order
    bool corrects;                           // the operator completes the entries (or gives up)
    int credits, debits;                     // calls
    std::vector<std::string> errors;
  };
  // In the third row the credit's correction is abandoned, yet one UpdDebito call is expected,
  // because the debit had already gone out before the credit's answer was looked at. In the last
  // row ERRO4 comes without entries, so no window opens and the refusal is shown directly.
  const Case cases[] = {
      {"both OK",
       {codes({wire::Node("OK"), none})},
       {codes({wire::Node("OK"), none})},
       true,
       1,
       1,
       {}},
      {"the debit's entries completed and sent again",
       {codes({wire::Node("OK"), none})},
       {codes({wire::Node("ERRO5"), entries("D")}), codes({wire::Node("OK"), none})},
       true,
       1,
       2,
       {}},
      {"the credit's correction given up: the debit was sent all the same",
       {codes({wire::Node("ERRO3C"), entries("C")})},
       {codes({wire::Node("OK"), none})},
       false,
       1,
       1,
       {"Não é possível fazer lançamento contábil com erros de contabilização."}},
      {"the credit refused",
       {codes({wire::Node("ERRO4"), none})},
       {codes({wire::Node("OK"), none})},
       true,
       1,
       1,
       {"Alteração não permitida! Alguma parcela do emprestimo já foi baixada."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saving env;
    ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
    auto& f = env.form();
    ASSERT_TRUE(
        f.cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {env.c1.branch, env.c1.sequence}));
    ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done);
    ASSERT_EQ(f.click(f.sbtAlterar), Outcome::Done) << env.errors();
    ASSERT_EQ(f.type(f.edtDsLancamento, "CREDITO REVISTO"), Outcome::Done) << env.errors();
    // Both descriptions are changed so that both movements are pending; with only one changed, the
    // other's call would not be made and its queued answer would stay unused.
    ASSERT_EQ(f.type(f.dbeDsLancDeb, "IOF REVISTO"), Outcome::Done) << env.errors();
    for (const auto& r : c.credit) env.replyNext("UpdCredito", r);
    for (const auto& r : c.debit) env.replyNext("UpdDebito", r);
    corrections = abandoned = 0;
    // Tells whether a window must open. A third answer in total means that something was sent
    // again, which happens only after a correction; giving up also needs a window. For the four
    // rows: 1+1 is false, 1+2 is true, 1+1 with `corrects` false is true, and 1+1 is false.
    const bool accounting = c.credit.size() + c.debit.size() > 2 || !c.corrects;
    if (accounting) {
      if (c.corrects)
        env.ui.modal(corrige);
      else
        env.ui.modal(abandona);
    }
    const int runs = env.filterRuns;
    EXPECT_EQ(env.confirm(), c.errors.empty() ? Outcome::Done : Outcome::Aborted) << env.errors();
    EXPECT_EQ(env.ui.errors(), c.errors);
    EXPECT_EQ(env.calls("SetUpdEmprestimo"), 0);
    EXPECT_EQ(env.calls("UpdCredito"), c.credits);
    EXPECT_EQ(env.calls("UpdDebito"), c.debits);
    EXPECT_EQ(corrections + abandoned, accounting ? 1 : 0);
    if (c.debits == 2) {
      // The resend carries the completed entries.
      const auto& args = env.lastArgs("UpdDebito");
      ASSERT_EQ(args.size(), 4u);
      // The proposed line came with this account empty, so the number can only be the one
      // `corrige` typed. Finding it here shows that the second call sends the corrected lines and
      // not the ones first received.
      EXPECT_EQ(args[3].packet().at(0, "CDCONTACRED").text(), "21201001");
    }
    EXPECT_EQ(env.filterRuns, c.errors.empty() ? runs + 1 : runs);
    // A refusal leaves the credit in Edit even when the debit was answered with OK, so the typed
    // changes stay on the screen.
    EXPECT_EQ(f.cdsCredito.state(), c.errors.empty() ? DataSetState::Browse : DataSetState::Edit);
  }
}

// The real road of a contract whose account type has no ledger account: the server proposes
// the entries, the operator completes them, the contract is stored with them.
TEST(ConfirmResults, ProposedEntriesCompletedByTheOperatorAreStored) {
  Saving env;
  env.type(Novo{.tipoConta = "000014"});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // No answer is queued in this test, so both GeraContas calls get the replies of the fixture's
  // own server: the first brings the proposed entries and the second stores the contract with them
  // completed.
  env.ui.modal(corrige);
  corrections = 0;
  ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
  EXPECT_EQ(corrections, 1);
  EXPECT_EQ(env.calls("GeraContas"), 2);
  Stored s = env.stored();
  ASSERT_EQ(s.contracts, 1);
  EXPECT_EQ(s.entries, (std::vector<std::string>{"C|1|100000", "D|1|1250", "P|2|110000"}));
  // Both lines of the payable's entry carry the account the operator gave.
  EXPECT_EQ(env.rows("SELECT COUNT(*) FROM LANCCONTABIL L, DOCUMENTOPAG D WHERE L.NRLANCTB ="
                     " D.NRLANCTBDOC AND D.NRDOCUMENTO = '0007700001' AND (L.CDCONTACRED ="
                     " '21201001' OR L.CDCONTADEB = '21201001')"),
            std::vector<std::string>{"2"});
}

// --- what the packets carry ----------------------------------------------------------------

TEST(ConfirmPackets, AmortizationCodeAndOnlyMarkedAccounts) {
  // `code` is the expected IDTIPOEMP of the header packet and `rows` the number of accounts in the
  // second packet.
  struct Case {
    const char* name;
    int amortizacao;  // item of cbbAmortiza when saving; -1 none chosen
    int unmarked;     // generated accounts whose mark is taken off
    const char* code;
    std::size_t rows;
  };
  // Three accounts are generated, so taking the mark off one leaves 2 rows and taking it off all
  // three leaves 0. The last row still expects the call to be made, with an empty accounts packet.
  // No chosen item is sent as "P".
  const Case cases[] = {
      {"Outros", 0, 0, "O", 3},
      {"SAC", 1, 0, "S", 3},
      {"no item chosen", -1, 0, "P", 3},
      {"one account without the mark", 0, 1, "O", 2},
      {"no account with the mark", 0, 3, "O", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saving env;
    // The contract is always typed with a real item, 0 standing in for -1, so that its accounts
    // can be generated; the choice is removed only afterwards, just before saving.
    env.type(Novo{.amortizacao = c.amortizacao == 1 ? 1 : 0});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    auto& f = env.form();
    ASSERT_EQ(f.run([&] {
      if (c.amortizacao < 0) f.cbbAmortiza.setItemIndex(-1);
      toolkit::DetachGuard<toolkit::RecordSet&> guard(f.cdsContasFormulario.BeforePost);
      f.cdsContasFormulario.first();
      // Takes the mark off the first `unmarked` accounts, in the order of the record set. Each
      // record is posted before moving on, and BeforePost stays detached for the whole lambda.
      for (int i = 0; i < c.unmarked; ++i, f.cdsContasFormulario.next()) {
        f.cdsContasFormulario.edit();
        f.cdsContasFormulario.fieldByName("IDCONTANOVA").clear();
        f.cdsContasFormulario.post();
      }
    }),
              Outcome::Done);
    const wire::Node none;
    // The answer is fixed as OK for all three parts, so the outcome does not depend on what the
    // server thinks of a packet with few or no accounts; only what was sent is examined.
    env.replyNext("GeraContas",
                  codes({wire::Node("OK"), none, wire::Node("OK"), none, wire::Node("OK"), none}));
    ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
    const auto& args = env.lastArgs("GeraContas");
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[0].packet().at(0, "IDTIPOEMP").text(), c.code);
    EXPECT_EQ(args[1].packet().rows.size(), c.rows);
    for (std::size_t r = 0; r < args[1].packet().rows.size(); ++r)
      EXPECT_EQ(args[1].packet().at(r, "IDMOVFLUXO").text(), "E");
    // First call: no entries; both boxes ticked.
    EXPECT_TRUE(args[3].isNull() && args[4].isNull() && args[5].isNull());
    EXPECT_EQ(args[7].value().text(), "S");
    EXPECT_EQ(args[8].value().text(), "S");
  }
}

}  // namespace
