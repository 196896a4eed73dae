// A save the server refuses keeps the operator's work: every input, account and movement stays
// as typed, the focus on what the refusal names, and the second confirmation, once the cause is
// mended, stores the contract. On each database the server runs on.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "save_fixture.hpp"
#include "server/methods/save.hpp"
#include "server/testing/test_db.hpp"

namespace {

using namespace savetest;
using server::storage::Dialect;
using server::storage::Param;
using toolkit::DataSetState;
using toolkit::Outcome;

// Everything the operator sees of the contract: each input's text, each box and list, the
// state and current values of the records, every row of the accounts.
std::vector<std::string> screenOf(pag16000::TfrmEmprestimo& f) {
  // Lines come in a fixed order, controls first, then the three records, then the accounts, so
  // that two snapshots can be compared line by line in changes().
  std::vector<std::string> out;
  // A std::function because the lambda calls itself for the children. A control of another kind
  // adds no line, yet its children are still walked, which is how inputs nested inside other
  // controls are reached; a line reads name=value.
  std::function<void(const toolkit::Control&)> walk = [&](const toolkit::Control& c) {
    if (auto* e = dynamic_cast<const toolkit::CustomEdit*>(&c))
      out.push_back(c.name() + "=" + e->text());
    else if (auto* b = dynamic_cast<const toolkit::CheckBox*>(&c))
      out.push_back(c.name() + "=" + std::to_string(static_cast<int>(b->state())));
    else if (auto* l = dynamic_cast<const toolkit::ComboBox*>(&c))
      out.push_back(c.name() + "=" + std::to_string(l->itemIndex()));
    for (const auto& child : c.children()) walk(*child);
  };
  walk(f);
  for (const toolkit::RecordSet* s : {&f.cdsEmpLeasing, &f.cdsCredito, &f.cdsDebito}) {
    std::string line = s->name() + ":" + std::to_string(static_cast<int>(s->state()));
    // A record set in Browse with no rows has no current values to read, so just its name and
    // state are noted. In insert or edit the fields are read even when the set counts as empty,
    // since they hold what was typed.
    if (s->active() && (s->state() != DataSetState::Browse || !s->isEmpty()))
      for (int i = 0; i < s->fieldCount(); ++i) line += "|" + s->field(i).asString();
    out.push_back(line);
  }
  const toolkit::RecordSet& contas = f.cdsContasFormulario;
  for (int r = 0; r < contas.displayRowCount(); ++r) {
    std::string line = "conta";
    for (int i = 0; i < contas.fieldCount(); ++i) line += "|" + contas.displayText(r, i);
    out.push_back(line);
  }
  return out;
}

// A [code, entries] answer of a movement's save, without entries.
wire::Reply refused(const char* code) {
  wire::Reply r;
  r.result = wire::Node(wire::Node::Array(std::vector<wire::Node>{wire::Node(code), wire::Node()}));
  return r;
}

// The lines of `now` that differ from `before`, each as "before -> now".
std::vector<std::string> changes(const std::vector<std::string>& before,
                                 const std::vector<std::string>& now) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < std::max(before.size(), now.size()); ++i) {
    // The shorter list is filled up with empty lines, so an added or lost account shows as a
    // change too: {"a=1"} against {"a=2", "b"} gives "a=1 -> a=2" and " -> b". An empty result
    // means nothing differs.
    const std::string a = i < before.size() ? before[i] : "", b = i < now.size() ? now[i] : "";
    if (a == b) continue;
    std::string line = a;
    line += " -> ";
    line += b;
    out.push_back(std::move(line));
  }
  return out;
}

class Refusal : public ::testing::TestWithParam<Dialect> {};

// Each case is confirmed twice. The first confirmation must abort, add no rows and leave the
// screen as it was; then mend removes the cause and the second one must store the contract with
// its three accounts, credit and debit.
TEST_P(Refusal, OfANewContractKeepsItAsTypedUntilTheSecondConfirmationStoresIt) {
  struct Case {
    const char* name;
    Novo novo;
    std::function<void(Saving&)> meanwhile;  // what stands in the way, before the confirmation
    std::vector<std::string> errors;
    std::function<toolkit::Control*(pag16000::TfrmEmprestimo&)> focus;  // null: where it was
    std::function<void(Saving&)> mend;  // what the operator (or the accountant) corrects
    std::string document = "0007700001";
  };
  const Case cases[] = {
      {"over the month's budget",
       Novo{.total = "100000"},
       [](Saving& env) {
         // 20.000,00 a month for loans, below the 33.333,33 of each installment.
         env.server.exec(
             "UPDATE ORCAMENTO SET VRORCADO = ? WHERE CDEMPRESA = '01' AND CDCLASSFINA = '210001'",
             {Param(server::storage::Money{2000000})});
       },
       {"Conta não pode ser incluída por ter superado o valor orçado."},
       [](auto& f) { return &f.dbgContas; },
       [](Saving& env) {
         // 1.000,00 in 3 is about 333,33 an installment, well under the 20.000,00 set by the case,
         // where 100.000,00 in 3 was 33.333,33. It also gives the 100000 cents of principal that
         // the checks at the end expect of every case.
         auto& f = env.form();
         ASSERT_EQ(f.type(f.nedVrTotal, "1000"), Outcome::Done) << env.errors();
         ASSERT_EQ(f.focus(f.dbgContas), Outcome::Done) << env.errors();
       }},
      {"contract dated in a closed month",
       Novo{.contrato = "15102026"},
       nullptr,
       {"Data do lançamento fora do período contábil."},
       [](auto& f) { return &f.depDtContrato; },
       [](Saving& env) {
         auto& f = env.form();
         ASSERT_EQ(f.type(f.depDtContrato, "14122026"), Outcome::Done) << env.errors();
       }},
      {"the document taken meanwhile by another station",
       Novo{},
       [](Saving& env) {
         server::demo::ContractSpec other;
         other.document = "7700001";
         other.supplier = "000000000000000000007";
         other.contractDate = testsupport::date(2026, 12, 1);
         env.server.save(other);
         // Its check passed before the other station stored it.
         wire::Reply livre;
         // Answers the next GetVerifNotaCad with true in place of the server, which by now has the
         // other contract. The duplicate is thus met by the save itself, not by the check that
         // comes before it.
         livre.result = wire::Node(true);
         env.replyNext("GetVerifNotaCad", livre);
       },
       {"Documento já cadastrado."},
       [](auto& f) { return &f.medDocumento; },
       [](Saving& env) {
         auto& f = env.form();
         ASSERT_EQ(f.type(f.medDocumento, "7700002"), Outcome::Done) << env.errors();
       },
       "0007700002"},
      {"a fault of the server",
       Novo{},
       [](Saving&) {
         // The fault comes when the save has reached its credit stage, so the comparison of table
         // counts afterwards shows whether what was written before it was undone.
         server::methods::setSaveHook([](std::string_view stage) {
           if (stage == "credit") throw std::runtime_error("disco cheio");
         });
       },
       {},
       nullptr,
       [](Saving&) { server::methods::setSaveHook({}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saving env(GetParam());
    env.type(c.novo);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    auto& f = env.form();
    if (c.meanwhile) c.meanwhile(env);
    // Taken after meanwhile, so what the other station stored belongs to the starting figures and
    // just the rows of the refused save would show as a difference.
    const auto counts = env.tableCounts();
    const auto typed = screenOf(f);
    const toolkit::Control* before = f.activeControl();
    const int runs = env.filterRuns;

    EXPECT_EQ(env.confirm(), Outcome::Aborted);
    // The hook is set for the server as a whole, not for this env, so it is removed before an
    // ASSERT can leave the test; otherwise it would go on throwing in the saves that follow.
    server::methods::setSaveHook({});
    // A case without listed errors does not fix the wording, it requires exactly one message.
    if (c.errors.empty()) {
      ASSERT_EQ(env.ui.errors().size(), 1u) << env.errors();
    } else {
      EXPECT_EQ(env.ui.errors(), c.errors);
    }
    EXPECT_EQ(env.calls("GeraContas"), 1);
    EXPECT_EQ(env.tableCounts(), counts);
    EXPECT_EQ(changes(typed, screenOf(f)), std::vector<std::string>{});
    EXPECT_EQ(f.activeControl(), c.focus ? c.focus(f) : before);
    EXPECT_EQ(env.filterRuns, runs);
    EXPECT_NE(screentest::commandLetters(f).find('O'), std::string::npos);
    EXPECT_EQ(env.ui.busyDepth(), 0);

    env.ui.clearLog();
    c.mend(env);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
    // clearLog empties the messages but not the call counts, so the first, refused call is still
    // included: 1 + 1 = 2.
    EXPECT_EQ(env.calls("GeraContas"), 2);
    Stored s = env.stored(c.document);
    ASSERT_EQ(s.contracts, 1);
    EXPECT_EQ(s.accounts, 3);
    EXPECT_EQ(s.principal, 100000);
    EXPECT_FALSE(s.credit.empty());
    EXPECT_FALSE(s.debit.empty());
    EXPECT_EQ(f.cdsEmpLeasing.state(), DataSetState::Browse);
  }
}

// A stored contract whose credit the operator changed: what the server refuses stays typed.
TEST_P(Refusal, OfAStoredContractsMovementKeepsItAsTyped) {
  struct Case {
    const char* name;
    std::function<void(Saving&)> meanwhile;
    std::string error;
    // Null where the obstacle applies to one call: replyNext and failNext act on the next
    // UpdCredito, so the second confirmation gets through unaided. The closed period is a change
    // in the database and has to be undone.
    std::function<void(Saving&)> mend;
  };
  const Case cases[] = {
      {"over the budget", [](Saving& env) { env.replyNext("UpdCredito", refused("ERRO2")); },
       "Conta não pode ser incluída por ter superado o valor orçado.", nullptr},
      {"its entry in a period closed meanwhile",
       [](Saving& env) {
         env.server.exec(
             "UPDATE PERIODOCONTABIL SET IDSITUPERIODO = 'F' WHERE CDEMPRESA = '01' AND "
             "NRANO = 2026 AND NRMES = 11");
       },
       "Data do lançamento de crédito fora do período contábil.",
       [](Saving& env) {
         env.server.exec(
             "UPDATE PERIODOCONTABIL SET IDSITUPERIODO = 'A' WHERE CDEMPRESA = '01' AND "
             "NRANO = 2026 AND NRMES = 11");
       }},
      {"a fault of the server",
       [](Saving& env) { env.failNext("UpdCredito", "Servidor ocupado."); }, "Servidor ocupado.",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saving env(GetParam());
    ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
    auto& f = env.form();
    ASSERT_TRUE(
        f.cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {env.c1.branch, env.c1.sequence}));
    ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done);
    ASSERT_EQ(f.click(f.sbtAlterar), Outcome::Done) << env.errors();
    ASSERT_EQ(f.type(f.edtDocumento, "4321"), Outcome::Done) << env.errors();
    ASSERT_EQ(f.type(f.edtDsLancamento, "CREDITO REVISTO"), Outcome::Done) << env.errors();
    // Moving the focus out of the description ends its editing before the snapshot is taken, so
    // the comparison does not pick up changes made on leaving the input.
    ASSERT_EQ(f.focus(f.edtDocumento), Outcome::Done) << env.errors();
    c.meanwhile(env);
    const auto typed = screenOf(f);
    const int runs = env.filterRuns;

    EXPECT_EQ(env.confirm(), Outcome::Aborted);
    EXPECT_EQ(env.ui.errors(), (std::vector<std::string>{c.error}));
    EXPECT_EQ(changes(typed, screenOf(f)), std::vector<std::string>{});
    EXPECT_EQ(f.cdsCredito.state(), DataSetState::Edit);
    EXPECT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
    EXPECT_EQ(env.filterRuns, runs);
    EXPECT_EQ(env.calls("UpdDebito"), 0);

    env.ui.clearLog();
    if (c.mend) c.mend(env);
    ASSERT_EQ(env.confirm(), Outcome::Done) << env.errors();
    // rows joins the columns with '|', so one line holds both corrected inputs; 4321 is stored
    // zero-filled to ten digits.
    EXPECT_EQ(env.rows("SELECT C.DSMOVICRED, B.NRDOCMBANC FROM CREDITOEMP C, MOVBANCO B WHERE "
                       "B.NRMOVBANC = C.NRMOVBANC AND C.CDFILIPROC = ? AND C.NRSEQUENCIALEMP = ?",
                       {Param(env.c1.branch), Param(env.c1.sequence)}),
              (std::vector<std::string>{"CREDITO REVISTO|0000004321"}));
    EXPECT_EQ(f.cdsCredito.state(), DataSetState::Browse);
  }
}

INSTANTIATE_TEST_SUITE_P(Db, Refusal, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
