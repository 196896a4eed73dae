// Stored contracts: the changed-by-other check, re-scheduling, deletions and updates.

#include <functional>

#include "methods_fixture.hpp"
#include "server/methods/layouts.hpp"

namespace mtest {
namespace {

// Each test runs once per configured database dialect. GoogleTest builds a new fixture object for
// each run, so env() makes a new Env and no contract carries over from another test. The
// unfiltered counts below (two rows in CONTAPAGAR, one in CREDITOEMP) rely on that.
METHODS_SUITE(MaintainTest);

// A contract of two installments of 1.000,00 with 100,00 interest each, due 10/01 and 10/02.
Saved twoOfAThousand(Env& e, const std::string& company = "01") {
  auto s = e.spec(company);
  // Spec amounts are integers in cents for the whole contract: 200000 over 2 installments is
  // 1.000,00 each, and 20000 of interest is 100,00 each. Packets carry the same amounts as doubles
  // in currency units, 1000.0 and 100.0.
  s.total = 200000;
  s.interest = 20000;
  s.installments = 2;
  return e.save(s);
}

// Returns the packet by value: packet() gives a reference into the answer node, which is a
// temporary here and is gone once the return statement ends. With the default "00" both
// installments of a two-installment contract come back; the SAC test passes "01".
wire::Packet installments(Env& e, const Saved& c, const std::string& due = "00") {
  return packet(e.result("GetParcelas", {c.branch, c.entry, due}));
}

// Row cells are positional, so the name is turned into an index through the packet's field list.
// The fields must therefore be set, and the row must exist at full width, before the first put.
void put(wire::Packet& p, std::size_t row, const char* field, wire::Value v) {
  p.rows.at(row)[p.fieldIndex(field)] = std::move(v);
}

// The re-scheduling packet of the screen: the last installment changed and new ones added.
wire::Packet rescheduling(
    const wire::Packet& loaded, std::int64_t keep, std::int64_t keepAdj,
    const std::vector<std::tuple<std::string, wire::Date, double, double>>& added) {
  wire::Packet p;
  p.fields = loaded.fields;
  p.rows.push_back(loaded.rows.back());
  // keep and keepAdj come in cents and are divided here, while the values in added are already in
  // currency units. The usual call passes 40000 and 4000 with 600.0 and 60.0, so the rows add up
  // to 1.000,00 and 100,00, the amounts of the installment being split.
  put(p, 0, "VRATUAPAG", static_cast<double>(keep) / 100);
  put(p, 0, "VRAJUSTE", static_cast<double>(keepAdj) / 100);
  put(p, 0, "CDMOTIPARC", "01");
  for (auto& [number, due, value, adj] : added) {
    // A new row needs one cell per field before put can index into it; cells not set below keep
    // their default value. Only the sequence is copied from the loaded rows, which ties the new
    // installment to the same contract.
    wire::Row row(p.fields.size());
    p.rows.push_back(row);
    std::size_t i = p.rows.size() - 1;
    put(p, i, "NRSEQVENPAG", cell(loaded, 0, "NRSEQVENPAG"));
    put(p, i, "NRPARCELAPAG", number);
    put(p, i, "DTATUAVENPAG", due);
    put(p, i, "VRATUAPAG", value);
    put(p, i, "VRAJUSTE", adj);
    put(p, i, "CDMOTIPARC", "01");
    put(p, i, "IDSTATPAG", "A");
  }
  return p;
}

// The checks that name a stored document or bill reach only the operator's companies, and a
// key of a company out of reach is refused whether or not its document or bill exists, so the
// answer never tells which.
TEST_P(MaintainTest, ChecksOfAnotherCompanysDocumentOrBillAreRefused) {
  auto& e = env();
  auto other = twoOfAThousand(e, "02");
  auto inst = installments(e, other);
  // GetVerificaAjBoleto and GetAjustes are keyed by bill, not by document, so their key is taken
  // from the contract's first installment.
  const std::string billBranch = cell(inst, 0, "CDFILIBPAG"), bill = cell(inst, 0, "NRLANBOLPAG");
  const std::string missing = "9999999";
  // Only the entry varies, so the stored and the absent call differ in nothing but whether the
  // document exists.
  auto deleteArgs = [&](const std::string& entry) {
    return std::vector<wire::Node>{"D",
                                   wire::Node::Array{wire::Node(other.branch), wire::Node(entry)},
                                   other.branch,
                                   other.branch,
                                   date(2027, 1, 10),
                                   "01",
                                   "Operador",
                                   other.branch,
                                   other.sequence,
                                   wire::Node(),
                                   wire::Node()};
  };
  const struct {
    std::string method;
    std::vector<wire::Node> stored, absent;
    bool read;  // also answered to DEMO, who reaches company 02
  } calls[] = {
      {"GetCntAlterada",
       {other.branch, other.entry, "00", "001", "A", 1000.0, date(2027, 1, 10)},
       {other.branch, missing, "00", "001", "A", 1000.0, date(2027, 1, 10)},
       true},
      {"GetVdContasDocumento", {other.branch, other.entry}, {other.branch, missing}, true},
      {"GetParcelas", {other.branch, other.entry, "00"}, {other.branch, missing, "00"}, true},
      {"GetContasParcelas",
       {wire::Packet{}, other.branch, other.entry, "00"},
       {wire::Packet{}, other.branch, missing, "00"},
       true},
      {"GetVerificaAjBoleto", {billBranch, bill}, {billBranch, "99999999"}, true},
      {"GetAjustes", {billBranch, bill}, {billBranch, "99999999"}, true},
      {"SetExcluir", deleteArgs(other.entry), deleteArgs(missing), false},
  };
  for (const auto& c : calls) {
    // Both calls must give the same status. A 403 for the stored key and some other answer for the
    // absent one would tell the operator which documents exist.
    EXPECT_EQ(e.post(c.method, c.stored, "RESTRITO").status, 403) << c.method << " stored";
    EXPECT_EQ(e.post(c.method, c.absent, "RESTRITO").status, 403) << c.method << " absent";
    // SetExcluir stops here: posted by an operator who reaches company 02 it would delete the
    // contract whose rows are counted after the loop.
    if (!c.read) continue;
    // With company 02 in reach the same arguments answer 200 even for a missing key, which shows
    // that the 403 above comes from the operator's reach and not from malformed arguments.
    EXPECT_EQ(e.post(c.method, c.stored).status, 200) << c.method;
    EXPECT_EQ(e.post(c.method, c.absent).status, 200) << c.method;
  }
  // The contract is still whole.
  EXPECT_EQ(installments(e, other).rows.size(), inst.rows.size());
}

TEST_P(MaintainTest, ChangeCheckNamesWhatChanged) {
  auto& e = env();
  auto c = twoOfAThousand(e);
  // The arguments after the key are the values the screen last loaded; the reply is empty when the
  // stored installment still matches them, otherwise a code for the difference.
  auto check = [&](const std::string& parcel, const std::string& status, double value,
                   wire::Date due) {
    return text(e.result("GetCntAlterada", {c.branch, c.entry, "00", parcel, status, value, due}));
  };
  const auto due = date(2027, 2, 10);
  // The baseline matches installment 002 as stored. Each check after it changes one argument, so
  // each code has a single cause; a number with no stored installment, 003, reads as deleted.
  EXPECT_EQ(check("002", "A", 1000.0, due), "");
  EXPECT_EQ(check("2", "A", 1000.0, due), "");  // numbers compare whatever their width
  EXPECT_EQ(check("003", "A", 1000.0, due), "DOC_EXC");
  EXPECT_EQ(check("002", "V", 1000.0, due), "DOC_TP");
  EXPECT_EQ(check("002", "A", 999.99, due), "CNT_VRDIF");
  EXPECT_EQ(check("002", "A", 1000.0, date(2027, 2, 9)), "CNT_PROR");
  // The screen still believes the status is "A". A stored 'B' gets a code of its own, not the
  // DOC_TP that the status mismatch above gave.
  e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRPARCELAPAG = '001'");
  EXPECT_EQ(check("001", "A", 1000.0, date(2027, 1, 10)), "CNTBAIXADA");

  auto loaded = installments(e, c);
  // Installment 001 is still written off, which does not stop 002 from being split. Afterwards 002
  // holds 400,00 and not the 1.000,00 the screen passes, yet the reply is CNT_PAR and not
  // CNT_VRDIF: the re-scheduling is reported ahead of the value difference it causes.
  auto p = rescheduling(loaded, 40000, 4000, {{"03", date(2027, 3, 10), 600.0, 60.0}});
  ASSERT_EQ(text(e.result("SetParcelamento", {c.branch, c.sequence, false, p})), "");
  EXPECT_EQ(check("002", "A", 1000.0, due), "CNT_PAR");
}

TEST_P(MaintainTest, ReschedulingSplitsTheLastInstallmentAndItsBill) {
  auto& e = env();
  auto c = twoOfAThousand(e);
  auto loaded = installments(e, c);
  // The last installment of 1.000,00 plus 100,00 is split into 400,00 plus 40,00 and 600,00 plus
  // 60,00. Both sums must stay equal to the old amounts or the call is refused.
  auto p = rescheduling(loaded, 40000, 4000, {{"03", date(2027, 3, 10), 600.0, 60.0}});
  ASSERT_EQ(text(e.result("SetParcelamento", {c.branch, c.sequence, false, p})), "");

  auto after = installments(e, c);
  ASSERT_EQ(after.rows.size(), 3u);
  // The number was sent as "03" and is stored with three digits, while NRULTPARC gives the last
  // number with two, on the first row too.
  EXPECT_EQ(cell(after, 2, "NRPARCELAPAG"), "003");
  EXPECT_EQ(cell(after, 0, "NRULTPARC"), "03");
  // The final value is the amount plus its adjustment: 400 + 40 = 440 here and 600 + 60 = 660 for
  // the new row. The changed installment keeps 1000 as its original value, while the new one
  // starts with its own 600.
  EXPECT_EQ(number(after, 1, "VRATUAPAG"), 400.0);
  EXPECT_EQ(number(after, 1, "VRFINALBPAG"), 440.0);
  EXPECT_EQ(number(after, 1, "VRORIGPAG"), 1000.0);
  EXPECT_EQ(number(after, 2, "VRATUAPAG"), 600.0);
  EXPECT_EQ(number(after, 2, "VRORIGPAG"), 600.0);
  EXPECT_EQ(number(after, 2, "VRFINALBPAG"), 660.0);
  EXPECT_EQ(cell(after, 2, "DSMOTIPARC").empty(), false);
  auto adj =
      packet(e.result("GetAjustes", {cell(after, 2, "CDFILIBPAG"), cell(after, 2, "NRLANBOLPAG")}));
  ASSERT_EQ(adj.rows.size(), 1u);
  EXPECT_EQ(number(adj, 0, "VRAJBOLPAG"), 60.0);
  // The origin matters to later calls: ReschedulingRefusals sets this column to '1' and the bill
  // is then refused as having adjustments the loan did not generate.
  EXPECT_EQ(cell(adj, 0, "IDORIGAJBPAG"), "4");

  // Deleting the last installment gives its amounts back to the one before.
  auto now = installments(e, c);
  // The list has to be loaded after the split, because the method refuses one that no longer
  // matches the stored installments (ERRO_CNT_PAR). The merge undoes the split: 400 + 600 = 1000,
  // 40 + 60 = 100, final value 1100.
  ASSERT_EQ(text(e.result("SetExcluiUltParcela", {now, "0001", c.branch})), "");
  auto back = installments(e, c);
  ASSERT_EQ(back.rows.size(), 2u);
  EXPECT_EQ(number(back, 1, "VRATUAPAG"), 1000.0);
  EXPECT_EQ(number(back, 1, "VRFINALBPAG"), 1100.0);
  adj = packet(e.result("GetAjustes", {cell(back, 1, "CDFILIBPAG"), cell(back, 1, "NRLANBOLPAG")}));
  EXPECT_EQ(number(adj, 0, "VRAJBOLPAG"), 100.0);
  // The deleted installment's bill goes with it, leaving one bill per installment.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM BOLETOPAG"), 2);
}

TEST_P(MaintainTest, ReschedulingRefusals) {
  auto& e = env();
  auto c = twoOfAThousand(e);
  const auto later = date(2027, 3, 10);
  // One refusal: before alters the stored rows, change alters the packet, and reply is the exact
  // text expected. Packet edits address row 1, the added installment, since row 0 is the one being
  // kept.
  struct Case {
    const char* what;
    std::function<void(wire::Packet&)> change;
    std::function<void()> before;
    const char* reply;
  };
  auto none = [] {};
  // The order of the cases matters. They share one contract and the database edits stay in place
  // from case to case, so each before that follows another first puts back the column the previous
  // one changed. A case added or moved must keep that chain, or an earlier obstacle may answer in
  // its place.
  const Case cases[] = {
      {"sum of values", [](wire::Packet& p) { put(p, 1, "VRATUAPAG", 500.0); }, none,
       "Soma das parcelas deve ser igual ao valor da conta."},
      {"sum of adjustments", [](wire::Packet& p) { put(p, 1, "VRAJUSTE", 50.0); }, none,
       "Soma dos ajustes das parcelas deve ser igual ao ajuste da conta."},
      {"no motive", [](wire::Packet& p) { put(p, 1, "CDMOTIPARC", ""); }, none,
       "Motivo de parcelamento deve ser informado."},
      {"unknown motive", [](wire::Packet& p) { put(p, 1, "CDMOTIPARC", "99"); }, none,
       "Motivo de parcelamento informado não cadastrado."},
      {"before the entry date",
       [](wire::Packet& p) { put(p, 1, "DTATUAVENPAG", date(2026, 12, 1)); }, none,
       "Data de emissão deve ser maior ou igual à data de entrada."},
      {"single row", [](wire::Packet& p) { p.rows.resize(1); }, none,
       "Operação bloqueada! Número de parcelas deve ser superior a 1."},
      {"real bill", [](wire::Packet&) {}, [&] { e.exec("UPDATE BOLETOPAG SET IDBPAGREAL = 'S'"); },
       "Operação bloqueada! Conta relacionada a um boleto real não pode ser alterada."},
      {"sent to the bank", [](wire::Packet&) {},
       [&] { e.exec("UPDATE BOLETOPAG SET IDBPAGREAL = 'N', IDSITUCNABP = '02'"); },
       "Conta de um boleto enviado ao banco (via CNAB) não pode ser alterada."},
      {"foreign adjustment", [](wire::Packet&) {},
       [&] {
         // Clears the bank status left by the previous case, so that only the adjustment's origin
         // is in the way.
         e.exec("UPDATE BOLETOPAG SET IDSITUCNABP = '01'");
         e.exec("UPDATE AJUSTEBOLPAG SET IDORIGAJBPAG = '1'");
       },
       "Operação bloqueada! Boleto da parcela possui ajustes que não foram gerados pelo "
       "empréstimo."},
      {"written off", [](wire::Packet&) {},
       [&] {
         // Restores the origin that the loan's own adjustments carry before the write-off is
         // tried.
         e.exec("UPDATE AJUSTEBOLPAG SET IDORIGAJBPAG = '4'");
         e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'B'");
       },
       "Operação bloqueada! Conta baixada não pode ser alterada."},
  };
  auto loaded = installments(e, c);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    k.before();
    // The packet is built anew for each case, so unlike the database edits a change never reaches
    // the next one. The sum cases break a valid split: 400 + 500 is 900 and not 1000, 40 + 50 is
    // 90 and not 100.
    auto p = rescheduling(loaded, 40000, 4000, {{"03", later, 600.0, 60.0}});
    k.change(p);
    EXPECT_EQ(text(e.result("SetParcelamento", {c.branch, c.sequence, false, p})), k.reply);
    // A refused call must leave the two original installments and add none.
    EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR"), 2);
  }
}

TEST_P(MaintainTest, ReschedulingIntoAFullMonthNamesTheInstallment) {
  auto& e = env();
  // Company 02 budgets 20.000,00 a month; two installments of 15.000,00 in January and February.
  auto s = e.spec("02");
  s.total = 3000000;
  s.installments = 2;
  auto c = e.save(s);
  auto loaded = installments(e, c);
  // Keeps 5.000,00 in February and moves 10.000,00 to 20 January. January already holds 15.000,00,
  // so it would reach 25.000,00 against a budget of 20.000,00. The reply ends in the number of the
  // installment that does not fit, as the packet sent it.
  auto p = rescheduling(loaded, 500000, 0, {{"03", date(2027, 1, 20), 10000.0, 0.0}});
  EXPECT_EQ(text(e.result("SetParcelamento", {c.branch, c.sequence, false, p})), "ORCFIN_03");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR"), 2);
}

TEST_P(MaintainTest, LastInstallmentDeletionRefusals) {
  auto& e = env();
  auto s = e.spec();
  s.schedule = 'S';
  s.rate = 1;
  auto c = e.save(s);
  // A SAC account holds one installment: nothing to give its amounts back to.
  EXPECT_EQ(text(e.result("SetExcluiUltParcela", {installments(e, c, "01"), "0001", c.branch})),
            "ERRO_ULTIMOVEN");
  auto o = twoOfAThousand(e);
  auto loaded = installments(e, o);
  auto p = rescheduling(loaded, 40000, 4000, {{"03", date(2027, 3, 10), 600.0, 60.0}});
  ASSERT_EQ(text(e.result("SetParcelamento", {o.branch, o.sequence, false, p})), "");
  auto now = installments(e, o);
  // The list in now matches the stored rows at this point, so the write-off of 003 is the only
  // reason left to refuse.
  e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRPARCELAPAG = '003'");
  EXPECT_EQ(text(e.result("SetExcluiUltParcela", {now, "0001", o.branch})), "ERRO_CNTBAIXADA");
  // Reopens 003 first; otherwise the next refusal could come from the write-off and not from the
  // list, which then has two rows against three stored.
  e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'A', VRATUAPAG = VRATUAPAG WHERE NRPARCELAPAG = '003'");
  // The screen's list is stale: another installment was added meanwhile.
  now.rows.pop_back();
  EXPECT_EQ(text(e.result("SetExcluiUltParcela", {now, "0001", o.branch})), "ERRO_CNT_PAR");
  // The count is limited to this contract's entry because the SAC contract saved above has
  // accounts in the same table.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR WHERE NRLANCTONF = ?", {o.entry}), 3);
}

TEST_P(MaintainTest, DocumentCheckNamesTheInstallmentInTheWay) {
  auto& e = env();
  auto c = twoOfAThousand(e);
  EXPECT_EQ(text(e.result("GetVdContasDocumento", {c.branch, c.entry})), "");
  // Marks the bill of installment 002 alone, so the reply has to find the right installment and
  // not just the first. Its number leads the reply with four digits, 0002; a document that does
  // not exist has no installment to name and gives 0000.
  e.exec(
      "UPDATE BOLETOPAG SET IDBPAGREAL = 'S' WHERE NRLANBOLPAG = "
      "(SELECT NRLANBOLPAG FROM CONTAPAGAR WHERE NRPARCELAPAG = '002')");
  EXPECT_EQ(text(e.result("GetVdContasDocumento", {c.branch, c.entry})), "0002_BOL_REAL");
  EXPECT_EQ(text(e.result("GetVdContasDocumento", {c.branch, "9999999999"})), "0000_DOC_EXC");
}

// Arguments of SetExcluir for a whole document: "D" goes with the branch and entry pair as an
// array. The due-date deletions below pass "V" and a change packet in that same position.
std::vector<wire::Node> deleteDocumentArgs(const Saved& c) {
  return {"D",
          wire::Node::Array{wire::Node(c.branch), wire::Node(c.entry)},
          c.branch,
          c.branch,
          date(2027, 1, 10),
          "01",
          "Operador",
          c.branch,
          c.sequence,
          wire::Node(),
          wire::Node()};
}

TEST_P(MaintainTest, DocumentDeletionRemovesEverythingOrNothing) {
  auto& e = env();
  auto s = e.spec();
  // Interest, a credit and a debit are added so that the contract has more than its installments
  // to delete: its movements must go as well, and a partial deletion would show up in the table
  // counts.
  s.interest = 600;
  s.credit = MovementSpec{};
  s.debit = MovementSpec{"001", "0001", 500, {}, "", ""};
  auto c = e.save(s);
  // Taken before any refusal; the counts are compared with it after the refusals and again after
  // the deletion.
  const auto stored = e.tableCounts();

  // Receivable bills paid out of the credit keep it.
  auto tx = e.db().begin(server::storage::Mode::Read);
  auto credits = tx.query("SELECT NRMOVICRED, CDREDUCONT, NRMOVBANC FROM CREDITOEMP");
  auto credit = credits.at(0);
  std::string number = credit.text(0), account = credit.text(1), bank = credit.text(2);
  // The key texts are already copied, so the read transaction is closed before the statements
  // below start writing.
  tx.rollback();
  // The bill is tied to the credit by account and movement number, the same two values GetVeri_Bol
  // is asked with.
  e.exec(
      "INSERT INTO BOLETOREC (CDFILIAL, NRLANBOLREC, CDEMPRESA, CDREDUCONT, NRMOVICRED, "
      "VRBOLREC, DTVENCREC) VALUES ('0001', '0000000077', '01', ?, ?, 1000, ?)",
      {account, number, date(2027, 1, 1)});
  auto bol = packet(e.result("GetVeri_Bol", {account, number}));
  ASSERT_EQ(bol.rows.size(), 1u);
  EXPECT_EQ(cell(bol, 0, "NRLANBOLREC"), "0000000077");
  EXPECT_NE(text(e.result("SetExcluir", deleteDocumentArgs(c))), "");
  // Each obstacle is removed before the next is set, so every refusal has one cause and the final
  // deletion meets none.
  e.exec("DELETE FROM BOLETOREC");
  // A reconciled bank movement keeps the whole document.
  e.exec("UPDATE MOVBANCO SET IDCONCILIADO = 'S' WHERE NRMOVBANC = ?", {bank});
  EXPECT_EQ(text(e.result("SetExcluir", deleteDocumentArgs(c))), "Excl_Nao_Permitida");
  e.exec("UPDATE MOVBANCO SET IDCONCILIADO = 'N'");
  e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRPARCELAPAG = '002'");
  EXPECT_EQ(text(e.result("SetExcluir", deleteDocumentArgs(c))),
            "Operação bloqueada! Conta do empréstimo já foi baixada.");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO"), 1);
  e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'A'");
  // None of the refusals wrote anything, nor a history record.
  EXPECT_EQ(e.tableCounts(), stored);

  // Every row of the contract goes; its history stays, the deletion recorded after the
  // inclusion.
  EXPECT_EQ(text(e.result("SetExcluir", deleteDocumentArgs(c))), "");
  auto left = e.tableCounts();
  // One deletion adds exactly one history record, with at least one item under it.
  EXPECT_EQ(left["HISTEMPRESTIMO"], stored.at("HISTEMPRESTIMO") + 1);
  EXPECT_GT(left["HISTEMPRESTIMOITEM"], stored.at("HISTEMPRESTIMOITEM"));
  for (const auto& [table, n] : left)
    if (!table.starts_with("HIST")) {
      // Holds only because this is the single contract in the database; another saved in this test
      // would leave rows of its own.
      EXPECT_EQ(n, 0) << table;
    }
  EXPECT_EQ(text(e.result("SetExcluir", deleteDocumentArgs(c))),
            "Documento foi excluído por outro usuário.");
  // Repeating the deletion is answered as a document already gone and must not add a second
  // history record.
  EXPECT_EQ(e.tableCounts(), left);
}

// The company checks of a call read each branch's company and the operator's access to each
// company once, however many rows of a packet name them.
TEST_P(MaintainTest, TheCompanyChecksReadEachBranchAndCompanyOncePerCall) {
  auto& e = env();
  auto s = e.spec();
  s.installments = 12;
  auto c = e.save(s);
  // The answer is an array with the accounts packet at index 1. The copy made by auto is needed,
  // since the array belongs to a temporary that ends with this statement.
  auto accounts =
      packet(e.result("GetContasParcelas", {wire::Node(), c.branch, c.entry, "00"}).array().at(1));
  wire::Packet delta;
  delta.fields = accounts.fields;
  // Stops one short of the end: deleting a contract's only remaining due date is refused, so 11 of
  // the 12 accounts go. Rows, states and originals run in parallel, one entry of each per deleted
  // account.
  for (std::size_t i = 0; i + 1 < accounts.rows.size(); ++i) {
    delta.rows.push_back(accounts.rows[i]);
    delta.states.push_back(wire::RowState::Deleted);
    delta.originals.push_back(accounts.rows[i]);
  }
  ASSERT_EQ(delta.rows.size(), 11u);
  int access = 0;
  // The observer holds a reference to the local counter, so it has to be removed before the test
  // returns. The call is checked with EXPECT and not ASSERT so that an unexpected reply still
  // reaches the removal.
  server::storage::setStatementObserver([&](const server::storage::StatementEvent& ev) {
    // Counted in the call's last run (a deletion drawing on a budget runs again once, holding
    // the budget's turn).
    if (ev.kind == server::storage::StatementEvent::Kind::Begin) access = 0;
    if (ev.kind == server::storage::StatementEvent::Kind::Statement &&
        ev.sql.starts_with("SELECT 1 FROM OPERADOR_EMPRESA"))
      ++access;
  });
  EXPECT_EQ(
      text(e.result("SetExcluir", {"V", delta, c.branch, c.branch, date(2027, 2, 10), "01",
                                   "Operador", c.branch, c.sequence, wire::Node(), wire::Node()})),
      "");
  server::storage::setStatementObserver(nullptr);
  // Eleven rows naming the same company cost one access read; a check made per row would count 11.
  EXPECT_EQ(access, 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR"), 1);
}

TEST_P(MaintainTest, DueDateDeletionTakesTheAccountOfTheChangePacket) {
  auto& e = env();
  auto c = twoOfAThousand(e);
  auto accounts =
      packet(e.result("GetContasParcelas", {wire::Node(), c.branch, c.entry, "00"}).array().at(1));
  // The change packet of the screen: the first row deleted, with its values as loaded.
  wire::Packet delta;
  delta.fields = accounts.fields;
  delta.rows = {accounts.rows[0]};
  delta.states = {wire::RowState::Deleted};
  delta.originals = {accounts.rows[0]};
  auto args = [&](const wire::Packet& d) {
    return std::vector<wire::Node>{"V",         d,          c.branch, c.branch,   date(2027, 2, 10),
                                   "01",        "Operador", c.branch, c.sequence, wire::Node(),
                                   wire::Node()};
  };
  // The row to delete stays the same but its original value says 900 against the stored 1.000,00,
  // as if the account had changed after the screen loaded it. The refusal leaves the account in
  // place for the valid deletion that follows.
  auto stale = delta;
  stale.originals[0][stale.fieldIndex("VRATUAPAG")] = wire::Value(900.0);
  EXPECT_EQ(text(e.result("SetExcluir", args(stale))),
            "Operação bloqueada! Valor da conta foi alterado.");
  EXPECT_EQ(text(e.result("SetExcluir", args(delta))), "");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CONTAPAGAR"), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM BOLETOPAG"), 1);
  // The remaining installment is given as both row and original, so no value difference is
  // reported ahead of the single due date.
  auto last = delta;
  last.rows[0] = last.originals[0] = installments(e, c).rows[0];
  EXPECT_EQ(text(e.result("SetExcluir", args(last))),
            "Operação bloqueada! Empréstimo possui apenas um vencimento.");
}

TEST_P(MaintainTest, StoredContractUpdates) {
  auto& e = env();
  auto s = e.spec();
  s.debit = MovementSpec{"001", "0001", 700, {}, "", "IOF"};
  auto c = e.save(s);
  // saveArgs lays out the arguments of a save; the updates reuse its packets, the header at 0, the
  // credit at 2 and the debit at 6.
  auto args = server::demo::saveArgs(s, "DEMO", date(2026, 12, 14));
  auto header = args[0].packet();
  // The packets are built from the spec, so the sequence the contract got when it was saved has to
  // be put in for the update to find it.
  put(header, 0, "NRSEQUENCIALEMP", c.sequence);
  put(header, 0, "CDTPGARANTIAEMP", "03");
  put(header, 0, "DSAJUSTEEMP", "Renegociado em dezembro");
  e.result("SetUpdEmprestimo", {header});
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM EMPRESTIMO WHERE CDTPGARANTIAEMP = '03' AND "
                    "DSAJUSTEEMP = 'Renegociado em dezembro'"),
            1);

  // The debit's type and description change; its entry is booked again.
  auto debit = args[6].packet();
  put(debit, 0, "CDTPDEBIBANC", "0002");
  put(debit, 0, "DSMOVIDEBI", "Tarifa e IOF");
  auto r = e.result("UpdDebito", {header, debit, false, wire::Node()}).array();
  EXPECT_EQ(text(r.at(0)), "OK");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM DEBITOEMP WHERE CDTPDEBIBANC = '0002' AND "
                    "DSMOVIDEBI = 'Tarifa e IOF'"),
            1);
  // Shows that the ledger follows the new type: the debit's entry now stands on the account
  // expected for it, exactly once.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM LANCCONTABIL WHERE IDORIGEM = 'D' AND CDCONTADEB = "
                    "'31301002'"),
            1);
  // An amount changed on a reconciled movement is refused.
  e.exec("UPDATE MOVBANCO SET IDCONCILIADO = 'S'");
  put(debit, 0, "VRMOVIDEBI", 9.0);
  // Goes through call and not result, because result throws on a fault and here the fault is what
  // is expected.
  EXPECT_TRUE(e.call("UpdDebito", {header, debit, false, wire::Node()}).fault.has_value());
  // A credit the contract did not have is added.
  auto credit = server::demo::saveArgs(
                    [&] {
                      // Adds the credit to a copy of the spec, only to have saveArgs build the
                      // credit packet in the right layout.
                      auto t = s;
                      t.credit = MovementSpec{};
                      return t;
                    }(),
                    "DEMO", date(2026, 12, 14))[2]
                    .packet();
  EXPECT_EQ(text(e.result("UpdCredito", {header, credit, false, wire::Node()}).array().at(0)),
            "OK");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CREDITOEMP"), 1);
  // Once an installment is written off the contract stays as it is.
  e.exec("UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRPARCELAPAG = '001'");
  // The same arguments were accepted a moment ago, so the write-off alone changes the answer.
  // UpdCredito reports it as a code in its reply, whereas SetUpdEmprestimo below raises a fault
  // with the message.
  EXPECT_EQ(text(e.result("UpdCredito", {header, credit, false, wire::Node()}).array().at(0)),
            "ERRO4");
  auto f = e.call("SetUpdEmprestimo", {header});
  // ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(f.fault.has_value());
  EXPECT_EQ(*f.fault, "Alteração não permitida! Alguma parcela do emprestimo já foi baixada.");
}

TEST_P(MaintainTest, MovementUpdateWithIncompleteLedgerProposesEntries) {
  auto& e = env();
  auto s = e.spec("02");
  s.total = 300000;
  auto c = e.save(s);
  auto t = s;
  t.credit = MovementSpec{"005", "0001", 0, {}, "", ""};  // an account without ledger account
  auto args = server::demo::saveArgs(t, "DEMO", date(2026, 12, 14));
  auto header = args[0].packet();
  put(header, 0, "NRSEQUENCIALEMP", c.sequence);
  auto credit = args[2].packet();
  // The fourth argument is null on the first try. The ledger entry lacks an account, so nothing is
  // stored and the answer carries the proposed entry with its debit account blank for the operator
  // to fill in.
  auto r = e.result("UpdCredito", {header, credit, false, wire::Node()}).array();
  EXPECT_EQ(text(r.at(0)), "ERRO3C");
  auto proposal = r.at(1).packet();
  ASSERT_EQ(proposal.rows.size(), 1u);
  EXPECT_EQ(cell(proposal, 0, "CDCONTADEB"), "");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CREDITOEMP"), 0);
  put(proposal, 0, "CDCONTADEB", "11102009");
  // The same call with the completed proposal as fourth argument goes through, and the entry is
  // booked on the account typed in, with the credit linked to it.
  r = e.result("UpdCredito", {header, credit, false, proposal}).array();
  EXPECT_EQ(text(r.at(0)), "OK");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM LANCCONTABIL WHERE CDCONTADEB = '11102009'"), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM CREDITOEMP WHERE LANCCONT IS NOT NULL"), 1);
}

}  // namespace
}  // namespace mtest
