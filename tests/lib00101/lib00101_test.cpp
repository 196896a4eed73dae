// The accounting library against the in-process server: the entries window shows the lines of
// a stored entry, and the maintenance hands back only corrections the server's resend takes.

#include <gtest/gtest.h>

#include "framework/remote/connection.hpp"
#include "lib00101/lanc_cont.hpp"
#include "lib00101/lib00101.hpp"
#include "lib00101/manut_integra.hpp"
#include "server/storage/db.hpp"
#include "tests/support/client_session.hpp"

namespace {

using framework::dialogs::ScriptedDialogs;
using Kind = framework::dialogs::ScriptedDialogs::Kind;
using Lib00101::TfrmManutIntegra;
using testsupport::date;

// Amounts are in cents: 120000 of principal plus 6000 of interest make the 1.260,00 that the tests
// expect as total.
server::demo::ContractSpec contrato(const std::string& document, const std::string& tipoConta) {
  server::demo::ContractSpec s;
  s.document = document;
  s.accountType = tipoConta;
  s.total = 120000;
  s.interest = 6000;
  s.contractDate = date(2026, 12, 1);
  return s;
}

// Each test gets its own session, whose server answers in the same process and whose ui answers
// the windows from handlers set beforehand.
class Lib00101Test : public ::testing::Test {
 protected:
  // CriaManutencao leaves its window in the global frmManutIntegra. Without this release it would
  // outlive the test, and a test that expects the pointer to be null would depend on the order of
  // running.
  void TearDown() override { Lib00101::LiberaManutIntegra(); }

  // Goes from a document's NRLANCTONF to its NRLANCTBDOC, the number GetLancCont looks up. It
  // takes the first row, so lancto must belong to a document already stored.
  std::string entryOf(const std::string& lancto) {
    auto tx = session.server.db().begin(server::storage::Mode::Read);
    return tx
        .query("SELECT NRLANCTBDOC FROM DOCUMENTOPAG WHERE NRLANCTONF = ?",
               {server::storage::Param(lancto)})
        .at(0)
        .text(0);
  }

  // The payable's proposal of a contract whose account type has no ledger account.
  wire::Node proposta(const server::demo::ContractSpec& spec) {
    // The save is meant to fail: ERRO3 comes with a second result element, the proposed lines, and
    // that element is what the tests hand to CriaManutencao.
    auto reply =
        session.server.call("GeraContas", server::demo::saveArgs(spec, "DEMO", date(2026, 12, 14)));
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and this
    // function returns a Node.
    EXPECT_EQ(testsupport::DemoServer::codes(reply).at(0), "ERRO3");
    return reply.result.array().at(1);
  }

  // TearDown runs before the members are destroyed, so the maintenance window is released while
  // the session still exists.
  testsupport::ClientSession session;
};

TEST_F(Lib00101Test, EntriesWindowShowsTheLinesOfAStoredEntryAndTheirTotal) {
  auto stored = session.server.save(contrato("0000101", "000010"));
  const std::string entry = entryOf(stored.entry);
  framework::remote::Connection net;
  net.Connect();

  int linhas = 0;
  std::string total, titulo;
  double soma = 0;
  // The handler has to be set before GetLancCont is called, since it runs while the window is
  // open. What it reads goes into the locals above and is checked after the call.
  session.ui.modal([&](toolkit::Form& f) {
    auto& w = dynamic_cast<Lib00101::TfrmLancCont&>(f);
    linhas = w.cdsLancCont.recordCount();
    // Adds the lines up independently of edtTotal, so that the sum of the data and the displayed
    // total are checked apart.
    for (w.cdsLancCont.first(); !w.cdsLancCont.eof(); w.cdsLancCont.next())
      soma += w.cdsLancCont.fieldByName("VRLANCTB").asFloat();
    total = w.edtTotal.text();
    titulo = w.lblLancamento.caption();
    EXPECT_TRUE(w.dbgLancamentos.readOnly());
    w.click(w.btnFechar);
    EXPECT_FALSE(w.visible());
    return w.modalResult();
  });
  Lib00101::GetLancCont(net, "01", entry);

  EXPECT_EQ(linhas, 2);  // the principal and the interest
  EXPECT_DOUBLE_EQ(soma, 1260.0);
  EXPECT_EQ(total, "1.260,00");
  EXPECT_EQ(titulo, "Lançamento " + entry);
  EXPECT_EQ(session.ui.count(Kind::Modal, "frmLancCont"), 1);

  // An entry the company does not have opens no empty window.
  session.ui.clearLog();
  // The log was just cleared, so the counts below belong to this call alone; the first call's
  // frmLancCont would otherwise still count as a modal.
  Lib00101::GetLancCont(net, "01", "999999999999");
  EXPECT_EQ(session.ui.count(Kind::Modal), 0);
  EXPECT_EQ(session.ui.count(Kind::Info, "Não há lançamentos contábeis para este lançamento."), 1);
}

TEST_F(Lib00101Test, NullProposalGivesNullWithoutAWindow) {
  EXPECT_TRUE(Lib00101::CriaManutencao(wire::Node()).isNull());
  EXPECT_TRUE(session.ui.log().empty());
  EXPECT_EQ(Lib00101::frmManutIntegra, nullptr);
}

TEST_F(Lib00101Test, ProposalWithAnEmptyAccountIsRefusedUntilFilledAndTheResendIsAccepted) {
  // Account type 000014 brings the save to ERRO3 and a proposal, where 000010 in the first test is
  // stored at once.
  auto spec = contrato("0000102", "000014");
  wire::Node entries = proposta(spec);
  ASSERT_TRUE(entries.isPacket());
  ASSERT_FALSE(entries.packet().rows.empty());

  std::vector<std::string> refusals;
  double parte = 0;
  // Answers the account lookup that btnContaCredito opens further down: the row whose CDCONTCTBL
  // is 21201001 is picked.
  session.ui.pickWhere("CDCONTCTBL", "21201001");
  session.ui.modal([&](toolkit::Form& f) {
    auto& m = dynamic_cast<TfrmManutIntegra&>(f);
    parte = m.ValorParte();
    // Every line lacks the account type's ledger account: OK names the first one.
    EXPECT_EQ(m.click(m.btnOk), toolkit::Outcome::Aborted);
    // Copied between the two clicks on OK, so it holds only what the first one reported. One error
    // is expected although every line lacks the account, as the check stops at the first bad line.
    refusals = session.ui.errors();
    EXPECT_TRUE(m.visible());
    const int n = m.cdsLancamentos.recordCount();
    for (int row = 0; row < n; ++row) {
      // Selecting the cell also makes its row the current record, which the field read on the next
      // line and the account button depend on.
      m.selectCell(m.dbgLancamentos, row, TfrmManutIntegra::kColContaCredito);
      if (!m.cdsLancamentos.fieldByName("CDCONTACRED").asString().empty()) continue;
      if (row == 0)
        m.click(m.btnContaCredito);  // picked from the company's ledger accounts
      else
        m.editCell(m.dbgLancamentos, row, TfrmManutIntegra::kColContaCredito, "21201001");
    }
    // With every credit account filled, this second OK is accepted and its result ends the modal
    // call.
    m.click(m.btnOk);
    return m.modalResult();
  });
  wire::Node corrigido = Lib00101::CriaManutencao(entries);

  // Fatal, because refusals[0] is read next and would be out of range if nothing had been refused.
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0], "Linha 1: conta de crédito deve ser informada.");
  EXPECT_DOUBLE_EQ(parte, 1260.0);
  EXPECT_EQ(session.ui.count(Kind::Pick, "Conta Contábil"), 1);
  ASSERT_TRUE(corrigido.isPacket());
  for (std::size_t i = 0; i < corrigido.packet().rows.size(); ++i)
    EXPECT_EQ(corrigido.packet().at(i, "CDCONTACRED").text(), "21201001");
  // The window stays for the caller to release.
  EXPECT_NE(Lib00101::frmManutIntegra, nullptr);

  auto args = server::demo::saveArgs(spec, "DEMO", date(2026, 12, 14));
  // Argument 3 carries the accounting lines. The rest is the same save that got ERRO3 before, so
  // the OK below is due to the corrected lines alone.
  args.at(3) = corrigido;
  auto reply = session.server.call("GeraContas", args);
  EXPECT_EQ(testsupport::DemoServer::codes(reply).at(0), "OK");
}

// Corrections the server would refuse never leave the window; abandoning gives null.
TEST_F(Lib00101Test, OkRefusesLinesThatCannotBePosted) {
  wire::Node entries = proposta(contrato("0000103", "000014"));
  ASSERT_TRUE(entries.isPacket());
  const std::size_t linhas = entries.packet().rows.size();
  // Fills the one thing the proposal lacks, so each case below starts from acceptable lines and
  // its error can come only from its own edit.
  for (std::size_t i = 0; i < linhas; ++i)
    entries.packet().rows[i][static_cast<std::size_t>(entries.packet().fieldIndex("CDCONTACRED"))] =
        wire::Value(std::string("21201001"));

  // The row counts from zero while the messages count from one: row 1 is reported as "Linha 2".
  // The text is what an operator would type into the cell.
  struct Case {
    const char* what;
    int row, column;
    const char* text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no debit account", 0, TfrmManutIntegra::kColContaDebito, "",
       "Linha 1: conta de débito deve ser informada."},
      {"zero amount", 1, TfrmManutIntegra::kColValor, "0",
       "Linha 2: valor deve ser maior que zero."},
      {"unknown account", 1, TfrmManutIntegra::kColContaCredito, "99999999",
       "Linha 2: conta contábil 99999999 não cadastrada para a empresa."},
      {"total differs", 0, TfrmManutIntegra::kColValor, "1.000,00",
       "Total dos lançamentos (1.060,00) difere do valor a contabilizar (1.260,00)."},
  };
  // Every case opens the window again from the same entries. Cancelling drops the edit, so no case
  // inherits the previous one's mistake.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.ui.clearLog();
    bool stillOpen = false;
    session.ui.modal([&](toolkit::Form& f) {
      auto& m = dynamic_cast<TfrmManutIntegra&>(f);
      m.editCell(m.dbgLancamentos, c.row, c.column, c.text);
      EXPECT_EQ(m.click(m.btnOk), toolkit::Outcome::Aborted);
      // Read before cancelling, to show that the refused OK itself left the window open.
      stillOpen = m.visible();
      m.click(m.btnCancelar);
      return m.modalResult();
    });
    EXPECT_TRUE(Lib00101::CriaManutencao(entries).isNull());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(session.ui.errors(), std::vector<std::string>{c.error});
  }

  // The amount may be split differently between the lines, as long as the total stays.
  session.ui.modal([&](toolkit::Form& f) {
    auto& m = dynamic_cast<TfrmManutIntegra&>(f);
    m.editCell(m.dbgLancamentos, 0, TfrmManutIntegra::kColValor, "1.000,00");
    // The total follows each edit at once: 1.000,00 plus the untouched 60,00. The next edit brings
    // it back to 1.000,00 + 260,00 = 1.260,00, which OK accepts.
    EXPECT_EQ(m.edtTotal.text(), "1.060,00");
    m.editCell(m.dbgLancamentos, 1, TfrmManutIntegra::kColValor, "260,00");
    EXPECT_EQ(m.edtTotal.text(), "1.260,00");
    m.click(m.btnOk);
    return m.modalResult();
  });
  wire::Node dividido = Lib00101::CriaManutencao(entries);
  ASSERT_TRUE(dividido.isPacket());
  EXPECT_DOUBLE_EQ(dividido.packet().at(1, "VRLANCTB").number(), 260.0);
}

}  // namespace
