/*
 * Enters a new loan contract through the screen's own controls, then reads the database directly
 * to report what was stored. type opens the insert and fills the header, the installments and the
 * two movements, and confirm clicks the button. stored and rows then open read transactions of
 * their own on the same server, and tableCounts asks it for row counts, so the results come from
 * the tables and not from the screen. type has to run before confirm, and with an empty error log,
 * because it asserts that no error is recorded.
 */
#include "save_fixture.hpp"

#include <gtest/gtest.h>

namespace savetest {

using toolkit::Outcome;

Saving::Saving(server::storage::Dialect dialect)
    : ScreenEnv(screentest::Options{.dialect = dialect}) {}

std::string Saving::errors() const {
  return ::testing::PrintToString(ui.errors());
}

void Saving::type(const Novo& n) {
  auto& f = form();
  ASSERT_EQ(chooseCompany("1"), Outcome::Done) << errors();
  ASSERT_EQ(f.click(f.sbtIncluir), Outcome::Done) << errors();
  // Each code typed and left, so that its field check runs as the operator meets it.
  auto typed = [&](toolkit::Control& c, const std::string& text) {
    // A failed assertion here leaves only this lambda, and type goes on with the next field;
    // callers therefore test HasFatalFailure after type.
    ASSERT_EQ(f.type(c, text), Outcome::Done) << c.name() << errors();
  };
  // The screen takes the supplier's NRINSJURFORN, while the stored contract holds the code ending
  // in 7. The block ends the read transaction's scope before typing goes on.
  std::string supplier;
  {
    auto tx = server.db().begin(server::storage::Mode::Read);
    supplier = tx.query("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = ?",
                        {server::storage::Param(std::string("000000000000000000007"))})[0]
                   .text(0);
  }
  typed(f.medFilial, "0001");
  typed(f.medInscForn, supplier);
  typed(f.medTipoOper, "01");
  typed(f.medDocumento, n.documento);
  typed(f.edtSerie, "1");
  typed(f.depDtContrato, n.contrato);
  typed(f.DtPrimVen, n.primeiro);
  typed(f.dbeQuant, n.quant);
  typed(f.medTipoConta, n.tipoConta);
  typed(f.nedVrTotal, n.total);
  // Schedules 1 and 2 take a rate and leave juros unused; schedule 0 takes the interest amount,
  // and an empty juros leaves that field untouched.
  if (n.amortizacao != 0) {
    ASSERT_EQ(f.chooseItem(f.cbbAmortiza, n.amortizacao), Outcome::Done) << errors();
    typed(f.nedVRTXJUROSEMP, n.taxa);
  } else if (!n.juros.empty()) {
    typed(f.nedVrTotAjust, n.juros);
  }
  if (f.dbeCdTpAjuste.enabled()) typed(f.dbeCdTpAjuste, "0001");
  typed(f.dbeTpBaixa, "01");
  // Moving to the grid leaves the header, which generates the installments, so it comes after the
  // last header field and before the credit page.
  ASSERT_EQ(f.focus(f.dbgContas), Outcome::Done) << errors();
  ASSERT_TRUE(ui.errors().empty()) << errors();

  ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done) << errors();
  // The boxes go checked, grey (which still counts as ticked), unchecked.
  for (auto [wanted, box] : {std::pair{n.debito, &f.chbDebitoIOF}, {n.credito, &f.chbCreditoConta}})
    for (int i = 0; !wanted && i < 3 && box->state() != toolkit::CheckState::Unchecked; ++i)
      ASSERT_EQ(f.click(*box), Outcome::Done) << errors();
  // With both boxes ticked the account is typed once, on the debit side, and both movements are
  // stored with 001. The credit's own account field is filled only when there is no debit.
  if (n.debito) {
    typed(f.dbeCdCCor, "001");
    typed(f.medTpLancDeb, "0001");
    typed(f.dbeDocDeb, "5501");
    typed(f.nedValorDeb, n.iof);
  } else if (n.credito) {
    typed(f.medCdRedu, "001");
  }
  if (n.credito) {
    typed(f.medTpLanc, "0001");
    typed(f.edtDocumento, "5500");
  }
  // Takes the focus off the last field typed. The credit's description is chosen whenever the
  // credit is ticked, since its fields are filled last.
  if (n.credito || n.debito) {
    ASSERT_EQ(f.focus(n.credito ? f.edtDsLancamento : f.dbeDsLancDeb), Outcome::Done) << errors();
  }
  ASSERT_TRUE(ui.errors().empty()) << errors();
}

// Returns the outcome without asserting it, so that a test can also expect Aborted.
Outcome Saving::confirm() {
  return form().click(form().sbtConfirmar);
}

// NULL becomes "~", which keeps it apart from an empty text: the columns 001 and NULL give
// "001|~".
std::vector<std::string> Saving::rows(const std::string& sql, const server::storage::Params& p) {
  auto tx = server.db().begin(server::storage::Mode::Read);
  auto result = tx.query(sql, p);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < result.size(); ++i) {
    std::string line;
    for (int c = 0; c < result.columnCount(); ++c) {
      if (c) line += '|';
      line += result[i].isNull(c) ? "~" : result[i].text(c);
    }
    out.push_back(line);
  }
  return out;
}

// The number is matched as stored, padded to ten digits: 7700001 typed is 0007700001 here. One
// read transaction serves all the queries.
Stored Saving::stored(const std::string& document) {
  using server::storage::Param;
  Stored out;
  auto tx = server.db().begin(server::storage::Mode::Read);
  auto e = tx.query(
      "SELECT E.IDTIPOEMP, E.QTPARCELAEMP, E.CDFORNECED, E.CDSERIEENTR, E.CDTPCTPAGAR,"
      " E.CDAJUCTPAG, E.CDTPBAIXAPAG, E.DTCONTRATOEMP, E.DTPRIVENCEMP, E.CDTPGARANTIAEMP,"
      " E.VRTOTALEMP, E.VRTOTALAJUSTEMP, E.CDFILIPROC, E.NRSEQUENCIALEMP, E.NRLANCTONF"
      " FROM EMPRESTIMO E, DOCUMENTOPAG D WHERE D.CDFILIAL = E.CDFILIPROC"
      " AND D.NRLANCTONF = E.NRLANCTONF AND D.NRDOCUMENTO = ?",
      {Param(document)});
  out.contracts = static_cast<int>(e.size());
  // With no match or several, only contracts is set and the rest keeps its defaults, so check
  // contracts first.
  if (e.size() != 1) return out;
  auto r = e[0];
  out.header = r.text(0) + "|" + std::to_string(r.integer(1)) + "|" + r.text(2) + "|" + r.text(3) +
               "|" + r.text(4) + "|" + (r.isNull(5) ? "~" : r.text(5)) + "|" +
               (r.isNull(6) ? "~" : r.text(6)) + "|" + r.date(7).br() + "|" + r.date(8).br() + "|" +
               (r.isNull(9) ? "~" : r.text(9));
  out.total = r.money(10);
  out.interest = r.money(11);
  // Two keys lead on from here: branch with entry finds the document's accounts, branch with
  // sequence finds the contract's movements.
  const std::string branch = r.text(12), sequence = r.text(13), entry = r.text(14);
  for (auto a : tx.query("SELECT VRATUAPAG, VRAJUSTE, CDFILIBPAG, NRLANBOLPAG, NRLANCTBDOC"
                         " FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?",
                         {Param(branch), Param(entry)})) {
    ++out.accounts;
    out.principal += a.money(0);
    out.accountInterest += a.money(1);
    // Bills are looked up from each account, so a bill is counted once for each account that
    // points to it.
    auto b = tx.query("SELECT VRFINALBPAG FROM BOLETOPAG WHERE CDFILIBPAG = ? AND NRLANBOLPAG = ?",
                      {Param(a.text(2)), Param(a.text(3))});
    for (auto bill : b) {
      ++out.bills;
      out.billValues += bill.money(0);
    }
    for (auto adj : tx.query("SELECT VRAJBOLPAG FROM AJUSTEBOLPAG WHERE CDFILIAL = ?"
                             " AND NRLANBOLPAG = ? AND IDORIGAJBPAG = '4'",
                             {Param(a.text(2)), Param(a.text(3))})) {
      ++out.adjustments;
      out.adjustmentValues += adj.money(0);
    }
  }
  // Table and column names cannot be bound as parameters, so they are joined into the text from
  // the literals passed below; the keys are bound. The inner join drops a movement that has no
  // bank movement.
  auto movement = [&](const char* table, const char* type, const char* value, const char* date,
                      std::string& into) {
    auto m = tx.query(std::string("SELECT M.CDREDUCONT, M.") + type + ", M." + value + ", M." +
                          date + ", B.NRDOCMBANC, B.VRMOVBANC, M.LANCCONT FROM " + table +
                          " M, MOVBANCO B WHERE B.NRMOVBANC = M.NRMOVBANC AND M.CDFILIPROC = ?"
                          " AND M.NRSEQUENCIALEMP = ?",
                      {Param(branch), Param(sequence)});
    // Anything but exactly one row leaves the text empty, which tests read as no movement.
    if (m.size() != 1) return;
    into = m[0].text(0) + "|" + m[0].text(1) + "|" + std::to_string(m[0].money(2)) + "|" +
           m[0].date(3).br() + "|" + (m[0].isNull(4) ? "~" : m[0].text(4)) + "|" +
           std::to_string(m[0].money(5));
  };
  movement("CREDITOEMP", "CDTPCREDBANC", "VRMOVICRED", "DTMOVICRED", out.credit);
  movement("DEBITOEMP", "CDTPDEBIBANC", "VRMOVIDEBI", "DTMOVIDEBI", out.debit);
  // UNION removes repeated entry numbers, and lines are summed by origin, not by entry. A loan of
  // 1000 with 100 interest and 12,5 IOF gives "C|1|100000", "D|1|1250", "P|2|110000", in that
  // order.
  for (auto l : tx.query(
           "SELECT L.IDORIGEM, COUNT(*), SUM(L.VRLANCTB) FROM LANCCONTABIL L WHERE L.NRLANCTB IN"
           " (SELECT NRLANCTBDOC FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?"
           " UNION SELECT LANCCONT FROM CREDITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?"
           " UNION SELECT LANCCONT FROM DEBITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?)"
           " GROUP BY L.IDORIGEM ORDER BY L.IDORIGEM",
           {Param(branch), Param(entry), Param(branch), Param(sequence), Param(branch),
            Param(sequence)}))
    out.entries.push_back(l.text(0) + "|" + std::to_string(l.integer(1)) + "|" +
                          std::to_string(l.money(2)));
  return out;
}

// Counts rows in a fixed table order, so two results compare directly. A value changed in place
// does not show.
std::vector<std::int64_t> Saving::tableCounts() {
  std::vector<std::int64_t> out;
  for (const char* t : {"DOCUMENTOPAG", "EMPRESTIMO", "CONTAPAGAR", "BOLETOPAG", "AJUSTEBOLPAG",
                        "MOVBANCO", "CREDITOEMP", "DEBITOEMP", "LANCCONTABIL"})
    out.push_back(server.count(std::string("SELECT COUNT(*) FROM ") + t));
  return out;
}

}  // namespace savetest
