// The contracts' history: every write of a contract leaves one record with the values before
// and after of what it changed, in the write's own transaction; refusals leave none; records
// outlive the contract, no call changes them, and only the contract's company reads them.

#include <algorithm>

#include "methods_fixture.hpp"

namespace mtest {
namespace {

METHODS_SUITE(HistoryTest);

struct Record {
  std::string method, description;
  // "item|action|label|before|after", in the record's order.
  std::vector<std::string> changes;
};

std::vector<Record> historyOf(Env& e, const std::string& company, const Saved& c,
                              const std::string& op = "DEMO") {
  auto r = e.result("GetHistorico", {company, c.branch, c.sequence}, op).array();
  const wire::Packet& records = packet(r.at(0));
  const wire::Packet& items = packet(r.at(1));
  std::vector<Record> out;
  for (std::size_t i = 0; i < records.rows.size(); ++i) {
    Record rec{cell(records, i, "NMMETODO"), cell(records, i, "DSHISTORICO"), {}};
    for (std::size_t j = 0; j < items.rows.size(); ++j)
      if (cell(items, j, "NRHISTORICO") == cell(records, i, "NRHISTORICO"))
        rec.changes.push_back(cell(items, j, "DSITEM") + "|" + cell(items, j, "DSACAO") + "|" +
                              cell(items, j, "DSCAMPO") + "|" + cell(items, j, "DSANTES") + "|" +
                              cell(items, j, "DSDEPOIS"));
    out.push_back(std::move(rec));
  }
  return out;
}

bool has(const Record& r, const std::string& change) {
  return std::find(r.changes.begin(), r.changes.end(), change) != r.changes.end();
}

void put(wire::Packet& p, std::size_t row, const char* field, wire::Value v) {
  p.rows.at(row)[p.fieldIndex(field)] = std::move(v);
}

wire::Packet installments(Env& e, const Saved& c) {
  return packet(e.result("GetParcelas", {c.branch, c.entry, "00"}));
}

std::int64_t records(Env& e) {
  return e.count("SELECT COUNT(*) FROM HISTEMPRESTIMO");
}

TEST_P(HistoryTest, EachWriteLeavesOneRecordOfWhatItChanged) {
  auto& e = env();
  auto s = e.spec();
  s.total = 200000;
  s.interest = 20000;
  s.installments = 2;
  s.debit = MovementSpec{"001", "0001", 700, {}, "", "IOF"};
  auto c = e.save(s);

  // The include: the header, both accounts and the debit, every field as stored.
  auto h = historyOf(e, "01", c);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].method, "GeraContas");
  EXPECT_EQ(h[0].description, "Inclusão do contrato");
  EXPECT_TRUE(has(h[0], "Contrato|Incluído|Valor do empréstimo||2.000,00"));
  EXPECT_TRUE(has(h[0], "Conta 00/001|Incluído|Valor||1.000,00"));
  EXPECT_TRUE(has(h[0], "Conta 00/002|Incluído|Ajuste||100,00"));
  EXPECT_TRUE(has(h[0], "Débito|Incluído|Valor||7,00"));

  // A header change: what changed and nothing else.
  auto args = server::demo::saveArgs(s, "DEMO", date(2026, 12, 14));
  auto header = args[0].packet();
  put(header, 0, "NRSEQUENCIALEMP", c.sequence);
  put(header, 0, "CDTPGARANTIAEMP", "03");
  put(header, 0, "DSAJUSTEEMP", "Renegociado");
  e.result("SetUpdEmprestimo", {header});
  h = historyOf(e, "01", c);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].method, "SetUpdEmprestimo");  // newest first
  EXPECT_EQ(h[0].changes.size(), 2u);
  EXPECT_TRUE(has(h[0], "Contrato|Alterado|Tipo de garantia||03"));
  EXPECT_TRUE(has(h[0], "Contrato|Alterado|Observação||Renegociado"));
  // The same header again changes nothing and records nothing.
  e.result("SetUpdEmprestimo", {header});
  EXPECT_EQ(historyOf(e, "01", c).size(), 2u);

  // The debit's description.
  auto debit = args[6].packet();
  const std::string was = cell(debit, 0, "DSMOVIDEBI");
  put(debit, 0, "DSMOVIDEBI", "Tarifa e IOF");
  ASSERT_EQ(text(e.result("UpdDebito", {header, debit, false, wire::Node()}).array().at(0)), "OK");
  h = historyOf(e, "01", c);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].method, "UpdDebito");
  EXPECT_TRUE(has(h[0], "Débito|Alterado|Descrição|" + was + "|Tarifa e IOF")) << h[0].changes[0];

  // Re-scheduling the last installment into two.
  auto loaded = installments(e, c);
  wire::Packet p;
  p.fields = loaded.fields;
  p.rows.push_back(loaded.rows.back());
  put(p, 0, "VRATUAPAG", 400.0);
  put(p, 0, "VRAJUSTE", 40.0);
  put(p, 0, "CDMOTIPARC", "01");
  wire::Row added(p.fields.size());
  p.rows.push_back(added);
  put(p, 1, "NRSEQVENPAG", "00");
  put(p, 1, "NRPARCELAPAG", "03");
  put(p, 1, "DTATUAVENPAG", date(2027, 3, 10));
  put(p, 1, "VRATUAPAG", 600.0);
  put(p, 1, "VRAJUSTE", 60.0);
  put(p, 1, "CDMOTIPARC", "01");
  put(p, 1, "IDSTATPAG", "A");
  ASSERT_EQ(text(e.result("SetParcelamento", {c.branch, c.sequence, false, p})), "");
  h = historyOf(e, "01", c);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0].method, "SetParcelamento");
  EXPECT_TRUE(has(h[0], "Conta 00/002|Alterado|Valor|1.000,00|400,00"));
  EXPECT_TRUE(has(h[0], "Conta 00/003|Incluído|Valor||600,00"));

  // The last installment deleted gives its amounts back.
  ASSERT_EQ(text(e.result("SetExcluiUltParcela", {installments(e, c), "0001", c.branch})), "");
  h = historyOf(e, "01", c);
  ASSERT_EQ(h.size(), 5u);
  EXPECT_EQ(h[0].method, "SetExcluiUltParcela");
  EXPECT_TRUE(has(h[0], "Conta 00/003|Excluído|Valor|600,00|"));
  EXPECT_TRUE(has(h[0], "Conta 00/002|Alterado|Valor|400,00|1.000,00"));

  // One due date deleted.
  auto accounts =
      packet(e.result("GetContasParcelas", {wire::Node(), c.branch, c.entry, "00"}).array().at(1));
  wire::Packet delta;
  delta.fields = accounts.fields;
  delta.rows = {accounts.rows[0]};
  delta.states = {wire::RowState::Deleted};
  delta.originals = {accounts.rows[0]};
  ASSERT_EQ(
      text(e.result("SetExcluir", {"V", delta, c.branch, c.branch, date(2027, 2, 10), "01",
                                   "Operador", c.branch, c.sequence, wire::Node(), wire::Node()})),
      "");
  h = historyOf(e, "01", c);
  ASSERT_EQ(h.size(), 6u);
  EXPECT_EQ(h[0].description, "Exclusão de vencimento");
  EXPECT_TRUE(has(h[0], "Conta 00/001|Excluído|Valor|1.000,00|"));

  // The whole document: every record before it stays as it was, and the history is still read
  // by the contract and by its document number.
  const auto before = h;
  ASSERT_EQ(text(e.result("SetExcluir",
                          {"D", wire::Node::Array{wire::Node(c.branch), wire::Node(c.entry)},
                           c.branch, c.branch, date(2027, 1, 10), "01", "Operador", c.branch,
                           c.sequence, wire::Node(), wire::Node()})),
            "");
  ASSERT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 0);
  h = historyOf(e, "01", c);
  ASSERT_EQ(h.size(), 7u);
  EXPECT_EQ(h[0].description, "Exclusão do documento");
  EXPECT_TRUE(has(h[0], "Contrato|Excluído|Valor do empréstimo|2.000,00|"));
  EXPECT_TRUE(has(h[0], "Débito|Excluído|Descrição|Tarifa e IOF|"));
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(h[i + 1].method, before[i].method);
    EXPECT_EQ(h[i + 1].changes, before[i].changes);
  }
  auto byDocument = e.result("GetHistoricoDocumento", {"01", s.document}).array();
  EXPECT_EQ(packet(byDocument.at(0)).rows.size(), 7u);
  auto padded = e.result("GetHistoricoDocumento", {"01", "000" + s.document}).array();
  EXPECT_EQ(packet(padded.at(0)).rows.size(), 7u);
  const wire::Packet& first = packet(byDocument.at(0));
  EXPECT_EQ(cell(first, 0, "CDOPERADOR"), "DEMO");
  EXPECT_EQ(cell(first, 0, "CDFILIPROC"), c.branch);
  EXPECT_EQ(cell(first, 0, "DTHISTORICO").size(), 20u);  // 2026-12-19T18:30:05Z
  EXPECT_EQ(cell(first, 0, "DTHISTORICO").back(), 'Z');
}

TEST_P(HistoryTest, RefusedWritesLeaveNoRecordAndAResendSaysItWasCorrected) {
  auto& e = env();
  auto s = e.spec("02");
  s.total = 300000;
  auto c = e.save(s);
  const std::int64_t stored = records(e);
  ASSERT_EQ(stored, 1);

  // The same document again: refused, nothing recorded.
  EXPECT_EQ(e.codes(e.call("GeraContas", server::demo::saveArgs(s, "DEMO", date(2026, 12, 14))))[0],
            "ERRO1");
  EXPECT_EQ(records(e), stored);

  // A credit whose accounting is incomplete: proposals back, nothing written or recorded; sent
  // again with the corrected entries it is recorded once, as corrected.
  auto t = s;
  t.credit = MovementSpec{"005", "0001", 0, {}, "", ""};
  auto args = server::demo::saveArgs(t, "DEMO", date(2026, 12, 14));
  auto header = args[0].packet();
  put(header, 0, "NRSEQUENCIALEMP", c.sequence);
  auto credit = args[2].packet();
  auto r = e.result("UpdCredito", {header, credit, false, wire::Node()}).array();
  ASSERT_EQ(text(r.at(0)), "ERRO3C");
  EXPECT_EQ(records(e), stored);
  auto proposal = r.at(1).packet();
  put(proposal, 0, "CDCONTADEB", "11102009");
  ASSERT_EQ(text(e.result("UpdCredito", {header, credit, false, proposal}).array().at(0)), "OK");
  auto h = historyOf(e, "02", c);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].description, "Alteração do crédito (contabilização corrigida)");
  EXPECT_TRUE(has(h[0], "Crédito|Incluído|Valor||3.000,00"));

  // A fault: written off, the header change is refused whole.
  e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRPARCELAPAG = '001'");
  put(header, 0, "DSAJUSTEEMP", "Outra");
  EXPECT_TRUE(e.call("SetUpdEmprestimo", {header}).fault.has_value());
  EXPECT_EQ(records(e), stored + 1);
}

TEST_P(HistoryTest, RecordsCannotBeChangedOrDeletedAndOnlyTheirCompanyReadsThem) {
  auto& e = env();
  auto c = e.save(e.spec("02"));
  ASSERT_EQ(records(e), 1);
  EXPECT_ANY_THROW(e.exec("UPDATE HISTEMPRESTIMO SET DSHISTORICO = 'x'"));
  EXPECT_ANY_THROW(e.exec("DELETE FROM HISTEMPRESTIMO"));
  EXPECT_ANY_THROW(e.exec("UPDATE HISTEMPRESTIMOITEM SET DSDEPOIS = 'x'"));
  EXPECT_ANY_THROW(e.exec("DELETE FROM HISTEMPRESTIMOITEM"));
  EXPECT_EQ(records(e), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM HISTEMPRESTIMO WHERE DSHISTORICO = 'x'"), 0);

  // RESTRITO does not reach company 02: refused before anything is read.
  EXPECT_EQ(e.post("GetHistorico", {"02", c.branch, c.sequence}, "RESTRITO").status, 403);
  EXPECT_EQ(e.post("GetHistoricoDocumento", {"02", "1"}, "RESTRITO").status, 403);
  // Asked under a company it reaches, another company's contract has no history.
  auto other = e.result("GetHistorico", {"01", c.branch, c.sequence}, "RESTRITO").array();
  EXPECT_TRUE(packet(other.at(0)).rows.empty());
  EXPECT_EQ(historyOf(e, "02", c).size(), 1u);
}

}  // namespace
}  // namespace mtest
