/*
 * Fills the database with demo contracts by calling the server's registered methods, then alters
 * the stored rows directly to reach states a save does not give. loadContracts commits the ledger
 * setup, turns each table row into a ContractSpec, lets store save it through GeraContas, and
 * passes the returned key to apply. Each of these steps commits its own transaction, so a failure
 * stops the load but leaves what was stored before it. A row's position in the table feeds its
 * document number, codes, bank account and receivable numbers, so the order of the rows is part of
 * the data.
 */
#include "server/demo/contracts.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "server/demo/contracts_builder.hpp"
#include "server/demo/demo.hpp"
#include "server/methods/common.hpp"

namespace server::demo {

using storage::Param;

// Works in the caller's transaction and leaves the commit to it.
void loadContractSetup(storage::Transaction& tx) {
  tx.exec("INSERT INTO CTBLEMPRESTIMO (CDEMPRESA, CDCONTTRANS) VALUES (?, ?)", {"01", "11209001"});
  tx.exec("INSERT INTO CTBLEMPRESTIMO (CDEMPRESA, CDCONTTRANS) VALUES (?, ?)", {"02", "11209002"});
}

namespace {

// The operator passed to each handler called here. store also gives saveArgs the literal "DEMO",
// so the two codes must stay equal for the saved header to name the operator that runs the save.
app::Operator demoOperator() {
  return {"DEMO", "Operador de Demonstração"};
}

// Stores one contract through GeraContas as the server registers it, so that the contract's
// history records its inclusion as it would for an operator's save; its codes must all be OK.
methods::ContractKey store(storage::Db& db, const ContractSpec& spec, wire::Date processing) {
  // Methods are found by name at run time, so a program built without GeraContas compiles and
  // links but stops here with a clear message.
  const app::Method* save = app::methods().find("GeraContas");
  if (!save) throw std::runtime_error("method not linked: GeraContas");
  // The commit is the last step before returning: a fault or a code other than OK throws first, so
  // a refused contract never reaches it.
  return storage::inTurns(db, [&](storage::Transaction& tx) {
    auto reply = save->handler(saveArgs(spec, "DEMO", processing), demoOperator(), tx);
    if (reply.fault)
      throw std::runtime_error("demo contract " + spec.document + ": " + *reply.fault);
    // The reply is positional: elements 0, 2 and 4 hold the result codes, and one that is not "OK"
    // becomes the text of the exception.
    const auto& a = reply.result.array();
    for (int i : {0, 2, 4})
      if (methods::valueText(a.at(i).value()) != "OK")
        throw std::runtime_error("demo contract " + spec.document + ": " +
                                 methods::valueText(a.at(i).value()));
    // The save assigns the sequence and entry numbers, so they are read back inside the same
    // transaction. Branch, document and series must identify one contract, because the first row
    // found is taken. The columns are listed in the order of the key's members, which the braces
    // fill by position.
    auto r = tx.query(
        "SELECT CDFILIPROC, NRSEQUENCIALEMP, NRLANCTONF, CDEMPRESA FROM EMPRESTIMO "
        "WHERE CDFILIPROC = ? AND NRDOCUMENTOEMP = ? AND CDSERIEENTR = ?",
        {Param(spec.branch), Param(spec.document), Param(spec.series)});
    methods::ContractKey key{r.at(0).text(0), r.at(0).text(1), r.at(0).text(2), r.at(0).text(3)};
    tx.commit();
    return key;
  });
}

}  // namespace

// The values cycle with i so that the contracts vary but come out the same on every run. For i =
// 30 the document is 8000031, the supplier number 6, the contract day 3, the total 1300000 cents
// and the interest 130000. Each contract is stored in its own transaction, and its key is not
// needed afterwards.
void loadScaleContracts(storage::Db& db, std::size_t count, int installments) {
  for (std::size_t i = 0; i < count; ++i) {
    ContractSpec s;
    s.document = methods::zeroFill(8000001 + static_cast<std::int64_t>(i), 7);
    s.supplier = codes::supplier(1 + static_cast<int>(i % 25));
    // Days run from 1 to 28, which exist in every month, so the monthly due dates that follow
    // never meet a short month.
    s.contractDate = wire::Date::fromCivil(2026, 11, 1 + static_cast<int>(i % 28));
    // Due from 2028 on, past the months that have budgets: any number of them fits.
    s.firstDue = wire::Date::fromCivil(2028, 1, 1 + static_cast<int>(i % 28));
    s.installments = installments;
    s.total = 1000000 + static_cast<std::int64_t>(i % 97) * 10000;
    s.interest = s.total / 10;
    // A movement left at its defaults credits the whole loan, because zero cents on a credit
    // stands for the contract's total.
    s.credit = MovementSpec{};
    // A debit has no such fallback, so its amount is given: 3800 cents, which is 0.38% of the
    // smallest total (1000000) and is not scaled for the larger ones.
    s.debit = MovementSpec{"001", "0001", 3800, {}, "", "IOF"};
    store(db, s, codes::processingDate());
  }
}

namespace {

// What happens to a demo contract after it is stored, so that every state the screen treats
// differently has examples.
enum class After {
  Nothing,
  FirstPaid,      // first installment written off
  HalfPaid,       // the first half written off
  Rescheduled,    // the last installment split in two
  RealBill,       // the last installment's bill is a real one
  SentToBank,     // the first bill sent to the bank
  Receivables,    // receivable bills paid out of the credit
  Anticipated,    // the first installment paid in advance
  ForeignAdjust,  // the last bill carries an adjustment of its own
  Reconciled,     // the bank movements reconciled
  Planned,        // the accounts are planned, not real
};

// One row of the table below. The meaning of interest depends on schedule: with 'O', 1440000 is
// 14.400,00 of interest in all, while with 'S' or 'P', 150 is a rate of 1.50% a month. The two
// members with defaults come last so that rows may leave them out.
struct Demo {
  const char* company;
  const char* branch;
  const char* origin;
  int supplier;
  char schedule;
  int installments;
  std::int64_t total;     // cents
  std::int64_t interest;  // cents ("Outros") or rate in hundredths of percent (SAC, PRICE)
  int month, day;         // contract date in 2026
  bool credit, debit;
  After after;
  const char* accountType = "000010";
  const char* series = "1";
};

// clang-format off
const Demo kDemos[] = {
    // Company 01: every schedule and every state.
    {"01", "0001", "0001", 1, 'O', 12, 12000000, 1440000, 11, 5, true, true, After::Nothing},
    {"01", "0001", "0001", 2, 'O', 6, 3000000, 180000, 11, 10, true, false, After::FirstPaid},
    {"01", "0001", "0002", 3, 'S', 10, 5000000, 150, 11, 12, true, true, After::Nothing},
    {"01", "0001", "0001", 4, 'P', 24, 24000000, 120, 11, 16, true, true, After::HalfPaid},
    {"01", "0001", "0001", 5, 'O', 4, 800000, 40000, 12, 1, false, false, After::Rescheduled},
    {"01", "0001", "0003", 6, 'S', 8, 1600000, 200, 12, 2, true, false, After::RealBill},
    {"01", "0001", "0001", 7, 'P', 12, 6000000, 180, 12, 3, true, true, After::SentToBank},
    {"01", "0001", "0001", 8, 'O', 3, 900000, 27000, 12, 4, true, true, After::Receivables},
    {"01", "0001", "0002", 9, 'O', 5, 2500000, 125000, 12, 7, false, true, After::Anticipated},
    {"01", "0001", "0001", 10, 'P', 6, 1200000, 150, 12, 8, true, false, After::ForeignAdjust},
    {"01", "0001", "0001", 11, 'S', 12, 7200000, 99, 12, 9, true, true, After::Reconciled},
    {"01", "0001", "0001", 12, 'O', 2, 400000, 0, 12, 10, false, false, After::Planned},
    {"01", "0002", "0002", 13, 'O', 36, 36000000, 5400000, 11, 3, true, true, After::Nothing, "000011", "LEAS"},
    {"01", "0002", "0001", 14, 'P', 48, 48000000, 110, 11, 20, true, true, After::FirstPaid, "000011", "LEAS"},
    {"01", "0002", "0003", 15, 'S', 18, 9000000, 130, 11, 25, false, true, After::Rescheduled, "000011", "LEAS"},
    {"01", "0003", "0003", 16, 'O', 10, 1000000, 50000, 12, 11, true, false, After::Nothing, "000012"},
    {"01", "0001", "0001", 17, 'O', 1, 500000, 25000, 12, 12, true, true, After::Nothing},
    {"01", "0001", "0001", 18, 'P', 3, 1000000, 100, 12, 13, true, true, After::Nothing},
    {"01", "0001", "0001", 19, 'S', 3, 1200000, 100, 12, 14, false, false, After::HalfPaid},
    {"01", "0001", "0002", 20, 'O', 60, 60000000, 9000000, 11, 2, true, true, After::Nothing},
    {"01", "0001", "0001", 21, 'O', 12, 2400000, 0, 11, 6, true, false, After::Nothing},
    {"01", "0001", "0001", 22, 'S', 24, 12000000, 160, 11, 9, true, true, After::RealBill},
    {"01", "0001", "0001", 23, 'P', 12, 3600000, 210, 11, 13, false, true, After::SentToBank},
    {"01", "0001", "0003", 24, 'O', 6, 600000, 36000, 11, 17, true, true, After::Receivables},
    {"01", "0001", "0001", 25, 'O', 8, 1600000, 96000, 11, 23, true, false, After::Rescheduled},
    {"01", "0001", "0001", 26, 'P', 10, 2000000, 140, 11, 27, true, true, After::Anticipated},
    {"01", "0001", "0001", 27, 'S', 6, 1800000, 120, 12, 5, true, true, After::Nothing},
    {"01", "0001", "0001", 28, 'O', 12, 3600000, 360000, 12, 6, false, true, After::FirstPaid},
    {"01", "0001", "0001", 29, 'O', 24, 4800000, 480000, 12, 9, true, true, After::Planned},
    {"01", "0001", "0002", 1, 'P', 36, 18000000, 115, 12, 10, true, true, After::Reconciled},
    {"01", "0001", "0001", 2, 'S', 12, 2400000, 90, 12, 11, true, false, After::ForeignAdjust},
    {"01", "0001", "0001", 3, 'O', 4, 1000000, 60000, 12, 12, true, true, After::HalfPaid},
    // Company 02, with its small budget (20.000,00 a month).
    {"02", "0101", "0101", 4, 'O', 10, 1500000, 75000, 11, 4, true, true, After::Nothing},
    {"02", "0101", "0102", 5, 'S', 6, 900000, 200, 11, 18, true, false, After::FirstPaid},
    {"02", "0101", "0101", 6, 'P', 12, 1800000, 150, 12, 1, false, true, After::Rescheduled},
    {"02", "0102", "0102", 7, 'O', 3, 300000, 9000, 12, 3, true, true, After::RealBill},
    {"02", "0101", "0101", 8, 'O', 5, 500000, 0, 12, 8, true, false, After::SentToBank},
    {"02", "0101", "0101", 9, 'S', 4, 800000, 100, 12, 10, true, true, After::Nothing},
    {"02", "0102", "0101", 10, 'P', 8, 1600000, 180, 11, 26, true, true, After::HalfPaid},
    {"02", "0101", "0102", 11, 'O', 12, 1200000, 60000, 12, 12, false, false, After::Nothing},
    // Company 03: unbooked account type (no loan clearing account there).
    {"03", "0201", "0201", 12, 'O', 6, 1800000, 90000, 12, 1, true, true, After::Nothing, "000012"},
    {"03", "0201", "0202", 13, 'S', 12, 6000000, 140, 12, 2, true, false, After::FirstPaid, "000012"},
    {"03", "0202", "0202", 14, 'P', 24, 9600000, 125, 12, 3, false, true, After::Rescheduled, "000012"},
    {"03", "0201", "0201", 15, 'O', 3, 450000, 13500, 12, 4, true, true, After::Receivables, "000012"},
    {"03", "0201", "0201", 16, 'O', 9, 2700000, 135000, 12, 7, true, false, After::Nothing, "000012"},
    {"03", "0202", "0201", 17, 'S', 5, 1000000, 100, 12, 9, true, true, After::HalfPaid, "000012"},
    {"03", "0201", "0202", 18, 'P', 12, 4800000, 160, 12, 11, true, true, After::SentToBank, "000012"},
    {"03", "0201", "0201", 19, 'O', 2, 200000, 4000, 12, 14, false, false, After::Planned, "000012"},
    {"03", "0202", "0202", 20, 'O', 18, 5400000, 540000, 12, 10, true, true, After::Anticipated, "000012"},
    {"03", "0201", "0201", 21, 'P', 6, 1200000, 100, 12, 12, true, true, After::Nothing, "000012"},
};
// clang-format on

const char* bankAccount(std::string_view company, int n) {
  // Odd and even n alternate between two accounts, except in company 02, which has one.
  // loadContracts passes n for a credit and for the debit beside it, but n + 1 for a debit alone:
  // the ninth contract has only a debit, so it uses "002" where a credit would have used "001".
  if (company == "01") return n % 2 ? "001" : "002";
  if (company == "02") return "004";
  return n % 2 ? "006" : "007";
}

// Runs a method that answers with an empty value when it succeeds. A fault or a non-empty text is
// thrown before the commit, and a result that is not a plain value counts as success.
void invoke(storage::Db& db, const char* name, const std::vector<wire::Node>& args) {
  const app::Method* m = app::methods().find(name);
  if (!m) throw std::runtime_error(std::string("method not linked: ") + name);
  storage::inTurns(db, [&](storage::Transaction& tx) {
    auto reply = m->handler(args, demoOperator(), tx);
    if (reply.fault) throw std::runtime_error(std::string(name) + ": " + *reply.fault);
    std::string answer = reply.result.isValue() ? methods::valueText(reply.result.value()) : "";
    if (!answer.empty()) throw std::runtime_error(std::string(name) + ": " + answer);
    tx.commit();
  });
}

// Changes rows directly, without going through a method, in a write transaction of its own. It
// must not be called while the caller holds another write transaction that it expects to share.
void execute(storage::Db& db, std::string_view sql, const storage::Params& params) {
  auto tx = db.begin(storage::Mode::Write);
  tx.exec(sql, params);
  tx.commit();
}

// Splits the last installment of the contract's first due date in two halves, one month apart.
void reschedule(storage::Db& db, const methods::ContractKey& k) {
  // Both are declared outside the block so that they outlive the read transaction, which ends at
  // the closing brace, before invoke starts its own.
  wire::Packet loaded;
  std::string due;
  {
    auto tx = db.begin(storage::Mode::Read);
    // The highest due number is taken. Accounts of an 'O' contract are all saved under "00", so
    // that is the result there; SAC and PRICE number each installment separately, so the result is
    // the last installment's own number.
    due = tx.query("SELECT MAX(NRSEQVENPAG) FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?",
                   {Param(k.branch), Param(k.entry)})
              .at(0)
              .text(0);
    auto reply =
        app::methods().find("GetParcelas")->handler({k.branch, k.entry, due}, demoOperator(), tx);
    loaded = reply.result.packet();
  }
  // Only the last loaded row is sent on, under the same fields, so the loaded packet must hold at
  // least one row.
  wire::Packet p;
  p.fields = loaded.fields;
  p.rows.push_back(loaded.rows.back());
  // Looks the field up by name on each use and returns a reference into p.rows. Such a reference
  // must not be kept across the emplace_back below, which may move the rows.
  auto at = [&](std::size_t r, const char* f) -> wire::Value& {
    return p.rows[r][p.fieldIndex(f)];
  };
  std::int64_t value = methods::toCents(methods::valueNumber(at(0, "VRATUAPAG")));
  std::int64_t adj = methods::toCents(methods::valueNumber(at(0, "VRAJUSTE")));
  // The first half is rounded down and the second row gets the remainder, so nothing is lost:
  // 100001 cents become 50000 and 50001. The adjustment is split the same way.
  std::int64_t half = value / 2, halfAdj = adj / 2;
  wire::Date date = at(0, "DTATUAVENPAG").date();
  int last = methods::codeNumber(methods::valueText(at(0, "NRPARCELAPAG"))).value_or(0);
  // The old values have all been copied out by now, so the row can be added. It starts with one
  // blank value per field, and fields not set below are sent blank.
  p.rows.emplace_back(p.fields.size());
  at(0, "VRATUAPAG") = wire::Value(methods::fromCents(half));
  at(0, "VRAJUSTE") = wire::Value(methods::fromCents(halfAdj));
  at(0, "CDMOTIPARC") = wire::Value("02");
  // The new row stays under the same due number and takes the next parcel number, so a last parcel
  // of "00" is followed by "01". A parcel that is not a number counts as 0.
  at(1, "NRSEQVENPAG") = wire::Value(due);
  at(1, "NRPARCELAPAG") = wire::Value(methods::zeroFill(last + 1, 2));
  at(1, "DTATUAVENPAG") = wire::Value(date.addMonths(1));
  at(1, "VRATUAPAG") = wire::Value(methods::fromCents(value - half));
  at(1, "VRAJUSTE") = wire::Value(methods::fromCents(adj - halfAdj));
  at(1, "CDMOTIPARC") = wire::Value("02");
  at(1, "IDSTATPAG") = wire::Value("A");
  // The flag is false for due "00", the number an 'O' contract is saved under, and true for SAC
  // and PRICE. The contract is named by its sequence number here, while GetParcelas above took its
  // entry number.
  invoke(db, "SetParcelamento", {k.branch, k.sequence, due == "00" ? false : true, p});
}

// Runs after the contract is committed and changes it in separate transactions. If this fails, the
// contract stays stored in its plain state. Only the Receivables case uses n and cal.
void apply(storage::Db& db, const methods::ContractKey& k, After after, int n,
           const Calendar& cal) {
  const storage::Params doc{Param(k.branch), Param(k.entry)};
  // Builds an update of one bill: the one tied to the contract's account with the lowest due and
  // parcel numbers. Joining the two texts gives a single sort key, so "00" with "001" comes before
  // "00" with "002". The statement has two placeholders, filled by doc, and the SET part is pasted
  // in as it is, so it must be fixed text.
  auto bills = [&](const char* which) {
    return std::string("UPDATE BOLETOPAG SET ") + which +
           " WHERE EXISTS (SELECT 1 FROM CONTAPAGAR C WHERE C.CDFILIBPAG = BOLETOPAG.CDFILIBPAG "
           "AND C.NRLANBOLPAG = BOLETOPAG.NRLANBOLPAG AND C.CDFILIAL = ? AND C.NRLANCTONF = ? "
           "AND C.NRSEQVENPAG || C.NRPARCELAPAG = (SELECT MIN(D.NRSEQVENPAG || D.NRPARCELAPAG) "
           "FROM CONTAPAGAR D WHERE D.CDFILIAL = C.CDFILIAL AND D.NRLANCTONF = C.NRLANCTONF))";
  };
  // Limits an update to the contract's first account by the same joined key. The branch and entry
  // appear in both the outer condition and the subquery, so it needs the four values of doc2.
  const char* firstRow =
      " WHERE CDFILIAL = ? AND NRLANCTONF = ? AND NRSEQVENPAG || NRPARCELAPAG = (SELECT "
      "MIN(D.NRSEQVENPAG || D.NRPARCELAPAG) FROM CONTAPAGAR D WHERE D.CDFILIAL = ? AND "
      "D.NRLANCTONF = ?)";
  const storage::Params doc2{Param(k.branch), Param(k.entry), Param(k.branch), Param(k.entry)};
  switch (after) {
    case After::Nothing:
      break;
    case After::FirstPaid:
      // The write-off date is copied from the due date in the same row, so it follows the
      // contract's own dates.
      execute(
          db,
          std::string("UPDATE CONTAPAGAR SET IDSTATPAG = 'B', DTBAIXA = DTATUAVENPAG") + firstRow,
          doc2);
      break;
    case After::HalfPaid: {
      auto tx = db.begin(storage::Mode::Write);
      // The rows are read in payment order so that the earliest ones are paid. Half is rounded
      // down: 24 accounts give 12 paid, 5 give 2 and 3 give 1. All the updates share one
      // transaction, so the contract is not left with fewer paid.
      auto rows = tx.query(
          "SELECT NRSEQVENPAG, NRPARCELAPAG FROM CONTAPAGAR WHERE CDFILIAL = ? "
          "AND NRLANCTONF = ? ORDER BY NRSEQVENPAG, NRPARCELAPAG",
          doc);
      for (std::size_t i = 0; i < rows.size() / 2; ++i)
        tx.exec(
            "UPDATE CONTAPAGAR SET IDSTATPAG = 'B', DTBAIXA = DTATUAVENPAG WHERE CDFILIAL = ? "
            "AND NRLANCTONF = ? AND NRSEQVENPAG = ? AND NRPARCELAPAG = ?",
            {Param(k.branch), Param(k.entry), Param(rows[i].text(0)), Param(rows[i].text(1))});
      tx.commit();
      break;
    }
    case After::Rescheduled:
      reschedule(db, k);
      break;
    case After::RealBill:
      execute(db, bills("IDBPAGREAL = 'S'"), doc);
      break;
    case After::SentToBank:
      execute(db, bills("IDSITUCNABP = '02'"), doc);
      break;
    case After::Receivables: {
      auto tx = db.begin(storage::Mode::Write);
      // Receivables hang on the contract's credit, so a row of the table with this state needs
      // credit set to true; without one the loop does nothing and no bill is added.
      auto credits = tx.query(
          "SELECT NRMOVICRED, CDREDUCONT FROM CREDITOEMP WHERE CDFILIPROC = ? "
          "AND NRSEQUENCIALEMP = ?",
          {Param(k.branch), Param(k.sequence)});
      // Each credit gets two bills of 150000 cents, with due dates in consecutive months. Their
      // numbers are n * 10 + b: contract 8 gets 0000000081 and 0000000082. They stay distinct
      // between contracts because n does, and within one because a ContractSpec holds at most one
      // credit.
      for (std::size_t i = 0; i < credits.size(); ++i)
        for (int b = 1; b <= 2; ++b)
          tx.exec(
              "INSERT INTO BOLETOREC (CDFILIAL, NRLANBOLREC, CDEMPRESA, CDREDUCONT, NRMOVICRED, "
              "VRBOLREC, DTVENCREC) VALUES (?, ?, ?, ?, ?, ?, ?)",
              {Param(k.branch), Param(methods::zeroFill(n * 10 + b, 10)), Param(k.company),
               Param(credits[i].text(1)), Param(credits[i].text(0)), Param(storage::Money{150000}),
               Param(cal(2027, b, 15))});
      tx.commit();
      break;
    }
    case After::Anticipated:
      execute(db, std::string("UPDATE CONTAPAGAR SET NRLANCANTECIPA = '0000000001'") + firstRow,
              doc2);
      break;
    case After::ForeignAdjust: {
      auto tx = db.begin(storage::Mode::Write);
      // Descending order puts the contract's last account first, so bill.at(0) names the bill of
      // the last installment.
      auto bill = tx.query(
          "SELECT CDFILIBPAG, NRLANBOLPAG FROM CONTAPAGAR WHERE CDFILIAL = ? AND "
          "NRLANCTONF = ? ORDER BY NRSEQVENPAG DESC, NRPARCELAPAG DESC",
          doc);
      tx.exec(
          "INSERT INTO AJUSTEBOLPAG (CDFILIAL, NRLANBOLPAG, NRSEQAJUSTE, CDAJUCTPAG, VRAJBOLPAG, "
          "IDORIGAJBPAG) VALUES (?, ?, 9, '0003', 1500, '1')",
          {Param(bill.at(0).text(0)), Param(bill.at(0).text(1))});
      // The bill's final value rises by the amount of the inserted adjustment. Both statements
      // must carry the same figure and share the transaction, or the bill would no longer agree
      // with its adjustments.
      tx.exec(
          "UPDATE BOLETOPAG SET VRFINALBPAG = VRFINALBPAG + 1500 WHERE CDFILIBPAG = ? AND "
          "NRLANBOLPAG = ?",
          {Param(bill.at(0).text(0)), Param(bill.at(0).text(1))});
      tx.commit();
      break;
    }
    case After::Reconciled:
      // The credit's and the debit's bank movements are marked together through the union. A
      // contract with only one of them works too, since the other half is then empty. These tables
      // are searched by sequence number, not by the entry number that doc holds.
      execute(db,
              "UPDATE MOVBANCO SET IDCONCILIADO = 'S' WHERE NRMOVBANC IN (SELECT NRMOVBANC FROM "
              "CREDITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ? UNION SELECT NRMOVBANC "
              "FROM DEBITOEMP WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?)",
              {Param(k.branch), Param(k.sequence), Param(k.branch), Param(k.sequence)});
      break;
    case After::Planned:
      // Applies to every account of the contract, unlike the states that touch only the first.
      execute(db, "UPDATE CONTAPAGAR SET IDSTATPAG = 'V' WHERE CDFILIAL = ? AND NRLANCTONF = ?",
              doc);
      break;
  }
}

}  // namespace

void loadContracts(storage::Db& db, const app::DemoOptions& options) {
  const Calendar cal(options.anchor);
  {
    // Committed before the first contract because store opens its own transactions and the saves
    // need to find these ledger accounts.
    auto tx = db.begin(storage::Mode::Write);
    loadContractSetup(tx);
    tx.commit();
  }
  // Counts from 1 and is the source of the derived codes. Contract 3 gets document 000001003,
  // since its origin is 0002, with guarantee 04 and write-off 04. Inserting a row in the middle of
  // the table therefore renumbers all those after it; adding at the end changes none.
  int n = 0;
  for (const auto& d : kDemos) {
    ++n;
    ContractSpec s;
    s.company = d.company;
    s.branch = d.branch;
    s.origin = d.origin;
    s.supplier = codes::supplier(d.supplier);
    s.schedule = d.schedule;
    s.installments = d.installments;
    s.total = d.total;
    // The table holds hundredths of a percent, so 150 becomes a rate of 1.5. The member not set
    // keeps its zero default: an 'O' contract has no rate, and the others get their interest from
    // the schedule.
    if (d.schedule == 'O')
      s.interest = d.interest;
    else
      s.rate = static_cast<double>(d.interest) / 100.0;
    s.accountType = d.accountType;
    // Every type other than "000010", so both "000011" and "000012", is named LEASING. The name
    // begins the description of each account.
    s.accountTypeName = std::string_view(d.accountType) == "000010" ? "EMPRESTIMO" : "LEASING";
    s.series = d.series;
    // Branch 0002 numbers its documents with 9 digits.
    s.document = methods::zeroFill(1000 + n, std::string_view(d.origin) == "0002" ? 9 : 7);
    s.contractDate = cal(2026, d.month, d.day);
    // Counted from the date cal returned, so the first due date stays one month after the contract
    // wherever the anchor puts it.
    s.firstDue = s.contractDate.addMonths(1);
    s.guarantee = methods::zeroFill(1 + n % 6, 2);
    s.writeOff = methods::zeroFill(1 + n % 5, 2);
    s.observation = "Contrato de demonstração " + std::to_string(n);
    if (d.credit)
      s.credit =
          MovementSpec{bankAccount(d.company, n), "0001", 0, {}, methods::zeroFill(n, 6), ""};
    // A credit and a debit of one contract move one bank account, as the screen saves them.
    if (d.debit)
      s.debit = MovementSpec{bankAccount(d.company, d.credit ? n : n + 1),
                             "0001",
                             std::max<std::int64_t>(100, d.total * 38 / 10000),
                             {},
                             methods::zeroFill(n, 6),
                             "IOF do contrato"};
    // The save has to come first, as it returns the key by which apply finds the rows.
    apply(db, store(db, s, cal.processingDate()), d.after, n, cal);
  }
  // These use the default of 10 installments and come last, so the demo contracts are stored
  // before them.
  if (options.scaleContracts > 0) loadScaleContracts(db, options.scaleContracts);
}

namespace {
// Constructed with loadContracts during static initialization, so no code here calls the loader
// directly. The object looks unused but must stay, as it is the only thing here that passes the
// function on.
const RegisterContractsLoader registerLoader(loadContracts);
}

}  // namespace server::demo
