// What the deletions leave in the database, on every dialect: driven through the screen as the
// operator does it, then read straight from the tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "framework/dialogs/scripted.hpp"
#include "screen_fixture.hpp"
#include "server/testing/test_db.hpp"

namespace {

using screentest::cur;
using screentest::Options;
using screentest::ScreenEnv;
using screentest::Stored;
using server::storage::Dialect;
using server::storage::Param;
using server::storage::Params;
using toolkit::Outcome;

// The tables a contract writes to, with what names the contract's rows in each.
const char* const kTables[] = {"DOCUMENTOPAG", "EMPRESTIMO",   "CONTAPAGAR",
                               "BOLETOPAG",    "AJUSTEBOLPAG", "CREDITOEMP",
                               "DEBITOEMP",    "MOVBANCO",     "LANCCONTABIL"};

// Every case runs once per dialect. The deletion is driven through env as on the screen, and its
// effect is then read from the tables by query, money, column and env.server.count, so a screen
// that merely looks right does not pass. rowsOf follows one contract through its tables and
// snapshot compares the tables whole. rowsOf must be called once while the contract is still
// stored, because it learns the contract's keys from rows the deletion removes.
class DeletionDb : public ::testing::TestWithParam<Dialect> {
 protected:
  DeletionDb() : env(Options{.dialect = GetParam()}) {}
  void SetUp() override { ASSERT_EQ(env.chooseCompany("1"), Outcome::Done) << errors(); }

  pag16000::TfrmEmprestimo& f() { return env.form(); }
  std::string errors() const {
    std::string out;
    for (const auto& e : env.ui.errors()) out += "[" + e + "]";
    return out;
  }
  // A new read transaction for each call, so a read made after a click is not held to the state
  // before it.
  server::storage::Result query(const std::string& sql, const Params& params = {}) {
    auto tx = env.server.db().begin(server::storage::Mode::Read);
    return tx.query(sql, params);
  }
  // Null and empty keys are dropped: a row without a bill, movement or entry adds nothing to look
  // up later.
  std::vector<std::string> column(const std::string& sql, const Params& params) {
    std::vector<std::string> out;
    for (auto row : query(sql, params))
      if (!row.isNull(0) && !row.text(0).empty()) out.push_back(row.text(0));
    return out;
  }
  // Rows of the contract in each table, found through its keys, bills, bank movements and
  // accounting entries as they were stored when first asked.
  std::map<std::string, std::int64_t> rowsOf(const Stored& c) {
    // Document and accounts are found by branch and entry, the loan with its credit and debit by
    // branch and sequence.
    const Params doc{Param(c.branch), Param(c.entry)};
    const Params con{Param(c.branch), Param(c.sequence)};
    // first is true only on the first call for this entry; later calls reuse the stored keys.
    // Asked again after a deletion, the key queries would find nothing, and bills or bank
    // movements left behind would be counted as 0. The entry alone is the map key, so the
    // contracts of a case must differ in it.
    auto [it, first] = keys_.try_emplace(c.entry);
    Keys& k = it->second;
    if (first) {
      k.bills =
          column("SELECT NRLANBOLPAG FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?", doc);
      k.banks = column(
          "SELECT NRMOVBANC FROM CREDITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ? UNION "
          "SELECT NRMOVBANC FROM DEBITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?",
          {Param(c.branch), Param(c.sequence), Param(c.branch), Param(c.sequence)});
      // UNION keeps each number once, so an entry shared by several rows is counted a single time.
      // The placeholders are positional, which is why branch and sequence are passed again for
      // each part.
      k.entries = column(
          "SELECT NRLANCTBDOC FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ? UNION "
          "SELECT LANCCONT FROM CREDITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ? UNION "
          "SELECT LANCCONT FROM DEBITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?",
          {Param(c.branch), Param(c.entry), Param(c.branch), Param(c.sequence), Param(c.branch),
           Param(c.sequence)});
    }
    auto n = [&](const std::string& sql, const Params& p) { return env.server.count(sql, p); };
    // One count per key, added up. With no keys the sum is 0, which looks the same as everything
    // deleted.
    auto each = [&](const char* sql, const std::vector<std::string>& keys) {
      std::int64_t total = 0;
      for (const auto& key : keys) total += n(sql, {Param(key)});
      return total;
    };
    return {
        {"DOCUMENTOPAG",
         n("SELECT COUNT(*) FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?", doc)},
        {"EMPRESTIMO",
         n("SELECT COUNT(*) FROM EMPRESTIMO WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?", con)},
        {"CONTAPAGAR",
         n("SELECT COUNT(*) FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?", doc)},
        {"BOLETOPAG", each("SELECT COUNT(*) FROM BOLETOPAG WHERE NRLANBOLPAG = ?", k.bills)},
        {"AJUSTEBOLPAG", each("SELECT COUNT(*) FROM AJUSTEBOLPAG WHERE NRLANBOLPAG = ?", k.bills)},
        {"CREDITOEMP",
         n("SELECT COUNT(*) FROM CREDITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?", con)},
        {"DEBITOEMP",
         n("SELECT COUNT(*) FROM DEBITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?", con)},
        {"MOVBANCO", each("SELECT COUNT(*) FROM MOVBANCO WHERE NRMOVBANC = ?", k.banks)},
        {"LANCCONTABIL", each("SELECT COUNT(*) FROM LANCCONTABIL WHERE NRLANCTB = ?", k.entries)},
    };
  }
  // Every row of every table a deletion touches, as text: a refusal must leave it all alike.
  std::string snapshot() {
    std::string out;
    for (const char* t : kTables) {
      out += std::string(t) + ":";
      auto r = query(std::string("SELECT * FROM ") + t);
      std::vector<std::string> rows;
      for (auto row : r) {
        std::string line;
        for (int i = 0; i < r.columnCount(); ++i) line += row.text(i) + "|";
        rows.push_back(line);
      }
      // The SELECT has no ORDER BY, so the rows may arrive in another order each time; sorted, two
      // snapshots differ only when the data does.
      std::sort(rows.begin(), rows.end());
      for (const auto& l : rows) out += l + "\n";
    }
    return out;
  }
  // Amounts are in cents, 100000 for 1.000,00. A missing row gives -1, to keep it apart from a
  // stored zero.
  std::int64_t money(const std::string& sql, const Params& p) {
    auto r = query(sql, p);
    return r.empty() ? -1 : r[0].money(0);
  }
  // The menu item is queued before the click, because the click opens the menu and runs the
  // deletion to its end before it returns.
  Outcome choose(const char* item) {
    env.ui.menuItem(item);
    return f().click(f().sbtExcluir);
  }
  // This is more than a test: locate also makes the contract current, and the deletions and the
  // accounts grid work on the current contract.
  bool listed(const std::string& document) {
    return f().cdsEmpLeasing.locate("NRDOCUMENTOEMP", {document});
  }

  ScreenEnv env;

 private:
  struct Keys {
    std::vector<std::string> bills, banks, entries;
  };
  std::map<std::string, Keys> keys_;  // by entry
};

// Two contracts are deleted in turn, and each must count 0 in all nine tables while the third
// keeps the counts it had.
TEST_P(DeletionDb, DocumentLeavesNoRowOfItInAnyTable) {
  // With credit and IOF debit, so that every table holds some of it; and with neither.
  const struct {
    const Stored& contract;
    const char* document;
  } cases[] = {{env.c1, "0000101"}, {env.c3, "0000103"}};
  // Each table must hold something of this contract first, or the zeros after the deletion would
  // prove nothing.
  for (const auto& [table, rows] : rowsOf(env.c1)) ASSERT_GT(rows, 0) << table;
  const auto untouched = rowsOf(env.c2);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.document);
    ASSERT_TRUE(listed(k.document));
    rowsOf(k.contract);  // its bills, movements and entries, while they are stored
    env.ui.clearLog();
    env.ui.answerYes();
    EXPECT_EQ(choose("mnuExcluirDocumento"), Outcome::Done) << errors();
    EXPECT_TRUE(env.ui.errors().empty()) << errors();
    for (const auto& [table, rows] : rowsOf(k.contract)) EXPECT_EQ(rows, 0) << table;
    // The list shows what is stored: the contract is gone.
    EXPECT_FALSE(listed(k.document));
  }
  EXPECT_EQ(f().cdsEmpLeasing.recordCount(), 1);
  EXPECT_TRUE(listed("0000102"));
  EXPECT_EQ(rowsOf(env.c2), untouched);
}

// The document's value must fall by the deleted account's VRATUAPAG and by nothing else. With
// three different amounts, taking off the wrong account's value would show.
TEST_P(DeletionDb, DueDateLowersTheDocumentByExactlyThatAccount) {
  const Stored& c = env.c3;  // PRICE: three different amounts
  ASSERT_TRUE(listed("0000103"));
  const Params doc{Param(c.branch), Param(c.entry)};
  const std::int64_t before =
      money("SELECT VRNOTAFISC FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?", doc);
  // The second account is made current, since the deletion takes the row the grid stands on.
  ASSERT_EQ(f().run([&] {
    f().cdsContasFormulario.first();
    f().cdsContasFormulario.next();
  }),
            Outcome::Done);
  // The key is copied from the grid now; after the deletion the current row is another one.
  const Params account{Param(c.branch), Param(c.entry),
                       Param(cur(f().cdsContasFormulario, "NRSEQVENPAG")),
                       Param(cur(f().cdsContasFormulario, "NRPARCELAPAG"))};
  const char* const where =
      " WHERE CDFILIAL = ? AND NRLANCTONF = ? AND NRSEQVENPAG = ? AND "
      "NRPARCELAPAG = ?";
  const std::int64_t value =
      money(std::string("SELECT VRATUAPAG FROM CONTAPAGAR") + where, account);
  // This rules out a missing row (-1) and a zero amount, with which the comparison below would say
  // nothing.
  ASSERT_GT(value, 0);

  env.ui.answerYes();
  EXPECT_EQ(choose("mnuExcluirVencimento"), Outcome::Done) << errors();
  EXPECT_TRUE(env.ui.errors().empty()) << errors();
  EXPECT_EQ(money("SELECT VRNOTAFISC FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?", doc),
            before - value);
  EXPECT_EQ(env.server.count(std::string("SELECT COUNT(*) FROM CONTAPAGAR") + where, account), 0);
  EXPECT_EQ(env.server.count("SELECT COUNT(*) FROM CONTAPAGAR WHERE CDFILIAL = ? AND "
                             "NRLANCTONF = ?",
                             doc),
            2);
  // The screen read the list again: two accounts for that contract.
  ASSERT_TRUE(listed("0000103"));
  EXPECT_EQ(f().cdsContasFormulario.recordCount(), 2);
}

// Deleting the last installment moves its money instead of removing it: 333,33 + 333,34 makes
// 666,67 of principal for installment 002, and 33,33 + 33,34 makes 66,67 of interest. The document
// therefore stays at 1.000,00, unlike after the deletion of a due date.
TEST_P(DeletionDb, LastInstallmentGivesItsValueAndInterestBackToTheOneBefore) {
  const Stored& c = env.c1;
  const Params doc{Param(c.branch), Param(c.entry)};
  auto amounts = [&](const char* parcela) {
    auto r = query(
        "SELECT VRATUAPAG, VRAJUSTE FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ? AND "
        "NRPARCELAPAG = ?",
        {Param(c.branch), Param(c.entry), Param(parcela)});
    // A pair of -1 marks an installment that is not stored; the check on 003 after the deletion
    // relies on it.
    return r.empty() ? std::pair<std::int64_t, std::int64_t>{-1, -1}
                     : std::pair{r[0].money(0), r[0].money(1)};
  };
  const auto second = amounts("002"), last = amounts("003");
  ASSERT_EQ(second, (std::pair<std::int64_t, std::int64_t>{33333, 3333}));
  ASSERT_EQ(last, (std::pair<std::int64_t, std::int64_t>{33334, 3334}));

  // The open tab decides what the delete button does: on the installments tab it asks about the
  // last installment and opens no menu.
  ASSERT_EQ(f().selectPage(f().tshFormulario), Outcome::Done) << errors();
  ASSERT_EQ(env.selectTab(f().tshParcelas), Outcome::Done) << errors();
  env.ui.answerYes();
  EXPECT_EQ(f().click(f().sbtExcluir), Outcome::Done) << errors();
  EXPECT_TRUE(env.ui.errors().empty()) << errors();

  EXPECT_EQ(amounts("002"), (std::pair{second.first + last.first, second.second + last.second}));
  EXPECT_EQ(amounts("003").first, -1);
  EXPECT_EQ(money("SELECT VRNOTAFISC FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?", doc),
            100000);
  // The screen shows the installments as stored now.
  EXPECT_EQ(f().cdsParcelas.recordCount(), 2);
  ASSERT_TRUE(f().cdsParcelas.locate("NRPARCELAPAG", {"002"}));
  EXPECT_EQ(cur(f().cdsParcelas, "VRATUAPAG"), "666,67");
}

// Each setup puts the tables in a state the server refuses, and after the click every table must
// read as before it. The setups are not undone between passes, so a later case must still get its
// own message with the earlier states present.
TEST_P(DeletionDb, ARefusedDeletionChangesNothing) {
  struct Case {
    const char* name;
    const char* setup;  // what makes the server refuse
    const char* item;   // nullptr: the last installment on the "Parcelas" tab
    const char* shown;
  };
  const Case cases[] = {
      {"reconciled credit", "UPDATE MOVBANCO SET IDCONCILIADO = 'S'", "mnuExcluirDocumento",
       "Exclusão não permitida! Movimento bancário do lançamento já foi conciliado."},
      {"bill sent to the bank", "UPDATE BOLETOPAG SET IDSITUCNABP = '02'", "mnuExcluirVencimento",
       "Conta de um boleto enviado ao banco (via CNAB) não pode ser alterada."},
      {"anticipated installment",
       "UPDATE CONTAPAGAR SET NRLANCANTECIPA = '0000000009' WHERE NRPARCELAPAG = '003'", nullptr,
       "Operação bloqueada! Conta antecipada não pode ser alterada."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    env.server.exec(k.setup);
    // The list is read again so that the screen works on the rows as the setup left them.
    ASSERT_EQ(f().click(f().sbtVerificar), Outcome::Done) << errors();
    // Taken after the setup, which would otherwise count as a change made by the deletion.
    const std::string before = snapshot();
    env.ui.clearLog();
    env.ui.answerYes();
    ASSERT_TRUE(listed("0000101"));
    if (k.item) {
      EXPECT_EQ(choose(k.item), Outcome::Aborted);
    } else {
      ASSERT_EQ(f().selectPage(f().tshFormulario), Outcome::Done) << errors();
      ASSERT_EQ(env.selectTab(f().tshParcelas), Outcome::Done) << errors();
      EXPECT_EQ(f().click(f().sbtExcluir), Outcome::Aborted);
    }
    EXPECT_EQ(env.ui.errors(), std::vector<std::string>{k.shown});
    EXPECT_EQ(snapshot(), before);
    // The screen still shows the contract's three accounts.
    EXPECT_EQ(f().cdsContasFormulario.recordCount(), 3);
    // The installment case leaves the form page open; every pass has to start from the list page,
    // where the menu deletions are chosen.
    ASSERT_EQ(f().selectPage(f().tshFolhaDados), Outcome::Done) << errors();
  }
}

INSTANTIATE_TEST_SUITE_P(Db, DeletionDb, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
